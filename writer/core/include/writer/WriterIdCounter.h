// The process-wide source of writer ids for writers that arrive without one. It starts at the
// current time in seconds modulo 100000, so hot-plugged writers get other ids on every run.
#pragma once

#include <cstdint>

namespace velmora {

// The counter's next value (incremented, then taken); never 0.
uint32_t NextWriterId();

}  // namespace velmora
