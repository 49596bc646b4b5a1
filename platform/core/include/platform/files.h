// File operations the system's saves rely on, with the reason of a failure left as the
// thread's last error.
#pragma once

#include <sys/types.h>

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

// Replaces the file's contents as one step, as CReplacementFile does.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view contents);

// Moves the file over the target in one step (rename). Across file systems the contents are
// copied beside the target (in memory, then as ReplaceFileContents does) and the source
// removed. A symbolic link as target keeps pointing at the replaced file.
[[nodiscard]] bool MoveFileOver(const std::string& source, const std::string& target);

// A file that takes the place of another only once it is complete: it is written beside the
// target under a temporary name, then flushed to disk, renamed over the target and the folder
// flushed, so a crash leaves either the old file or the new one, and a reader of the old file
// keeps reading the old bytes. An existing target keeps its permissions (a symbolic link keeps
// pointing at the replaced file); a new one gets the usual permissions of the process. Dropped
// without Commit, the temporary file goes and the target stays as it was.
class CReplacementFile {
 public:
  // Creates the temporary file; on failure IsOpen is false and the reason the last error.
  explicit CReplacementFile(const std::string& path);
  CReplacementFile(const CReplacementFile&) = delete;
  CReplacementFile& operator=(const CReplacementFile&) = delete;
  ~CReplacementFile();

  bool IsOpen() const { return m_fd >= 0; }
  // For writing the new contents (any offsets, any threads); -1 when not open.
  int Descriptor() const { return m_fd; }
  // Puts the written file in the target's place; false (the reason as the last error, the
  // target unchanged) when it could not be flushed or renamed.
  [[nodiscard]] bool Commit();

 private:
  void Discard();

  std::string m_target;
  std::string m_folder;
  std::string m_temp;
  mode_t m_mode = 0;
  int m_fd = -1;
};

}  // namespace velmora
