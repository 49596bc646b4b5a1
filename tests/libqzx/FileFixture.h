// Files for the file-machinery tests: raw bytes in, raw bytes out, and open descriptors.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/wintypes.h"
#include "testkit/TestFolder.h"

namespace velmora {

// An open descriptor that closes itself.
class ScopedFile {
 public:
  ScopedFile(const std::filesystem::path& path, bool write)
      : m_fd(open(path.c_str(), write ? (O_RDWR | O_CREAT) : O_RDONLY, 0644)) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() {
    if (m_fd >= 0) close(m_fd);
  }
  HFILE fd() const { return m_fd; }

 private:
  HFILE m_fd;
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes += static_cast<char>(v);
  return bytes;
}

}  // namespace velmora
