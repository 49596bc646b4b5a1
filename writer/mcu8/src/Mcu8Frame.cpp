/*
 * Builds request frames and checks reply frames. Both share one layout: a four-byte header with
 * the code in byte 1, the payload, and a check byte over everything before it.
 */
#include "mcu8/Mcu8Frame.h"

#include <algorithm>

#include "writer/WriterIdentify.h"

namespace velmora::mcu8v0 {

REQUEST_FRAME BuildRequest(uint8_t command, std::span<const uint8_t> payload) {
  REQUEST_FRAME frame;
  // A payload too long for a frame is cut without notice.
  const size_t count = std::min(payload.size(), kMaxRequestFrame - kFrameOverhead);
  const size_t length = count + kFrameOverhead;
  frame.bytes[0] = kRequestSync;
  frame.bytes[1] = command;
  // The length counts the whole frame, high byte first: two payload bytes give 00 07, with the
  // check byte at index 6.
  frame.bytes[2] = static_cast<uint8_t>(length >> 8);
  frame.bytes[3] = static_cast<uint8_t>(length);
  std::copy_n(payload.begin(), count, frame.bytes.begin() + kFrameHeader);
  frame.bytes[length - 1] = FrameCheckByte(frame.bytes.data(), length - 1);
  frame.size = static_cast<uint16_t>(length);
  return frame;
}

ReplyBuffer::ReplyBuffer()
    : buffer(std::make_unique<uint8_t[]>(kReplyBufferSize)),
      frame(buffer.get()),
      payload(buffer.get() + kFrameHeader) {}

int CheckReplyXor(ReplyBuffer& reply, uint32_t n, uint8_t code) {
  // Shorter than a frame can be is never a reply, whatever its header says.
  if (n != reply.length || n < kFrameOverhead) return 0;
  if (code != 0 && code != reply.frame[1]) return 0;
  if (FrameCheckByte(reply.frame, n - 1) != reply.frame[n - 1]) return 0;
  // Success trims the check byte, so a 7-byte reply ends with length 6 and payloadLength 2. Do not
  // check the same reply twice: the second pass would test the wrong byte.
  reply.length = static_cast<uint16_t>(n - 1);
  reply.payloadLength = static_cast<uint16_t>(n - kFrameOverhead);
  return 1;
}

}  // namespace velmora::mcu8v0
