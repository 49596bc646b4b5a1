// GetTickCount: a 32-bit millisecond tick that wraps after about 49.7 days. Tests inject
// their own source so that long time-outs run in milliseconds.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

uint32_t GetTickCount();

// Replaces the tick source (null restores the steady clock). Process-wide.
void SetTickSource(std::function<uint32_t()> source);

// Sleeps for the given milliseconds (Sleep).
void SleepMs(uint32_t ms);

}  // namespace velmora
