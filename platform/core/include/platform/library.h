// Loading the system's libraries by name. A name "X" or "X.dll" (any case) is the file
// libX.so in the folder. The folder and the file must belong to the user (or root) and be
// writable by nobody else, or the load is refused. Libraries stay loaded until the process
// ends; symbols resolve at load time.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velmora {

// Null with the reason as the thread's last error: ERROR_INVALID_NAME, ERROR_MOD_NOT_FOUND,
// ERROR_ACCESS_DENIED (unsafe file or folder) or ERROR_BAD_EXE_FORMAT (not loadable).
HMODULE LoadLibraryFrom(const std::string& folder, const char* name);
// LoadLibraryFrom the BinaryFolder().
HMODULE LoadLibraryByName(const char* name);

// The exported symbol, or null with ERROR_PROC_NOT_FOUND.
void* GetProcAddress(HMODULE module, const char* name);

// "X" or "X.dll" -> "libX.so"; empty for a name that is not a plain file name.
std::string LibraryFileName(const char* name);

}  // namespace velmora
