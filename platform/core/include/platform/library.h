// Loading the system's libraries by name. A name "X" or "X.dll" (any case) is the file
// libX.so in the folder. The folder and the file must belong to the user (or root) and be
// writable by nobody else, or the load is refused. Libraries stay mapped until the process
// ends; symbols resolve at load time. Loads are counted: a library's start-up runs when its
// count goes from 0 to 1 and its shut-down when FreeLibrary brings it back to 0, so a library
// freed and loaded again starts again.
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

// Undoes one load; the last runs the library's shut-down. FALSE with ERROR_INVALID_HANDLE for a
// handle the loader did not give or that is freed as often as it was loaded.
[[nodiscard]] BOOL FreeLibrary(HMODULE module);

// Called by a library's static initialisation (once per process, however often it is loaded):
// the start-up and shut-down the loader runs for it, in registration order (shut-downs in
// reverse). Code linked into the program, loaded by nobody, starts at once and never shuts
// down. Either entry may be null.
void RegisterModuleEntries(void (*startup)(), void (*shutdown)());

// "X" or "X.dll" -> "libX.so"; empty for a name that is not a plain file name.
std::string LibraryFileName(const char* name);

}  // namespace velmora
