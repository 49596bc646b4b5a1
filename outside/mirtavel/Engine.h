// The engine behind the VLS_* entries: the current session (Session.h) from VLS_Init to
// VLS_Uninit. Every entry answers 0 while there is none.
#pragma once

#include <memory>
#include <mutex>

#include "Session.h"
#include "velmora/vls.h"

namespace velmora::mirtavel {

class CEngine final {
 public:
  static CEngine& Instance();

  // 0 for a null site or while already running.
  int Init(IVLSSite* site);
  int DoString(const char* text);
  int DoFile(const char* path);
  int ReadOut(char* buffer, int size);
  // Stops the session (CSession::Stop); from its start every entry answers 0 until the next
  // Init.
  void Uninit();

 private:
  CEngine() = default;
  std::shared_ptr<CSession> Current();

  std::mutex m_mutex;
  std::shared_ptr<CSession> m_session;
};

}  // namespace velmora::mirtavel
