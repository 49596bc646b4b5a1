/*
 * Exercises events in both reset modes, first on one thread with zero timeouts, then with blocked
 * threads. A manual event stays set until it is reset, while an automatic one is used up by the
 * wait that takes it. The last test waits on the registered UI thread, where waiting must also
 * keep the callback running.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/uithread.h"

namespace velmora {

namespace {

TEST(EventTest, ManualResetStaysSetForEveryWaiterUntilReset) {
  Event event(Event::Mode::ManualReset);
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, AutoResetSignalIsTakenByOneWait) {
  Event event(Event::Mode::AutoReset, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, WaitTimesOutWhenNobodySetsIt) {
  Event event(Event::Mode::ManualReset);
  EXPECT_FALSE(event.Wait(20));
}

TEST(EventTest, ManualSetReleasesAllBlockedWaiters) {
  Event event(Event::Mode::ManualReset);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(-1)) ++released;
    });
  }
  // Some threads may not have reached their wait yet; they are released all the same, because the
  // event stays set.
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
}

TEST(EventTest, AutoSetReleasesExactlyOneBlockedWaiter) {
  Event event(Event::Mode::AutoReset);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      // The limit of 300 lets the thread that gets no signal give up; with an endless wait its
      // join would never return.
      if (event.Wait(300)) ++released;
    });
  }
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 1);
}

// The worker sets the event only after the callback has run twice, so a wait that blocked without
// pumping would hang here. The callback refers to a local counter and is therefore unregistered
// before the test ends.
TEST(EventTest, WaitOnTheUiThreadPumpsUntilAWorkerSetsIt) {
  std::atomic<int> pumped{0};
  RegisterUiThread([&](int) { ++pumped; });
  Event event(Event::Mode::AutoReset);
  std::thread worker([&] {
    while (pumped.load() < 2) std::this_thread::yield();
    event.Set();
  });
  EXPECT_TRUE(event.Wait(-1));
  worker.join();
  UnregisterUiThread();
  // The successful wait used up the signal, so nothing is left to take.
  EXPECT_FALSE(event.Wait(0));
}

}  // namespace

}  // namespace velmora
