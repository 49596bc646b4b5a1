// The application's wait cursor for a scope. With a delay, End keeps the cursor up that much
// longer after the guarded work (the chip commands keep it 100 ms after handing a request to
// the writer library) without holding up the UI thread. The thread's last error is kept.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace velmora {

class CWaitCursorGuard {
 public:
  explicit CWaitCursorGuard(uint32_t delayMs = 0);
  ~CWaitCursorGuard() { End(); }
  CWaitCursorGuard(const CWaitCursorGuard&) = delete;
  CWaitCursorGuard& operator=(const CWaitCursorGuard&) = delete;

  // Ends the wait cursor once (after the delay); later calls do nothing.
  void End();

 private:
  uint32_t m_nDelay;
  DWORD m_nLastError;
  bool m_bShown = false;
  bool m_bDone = false;
};

}  // namespace velmora
