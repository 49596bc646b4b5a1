// The frames of the MCU8 writers: a request A5, command, 16-bit big-endian total length,
// payload, XOR check byte; a reply the same with 5A or AA first and a reply code in place of
// the command. One request gets one reply, never repeated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velmora::mcu8v0 {

constexpr uint8_t kRequestSync = 0xA5;
constexpr uint8_t kReplySync = 0x5A;
constexpr uint8_t kReplySyncAlt = 0xAA;
// Header (sync, command, two length bytes) and check byte.
constexpr size_t kFrameHeader = 4;
constexpr size_t kFrameOverhead = 5;
// Request frames are built on the stack, at most this long.
constexpr size_t kMaxRequestFrame = 300;
// A reply can be as long as its 16-bit length allows.
constexpr size_t kReplyBufferSize = 65535;
// Chunked transfers and read packets carry this many data bytes.
constexpr size_t kChunkSize = 256;
// The oldest firmware that knows the commands behind the firmware gate (04.14).
constexpr uint16_t kGatedFirmwareVersion = 0x0414;

// Commands of the version 0 writers.
enum MCU8_COMMAND : uint8_t {
  MCU8_HOST_PARAMETER = 0x01,
  MCU8_IDENTIFY = 0x02,
  MCU8_FIRMWARE_CHUNK = 0x03,
  MCU8_DEVICE_STATE = 0x05,
  MCU8_DEVICE_INFO = 0x06,
  MCU8_PROGRAM_SUMMARY = 0x07,
  MCU8_USER_CONFIG = 0x08,
  MCU8_WRITE_CONFIG = 0x09,
  MCU8_FINISH_DOWNLOAD = 0x0A,
  MCU8_MONITOR_STATE = 0x0B,
  MCU8_START_MONITOR = 0x0D,
  MCU8_STOP_MONITOR = 0x0E,
  MCU8_READ_USER_CONFIG = 0x0F,
  MCU8_MODEL_INFO = 0x10,
  MCU8_CHECK_EMPTY = 0x11,
  MCU8_WRITE_CHIP = 0x12,
  MCU8_VERIFY_CHIP = 0x13,
  MCU8_READ_CHIP = 0x15,
  MCU8_PROGRAM_CHUNK = 0x16,
  MCU8_ROLL_CODE = 0x18,
  MCU8_TIMING_CHUNK = 0x1A,
  MCU8_VERIFY_TIMING = 0x1D,
  MCU8_CHIP_INFO = 0x20,
  MCU8_READ_WRITER_BUFFER = 0x26,
  MCU8_TIMING_DONE = 0x8D,
  MCU8_FIRMWARE_DONE = 0x8E,
  MCU8_CODE_OPTION = 0x9F,
  MCU8_PROGRAM_DONE = 0xC8,
  MCU8_CODE_OPTION_EX = 0xE0,
};

// Reply codes.
enum MCU8_REPLY : uint8_t {
  MCU8_REPLY_DONE = 0x80,
  MCU8_REPLY_STATUS = 0x81,
  MCU8_REPLY_CHIP_DATA = 0x84,
  MCU8_REPLY_BUFFER_DATA = 0x85,
  MCU8_REPLY_DEVICE_INFO = 0x89,
  MCU8_REPLY_PROGRAM_SUMMARY = 0x8A,
  MCU8_REPLY_FINISH_DOWNLOAD = 0x8B,
  MCU8_REPLY_MONITOR_STATE = 0x8C,
  MCU8_REPLY_BUFFER_END = 0x8C,
  MCU8_REPLY_READ_STATUS = 0x8D,
  MCU8_REPLY_MONITOR_STARTED = 0x90,
  MCU8_REPLY_MONITOR_STOPPED = 0x91,
  MCU8_REPLY_MONITOR_REPORT = 0x92,
  MCU8_REPLY_USER_CONFIG = 0x0F,
  MCU8_REPLY_CODE_OPTION_EX = 0xF0,
};

// Fixed reply sizes, check byte included.
constexpr uint32_t kModelInfoReplySize = 7;
constexpr uint32_t kChipOperationReplySize = 10;
constexpr uint32_t kMonitorModeReplySize = 6;
constexpr uint32_t kCodeOptionExReplySize = 8;
constexpr uint32_t kDownloadRecordReplySize = 15;
constexpr uint32_t kMonitorReportSize = 18;
constexpr uint32_t kProgramSummaryReplySize = 62;
constexpr uint32_t kUserConfigReplySize = 69;

// How long the exchanges wait; tests make them short.
struct MCU8_TIMEOUTS {
  uint32_t writeMs = 3000;
  uint32_t replyMs = 3000;
  uint32_t writeChipMs = 20000;
  uint32_t monitorReportMs = 20;
  // Between the chunks of a transfer, waited on the manager's stop event.
  uint32_t chunkPauseMs = 10;
};

struct REQUEST_FRAME {
  std::array<uint8_t, kMaxRequestFrame> bytes{};
  uint16_t size = 0;

  const uint8_t* data() const { return bytes.data(); }
};

// The frame for the payload; a payload that does not fit the frame is cut.
REQUEST_FRAME BuildRequest(uint8_t command, std::span<const uint8_t> payload = {});

// The received reply of one exchange.
struct ReplyBuffer {
  ReplyBuffer();
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;

  std::unique_ptr<uint8_t[]> buffer;
  uint8_t sync = 0;
  uint8_t command = 0;
  uint8_t* frame;
  // The header's length; one less once CheckReplyXor accepted the frame.
  uint16_t length = 0;
  uint8_t* payload;
  // The header's length minus 5 once the check passed; 0 before.
  uint16_t payloadLength = 0;
};

// 1 when the reply is n bytes long (as its header says), carries the code (0: any) and its
// check byte is right over those n bytes; the lengths are then trimmed to the payload. Else 0.
[[nodiscard]] int CheckReplyXor(ReplyBuffer& reply, uint32_t n, uint8_t code);

}  // namespace velmora::mcu8v0
