// The server's base URL from the program's configuration, and moving bytes between files and
// memory. Failures are reported by the result alone; nothing is shown to the operator.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// The server's base URL when the configuration names none. The host is a placeholder: a
// station sets its server's address as "HomeURL" in the configuration.
inline constexpr char kDefaultHomeUrl[] = "https://pm.example.com/writer/";

// "HomeURL" of section "Global" in the program folder's "config/config.txt" (kDefaultHomeUrl
// when the key is absent), followed by the suffix as it is (null: none).
std::string GetHomeUrl(const char* suffix);

// Searches the tree below the folder, depth first in listing order, for a sub-folder whose
// name equals the name without regard to case (files do not count): 1 and its path (folder +
// '/' + its name as on disk), or 0. A null or empty argument: 0 with E_INVALIDARG. Linked
// folders can match but are not searched, so a link back up the tree cannot loop.
[[nodiscard]] int FindFileRecursive(const char* folder, const char* name, std::string& path);

// The file's last-write time in seconds since 1970-01-01 UTC; 0 for a null or empty path
// or a file that cannot be opened for reading.
int64_t GetFileModifiedTime(const char* path);

// Reads the whole file, or at most limit bytes (negative: no limit), into bytes: 1, or 0 with
// bytes unchanged when the path is null or empty, the file cannot be opened, is 4 GiB or
// larger, or gives fewer bytes than asked for (a cut image is never handed on as good).
[[nodiscard]] int LoadFileBytes(const char* path, std::vector<uint8_t>& bytes, int32_t limit = -1);

// Takes a piece of a file and the whole file's size; false to stop reading.
using FILE_PIECE_TAKER = std::function<bool(std::span<const uint8_t> piece, uint64_t fileSize)>;

// Reads the whole file in pieces of at most pieceSize bytes, each in the same buffer, handed to
// take in order: 1 when the file was read to its end or take stopped it; 0 where LoadFileBytes
// fails (some pieces may have been taken by then).
[[nodiscard]] int ReadFilePieces(const char* path, size_t pieceSize, const FILE_PIECE_TAKER& take);

// Replaces the file's contents with the bytes (created when missing): 1, or 0 when the path
// is null or empty, the file cannot be opened, or writing fails. At most 4 GiB - 1 bytes.
[[nodiscard]] int WriteFileBytes(const char* path, std::span<const uint8_t> bytes);

}  // namespace velmora
