// A simulated version 0 writer opened as the host's device object, on a virtual HID device or
// behind a pseudo-terminal, with its own program and simulator folders: the same tests run on
// both transports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testkit/SimFolders.h"
#include "writer/Devices.h"
#include "writersim/SimHidTransport.h"
#include "writersim/SimSerialTransport.h"
#include "writersim/SimWriter.h"

namespace velmora {

namespace mcu8test {

enum class Transport { kHid, kSerial };

const char* TransportName(Transport transport);

class CSimDevice {
 public:
  // Plugs a writer of that type in and opens it; check IsOpen.
  explicit CSimDevice(Transport transport, int writerType = 0);
  ~CSimDevice();
  CSimDevice(const CSimDevice&) = delete;
  CSimDevice& operator=(const CSimDevice&) = delete;

  bool IsOpen() const { return device_ != nullptr; }
  velmora::IDeviceObj* Device() const { return device_; }
  writersim::CSimWriter& Writer() { return writer_; }
  // The frames the writer received since the device was opened (a serial port's probe is
  // not among them).
  std::vector<std::vector<uint8_t>> Requests() const;

 private:
  testkit::CSimFolders folders_;
  writersim::CSimWriter writer_;
  std::unique_ptr<writersim::CSimHidTransport> hid_;
  std::unique_ptr<writersim::CSimSerialTransport> serial_;
  velmora::IDeviceObj* device_ = nullptr;
  size_t probeRequests_ = 0;
};

}  // namespace mcu8test

}  // namespace velmora
