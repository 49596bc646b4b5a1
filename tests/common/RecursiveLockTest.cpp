/*
 * Tests a lock that its owner may take several times, mostly by letting a second thread compete
 * for it. The helper thread reports when it gets the lock and keeps it until told to let go, so a
 * test can show that it is kept out, do the step that should free the lock, and see it get in.
 * Further tests cover stray unlocks, the scope guard and waiting on the UI thread.
 */
#include "common/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/uithread.h"
#include "testkit/WaitUntil.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A second thread that takes the lock, reports it, and gives it back when told to.
class Contender {
 public:
  explicit Contender(CRecursiveLock& lock)
      : thread_([this, &lock] {
          lock.Lock();
          holding_ = true;
          // The limit ends the wait if nobody calls Release, so that a broken test fails instead
          // of hanging.
          EXPECT_TRUE(testkit::WaitUntil([this] { return release_.load(); }, 60s));
          lock.Unlock();
          holding_ = false;
        }) {}
  ~Contender() {
    // A thread still waiting in Lock() does not see this flag until it gets the lock. The lock
    // therefore has to become free before the destructor runs, or the join would block.
    release_ = true;
    thread_.join();
  }
  bool Holding() const { return holding_; }
  bool HoldsWithin(std::chrono::milliseconds limit) const {
    return testkit::WaitUntil([this] { return holding_.load(); }, limit);
  }
  void Release() { release_ = true; }

 private:
  // Both flags are declared before the thread because members are initialized in that order, and
  // the thread uses them as soon as it starts.
  std::atomic<bool> holding_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

// The contender stays out until `release` has run, then gets in.
void ExpectKeptOutUntil(const Contender& contender, const std::function<void()>& release) {
  // Being kept out can only be observed for a while, so this wait is short. The wait after the
  // release returns as soon as the lock is taken, so its long limit costs nothing in a passing
  // run.
  EXPECT_FALSE(contender.HoldsWithin(50ms));
  release();
  EXPECT_TRUE(contender.HoldsWithin(5s));
}

TEST(RecursiveLockTest, OwnerNestsAndOnlyItsLastUnlockLetsAWaiterIn) {
  CRecursiveLock lock;
  lock.Lock();
  lock.Lock();
  // Two locks less one unlock leave one hold, so the contender must still wait.
  lock.Unlock();
  Contender other(lock);
  ExpectKeptOutUntil(other, [&] { lock.Unlock(); });
}

TEST(RecursiveLockTest, UnlockByAThreadThatDoesNotHoldItChangesNothing) {
  CRecursiveLock lock;
  lock.Lock();
  std::thread([&] {
    lock.Unlock();
    lock.Unlock();
  }).join();
  Contender other(lock);
  ExpectKeptOutUntil(other, [&] { lock.Unlock(); });
}

TEST(RecursiveLockTest, ExtraUnlockOfTheFormerOwnerDoesNotFreeTheNextOwner) {
  CRecursiveLock lock;
  lock.Lock();
  lock.Unlock();
  Contender next(lock);
  ASSERT_TRUE(next.HoldsWithin(5s));
  // This thread gave up its hold earlier and "next" owns the lock now. If the call counted, the
  // third thread would get in before next.Release().
  lock.Unlock();
  Contender third(lock);
  ExpectKeptOutUntil(third, [&] { next.Release(); });
}

TEST(RecursiveLockTest, NestedHoldsFromSeveralThreadsExcludeEachOther) {
  CRecursiveLock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        CRecursiveLockGuard outer(&lock);
        CRecursiveLockGuard inner(&lock);
        // A plain int on purpose: if two threads were inside at once, increments could be lost and
        // the total would miss 4 * 2000 = 8000.
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(RecursiveLockTest, GuardHoldsForItsScopeAndANullGuardDoesNothing) {
  CRecursiveLock lock;
  CRecursiveLockGuard none(nullptr);
  auto guard = std::make_unique<CRecursiveLockGuard>(&lock);
  Contender other(lock);
  ExpectKeptOutUntil(other, [&] { guard.reset(); });
}

TEST(RecursiveLockTest, LockOnTheUiThreadKeepsPumpingWhileAWorkerHoldsIt) {
  CRecursiveLock lock;
  std::atomic<int> pumped{0};
  Contender worker(lock);
  ASSERT_TRUE(worker.HoldsWithin(5s));
  // The callback runs while Lock() below waits on this thread, and its third call lets the worker
  // go. A Lock() that merely blocked would make no calls, and the count check would fail.
  RegisterUiThread([&](int) {
    if (++pumped == 3) worker.Release();
  });
  lock.Lock();
  // The callback holds references to locals of this test, so it is removed before they are
  // destroyed.
  UnregisterUiThread();
  EXPECT_GE(pumped.load(), 3);
  lock.Unlock();
}

}  // namespace
}  // namespace velmora
