/*
 * Searches folder trees, reads files whole or in pieces and replaces their contents. Reads go
 * through a CReadOnlyFile on the stack, so each return closes the file, and its size is checked
 * before memory is reserved. Writes go through a raw archive, which is released whether or not
 * they succeed.
 */
#include "common/FileHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/ReadOnlyFile.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/programconfig.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

bool FindFolderBelow(const std::string& folder, const char* name, std::string& path) {
  namespace fs = std::filesystem;
  std::error_code listing;
  // With the error_code forms a folder that cannot be listed throws nothing: it counts as having
  // no match, and the search goes on with its siblings.
  for (fs::directory_iterator it(folder, listing), end; !listing && it != end; it.increment(listing)) {
    std::error_code ignored;
    if (!it->is_directory(ignored)) continue;
    const std::string entry = it->path().filename().string();
    const std::string child = JoinPath(folder, entry);
    // A folder is compared before it is searched, but an earlier sibling's whole subtree comes
    // first: with "a" listed before "bin", "a/bin" is found ahead of "bin".
    if (CompareNoCase(entry.c_str(), name) == 0) {
      path = child;
      return true;
    }
    // is_directory looks through a link and is_symlink at the link itself, which is why a linked
    // folder gets this far.
    if (!it->is_symlink(ignored) && FindFolderBelow(child, name, path)) return true;
  }
  return false;
}

}  // namespace

std::string GetHomeUrl(const char* suffix) {
  std::string url = ReadConfigText(kConfigGlobal, kConfigHomeUrl, kDefaultHomeUrl);
  if (suffix != nullptr) url += suffix;
  return url;
}

int FindFileRecursive(const char* folder, const char* name, std::string& path) {
  if (IsBadText(folder) || IsBadText(name)) return InvalidArgument(0);
  return FindFolderBelow(folder, name, path) ? 1 : 0;
}

int64_t GetFileModifiedTime(const char* path) {
  if (IsBadText(path)) return 0;
  struct stat info {};
  return CReadOnlyFile(path).Stat(&info) ? static_cast<int64_t>(info.st_mtime) : 0;
}

int LoadFileBytes(const char* path, std::vector<uint8_t>& bytes, int32_t limit) {
  if (IsBadText(path)) return 0;
  const CReadOnlyFile file(path);
  uint64_t size = 0;
  if (!file.ReadableSize(size)) return 0;
  // A limit of 16 reads 16 bytes of a 100-byte file, but all 10 of a 10-byte one.
  const uint64_t wanted =
      limit >= 0 && static_cast<uint64_t>(limit) < size ? static_cast<uint64_t>(limit) : size;
  std::vector<uint8_t> data;
  data.reserve(wanted);
  // Must stay between reserve and resize: resize is the first to write to the storage, and it does
  // not move it.
  AdviseLargePages(data.data(), wanted);
  data.resize(wanted);
  if (!file.ReadExactly(data.data(), data.size())) return 0;
  bytes = std::move(data);
  return 1;
}

int ReadFilePieces(const char* path, size_t pieceSize, const FILE_PIECE_TAKER& take) {
  if (IsBadText(path) || pieceSize == 0) return 0;
  const CReadOnlyFile file(path);
  uint64_t size = 0;
  if (!file.ReadableSize(size)) return 0;
  // Never empty while bytes are left, so each round advances: 10 bytes in pieces of 4 arrive as 4,
  // 4 and 2. An empty file gives 1 without a call to take.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(pieceSize, size)));
  for (uint64_t left = size; left > 0;) {
    const auto count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    if (!file.ReadExactly(piece.data(), count)) return 0;
    left -= count;
    if (!take(std::span<const uint8_t>(piece.data(), count), size)) break;
  }
  return 1;
}

int WriteFileBytes(const char* path, std::span<const uint8_t> bytes) {
  if (IsBadText(path) || bytes.size() > kLargestFileSize) return 0;
  IQZFileArchive* archive = CreateFileArchive(path, 1, kArchiveRaw, 0);
  if (archive == nullptr) return 0;
  // Each step runs only if the one before succeeded. The size check above keeps the cast to 32
  // bits lossless.
  const bool written =
      SUCCEEDED(archive->Truncate()) &&
      (bytes.empty() || SUCCEEDED(archive->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size())))) &&
      SUCCEEDED(archive->Flush());
  archive->Release();
  return written ? 1 : 0;
}

}  // namespace velmora
