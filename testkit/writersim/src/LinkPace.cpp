/*
 * Books time on a simulated link: units queue behind those before them, and a send waits until its
 * own slot ends.
 */
#include "writersim/LinkPace.h"

#include "Pause.h"

namespace velmora {

namespace writersim {

void CLinkPace::SetPeriod(std::chrono::nanoseconds period) {
  std::lock_guard lock(mutex_);
  period_ = period;
}

CLinkPace::Clock::time_point CLinkPace::Take(Clock::time_point arrival, uint64_t units) {
  units_ += units;
  std::lock_guard lock(mutex_);
  if (period_.count() == 0) return arrival;
  const Clock::time_point start = arrival > free_ ? arrival : free_;
  // With a 1 ms period and the link busy until 12 ms, 3 units arriving at 10 ms end at 15 ms.
  free_ = start + period_ * static_cast<int64_t>(units);
  return free_;
}

bool CLinkPace::Send(const devices::CStopSignal& stop, Clock::time_point ready, uint64_t units) {
  return PauseUntil(stop, Take(ready, units));
}

}  // namespace writersim

}  // namespace velmora
