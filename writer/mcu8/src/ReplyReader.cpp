#include "mcu8/ReplyReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/ticks.h"

namespace velmora::mcu8v0 {

namespace {

// The time-out of a whole reply, however its bytes are spread over reads: a writer that sends a
// byte now and then must not hold a read for as many time-outs as it sends pieces.
class CDeadline {
 public:
  explicit CDeadline(uint32_t timeoutMs) : start_(GetTickCount()), timeoutMs_(timeoutMs) {}

  // What is left of the time-out; 0 once it has passed (a read then takes only what came).
  uint32_t Remaining() const {
    const uint32_t elapsed = GetTickCount() - start_;
    return elapsed >= timeoutMs_ ? 0 : timeoutMs_ - elapsed;
  }

 private:
  const uint32_t start_;
  const uint32_t timeoutMs_;
};

int ReadPacketsUntil(IDeviceObj* device, std::span<uint8_t> buffer, int minimum, const CDeadline& deadline) {
  const size_t frameSize = static_cast<size_t>(device->GetFrameSize());
  size_t count = 0;
  while (buffer.size() - count >= frameSize) {
    std::memset(buffer.data() + count, 0, frameSize);
    const int read = device->Read(buffer.data() + count, deadline.Remaining());
    if (read <= 0) return read;
    count += static_cast<size_t>(read);
    if (minimum <= 0 || count >= static_cast<size_t>(minimum) || deadline.Remaining() == 0) break;
  }
  return static_cast<int>(count);
}

// Takes the frames of one wait off a device, one after another, within one time-out. A HID
// writer starts every frame in a report of its own, so what follows a frame in its last report
// is padding; a serial writer's bytes behind a frame are the next frame's beginning.
class CFrameReader {
 public:
  // Starts from what the last read carried (none on a HID writer).
  CFrameReader(IDeviceObj* device, const STOP_CHECK& stopped, uint32_t timeoutMs, CARRIED_BYTES* carried)
      : device_(device),
        stopped_(stopped),
        deadline_(timeoutMs),
        hid_(device->GetKind() == DEVICE_KIND_HID),
        frameSize_(device->GetFrameSize()) {
    if (carried != nullptr && !hid_) pending_ = std::move(*carried);
  }

  // Hands the bytes behind a whole frame to the next read; a read that failed or was cut short
  // leaves nothing it could start from.
  void Carry(CARRIED_BYTES* carried, bool whole) {
    if (carried == nullptr) return;
    carried->clear();
    if (whole && !hid_) *carried = std::move(pending_);
  }

  // The next frame into the reply: the bytes placed, or the failure (see ReadReplyFrom).
  int Next(ReplyBuffer& reply) {
    reply.payloadLength = 0;
    const int started = hid_ ? StartFromReport() : StartFromBytes();
    if (started <= 0) return started;
    if (start_[0] != kReplySync && start_[0] != kReplySyncAlt) return WRITER_E_BAD_DATA;
    reply.sync = start_[0];
    reply.command = start_[1];
    reply.length = static_cast<uint16_t>(start_[2] << 8 | start_[3]);
    // Nothing to place is no reply, not a read that brought nothing.
    if (reply.length == 0) return WRITER_E_BAD_DATA;
    return hid_ ? RestFromReports(reply) : RestFromBytes(reply);
  }

 private:
  // The first report of a frame, its number dropped.
  int StartFromReport() {
    const int count = ReadPacketsUntil(device_, report_, frameSize_, deadline_);
    if (count <= 0) return count;
    if (count != frameSize_) return WRITER_E_IO_FAILED;
    start_ = {report_ + 1, static_cast<size_t>(count - 1)};
    return count - 1;
  }

  int RestFromReports(ReplyBuffer& reply) {
    size_t placed = std::min<size_t>(reply.length, start_.size());
    std::memcpy(reply.frame, start_.data(), placed);
    while (placed < reply.length) {
      if (stopped_ && stopped_()) break;
      const int read = device_->Read(report_, deadline_.Remaining());
      if (read != frameSize_) return WRITER_E_IO_FAILED;
      const size_t size = std::min(static_cast<size_t>(read - 1), kReplyBufferSize - placed);
      std::memcpy(reply.frame + placed, report_ + 1, size);
      placed += size;
    }
    return static_cast<int>(placed);
  }

  // A frame's header from the bytes already here and what arrives.
  int StartFromBytes() {
    while (pending_.size() < kFrameHeader) {
      const int read = ReadMore();
      if (read <= 0) return read;
    }
    start_ = pending_;
    return static_cast<int>(pending_.size());
  }

  int RestFromBytes(ReplyBuffer& reply) {
    while (pending_.size() < reply.length) {
      if (stopped_ && stopped_()) break;
      if (ReadMore() <= 0) return WRITER_E_IO_FAILED;
    }
    const size_t placed = std::min<size_t>(reply.length, pending_.size());
    std::memcpy(reply.frame, pending_.data(), placed);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(placed));
    return static_cast<int>(placed);
  }

  int ReadMore() {
    const int read = device_->Read(report_, deadline_.Remaining());
    if (read > 0) pending_.insert(pending_.end(), report_, report_ + read);
    return read;
  }

  IDeviceObj* const device_;
  const STOP_CHECK& stopped_;
  const CDeadline deadline_;
  const bool hid_;
  const int frameSize_;
  uint8_t report_[kMaxRequestFrame] = {};
  std::span<const uint8_t> start_;
  std::vector<uint8_t> pending_;
};

bool CanRead(IDeviceObj* device) {
  return device != nullptr && device->GetFrameSize() <= static_cast<int>(kMaxRequestFrame);
}

}  // namespace

int ReadPackets(IDeviceObj* device, std::span<uint8_t> buffer, int minimum, uint32_t timeoutMs) {
  return ReadPacketsUntil(device, buffer, minimum, CDeadline(timeoutMs));
}

int ReadReplyFrom(IDeviceObj* device, const STOP_CHECK& stopped, ReplyBuffer& reply, uint32_t timeoutMs) {
  return ReadAnswerFrom(device, stopped, reply, timeoutMs, [](const ReplyBuffer&) { return true; });
}

int ReadAnswerFrom(IDeviceObj* device, const STOP_CHECK& stopped, ReplyBuffer& reply, uint32_t timeoutMs,
                   const ANSWER_TEST& answers, CARRIED_BYTES* carried) {
  if (!CanRead(device)) return InvalidArgument(0);
  CFrameReader reader(device, stopped, timeoutMs, carried);
  for (;;) {
    const int placed = reader.Next(reply);
    const bool whole = placed > 0 && placed >= reply.length;
    // A frame cut short by a stop is handed on as it is; the reply check refuses it.
    if (!whole || answers(reply)) {
      reader.Carry(carried, whole);
      return placed;
    }
  }
}

}  // namespace velmora::mcu8v0
