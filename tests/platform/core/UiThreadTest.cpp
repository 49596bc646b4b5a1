/*
 * Checks waiting on the UI thread, which must keep handling work while it waits, and the tick
 * counter with its replaceable source.
 */
#include "platform/ticks.h"
#include "platform/uithread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora {

namespace {

TEST(UiThreadTest, WaitOnTheUiThreadKeepsPumping) {
  std::atomic<int> pumped{0};
  RegisterUiThread([&](int) { ++pumped; });
  EXPECT_TRUE(IsUiThread());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The worker finishes only after three pumps, so a wait that merely blocked would never end.
    EXPECT_FALSE(IsUiThread());
    while (pumped.load() < 3) std::this_thread::yield();
    done = true;
  });
  EXPECT_TRUE(WaitPumping([&] { return done.load(); }, -1));
  worker.join();
  UnregisterUiThread();
  EXPECT_FALSE(HasUiThread());
}

TEST(UiThreadTest, WaitTimesOutWithTheLastPredicateValue) {
  EXPECT_FALSE(WaitPumping([] { return false; }, 10));
  // Even with no time to wait the condition is evaluated once.
  EXPECT_TRUE(WaitPumping([] { return true; }, 0));
}

TEST(TicksTest, SourceCanBeInjected) {
  SetTickSource([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  SetTickSource(nullptr);
  const uint32_t before = GetTickCount();
  SleepMs(2);
  // Unsigned 32-bit subtraction gives the right distance even if the counter wraps between the
  // readings.
  EXPECT_GE(static_cast<uint32_t>(GetTickCount() - before), 1u);
}

}  // namespace

}  // namespace velmora
