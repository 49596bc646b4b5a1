// One open HID writer: 65-byte reports out, and the reports that arrived, in order.
#pragma once

#include <memory>
#include <string>

#include "platform/devices/HidBackend.h"
#include "writer/DeviceChannel.h"

namespace velmora {

class HID_CHANNEL : public CDeviceChannel {
 public:
  // The path is kept upper-cased, at most 499 characters.
  HID_CHANNEL(uint32_t deviceId, const char* path, std::shared_ptr<const devices::IHidBackend> backend);

  // True when open (also when it already was); false with the last error.
  [[nodiscard]] bool Open();
  // One report: 65, 0 when the time passed, -1 when the write failed or the channel cannot be
  // opened again.
  [[nodiscard]] int Write(const uint8_t* report, uint32_t timeoutMs);
  // One report: 65, 0 when none arrived in time, -1 when the device failed.
  [[nodiscard]] int Read(uint8_t* report, uint32_t timeoutMs);

  uint32_t GetDeviceId() const { return deviceId_; }
  const std::string& GetPath() const { return path_; }

 private:
  const uint32_t deviceId_;
  const std::string path_;
  const std::shared_ptr<const devices::IHidBackend> backend_;
};

}  // namespace velmora
