/*
 * Fills a GUID with random bytes from the kernel; if that fails, the caller gets zeros and an
 * error.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace velmora {

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  uint8_t bytes[sizeof(GUID)];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::memset(guid, 0, sizeof(GUID));
      return HResultFromWin32(Win32ErrorFromErrno(errno));
    }
    filled += static_cast<size_t>(got);
  }
  std::memcpy(guid, bytes, sizeof(GUID));
  // Sets version 4 and the variant bits: 0xABCD in Data3 becomes 0x4BCD, and 0xFF in Data4[0]
  // becomes 0xBF.
  guid->Data3 = static_cast<uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);
  guid->Data4[0] = static_cast<uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

}  // namespace velmora
