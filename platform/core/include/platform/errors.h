// Result codes in the HRESULT style (0 success, top bit set failure) and the Win32 error
// values the system passes on, plus the thread's last error.
#pragma once

#include "platform/wintypes.h"

namespace velmora {

constexpr HRESULT ToHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = ToHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = ToHResult(0x80004002u);
constexpr HRESULT E_POINTER = ToHResult(0x80004003u);
constexpr HRESULT E_FAIL = ToHResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = ToHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = ToHResult(0x80070057u);
// A text that is not a braced GUID.
constexpr HRESULT CO_E_CLASSSTRING = ToHResult(0x800401F3u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Win32 error values (as returned by GetLastError).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
// The window-message layer's.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_TIMER_NOT_FOUND = 1409;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_TIMEOUT = 1460;

// HRESULT_FROM_WIN32: Win32 codes in the FACILITY_WIN32 space; 0 stays success.
constexpr HRESULT HResultFromWin32(DWORD error) {
  return error == 0 ? S_OK : ToHResult((error & 0xFFFFu) | 0x80070000u);
}

// The calling thread's last error, as SetLastError/GetLastError keep it.
void SetLastError(DWORD error);
DWORD GetLastError();

// An invalid argument, reported the one way: E_INVALIDARG as the thread's last error. The
// caller returns the failure value it passes (`return InvalidArgument(0);`).
template <typename T>
[[nodiscard]] T InvalidArgument(T failure) {
  SetLastError(static_cast<DWORD>(E_INVALIDARG));
  return failure;
}
// The same for a caller that returns nothing.
inline void InvalidArgument() { SetLastError(static_cast<DWORD>(E_INVALIDARG)); }

// The Win32 error closest to an errno value, for failures of Linux calls.
DWORD Win32ErrorFromErrno(int err);

}  // namespace velmora
