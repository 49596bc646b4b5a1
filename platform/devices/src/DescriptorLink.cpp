/*
 * Implements reads and timed writes on a descriptor the link owns, and maps errno values to Win32
 * errors. Send alternates between waiting for room with poll and writing what fits, until all
 * bytes are out or the deadline passes. ToHidReport builds the fixed-size report from raw bytes.
 */
#include "DescriptorLink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/errors.h"

namespace velmora {

namespace devices {

namespace {

using Clock = std::chrono::steady_clock;

// 1 writable, 0 the deadline passed, -1 failure (errno).
int WaitWritable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Rounds up, so a remaining 0.4 ms still waits 1 ms instead of ending early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd entry{fd, POLLOUT, 0};
    // Waits at most a minute at a time: a time-out near the uint32_t maximum would not fit poll's
    // int. After a slice without result the loop checks the deadline again.
    const int ready = poll(&entry, 1, static_cast<int>(left > 60000 ? 60000 : left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) continue;
    // poll reports these states without being asked. ENODEV is chosen so that LinkError turns it
    // into ERROR_DEVICE_NOT_CONNECTED.
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      errno = (entry.revents & POLLNVAL) ? EBADF : ENODEV;
      return -1;
    }
    return 1;
  }
}

}  // namespace

// These errno values are all reported as a lost device, so callers have one error to test for; the
// others are translated one by one.
DWORD LinkError(int err) {
  return (err == EPIPE || err == ECONNRESET || err == ECONNREFUSED || err == EIO || err == ENODEV)
             ? ERROR_DEVICE_NOT_CONNECTED
             : Win32ErrorFromErrno(err);
}

CDescriptorLink::~CDescriptorLink() { close(fd_); }

int CDescriptorLink::ReadSome(uint8_t* buffer, size_t size, DWORD* error) {
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n > 0) return static_cast<int>(n);
    // End of file means the other side is gone, unlike "nothing waits", which arrives as EAGAIN
    // and returns 0.
    if (n == 0) {
      *error = ERROR_DEVICE_NOT_CONNECTED;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    *error = LinkError(errno);
    return -1;
  }
}

long CDescriptorLink::WriteSome(const uint8_t* bytes, size_t count) { return write(fd_, bytes, count); }

int CDescriptorLink::Send(const uint8_t* bytes, size_t count, uint32_t timeoutMs, DWORD* error) {
  // One deadline covers the whole transfer, so partial writes do not extend the time.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t sent = 0;
  while (sent < count) {
    const int writable = WaitWritable(fd_, deadline);
    if (writable == 0) {
      DiscardOutput();
      return 0;
    }
    // A failed wait takes the same path as a failed write, with errno still set by WaitWritable.
    // Interruptions and a full buffer lead to another round.
    const long n = writable < 0 ? -1 : WriteSome(bytes + sent, count - sent);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = LinkError(errno);
      return -1;
    }
  }
  return static_cast<int>(count);
}

int ToHidReport(const uint8_t* data, size_t count, uint8_t* report) {
  // At most 64 data bytes fit behind the report id; longer input is cut.
  const size_t kept = count < kHidReportSize - 1 ? count : kHidReportSize - 1;
  // memmove allows `data` to lie inside `report`, and the id is written last because that byte may
  // still hold data. With 10 bytes, positions 1 to 10 hold them and 11 to 64 become zero.
  std::memmove(report + 1, data, kept);
  std::memset(report + 1 + kept, 0, kHidReportSize - 1 - kept);
  report[0] = 0;
  return static_cast<int>(kHidReportSize);
}

}  // namespace devices

}  // namespace velmora
