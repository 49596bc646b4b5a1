#include "platform/event.h"

#include <chrono>

#include "platform/uithread.h"

namespace velmora {

Event::Event(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  // A manual-reset event releases every waiter; an auto-reset one only needs to wake one.
  if (mode_ == Mode::ManualReset) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::TakeSignalLocked() {
  if (!set_) return false;
  if (mode_ == Mode::AutoReset) set_ = false;
  return true;
}

bool Event::TryTake() {
  std::lock_guard lock(mutex_);
  return TakeSignalLocked();
}

bool Event::Wait(int timeoutMs) {
  if (IsUiThread()) return WaitPumping([this] { return TryTake(); }, timeoutMs);
  // A zero wait only tests: a wait whose deadline has passed would still sleep until the
  // kernel's timer fires, a wake-up late.
  if (timeoutMs == 0) return TryTake();
  std::unique_lock lock(mutex_);
  const auto signalled = [this] { return TakeSignalLocked(); };
  if (timeoutMs < 0) {
    changed_.wait(lock, signalled);
    return true;
  }
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled);
}

}  // namespace velmora
