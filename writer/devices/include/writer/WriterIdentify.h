// The identify exchange of the MCU8 writers: the host sends A5 02 00 07 22 33 B1 and a writer
// answers with a frame that starts 5A 80 and carries its type code in bytes 4 and 5.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// XOR of the bytes: the check byte that ends every MCU8 frame.
constexpr uint8_t FrameCheckByte(const uint8_t* bytes, size_t count) {
  uint8_t check = 0;
  for (size_t i = 0; i < count; ++i) check = static_cast<uint8_t>(check ^ bytes[i]);
  return check;
}

constexpr uint8_t kIdentifyCommand = 0x02;
constexpr uint8_t kIdentifyRequest[7] = {0xA5, kIdentifyCommand, 0x00, 0x07, 0x22, 0x33, 0xB1};
static_assert(FrameCheckByte(kIdentifyRequest, 6) == kIdentifyRequest[6]);

// The type codes of writer types 0, 1 and 2; type 0's is the identify payload.
constexpr uint8_t kWriterTypeCodes[3][2] = {{0x22, 0x33}, {'D', 'U'}, {'f', 'w'}};

constexpr uint8_t kReplySync = 0x5A;
constexpr uint8_t kReplyDone = 0x80;
// What a writer in monitor mode sends unasked: never the answer to a request.
constexpr uint8_t kMonitorReportCode = 0x92;
// The bytes a reply needs before its type code can be read.
constexpr size_t kIdentifyReplyMinimum = 6;

// The writer type (0 to 2) that an identify answer names; -1 when the bytes are no such answer.
[[nodiscard]] int IdentifiedWriterType(const uint8_t* reply, size_t count);

}  // namespace velmora
