/*
 * Turns a device link into a buffered byte stream. Attach starts a reader thread that waits on the
 * link and appends what arrives to a queue; Receive takes bytes from that queue, while Send goes
 * straight to the link. One mutex guards the queue and the reader's error, and a condition
 * variable wakes waiting callers. A reader's error stays set until the next Attach.
 */
#include "writer/DeviceChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include "platform/errors.h"
#include "platform/uithread.h"

namespace velmora {

CDeviceChannel::~CDeviceChannel() { Close(); }

bool CDeviceChannel::Attach(std::unique_ptr<devices::IDeviceLink> link) {
  Close();
  lastError_ = 0;
  {
    // Close has ended the old reader, so bytes left from the previous link are dropped here; an
    // old error left in place would end the next wait at once.
    std::lock_guard lock(mutex_);
    queue_.clear();
    readerError_ = 0;
  }
  link_ = std::move(link);
  devices::IDeviceLink* reading = link_.get();
  if (reader_.Start([this, reading](const devices::CStopSignal& stop) { ReaderLoop(reading, stop); }))
    return true;
  lastError_ = Win32ErrorFromErrno(errno);
  link_.reset();
  return false;
}

void CDeviceChannel::Close() {
  // The reader works through a raw pointer to the link, so it has to end before the link is
  // destroyed.
  reader_.Stop();
  link_.reset();
}

void CDeviceChannel::FlushInput() {
  if (link_) link_->DiscardInput();
  std::lock_guard lock(mutex_);
  queue_.clear();
}

int CDeviceChannel::Send(const uint8_t* bytes, size_t count, uint32_t timeoutMs) {
  DWORD error = 0;
  const int sent = link_->Send(bytes, count, timeoutMs, &error);
  if (sent < 0) lastError_ = error;
  return sent;
}

void CDeviceChannel::WaitQueued(std::unique_lock<std::mutex>& lock, size_t needed, uint32_t timeoutMs) {
  const auto ready = [&] { return queue_.size() >= needed || readerError_ != 0; };
  if (!IsUiThread()) {
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    return;
  }
  // The UI thread keeps serving the bridge while it waits.
  lock.unlock();
  // The caller looks at the queue itself, as after the plain wait above.
  static_cast<void>(WaitPumping(
      [&] {
        // The mutex was released before pumping, so the check can take it here and the reader can
        // queue bytes in between.
        std::lock_guard relock(mutex_);
        return ready();
      },
      static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX))));
  lock.lock();
}

int CDeviceChannel::Receive(uint8_t* buffer, size_t size, size_t minimum, uint32_t timeoutMs) {
  const size_t needed = std::max<size_t>(minimum, 1);
  std::unique_lock lock(mutex_);
  WaitQueued(lock, needed, timeoutMs);
  // What arrived before the device failed is still handed out.
  if (queue_.size() >= needed) {
    // With 100 bytes queued, size 64 and minimum 10, this hands out 64 and leaves 36 for the next
    // call.
    const size_t taken = std::min(size, queue_.size());
    std::copy_n(queue_.begin(), taken, buffer);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(taken));
    return static_cast<int>(taken);
  }
  if (readerError_ != 0) {
    lastError_ = readerError_;
    return -1;
  }
  // The time ran out with too few bytes; those that did arrive stay queued.
  return 0;
}

void CDeviceChannel::ReaderLoop(devices::IDeviceLink* link, const devices::CStopSignal& stop) {
  DWORD error = 0;
  try {
    if (ReadUntilFailure(link, stop, &error)) return;
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    error = ERROR_GEN_FAILURE;
  }
  {
    // Readers waiting now, and every read after, learn of the failure at once.
    std::lock_guard lock(mutex_);
    // Zero stands for "no failure", so an error without a code gets one; otherwise waiting readers
    // would sit out their full timeout.
    readerError_ = error != 0 ? error : ERROR_GEN_FAILURE;
    arrived_.notify_all();
  }
  if (error == ERROR_DEVICE_NOT_CONNECTED && lostHandler_) lostHandler_();
}

bool CDeviceChannel::ReadUntilFailure(devices::IDeviceLink* link, const devices::CStopSignal& stop,
                                      DWORD* error) {
  for (;;) {
    const int waited = devices::WaitForInputOrStop(link->Descriptor(), stop);
    if (waited == 0) return true;
    *error = waited < 0 ? Win32ErrorFromErrno(errno) : 0;
    if (waited < 0 || !QueueWhatWaits(link, error)) return false;
  }
}

bool CDeviceChannel::QueueWhatWaits(devices::IDeviceLink* link, DWORD* error) {
  uint8_t buffer[devices::kReceiveChunk];
  int received;
  // Drains the link until it has nothing more (0) or fails (negative). The mutex is taken per
  // chunk, after the device read, so callers are not held up by the device.
  while ((received = link->Receive(buffer, error)) > 0) {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), buffer, buffer + received);
    arrived_.notify_all();
  }
  return received == 0;
}

}  // namespace velmora
