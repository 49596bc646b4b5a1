/*
 * Plays a device from a script: reads take prepared input in order, and a write can release the
 * next prepared answer into that input. Writes, reads, flushes and closing are noted in a separate
 * log object under its own mutex. The input and answer queues have no lock, so they must not be
 * used from two threads at once.
 */
#include "testkit/FakeDevice.h"

#include <algorithm>
#include <cstring>

namespace velmora {

std::vector<std::vector<uint8_t>> CFakeDeviceLog::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int CFakeDeviceLog::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

int CFakeDeviceLog::Flushes() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}

bool CFakeDeviceLog::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

CFakeDevice::CFakeDevice(int kind)
    : kind_(kind), path_(kind == DEVICE_KIND_COM ? "\\\\.\\COM3" : "\\\\?\\HID#VID_0483&PID_5751#FAKE") {}

CFakeDevice::~CFakeDevice() = default;

// An empty vector acts as a read result of 0, because Read takes an entry without bytes for a
// result code.
void CFakeDevice::QueueInput(std::vector<uint8_t> bytes) { input_.push_back({std::move(bytes), 0}); }

void CFakeDevice::QueueReadResult(int code) { input_.push_back({{}, code}); }

void CFakeDevice::QueueAnswer(std::vector<std::vector<uint8_t>> pieces) {
  answers_.push_back(std::move(pieces));
}

void CFakeDevice::SetWriteResult(int result) {
  writeResult_ = result;
  fixedWriteResult_ = true;
}

// Cuts bytes into frames as a reader would see them: a zero byte first, then up to
// DEVICE_FRAME_SIZE - 1 data bytes, with zeros to the end. One byte more than fits gives two
// frames; empty input gives none.
std::vector<std::vector<uint8_t>> CFakeDevice::Reports(const std::vector<uint8_t>& bytes) {
  constexpr size_t kData = DEVICE_FRAME_SIZE - 1;
  std::vector<std::vector<uint8_t>> reports;
  for (size_t at = 0; at < bytes.size(); at += kData) {
    std::vector<uint8_t> report(DEVICE_FRAME_SIZE, 0);
    const size_t count = std::min(kData, bytes.size() - at);
    std::copy_n(bytes.begin() + static_cast<long>(at), count, report.begin() + 1);
    reports.push_back(std::move(report));
  }
  return reports;
}

int CFakeDevice::Write(const uint8_t* bytes, int count, uint32_t) {
  {
    std::lock_guard lock(log_->mutex_);
    log_->writes_.emplace_back(bytes, bytes + std::max(count, 0));
  }
  // One write releases one answer, even when the fixed result reports a failure.
  if (!answers_.empty()) {
    for (std::vector<uint8_t>& piece : answers_.front()) QueueInput(std::move(piece));
    answers_.pop_front();
  }
  return fixedWriteResult_ ? writeResult_ : count;
}

int CFakeDevice::Read(uint8_t* buffer, uint32_t) {
  {
    std::lock_guard lock(log_->mutex_);
    ++log_->reads_;
  }
  // With nothing queued the read ends at once with -1; the timeout is ignored.
  if (input_.empty()) return -1;
  INPUT& next = input_.front();
  if (next.bytes.empty()) {
    const int result = next.result;
    input_.pop_front();
    return result;
  }
  // The buffer must hold DEVICE_FRAME_SIZE bytes. A longer piece is spread over several reads, but
  // two pieces are never joined in one.
  const size_t count = std::min(next.bytes.size(), static_cast<size_t>(DEVICE_FRAME_SIZE));
  std::memcpy(buffer, next.bytes.data(), count);
  next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<long>(count));
  if (next.bytes.empty()) input_.pop_front();
  return static_cast<int>(count);
}

// Drops unread bytes and queued result codes; answers waiting for a write stay.
void CFakeDevice::FlushInput() {
  input_.clear();
  std::lock_guard lock(log_->mutex_);
  ++log_->flushes_;
}

void CFakeDevice::Close() {
  {
    std::lock_guard lock(log_->mutex_);
    log_->closed_ = true;
  }
  // The device must have been made with new and must not be used after Close. The lock ends first,
  // so the log's mutex is not held while the device goes.
  delete this;
}

}  // namespace velmora
