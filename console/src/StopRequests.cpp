/*
 * Keeps a stop flag per writer under one mutex: a first report registers the writer, a press flags
 * those registered, and the next report returns the flag.
 */
#include "console/StopRequests.h"

namespace velmora {

bool CStopRequests::OnReport(uint32_t writerId) {
  std::lock_guard lock(m_mutex);
  return m_running[writerId];
}

void CStopRequests::Forget(uint32_t writerId) {
  std::lock_guard lock(m_mutex);
  m_running.erase(writerId);
}

void CStopRequests::Press() {
  std::lock_guard lock(m_mutex);
  for (auto& [writerId, stopping] : m_running) stopping = true;
}

}  // namespace velmora
