// The foundation library's own result codes. Results are HRESULT-style: 0 success, top bit
// set failure; the library also passes on E_INVALIDARG, E_NOINTERFACE, E_OUTOFMEMORY and
// Win32 errors.
#pragma once

#include "platform/errors.h"

namespace velmora {

constexpr HRESULT QZ_E_NOMOREITEMS = ToHResult(0xA0010002u);
constexpr HRESULT QZ_E_NOTFOUND = ToHResult(0xA0010003u);
constexpr HRESULT QZ_E_NOTCHILD = ToHResult(0xA001000Au);
constexpr HRESULT QZ_E_NONODE = ToHResult(0xA0010013u);
constexpr HRESULT QZ_E_BUFFERTOOSMALL = ToHResult(0xA0010014u);
constexpr HRESULT QZ_E_BADGUIDLIST = ToHResult(0xA0010015u);
constexpr HRESULT QZ_E_NOSECTION = ToHResult(0xA0010451u);
constexpr HRESULT QZ_E_NOKEY = ToHResult(0xA0010452u);
constexpr HRESULT QZ_E_PATHNOTFOUND = ToHResult(0xA00104B1u);
constexpr HRESULT QZ_E_WRONGNODETYPE = ToHResult(0xA00104B3u);
constexpr HRESULT QZ_E_XMLSYNTAX = ToHResult(0xA00104B4u);
constexpr HRESULT QZ_E_NOROOT = ToHResult(0xA00104B5u);
constexpr HRESULT QZ_E_FILENOTFOUND = ToHResult(0xA0010516u);
constexpr HRESULT QZ_E_READFAULT = ToHResult(0xA0010518u);
constexpr HRESULT QZ_E_ENDOFFILE = ToHResult(0xA001051Bu);
constexpr HRESULT QZ_E_BEFORESTART = ToHResult(0xA001051Cu);
constexpr HRESULT QZ_E_WRITEFAULT = ToHResult(0xA001051Fu);
constexpr HRESULT QZ_E_OPENFAILED = ToHResult(0xA0010520u);
constexpr HRESULT QZ_E_WRITEONLY = ToHResult(0xA0010524u);
constexpr HRESULT QZ_E_READONLY = ToHResult(0xA0010525u);
constexpr HRESULT QZ_E_NOLINES = ToHResult(0xA0010526u);
constexpr HRESULT QZ_E_LINETOOLONG = ToHResult(0xA0010527u);

// Sets the result as the thread's last error and answers it.
inline HRESULT SetLastResult(HRESULT result) {
  SetLastError(static_cast<DWORD>(result));
  return result;
}

}  // namespace velmora
