/*
 * Supplies a millisecond tick count, the local time and a sleep, with the two clocks replaceable
 * through functions set at run time. Each getter copies its source under the shared mutex and
 * calls the copy after releasing it; without a source it reads the system clock.
 */
#include "platform/ticks.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

// Guards both source functions below.
std::mutex g_sourceMutex;
std::function<uint32_t()> g_source;
std::function<SYSTEMTIME()> g_localTime;

uint32_t SteadyTicks() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Differences must be
  // taken unsigned: from 0xFFFFFFFB to 5 is 10 ms.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

uint32_t GetTickCount() {
  std::function<uint32_t()> source;
  {
    std::lock_guard lock(g_sourceMutex);
    // Calling the copy outside the lock lets a source call back into these functions, which would
    // deadlock on the non-recursive mutex otherwise.
    source = g_source;
  }
  return source ? source() : SteadyTicks();
}

// An empty function restores the steady clock.
void SetTickSource(std::function<uint32_t()> source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = std::move(source);
}

SYSTEMTIME GetLocalTime() {
  std::function<SYSTEMTIME()> source;
  {
    std::lock_guard lock(g_sourceMutex);
    source = g_localTime;
  }
  if (source) return source();
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  tm local{};
  localtime_r(&seconds, &local);
  // Taken from the same `now` as the seconds, so the two parts belong to one instant.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  // tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1. The weekday needs
  // no shift and stands before the day of the month.
  return SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                    static_cast<WORD>(local.tm_wday),        static_cast<WORD>(local.tm_mday),
                    static_cast<WORD>(local.tm_hour),        static_cast<WORD>(local.tm_min),
                    static_cast<WORD>(local.tm_sec),         static_cast<WORD>(millis.count())};
}

void SetLocalTimeSource(std::function<SYSTEMTIME()> source) {
  std::lock_guard lock(g_sourceMutex);
  g_localTime = std::move(source);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace velmora
