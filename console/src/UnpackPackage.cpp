#include "console/UnpackPackage.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/ReadOnlyFile.h"
#include "common/TextHelpers.h"
#include "console/SafeNames.h"
#include "platform/folders.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadPiece = 256 * 1024;
// Compressed bytes are read from the package this much at a time: a piece per call of the
// archive library's own reader (16 KiB, each with a seek) costs more than inflating it.
constexpr size_t kCompressedPiece = 1024 * 1024;
constexpr uLong kEncryptedFlag = 1;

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

// An entry's data as its header places and describes it, read straight from the package:
// stored bytes as they are, deflated ones inflated, never more than the entry's size.
class CEntryData {
 public:
  CEntryData(const CReadOnlyFile& package, uint64_t offset, const unz_file_info64& info)
      : package_(package),
        offset_(offset),
        compressedLeft_(info.compressed_size),
        left_(info.uncompressed_size),
        method_(static_cast<int>(info.compression_method)) {}
  CEntryData(const CEntryData&) = delete;
  CEntryData& operator=(const CEntryData&) = delete;
  ~CEntryData() {
    if (inflating_) inflateEnd(&stream_);
  }

  // Whether the entry is stored or deflated, unencrypted, and ready to be read.
  bool Open(uLong flags) {
    if ((flags & kEncryptedFlag) != 0) return false;
    if (method_ == 0) return true;
    if (method_ != Z_DEFLATED || inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return false;
    inflating_ = true;
    input_.resize(kCompressedPiece);
    return true;
  }

  // The next piece of the data into buffer: its length; 0 at the end of the entry's size or
  // where the data gives out.
  size_t Next(std::vector<char>& buffer) {
    const auto room = static_cast<size_t>(std::min<uint64_t>(buffer.size(), left_));
    if (room == 0) return 0;
    const size_t made = inflating_ ? Inflate(buffer.data(), room) : ReadStored(buffer.data(), room);
    left_ -= made;
    return made;
  }

 private:
  size_t ReadStored(char* out, size_t room) {
    const auto count = static_cast<size_t>(std::min<uint64_t>(room, compressedLeft_));
    return ReadPackage(reinterpret_cast<uint8_t*>(out), count) ? count : 0;
  }

  size_t Inflate(char* out, size_t room) {
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(room);
    while (stream_.avail_out == room) {
      if (stream_.avail_in == 0) {
        const auto count = static_cast<size_t>(std::min<uint64_t>(input_.size(), compressedLeft_));
        if (count == 0 || !ReadPackage(input_.data(), count)) break;
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(count);
      }
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result != Z_OK) break;
    }
    return room - stream_.avail_out;
  }

  bool ReadPackage(uint8_t* into, size_t count) {
    if (!package_.ReadExactlyAt(offset_, into, count)) return false;
    offset_ += count;
    compressedLeft_ -= count;
    return true;
  }

  const CReadOnlyFile& package_;
  uint64_t offset_;
  uint64_t compressedLeft_;
  uint64_t left_;
  int method_;
  z_stream stream_{};
  bool inflating_ = false;
  std::vector<uint8_t> input_;
};

class Unpacker {
 public:
  Unpacker(unzFile zip, const CReadOnlyFile& package, int folder, std::vector<char>& buffer, uint64_t limit)
      : zip_(zip), package_(package), folder_(folder), buffer_(buffer), limit_(limit) {}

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
      if (!Extract(flat, info)) {
        reason = FormatText("解压缩%s失败", name.c_str());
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
  // replaces an earlier one. Whole only with the entry's size and CRC-32.
  bool Extract(const std::string& flat, const unz_file_info64& info) {
    if (unlinkat(folder_, flat.c_str(), 0) != 0 && errno != ENOENT) return false;
    Descriptor file(
        openat(folder_, flat.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Get() < 0) return false;
    // Opened raw, the archive library checks the entry's local header and tells where its data
    // lies; the data is read from there in large pieces.
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) return false;
    const ZPOS64_T offset = unzGetCurrentFileZStreamPos64(zip_);
    static_cast<void>(unzCloseCurrentFile(zip_));
    CEntryData data(package_, offset, info);
    if (!data.Open(info.flag)) return false;
    const uint64_t size = info.uncompressed_size;
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    size_t got;
    while ((got = data.Next(buffer_)) > 0) {
      total += got;
      if (!WriteAll(file.Get(), buffer_.data(), got)) break;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), static_cast<uInt>(got));
    }
    return got == 0 && total == size && crc == info.crc && file.Close();
  }

  unzFile zip_;
  const CReadOnlyFile& package_;
  int folder_;
  std::vector<char>& buffer_;
  // What the entries may write together: each writes at most its own size, so the sum of
  // their sizes, checked before the first is written, bounds the whole.
  uint64_t limit_;
};

bool ExtractInto(const fs::path& package, const fs::path& folder, uint64_t limit, std::string& reason) {
  unzFile zip = unzOpen64(package.c_str());
  if (zip == nullptr) {
    reason = FormatText("无法打开压缩包%s", package.filename().c_str());
    return false;
  }
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const CReadOnlyFile data(package.c_str());
  std::vector<char> buffer(kReadPiece);
  Unpacker unpacker(zip, data, dir.Get(), buffer, limit);
  bool extracted = dir.Get() >= 0 && unpacker.ExtractAll(reason);
  if (dir.Get() < 0) reason = FormatText("无法打开文件夹%s", folder.c_str());
  unzClose(zip);
  return extracted;
}

// Puts the package into the fresh folder: moved, as it goes in any case, or copied where it
// cannot be (another file system, or no plain file, which the copy then refuses).
void TakePackage(const fs::path& package, const fs::path& copy, std::error_code& error) {
  if (fs::is_regular_file(fs::symlink_status(package))) {
    fs::rename(package, copy, error);
    if (error.value() != EXDEV) return;
  }
  fs::copy_file(package, copy, error);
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
    if (!error) TakePackage(package, copy, error);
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
