// The part every link shares: an owned, non-blocking descriptor, reads that tell "nothing yet"
// from "gone", and writes bounded by a deadline.
#pragma once

#include "platform/devices/DeviceLink.h"

namespace velmora {

namespace devices {

class CDescriptorLink : public IDeviceLink {
 public:
  explicit CDescriptorLink(int fd) : fd_(fd) {}
  ~CDescriptorLink() override;
  CDescriptorLink(const CDescriptorLink&) = delete;
  CDescriptorLink& operator=(const CDescriptorLink&) = delete;

  int Descriptor() const override { return fd_; }
  [[nodiscard]] int Send(const uint8_t* bytes, size_t count, uint32_t timeoutMs, DWORD* error) override;

 protected:
  // One read: the byte count, 0 when nothing waits, -1 with the error; end of file (the
  // device or its peer hung up) is ERROR_DEVICE_NOT_CONNECTED.
  [[nodiscard]] int ReadSome(uint8_t* buffer, size_t size, DWORD* error);
  // One write call as the descriptor needs it; errno on failure.
  [[nodiscard]] virtual long WriteSome(const uint8_t* bytes, size_t count);
  // Drops what a timed-out write left behind.
  virtual void DiscardOutput() {}

  const int fd_;
};

// The error of a failed device call; the ways a device or its peer goes away are all
// ERROR_DEVICE_NOT_CONNECTED.
DWORD LinkError(int err);

// Makes a HID report of what a device delivered: report id 0, then the data, padded with
// zeros or cut to kHidReportSize, as a HID device always delivers whole reports. `data` may
// start at report + 1. Returns kHidReportSize.
int ToHidReport(const uint8_t* data, size_t count, uint8_t* report);

}  // namespace devices

}  // namespace velmora
