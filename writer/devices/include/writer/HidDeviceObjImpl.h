// A HID writer as a device object: bytes go out in 64-byte pieces, each a 65-byte report
// behind report id 0, and every read returns one whole report.
#pragma once

#include <memory>

#include "writer/Devices.h"
#include "writer/HidChannel.h"

namespace velmora {

class CHidDeviceObjImpl final : public IDeviceObj {
 public:
  // Takes over the open channel; the sink (may be null) hears of the close.
  CHidDeviceObjImpl(IDeviceChangeNotify* sink, std::unique_ptr<HID_CHANNEL> channel);

  int GetKind() override { return DEVICE_KIND_HID; }
  int GetFlags() override { return 0; }
  const char* GetPath() override;
  uint32_t GetDeviceId() override;
  const char* GetLastErrorText() override;
  int GetFrameSize() override { return DEVICE_FRAME_SIZE; }
  [[nodiscard]] int Write(const uint8_t* bytes, int count, uint32_t timeoutMs) override;
  [[nodiscard]] int Read(uint8_t* buffer, uint32_t timeoutMs) override;
  [[nodiscard]] int Reopen() override;
  void FlushInput() override;
  void Close() override;

 private:
  ~CHidDeviceObjImpl() override = default;

  IDeviceChangeNotify* const sink_;
  std::unique_ptr<HID_CHANNEL> channel_;
  char errorText_[128] = {};
};

}  // namespace velmora
