// Pauses of the simulated writers that a stop cuts short.
#pragma once

#include <cstdint>

#include "platform/devices/StopSignal.h"

namespace velmora {

namespace writersim {

// Waits the pause out; false when the stop signal came first.
[[nodiscard]] bool PauseUnlessStopped(const devices::CStopSignal& stop, uint32_t pauseMs);

}  // namespace writersim

}  // namespace velmora
