// The registry, read from the settings store. The key "Software\Velmora\<profile>\<section>"
// of HKEY_CURRENT_USER (the "Software" step may be left out; '\' or '/' separate steps) is
// the section of the profile's INI file (see settings.h); every value is text (REG_SZ).
// Keys elsewhere do not exist here and are refused.
#pragma once

#include "platform/wintypes.h"

namespace velmora {

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

constexpr DWORD REG_SZ = 1;

// Opens the key (creating it needs nothing on disk): ERROR_SUCCESS, ERROR_ACCESS_DENIED for a
// key outside the settings store, ERROR_INVALID_PARAMETER for bad arguments.
[[nodiscard]] LONG RegCreateKeyEx(HKEY parent, const char* subKey, HKEY* key);
LONG RegCloseKey(HKEY key);

// The value's type and size (text and terminator), and with data the text itself:
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, or ERROR_MORE_DATA when *size is too small.
[[nodiscard]] LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);

}  // namespace velmora
