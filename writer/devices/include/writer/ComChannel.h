// One open serial port: raw bytes out, and the bytes that arrived, in order.
#pragma once

#include <string>

#include "platform/devices/SerialPort.h"
#include "writer/DeviceChannel.h"

namespace velmora {

// The line settings of every writer port: 115200 baud, 8 data bits, no parity, one stop bit.
constexpr devices::SERIAL_LINE SERIAL_SETTINGS{115200, 8, 0, 0};

class COM_CHANNEL : public CDeviceChannel {
 public:
  // True when open on that port (also when it already was); false with the last error.
  [[nodiscard]] bool Open(uint32_t port);
  // The count written, 0 when the time passed (the rest is dropped), -1 when the write failed
  // or the port is not open.
  [[nodiscard]] int Write(const uint8_t* bytes, size_t count, uint32_t timeoutMs);
  // Waits up to the time for `minimum` bytes (at least one) and takes up to `size`: their
  // count, 0 when not enough arrived, -1 when the port failed or is not open.
  [[nodiscard]] int Read(uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t minimum);

  uint32_t GetPort() const { return port_; }
  // "\\.\COM<n>".
  const std::string& GetName() const { return name_; }

 private:
  uint32_t port_ = 0;
  std::string name_;
};

}  // namespace velmora
