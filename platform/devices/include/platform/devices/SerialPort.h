// Serial ports by number, as the writers' "COM<n>" ports: a number resolves to a device path,
// which is opened exclusively in raw mode with fixed line settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/DeviceLink.h"

namespace velmora {

namespace devices {

// Line settings with the Windows meanings: parity 0 none, 1 odd, 2 even; stop bits 0 one,
// 2 two.
struct SERIAL_LINE {
  uint32_t baudRate;
  uint8_t dataBits;
  uint8_t parity;
  uint8_t stopBits;
};

// The section of the program's "config/config.txt" that maps ports to devices ("COM5=/dev/ttyUSB0").
constexpr const char* kSerialPortSection = "ComPorts";

// The device path of port n: with a "ComPorts" section in the configuration file, its "COM<n>"
// entry alone; without one, the nth of the system's serial devices. Empty when there is none.
std::string ResolveSerialPort(uint32_t port);

// The real serial devices ("/dev/<name>") listed in a tty class folder laid out as
// /sys/class/tty: entries with a device behind them, without serial ports whose type is
// unknown (0, no hardware). USB adapters first, then USB modems, then the others; each group in
// natural name order.
std::vector<std::string> SerialCandidates(const std::string& ttyClassFolder);

// Opens the port exclusively (no other opener while it is open), raw, with the settings, and
// empties both directions. Null with the error; ERROR_FILE_NOT_FOUND at once for a port that
// does not resolve.
std::unique_ptr<IDeviceLink> OpenSerialPort(uint32_t port, const SERIAL_LINE& settings, DWORD* error);

}  // namespace devices

}  // namespace velmora
