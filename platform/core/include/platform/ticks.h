// GetTickCount: a 32-bit millisecond tick that wraps after about 49.7 days, and the local
// date and time. Tests inject their own sources so that long time-outs run in milliseconds and
// dated records come out the same on every run.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/wintypes.h"

namespace velmora {

uint32_t GetTickCount();

// Replaces the tick source (null restores the steady clock). Process-wide.
void SetTickSource(std::function<uint32_t()> source);

// The local date and time (GetLocalTime), from the injected clock when there is one.
SYSTEMTIME GetLocalTime();
// Replaces the local clock (null restores the system's). Process-wide.
void SetLocalTimeSource(std::function<SYSTEMTIME()> source);

// Sleeps for the given milliseconds (Sleep).
void SleepMs(uint32_t ms);

}  // namespace velmora
