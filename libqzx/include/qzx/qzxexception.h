// The library's internal error: raised inside the file machinery and caught by the archive
// operation that called it, which turns it into a result code. The reason is the thread's
// last error (ERROR_HANDLE_EOF at the end of the data).
#pragma once

#include "platform/wintypes.h"

namespace velmora {

class CQZXException {
 public:
  explicit CQZXException(DWORD reason) : m_reason(reason) {}
  DWORD Reason() const { return m_reason; }

 private:
  DWORD m_reason;
};

// Sets the reason as the thread's last error and raises the internal error.
[[noreturn]] void RaiseQZXError(DWORD reason);

}  // namespace velmora
