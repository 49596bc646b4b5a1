/*
 * Opens a serial port by number and hands the link to the base class, whose reader thread and
 * queue then serve the reads.
 */
#include "writer/ComChannel.h"

namespace velmora {

bool COM_CHANNEL::Open(uint32_t port) {
  if (IsOpen()) return true;
  // Stored before the attempt, so the port and its name stay known after a failed open.
  port_ = port;
  name_ = "\\\\.\\COM" + std::to_string(port);
  DWORD error = 0;
  std::unique_ptr<devices::IDeviceLink> link = devices::OpenSerialPort(port, SERIAL_SETTINGS, &error);
  if (!link) {
    RecordError(error);
    return false;
  }
  return Attach(std::move(link));
}

int COM_CHANNEL::Write(const uint8_t* bytes, size_t count, uint32_t timeoutMs) {
  if (!IsOpen()) return -1;
  return Send(bytes, count, timeoutMs);
}

int COM_CHANNEL::Read(uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t minimum) {
  if (!IsOpen()) return -1;
  return Receive(buffer, size, minimum, timeoutMs);
}

}  // namespace velmora
