/*
 * Forwards memory queries, reads and writes to the current target and gives fixed answers while
 * there is none. One mutex covers both the change of target and each whole forwarded call.
 */
#include "writer/MemoryAccessProxy.h"

#include <cstring>

namespace velmora {

namespace {

// The state of an address in a buffer that does not exist.
constexpr int kNoBuffer = 4;

}  // namespace

void CMemoryAccessProxy::SetTarget(IMemoryAccess* target) {
  // Waits for a forwarded call that is still running, so once this returns no other thread is
  // inside the old target.
  std::lock_guard lock(mutex_);
  target_ = target;
}

int CMemoryAccessProxy::GetAddressRange(uint32_t* first, uint32_t* last) {
  std::lock_guard lock(mutex_);
  return target_ != nullptr ? target_->GetAddressRange(first, last) : 0;
}

int CMemoryAccessProxy::GetChipAddressRange(uint32_t* first, uint32_t* last) {
  std::lock_guard lock(mutex_);
  return target_ != nullptr ? target_->GetChipAddressRange(first, last) : 0;
}

int CMemoryAccessProxy::GetAddressState(int bufferId, uint32_t offset) {
  std::lock_guard lock(mutex_);
  return target_ != nullptr ? target_->GetAddressState(bufferId, offset) : kNoBuffer;
}

int CMemoryAccessProxy::ReadMemory(int bufferId, uint32_t offset, uint8_t* destination, uint32_t count) {
  std::lock_guard lock(mutex_);
  if (target_ != nullptr) return target_->ReadMemory(bufferId, offset, destination, count);
  if (destination == nullptr) return 0;
  // Without a target the request still counts as filled: 16 bytes asked for give sixteen 0xFF and
  // the answer 16.
  std::memset(destination, 0xFF, count);
  return static_cast<int>(count);
}

int CMemoryAccessProxy::WriteMemory(int bufferId, uint32_t offset, const uint8_t* bytes, uint32_t count) {
  std::lock_guard lock(mutex_);
  return target_ != nullptr ? target_->WriteMemory(bufferId, offset, bytes, count) : 0;
}

}  // namespace velmora
