// Pauses of the simulated writers that a stop cuts short.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/devices/StopSignal.h"

namespace velmora {

namespace writersim {

// Waits the pause out; false when the stop signal came first.
[[nodiscard]] bool PauseUnlessStopped(const devices::CStopSignal& stop, uint32_t pauseMs);
// The same up to a point in time (at once when it has passed).
[[nodiscard]] bool PauseUntil(const devices::CStopSignal& stop, std::chrono::steady_clock::time_point until);

// The replug a writer asked for, due once its pause has passed; the transport goes on serving
// until then, as a writer does until the operator unplugs it.
class CReplugDue {
 public:
  // Due that many milliseconds from now, in place of any asked before.
  void Ask(uint32_t pauseMs);
  // The time-out of the transport's next poll: -1 while none is asked.
  int PollTimeoutMs() const;
  // True once, when it is due.
  [[nodiscard]] bool Take();

 private:
  std::optional<std::chrono::steady_clock::time_point> at_;
};

}  // namespace writersim

}  // namespace velmora
