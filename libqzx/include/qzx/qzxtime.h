// Date and time texts and comparisons.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace velmora {

// Fields of FormatDateTime's mask.
constexpr int32_t kDateYear = 1;
constexpr int32_t kDateMonth = 2;
constexpr int32_t kDateDay = 4;
constexpr int32_t kTimeHour = 16;
constexpr int32_t kTimeMinute = 32;
constexpr int32_t kTimeSecond = 64;

// The buffer size FormatDateTime needs.
constexpr uint32_t kDateTimeTextSize = 20;

// Writes the time (seconds since 1970) as local time in the form of the mask: 7
// "yyyy-mm-dd", 48 "hh:mm", 55 "yyyy-mm-dd hh:mm", 112 "hh:mm:ss", 119 "yyyy-mm-dd
// hh:mm:ss"; any other mask gives the empty text. The buffer holds kDateTimeTextSize bytes.
char* FormatDateTime(char* buffer, int32_t mask, int64_t time);

// Reads "year month day hour minute second" separated by any of "/\- :", each field clamped
// to its range (year 1900..2050), as local time without daylight saving. A time before 1970
// gives -1. Returns 1.
int ParseDateTime(int64_t* time, const char* text);

// 1 when a is later, -1 when earlier, 0 when equal to the second (weekday and milliseconds
// ignored).
int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b);

}  // namespace velmora
