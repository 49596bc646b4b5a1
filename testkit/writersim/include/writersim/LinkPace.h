// The pace of a simulated link: every unit (a HID report, or a serial byte) takes the next
// slot of a fixed period, whichever way it goes, so a transfer needs as long as a real link of
// that speed needs. Units are counted, paced or not.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/devices/StopSignal.h"

namespace velmora {

namespace writersim {

class CLinkPace {
 public:
  using Clock = std::chrono::steady_clock;

  // 0: unpaced.
  void SetPeriod(std::chrono::nanoseconds period);
  // units that arrived at the given time: the time their slots end. Received units are taken
  // as they are read, so units that queued up meanwhile lose no time to the reader.
  Clock::time_point Take(Clock::time_point arrival, uint64_t units = 1);
  // Waits until the slots of units ready to go since then end; false when the stop signal came
  // first. Units of one answer share its ready time, so they go back to back however late
  // each wait wakes.
  [[nodiscard]] bool Send(const devices::CStopSignal& stop, Clock::time_point ready, uint64_t units = 1);
  uint64_t Units() const { return units_.load(); }

 private:
  std::mutex mutex_;
  std::chrono::nanoseconds period_{0};
  Clock::time_point free_{};
  std::atomic<uint64_t> units_{0};
};

}  // namespace writersim

}  // namespace velmora
