#include "platform/ticks.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

std::mutex g_sourceMutex;
std::function<uint32_t()> g_source;

uint32_t SteadyTicks() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

uint32_t GetTickCount() {
  std::function<uint32_t()> source;
  {
    std::lock_guard lock(g_sourceMutex);
    source = g_source;
  }
  return source ? source() : SteadyTicks();
}

void SetTickSource(std::function<uint32_t()> source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = std::move(source);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace velmora
