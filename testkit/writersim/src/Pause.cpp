#include "Pause.h"

#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>

namespace velmora {

namespace writersim {

namespace {

// The default slack (50 us) would end every paced unit's wait late, and the last unit of an
// answer would hold up the next exchange: a link's slots end when they end.
void TightenTimerSlack() {
  thread_local const bool tightened = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(tightened);
}

}  // namespace

bool PauseUnlessStopped(const devices::CStopSignal& stop, uint32_t pauseMs) {
  return PauseUntil(stop, std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs));
}

bool PauseUntil(const devices::CStopSignal& stop, std::chrono::steady_clock::time_point until) {
  TightenTimerSlack();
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

void CReplugDue::Ask(uint32_t pauseMs) {
  at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
}

int CReplugDue::PollTimeoutMs() const {
  if (!at_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at_ - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

bool CReplugDue::Take() {
  if (!at_ || std::chrono::steady_clock::now() < *at_) return false;
  at_.reset();
  return true;
}

}  // namespace writersim

}  // namespace velmora
