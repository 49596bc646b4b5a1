// A lock that its owner may take again, and that only its owner can give back: an unlock by
// any other thread, or one more unlock than locks, changes nothing.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace velmora {

class CRecursiveLock {
 public:
  CRecursiveLock() = default;
  CRecursiveLock(const CRecursiveLock&) = delete;
  CRecursiveLock& operator=(const CRecursiveLock&) = delete;

  // Blocks while another thread holds the lock; on the UI thread the wait keeps pumping.
  void Lock();
  void Unlock();

 private:
  void Acquire();

  std::mutex section_;
  // Read without holding the section: only the owner itself can ever find its own id here.
  std::atomic<std::thread::id> owner_{};
  std::atomic<int> count_{0};
};

// Holds the lock for its scope; a null lock makes it do nothing.
class CRecursiveLockGuard {
 public:
  explicit CRecursiveLockGuard(CRecursiveLock* lock);
  ~CRecursiveLockGuard();
  CRecursiveLockGuard(const CRecursiveLockGuard&) = delete;
  CRecursiveLockGuard& operator=(const CRecursiveLockGuard&) = delete;

 private:
  CRecursiveLock* lock_;
};

}  // namespace velmora
