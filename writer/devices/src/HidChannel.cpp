/*
 * Exchanges fixed-size HID reports over the buffered channel and opens the device on demand. Write
 * and Read both go through Open, which returns at once when the link is up and otherwise attaches
 * a new one from the backend.
 */
#include "writer/HidChannel.h"

#include "writer/Devices.h"

namespace velmora {

HID_CHANNEL::HID_CHANNEL(uint32_t deviceId, const char* path,
                         std::shared_ptr<const devices::IHidBackend> backend)
    : deviceId_(deviceId),
      path_(UpperDevicePath(path != nullptr ? path : "")),
      backend_(std::move(backend)) {}

bool HID_CHANNEL::Open() {
  if (IsOpen()) return true;
  DWORD error = 0;
  std::unique_ptr<devices::IDeviceLink> link = backend_->Open(path_, &error);
  if (!link) {
    RecordError(error);
    return false;
  }
  return Attach(std::move(link));
}

int HID_CHANNEL::Write(const uint8_t* report, uint32_t timeoutMs) {
  if (!Open()) return -1;
  return Send(report, devices::kHidReportSize, timeoutMs);
}

int HID_CHANNEL::Read(uint8_t* report, uint32_t timeoutMs) {
  if (!Open()) return -1;
  // Size and minimum are both one report, so a partial report is never handed out.
  return Receive(report, devices::kHidReportSize, devices::kHidReportSize, timeoutMs);
}

}  // namespace velmora
