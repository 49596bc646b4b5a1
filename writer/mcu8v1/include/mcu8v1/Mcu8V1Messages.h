// The messages of the version 1 writers, the blocks that travel in transfers: a type byte, a
// 32-bit length and mostly tagged items (a tag byte, a 32-bit length n and n bytes), guarded
// by the standard CRC-32. Builders append to a byte vector; parsers take the bytes as they
// came and answer 0 for a message of the wrong type or whose lengths point outside it, what
// they filled before that staying filled.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace velmora::mcu8v1 {

// Message types, the first byte of a block.
enum MCU8V1_MESSAGE : uint8_t {
  MCU8V1_MESSAGE_DEVICE_INFO = 1,
  MCU8V1_MESSAGE_STATUS = 2,
  MCU8V1_MESSAGE_TAGGED = 3,
  MCU8V1_MESSAGE_COMMAND = 6,
};

// The kinds of data a host reads from the writer.
enum MCU8V1_DATA : uint8_t {
  MCU8V1_DATA_DEVICE_INFO = 0x01,
  MCU8V1_DATA_WRITER_BUFFER = 0x03,
  MCU8V1_DATA_CHIP = 0x04,
  MCU8V1_DATA_LOG = 0x05,
};

// The operations of a command message.
enum MCU8V1_OPERATION : uint8_t {
  MCU8V1_OP_BLANK_CHECK = 0x01,
  MCU8V1_OP_ERASE = 0x02,
  MCU8V1_OP_VERIFY = 0x08,
  MCU8V1_OP_WRITE = 0x0C,
  MCU8V1_OP_DOWNLOAD = 0x20,
};

// Item tags.
constexpr uint8_t kTagProgramData = 0x04;
constexpr uint8_t kTagOptionList = 0x09;
constexpr uint8_t kTagTime = 0x0C;
constexpr uint8_t kTagOperation = 0x0E;

// The writer's device information.
struct MCU8_DEVICE_INFO {
  std::vector<uint8_t> writerIdBytes;
  uint32_t tag1Version = 0;
  // Three BCD bytes (major, minor, patch) in the low 24 bits.
  uint32_t fwVersion = 0;
  uint32_t bootVersion = 0;
  uint32_t tag4Version = 0;
  // The chips the writer's firmware serves.
  std::vector<std::string> chipNames;
};

// The program-data item (tag 4) of a writer buffer.
struct BUFFER_HEADER {
  uint8_t kind = 0;
  uint32_t itemLength = 0;
  uint32_t value = 0;
  std::vector<uint8_t> data;
  uint8_t trailerByte = 0;
  uint32_t trailerValue = 0;
};

// One entry of a writer buffer's option list (tag 9).
struct BUFFER_ENTRY {
  uint8_t tag = 0;
  uint32_t length = 0;
  uint8_t subKind = 0;
  uint32_t value = 0;  // sub-kind 2 only
  std::vector<uint8_t> data;
};

// The four tagged values of a version record (a firmware or timing file's start), value i
// for tag i + 1.
using STATUS_VALUES = std::array<uint32_t, 4>;

// Appends one command message with the operation codes, stamped with the local clock's time.
void BuildCommandMessage(std::vector<uint8_t>& out, std::span<const uint8_t> codes);

// Item offset to item tag, from offset 5 while below the length the message gives; stops at
// the first item whose head or length does not fit the bytes.
std::map<uint32_t, uint8_t> ParseTaggedItems(std::span<const uint8_t> message);
// The first item of the tag in a tagged message (head included, up to the next item or the
// CRC); empty when there is none.
std::vector<uint8_t> ParseTaggedMessage(std::span<const uint8_t> message, uint8_t tag);
// The program-data item: 1, its data appended to what header.data holds.
[[nodiscard]] int ParseBufferHeader(std::span<const uint8_t> message, BUFFER_HEADER& header);
// The option list: the run of tag-9 items that starts with the first one, each an entry.
[[nodiscard]] int ParseBufferList(std::span<const uint8_t> message, std::vector<BUFFER_ENTRY>& list);
// A type 1 message: the identifier appended, the tagged values and the chip names.
[[nodiscard]] int ParseDeviceInfoMessage(std::span<const uint8_t> message, MCU8_DEVICE_INFO& info);
// A type 2 record's values.
[[nodiscard]] int ParseStatusMessage(std::span<const uint8_t> message, STATUS_VALUES& values);

}  // namespace velmora::mcu8v1
