/*
 * Helpers for version texts, file names, file times, file sizes and CRC-32 sums. The name helpers
 * work on the text alone and do not touch the disk. The time helper uses a handle that stays the
 * caller's, while the size helper opens and closes its own. Both zero their output before they
 * look at the file.
 */
#include "writer/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/errors.h"
#include "program/Checksums.h"
#include "qzx/qzxhandle.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

SYSTEMTIME ToLocalSystemTime(const timespec& time) {
  SYSTEMTIME out{};
  struct tm local {};
  // A time that cannot be converted comes back as all zeros.
  if (localtime_r(&time.tv_sec, &local) == nullptr) return out;
  // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes 2024 and 1.
  out.wYear = static_cast<WORD>(local.tm_year + 1900);
  out.wMonth = static_cast<WORD>(local.tm_mon + 1);
  out.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  out.wDay = static_cast<WORD>(local.tm_mday);
  out.wHour = static_cast<WORD>(local.tm_hour);
  out.wMinute = static_cast<WORD>(local.tm_min);
  out.wSecond = static_cast<WORD>(local.tm_sec);
  out.wMilliseconds = static_cast<WORD>(time.tv_nsec / 1000000);
  return out;
}

}  // namespace

bool IsPlainVersionText(const std::string& version) {
  // Both folder names consist of allowed characters, so the test below would let them through.
  if (version.empty() || version == "." || version == "..") return false;
  return std::all_of(version.begin(), version.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '-' || c == '_';
  });
}

int GetFileLocalTime(HFILE file, SYSTEMTIME* time) {
  if (time != nullptr) *time = SYSTEMTIME{};
  struct stat info {};
  if (file < 0 || fstat(file, &info) != 0) return 0;
  if (time != nullptr) *time = ToLocalSystemTime(info.st_mtim);
  return 1;
}

const char* GetFileNamePart(const char* path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // Either separator starts a new name, and a path that ends in one gives an empty name.
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

std::string GetFileNameFromPath(const char* path) {
  if (IsBadText(path)) return {};
  const char* name = GetFileNamePart(path);
  // No byte of a multi-byte UTF-8 character is a '.', so a plain search cannot split one.
  const char* dot = strrchr(name, '.');
  // Only the last dot cuts: "a.b.hex" gives "a.b", and ".cfg" gives an empty text.
  return dot != nullptr ? std::string(name, dot) : std::string(name);
}

void BuildCrcTable(uint32_t polynomial, uint32_t (&table)[256]) { Crc32MsbFirstTable(polynomial, table); }

uint32_t CrcMsbFirst(const uint8_t* bytes, size_t count, uint32_t polynomial) {
  return Crc32MsbFirst(bytes, count, polynomial, 0);
}

int GetFileSizeByPath(const char* path, uint64_t* size) {
  if (size != nullptr) *size = 0;
  if (IsBadText(path) || size == nullptr) return InvalidArgument(0);
  const HFILE file = open(path, O_RDONLY | O_CLOEXEC);
  if (file == INVALID_HFILE) return 0;
  // A folder opens here but not on Windows, and its size is the file system's, not a file's.
  struct stat info {};
  int known = 0;
  if (fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else {
    known = GetFileSize64(file, size);
  }
  close(file);
  return known;
}

}  // namespace velmora
