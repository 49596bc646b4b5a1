// A regular file opened for reading that closes itself; anything else (a FIFO, a device, a
// folder) does not open. Reads either give every byte asked for or fail.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

namespace velmora {

// The largest file the program reads or writes whole (its sizes are kept in 32 bits).
inline constexpr uint64_t kLargestFileSize = UINT32_MAX;

class CReadOnlyFile {
 public:
  explicit CReadOnlyFile(const char* path);
  CReadOnlyFile(const CReadOnlyFile&) = delete;
  CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;
  ~CReadOnlyFile();

  bool IsOpen() const { return m_fd >= 0; }
  bool Stat(struct stat* info) const;
  // The size of a regular file of at most kLargestFileSize bytes; false for any other.
  bool ReadableSize(uint64_t& size) const;
  // From where the last read ended.
  [[nodiscard]] bool ReadExactly(uint8_t* buffer, size_t count) const;
  [[nodiscard]] bool ReadExactlyAt(uint64_t offset, uint8_t* buffer, size_t count) const;

 private:
  int m_fd;
};

}  // namespace velmora
