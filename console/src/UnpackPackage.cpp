#include "console/UnpackPackage.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/TextHelpers.h"
#include "console/SafeNames.h"
#include "platform/folders.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadPiece = 256 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int Get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// The entry's name without its folders, empty for a folder entry; false for a name that is
// absolute, climbs with "..", or leaves no plain name.
bool FlatName(std::string_view name, std::string& flat) {
  flat.clear();
  if (!name.empty() && IsPathSeparator(name.back())) return true;
  if (name.empty() || IsPathSeparator(name.front())) return false;
  for (std::string_view rest = name;;) {
    const size_t end = rest.find_first_of("/\\");
    if (rest.substr(0, end) == "..") return false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  flat.assign(name.substr(name.find_last_of("/\\") + 1));
  return IsPlainName(flat);
}

std::string TooLarge(uint64_t limit) {
  return FormatText("压缩包内容过大: 解压后超过%" PRIu64 "字节的上限", limit);
}

class Unpacker {
 public:
  Unpacker(unzFile zip, int folder, std::vector<char>& buffer, uint64_t limit)
      : zip_(zip), folder_(folder), buffer_(buffer), limit_(limit) {}

  // Every entry in archive order; false with the reason at the first that fails. Entries
  // whose sizes add up past the limit are refused before the first is written.
  bool ExtractAll(std::string& reason) {
    if (!DeclaredWithinLimit(reason)) return false;
    for (int step = unzGoToFirstFile(zip_); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(zip_)) {
      unz_file_info64 info{};
      std::string name;
      if (step != UNZ_OK || !ReadInfo(info, name)) {
        reason = "压缩包已损坏";
        return false;
      }
      std::string flat;
      if (!FlatName(name, flat)) {
        reason = FormatText("压缩包中的文件名无效: %s", name.c_str());
        return false;
      }
      if (flat.empty()) continue;
      if (!Extract(flat, info.uncompressed_size)) {
        reason = written_ > limit_ ? TooLarge(limit_) : FormatText("解压缩%s失败", name.c_str());
        return false;
      }
    }
    return true;
  }

 private:
  bool DeclaredWithinLimit(std::string& reason) {
    uint64_t declared = 0;
    for (int step = unzGoToFirstFile(zip_); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(zip_)) {
      unz_file_info64 info{};
      if (step != UNZ_OK ||
          unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        reason = "压缩包已损坏";
        return false;
      }
      if (info.uncompressed_size > limit_ - declared) {
        reason = TooLarge(limit_);
        return false;
      }
      declared += info.uncompressed_size;
    }
    return true;
  }

  bool ReadInfo(unz_file_info64& info, std::string& name) {
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    name.assign(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip_, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
      return false;
    }
    name.resize(info.size_filename);
    return true;
  }

  // A new file in the folder, never written through a link; a later entry of the same name
  // replaces an earlier one.
  bool Extract(const std::string& flat, uint64_t size) {
    if (unlinkat(folder_, flat.c_str(), 0) != 0 && errno != ENOENT) return false;
    Descriptor file(
        openat(folder_, flat.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Get() < 0 || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
    uint64_t total = 0;
    int got;
    while ((got = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()))) > 0) {
      total += static_cast<uint64_t>(got);
      written_ += static_cast<uint64_t>(got);
      if (total > size || written_ > limit_ ||
          !WriteAll(file.Get(), buffer_.data(), static_cast<size_t>(got)))
        break;
    }
    // Reports the CRC-32 mismatch of an entry read to its end.
    const int closed = unzCloseCurrentFile(zip_);
    return got == 0 && closed == UNZ_OK && total == size && file.Close();
  }

  unzFile zip_;
  int folder_;
  std::vector<char>& buffer_;
  // What the entries may write together, and what they wrote so far.
  uint64_t limit_;
  uint64_t written_ = 0;
};

bool ExtractInto(const fs::path& package, const fs::path& folder, uint64_t limit, std::string& reason) {
  unzFile zip = unzOpen64(package.c_str());
  if (zip == nullptr) {
    reason = FormatText("无法打开压缩包%s", package.filename().c_str());
    return false;
  }
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::vector<char> buffer(kReadPiece);
  Unpacker unpacker(zip, dir.Get(), buffer, limit);
  bool extracted = dir.Get() >= 0 && unpacker.ExtractAll(reason);
  if (dir.Get() < 0) reason = FormatText("无法打开文件夹%s", folder.c_str());
  unzClose(zip);
  return extracted;
}

// Puts fresh in place of folder, through backup; folder stays as it was on failure.
bool SwapFolders(const fs::path& folder, const fs::path& fresh, const fs::path& backup, std::string& reason) {
  std::error_code ignored;
  fs::remove_all(backup, ignored);
  std::error_code error;
  fs::rename(folder, backup, error);
  if (!error) {
    fs::rename(fresh, folder, error);
    if (!error) {
      fs::remove_all(backup, ignored);
      return true;
    }
    fs::rename(backup, folder, ignored);
  }
  reason = FormatText("无法替换文件夹%s: %s", folder.c_str(), error.message().c_str());
  return false;
}

}  // namespace

bool UnpackPackage(const std::string& packagePath, std::string* reason, uint64_t sizeLimit) {
  std::string why;
  const fs::path package = fs::absolute(fs::path(packagePath)).lexically_normal();
  const fs::path folder = package.parent_path();
  const std::string pid = std::to_string(getpid());
  const fs::path fresh = folder.parent_path() / ("tmp" + pid);
  const fs::path backup = folder.string() + pid;
  const fs::path copy = fresh / package.filename();

  bool unpacked = false;
  std::error_code error;
  if (!package.has_filename() || folder == folder.parent_path()) {
    why = FormatText("无效的压缩包路径%s", packagePath.c_str());
  } else {
    // Whatever lies there, a link included, goes; nothing of it is followed.
    fs::remove_all(fresh, error);
    if (!error) fs::create_directory(fresh, error);
    if (!error) fs::copy_file(package, copy, error);
    if (error) {
      why = FormatText("无法准备解压缩文件夹%s: %s", fresh.c_str(), error.message().c_str());
    } else {
      unpacked = ExtractInto(copy, fresh, sizeLimit, why) && SwapFolders(folder, fresh, backup, why);
    }
  }
  std::error_code ignored;
  fs::remove(package, ignored);
  fs::remove(copy, ignored);
  fs::remove_all(fresh, ignored);
  if (!unpacked && reason != nullptr) *reason = why;
  return unpacked;
}

}  // namespace velmora
