// Binding the writer library: loaded by name from a folder, its commander made through its
// creation entry.
#pragma once

#include <string>

#include "velmora/WriterCommander.h"

namespace velmora {

// The library's file name stem, as the program loads it.
inline constexpr char kWriterLibraryName[] = "Portavix";

// Loads the library name from folder and creates its commander for user: 1 with the
// commander, or 0 when the library cannot be loaded, has no creation entry, or the creation
// fails. Nothing is unloaded (a loaded library stays until the process ends).
[[nodiscard]] int CreateWriterCommanderFrom(const std::string& folder, const char* name, IWComUser* user,
                                            IWriterCommander** commander);

}  // namespace velmora
