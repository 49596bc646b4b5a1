/*
 * A stop flag that poll can wait on, built on an eventfd. Nothing here reads the counter back, so
 * once set, the signal stays set for every later wait.
 */
#include "platform/devices/StopSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace velmora {

namespace devices {

CStopSignal::CStopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CStopSignal::~CStopSignal() {
  if (fd_ >= 0) close(fd_);
}

void CStopSignal::Set() {
  const uint64_t one = 1;
  // A full counter is still readable, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

int WaitForInputOrStop(int descriptor, const CStopSignal& stop) {
  pollfd fds[2] = {{stop.Descriptor(), POLLIN, 0}, {descriptor, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    // Stop is tested first and wins over waiting input.
    if (fds[0].revents != 0) return 0;
    if (fds[1].revents & POLLNVAL) {
      errno = EBADF;
      return -1;
    }
    // A hang-up or error also returns 1, leaving the following read to report it.
    return 1;
  }
}

}  // namespace devices

}  // namespace velmora
