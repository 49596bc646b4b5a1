// The commander the script engine gets in place of the writer library's own: the engine may
// keep it past the library's Release, so the main dialog detaches it right before Release.
// Detached, requests answer -49 without a reply, IsIdle and IsNotBusy 0 and GetMemoryAccess
// null. Replies are copied into the proxy's own allocation and the library's freed at once,
// so a late FreeString never reaches a released commander. Any thread.
#pragma once

#include <mutex>

#include "velmora/WriterCommander.h"

namespace velmora {

class CScriptWriterProxy final : public IWriterCommander {
 public:
  CScriptWriterProxy() = default;
  ~CScriptWriterProxy();
  CScriptWriterProxy(const CScriptWriterProxy&) = delete;
  CScriptWriterProxy& operator=(const CScriptWriterProxy&) = delete;

  // Null is allowed (no library); a detached proxy stays detached.
  void Attach(IWriterCommander* commander);
  // No call reaches the commander afterwards; waits (pumping the UI bridge on the UI thread)
  // until the calls in flight have left it.
  void Detach();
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
