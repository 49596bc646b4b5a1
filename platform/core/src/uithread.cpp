/*
 * Records which thread is the UI thread and lets code wait on it without freezing the UI.
 * RegisterUiThread stores the calling thread's id and its pump; WaitPumping then runs that pump
 * between checks of a condition when called on that thread, and sleeps briefly on any other.
 */
#include "platform/uithread.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

// Longest single pump step, so a predicate that turns true without notice is seen soon.
constexpr int kPumpStepMs = 5;

// `id` and `pump` mean something only while `registered` is true; the mutex guards all three.
struct UiThreadState {
  std::mutex mutex;
  std::thread::id id;
  bool registered = false;
  UiPump pump;
};

UiThreadState& State() {
  // Built on first use, so registering works even during the start-up of other static objects.
  static UiThreadState state;
  return state;
}

UiPump PumpForCaller() {
  UiThreadState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.registered || s.id != std::this_thread::get_id()) return {};
  return s.pump;
}

}  // namespace

// Must run on the UI thread itself, since the caller's id is what gets stored. A later call
// replaces the earlier registration.
void RegisterUiThread(UiPump pump) {
  UiThreadState& s = State();
  std::lock_guard lock(s.mutex);
  s.id = std::this_thread::get_id();
  s.pump = std::move(pump);
  s.registered = true;
}

void UnregisterUiThread() {
  UiThreadState& s = State();
  std::lock_guard lock(s.mutex);
  s.registered = false;
  s.pump = nullptr;
}

bool IsUiThread() {
  UiThreadState& s = State();
  std::lock_guard lock(s.mutex);
  return s.registered && s.id == std::this_thread::get_id();
}

bool HasUiThread() {
  UiThreadState& s = State();
  std::lock_guard lock(s.mutex);
  return s.registered;
}

bool WaitPumping(const std::function<bool()>& predicate, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The pump is copied once, so the wait runs without the lock and the pump may itself call
  // functions of this file.
  const UiPump pump = PumpForCaller();
  // A negative time-out waits without limit, and the deadline is then not consulted.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (predicate()) return true;
    int step = kPumpStepMs;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // One last check, because the condition may have come true during the final step. Less than
      // a whole millisecond left counts as none.
      if (left <= 0) return predicate();
      // Shortens the last step to the time left: with 12 ms, full steps of 5, 5 and then 2.
      step = static_cast<int>(left < step ? left : step);
    }
    if (pump) {
      pump(step);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace velmora
