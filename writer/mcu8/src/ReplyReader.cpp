#include "mcu8/ReplyReader.h"

#include <algorithm>
#include <cstring>

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/ticks.h"

namespace velmora::mcu8v0 {

namespace {

// Room for a first read that ends one frame short of its minimum and then takes a whole frame.
constexpr size_t kFirstReadRoom = 2 * kMaxRequestFrame;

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

// What the first read leaves of the reply: the bytes after a HID report's number, or a serial
// writer's bytes; 0 or an error code when there is no usable start.
int FirstBytes(IDeviceObj* device, bool hid, uint8_t (&room)[kFirstReadRoom], const uint8_t*& bytes,
               const CDeadline& deadline) {
  const int frameSize = device->GetFrameSize();
  const int count =
      ReadPacketsUntil(device, room, hid ? frameSize : static_cast<int>(kFrameHeader), deadline);
  bytes = room;
  if (count <= 0) return count;
  if (hid) {
    if (count != frameSize) return WRITER_E_IO_FAILED;
    bytes = room + 1;
    return count - 1;
  }
  return count < static_cast<int>(kFrameHeader) ? WRITER_E_IO_FAILED : count;
}

}  // namespace

int ReadPackets(IDeviceObj* device, std::span<uint8_t> buffer, int minimum, uint32_t timeoutMs) {
  return ReadPacketsUntil(device, buffer, minimum, CDeadline(timeoutMs));
}

int ReadReplyFrom(IDeviceObj* device, const STOP_CHECK& stopped, ReplyBuffer& reply, uint32_t timeoutMs) {
  if (device == nullptr || device->GetFrameSize() > static_cast<int>(kMaxRequestFrame))
    return InvalidArgument(0);
  const CDeadline deadline(timeoutMs);
  const bool hid = device->GetKind() == DEVICE_KIND_HID;
  uint8_t room[kFirstReadRoom];
  const uint8_t* bytes = nullptr;
  const int count = FirstBytes(device, hid, room, bytes, deadline);
  if (count <= 0) return count;
  if (bytes[0] != kReplySync && bytes[0] != kReplySyncAlt) return WRITER_E_BAD_DATA;
  reply.sync = bytes[0];
  reply.command = bytes[1];
  reply.length = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
  // Nothing to place is no reply, not a read that brought nothing.
  if (reply.length == 0) return WRITER_E_BAD_DATA;
  size_t placed = std::min<size_t>(reply.length, static_cast<size_t>(count));
  std::memcpy(reply.frame, bytes, placed);
  if (static_cast<size_t>(count) >= reply.length) return static_cast<int>(placed);

  // A serial writer's bytes come as they arrive, so each further read takes what came; a HID
  // writer's come in whole reports.
  const int frameSize = device->GetFrameSize();
  uint8_t packet[kMaxRequestFrame];
  while (placed < reply.length) {
    if (stopped && stopped()) break;
    const int read = device->Read(packet, deadline.Remaining());
    if (hid ? read != frameSize : read <= 0) return WRITER_E_IO_FAILED;
    const uint8_t* data = hid ? packet + 1 : packet;
    const size_t size = std::min(static_cast<size_t>(hid ? read - 1 : read), kReplyBufferSize - placed);
    std::memcpy(reply.frame + placed, data, size);
    placed += size;
  }
  return static_cast<int>(placed);
}

}  // namespace velmora::mcu8v0
