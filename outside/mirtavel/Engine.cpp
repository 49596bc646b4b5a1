/*
 * Shares one session between callers. The mutex covers only the pointer: each entry copies it
 * through Current and works on the copy unlocked, so a running script does not keep Uninit from
 * stopping it.
 */
#include "Engine.h"

namespace velmora::mirtavel {

CEngine& CEngine::Instance() {
  // Never destroyed: a host that ends without VLS_Uninit would have its worker torn down under
  // it at exit.
  static CEngine* const engine = new CEngine();
  return *engine;
}

int CEngine::Init(IVLSSite* site) {
  std::lock_guard lock(m_mutex);
  if (site == nullptr || m_session != nullptr) return 0;
  // Started under the lock, so that two simultaneous Init calls cannot both start a session.
  m_session = CSession::Start(site);
  return 1;
}

int CEngine::DoString(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  const std::shared_ptr<CSession> session = Current();
  return session != nullptr ? session->Run({false, text}) : 0;
}

int CEngine::DoFile(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  const std::shared_ptr<CSession> session = Current();
  return session != nullptr ? session->Run({true, path}) : 0;
}

int CEngine::ReadOut(char* buffer, int size) {
  const std::shared_ptr<CSession> session = Current();
  return session != nullptr ? session->ReadOut(buffer, size) : 0;
}

void CEngine::Uninit() {
  std::shared_ptr<CSession> session;
  {
    std::lock_guard lock(m_mutex);
    session = std::move(m_session);
  }
  // Stop runs after the lock is released, so other entries can answer 0 meanwhile instead of
  // waiting.
  if (session != nullptr) session->Stop();
}

std::shared_ptr<CSession> CEngine::Current() {
  std::lock_guard lock(m_mutex);
  return m_session;
}

}  // namespace velmora::mirtavel
