/*
 * Judges names and paths: the text checks look at the characters alone, while the folder check
 * resolves both paths on disk and compares them component by component.
 */
#include "console/SafeNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"

namespace velmora {

namespace {

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count as
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         std::none_of(name.begin(), name.end(), [](char c) { return IsPathSeparator(c) || IsControl(c); });
}

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty()) return true;
  for (;;) {
    const size_t end = std::find_if(path.begin(), path.end(), IsPathSeparator) - path.begin();
    // Two separators in a row or one at the end leave an empty component, so "a//b" and "a/" fail.
    if (!IsPlainName(path.substr(0, end))) return false;
    if (end == path.size()) return true;
    path.remove_prefix(end + 1);
  }
}

bool LiesInside(const std::string& path, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resolvedFolder = fs::weakly_canonical(folder, error);
  if (error) return false;
  const fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return false;
  // Comparing whole components keeps /a/bc out of /a/b; the folder itself does not count as
  // inside.
  const auto [folderEnd, pathAt] =
      std::mismatch(resolvedFolder.begin(), resolvedFolder.end(), resolved.begin(), resolved.end());
  return folderEnd == resolvedFolder.end() && pathAt != resolved.end();
}

}  // namespace velmora
