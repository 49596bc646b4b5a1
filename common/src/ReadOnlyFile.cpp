/*
 * Opens a regular file read-only and reads exact byte counts from it. The constructor doesn't
 * report a failed open; it leaves m_fd at -1, and Stat and ReadableSize then return false. One
 * descriptor serves both sequential and positioned reads, and the destructor closes it.
 */
#include "common/ReadOnlyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {

// A FIFO or a device would block the open or the reads for ever: only a regular file opens,
// and without waiting for anything.
int OpenRegularFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  const int flags = fcntl(fd, F_GETFL);
  // Once fstat has shown a regular file, O_NONBLOCK is cleared again, so the reads run in blocking
  // mode.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CReadOnlyFile::CReadOnlyFile(const char* path) : m_fd(OpenRegularFile(path)) {}

CReadOnlyFile::~CReadOnlyFile() {
  if (m_fd >= 0) close(m_fd);
}

bool CReadOnlyFile::Stat(struct stat* info) const { return m_fd >= 0 && fstat(m_fd, info) == 0; }

bool CReadOnlyFile::ReadableSize(uint64_t& size) const {
  struct stat info {};
  if (!Stat(&info) || !S_ISREG(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return size <= kLargestFileSize;
}

// A short read continues where it stopped; end of file before count bytes gives false with the
// buffer partly filled.
bool CReadOnlyFile::ReadExactly(uint8_t* buffer, size_t count) const {
  while (count > 0) {
    const ssize_t got = read(m_fd, buffer, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// pread leaves the file position alone, so these reads don't disturb ReadExactly.
bool CReadOnlyFile::ReadExactlyAt(uint64_t offset, uint8_t* buffer, size_t count) const {
  while (count > 0) {
    const ssize_t got = pread(m_fd, buffer, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace velmora
