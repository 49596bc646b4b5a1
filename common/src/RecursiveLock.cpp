/*
 * Lets one thread take the same lock repeatedly: the first Lock takes section_, nested ones only
 * raise count_, and the last Unlock releases it, while the UI thread waits in WaitPumping instead
 * of blocking.
 */
#include "common/RecursiveLock.h"

#include "platform/uithread.h"

namespace velmora {

void CRecursiveLock::Acquire() {
  if (section_.try_lock()) return;
  if (IsUiThread()) {
    // Without a time-out it returns only once the lock is taken.
    static_cast<void>(WaitPumping([this] { return section_.try_lock(); }, -1));
  } else {
    section_.lock();
  }
}

void CRecursiveLock::Lock() {
  const std::thread::id self = std::this_thread::get_id();
  // Relaxed order is enough: only the thread itself stores its own id here, so a match can't be
  // stale.
  if (owner_.load(std::memory_order_relaxed) != self) {
    Acquire();
    owner_.store(self, std::memory_order_relaxed);
  }
  count_.fetch_add(1);
}

void CRecursiveLock::Unlock() {
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (count_.fetch_sub(1) != 1) return;
  // The owner is cleared while section_ is still held; afterwards it could wipe the id of the next
  // holder.
  owner_.store(std::thread::id{}, std::memory_order_relaxed);
  section_.unlock();
}

CRecursiveLockGuard::CRecursiveLockGuard(CRecursiveLock* lock) : lock_(lock) {
  if (lock_ != nullptr) lock_->Lock();
}

CRecursiveLockGuard::~CRecursiveLockGuard() {
  if (lock_ != nullptr) lock_->Unlock();
}

}  // namespace velmora
