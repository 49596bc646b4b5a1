// The value of a WCOM_EVENT_PROGRESS event: the total in the high and the count done in the
// low 16 bits. A total above 65535 shows as 65535 with the count scaled to it; a count that
// still does not fit shows as 65535, so it never spills into the total's half.
#pragma once

#include <cstdint>

namespace velmora {

constexpr uint32_t ProgressEventValue(int64_t done, int64_t total) {
  if (total > 0xFFFF)
    done = static_cast<int64_t>(65535.0 / static_cast<double>(total) * static_cast<double>(done));
  const uint32_t high = total > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(total) & 0xFFFFu;
  const uint32_t low = done > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(done) & 0xFFFFu;
  return high << 16 | low;
}

}  // namespace velmora
