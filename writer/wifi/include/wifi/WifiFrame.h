// The frames of the wireless-module writer: start byte (0x55 from the host, 0xAA from the
// writer), payload length, type, at most 255 payload bytes, a more flag and an XOR check byte.
// They travel in the 64 data bytes of HID reports, each frame starting a report of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::wifi {

constexpr uint8_t kHostStart = 0x55;
constexpr uint8_t kWriterStart = 0xAA;

// Frame types; any other type carries OBD data.
constexpr uint8_t WIFI_FRAME_MESSAGE = 1;
constexpr uint8_t WIFI_FRAME_DATA = 2;

constexpr int kMaxPayload = 255;
// Start, length, type, more flag and check byte.
constexpr int kFrameOverhead = 5;
// The buffer EncodeFrame writes into.
constexpr size_t kEncodedFrameSize = kMaxPayload + kFrameOverhead + 1;
// The frame bytes one report carries, and the reports the longest frame spans.
constexpr size_t kReportData = 64;
constexpr size_t kMaxFrameReports = 5;
// The largest report a device may hand the frame reader.
constexpr int kMaxReportSize = 300;

struct WIFI_FRAME {
  uint8_t type = 0;
  int32_t length = 0;  // 0 to 255
  // A received payload has a zero byte after it.
  uint8_t payload[kMaxPayload + 1] = {};
  // 1 when the frame ends its text or block (its more flag was 0).
  uint32_t last = 0;
};

// How long the protocol waits; tests make them short.
struct WIFI_TIMEOUTS {
  // A frame for the command thread, and each report of a direct read (the handshake's too).
  uint32_t frameWaitMs = 60000;
  // Each report the reader thread reads.
  uint32_t readerReportMs = 100;
  uint32_t writeMs = 3000;
  // Waited on the library's stop after every frame sent and every frame of an upload; also the
  // step in which a wait for a frame looks at the writer's removal.
  uint32_t stopWaitMs = 10;
  // The reader's pause after a read that failed, and its step while the OBD file is held.
  uint32_t readerPauseMs = 50;
};

}  // namespace velmora::wifi
