// Pauses of the simulated writers that a stop cuts short.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/devices/StopSignal.h"

namespace velmora {

namespace writersim {

// Waits the pause out; false when the stop signal came first.
[[nodiscard]] bool PauseUnlessStopped(const devices::CStopSignal& stop, uint32_t pauseMs);
// The same up to a point in time (at once when it has passed).
[[nodiscard]] bool PauseUntil(const devices::CStopSignal& stop, std::chrono::steady_clock::time_point until);

}  // namespace writersim

}  // namespace velmora
