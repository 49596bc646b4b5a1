// A commander in front of the writer library's own, which keeps the library alive for every
// call that passes it: the main dialog sends all its requests through one, and the script
// engine gets another, which it may keep past the library's Release. Before Release the
// proxy is detached: new calls are refused and the calls in flight are waited for.
// Detached, requests answer -49 without a reply, IsIdle and IsNotBusy 0 and GetMemoryAccess
// null. Replies are copied into the proxy's own allocation and the library's freed at once,
// so a late FreeString never reaches a released commander. Any thread.
#pragma once

#include <mutex>

#include "velmora/WriterCommander.h"

namespace velmora {

class CWriterCommanderProxy final : public IWriterCommander {
 public:
  CWriterCommanderProxy() = default;
  ~CWriterCommanderProxy();
  CWriterCommanderProxy(const CWriterCommanderProxy&) = delete;
  CWriterCommanderProxy& operator=(const CWriterCommanderProxy&) = delete;

  // Null is allowed (no library); a detached proxy stays detached.
  void Attach(IWriterCommander* commander);
  // No call reaches the commander afterwards; waits (pumping the UI bridge on the UI thread)
  // until the calls in flight have left it, at most timeoutMs (negative: no limit). False
  // when a call is still in flight: the commander must then not be released.
  [[nodiscard]] bool Detach(int timeoutMs);
  // True while calls may reach a commander, or once detached (the engine then learns -49).
  bool HasCommander() const;

  int Exec(const char* request, int async) override;
  int ExecCommand(const char* request, char** reply, int async) override;
  void FreeString(char* reply) override;
  int IsIdle(uint32_t writerId) override;
  int IsNotBusy(uint32_t writerId) override;
  IMemoryAccess* GetMemoryAccess(uint32_t writerId) override;
  // The engine does not own the library: nothing.
  void Release() override;

 private:
  IWriterCommander* Enter();
  void Leave();
  static void LeaveCall(void* proxy);

  mutable std::mutex m_mutex;
  IWriterCommander* m_commander = nullptr;
  bool m_detached = false;
  int m_calls = 0;
};

}  // namespace velmora
