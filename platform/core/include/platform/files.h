// File operations the system's saves rely on, with the reason of a failure left as the
// thread's last error.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace velmora {

// Origins of a move of the file pointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Reads the whole file. False when it cannot be read (ERROR_FILE_NOT_FOUND when missing).
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string* contents);

// Replaces the file's contents as one step: the bytes go to a temporary file beside it,
// which is flushed to disk and renamed over the target, so a crash leaves either the old or
// the new file. An existing file keeps its permissions (a symbolic link keeps pointing at
// the replaced file); a new one gets the usual permissions of the process.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view contents);

// Moves the file over the target in one step (rename). Across file systems the contents are
// copied beside the target (in memory, then as ReplaceFileContents does) and the source
// removed. A symbolic link as target keeps pointing at the replaced file.
[[nodiscard]] bool MoveFileOver(const std::string& source, const std::string& target);

}  // namespace velmora
