#include "Pause.h"

#include <poll.h>

#include <cerrno>

namespace velmora {

namespace writersim {

bool PauseUnlessStopped(const devices::CStopSignal& stop, uint32_t pauseMs) {
  return PauseUntil(stop, std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs));
}

bool PauseUntil(const devices::CStopSignal& stop, std::chrono::steady_clock::time_point until) {
  pollfd entry{stop.Descriptor(), POLLIN, 0};
  for (;;) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return poll(&entry, 1, 0) == 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    const int ready = ppoll(&entry, 1, &wait, nullptr);
    if (ready > 0) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace writersim

}  // namespace velmora
