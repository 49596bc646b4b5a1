// An open device as the channels above it see it: a descriptor to wait on, reads of what has
// arrived and writes with a time-out. Errors are Win32 error values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace velmora {

namespace devices {

// A HID report with its leading report id (always 0 for the writers).
constexpr size_t kHidReportSize = 65;
// Reads take up to this many bytes at a time, so whole replies arrive in few steps.
constexpr size_t kReceiveChunk = 1024;

class IDeviceLink {
 public:
  virtual ~IDeviceLink() = default;

  // Readable when input waits or the device went away.
  virtual int Descriptor() const = 0;
  // What arrived, into a buffer of at least kReceiveChunk bytes: the byte count, 0 when nothing
  // waits, -1 with the error (ERROR_DEVICE_NOT_CONNECTED when the device went away). A HID
  // link delivers one whole report per call.
  [[nodiscard]] virtual int Receive(uint8_t* buffer, DWORD* error) = 0;
  // Writes every byte within the time: the count, 0 when the time passed (nothing is left
  // pending), -1 with the error.
  [[nodiscard]] virtual int Send(const uint8_t* bytes, size_t count, uint32_t timeoutMs, DWORD* error) = 0;
  // Drops input that the layers below still hold.
  virtual void DiscardInput() {}
};

}  // namespace devices

}  // namespace velmora
