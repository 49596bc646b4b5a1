// A simulated serial writer behind a pseudo-terminal: the host opens the terminal's device
// as its serial port, through the real termios code.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/devices/DeviceThread.h"
#include "writersim/SimDevice.h"

namespace velmora::writersim {
class CLinkPace;
class CReplugDue;
}

namespace velmora {

namespace writersim {

class CSimSerialTransport {
 public:
  // The writer must outlive the transport.
  explicit CSimSerialTransport(ISimDevice& writer);
  ~CSimSerialTransport();
  CSimSerialTransport(const CSimSerialTransport&) = delete;
  CSimSerialTransport& operator=(const CSimSerialTransport&) = delete;

  // Makes the terminal and starts answering on it. True when open, also when it already was.
  [[nodiscard]] bool Open();
  // Closes the writer's end: the host's port fails.
  void HangUp();

  // The device the host opens ("/dev/pts/<n>"); empty before Open.
  std::string DevicePath() const;
  // Maps "COM<port>" to the terminal (MapSerialPort), and to each new terminal of a replug.
  [[nodiscard]] bool MapPort(uint32_t port);

  // Each byte, either way, takes the next slot of this period (0: as fast as the terminal
  // goes); BytePeriod gives a line speed's.
  void SetPace(std::chrono::nanoseconds perByte);
  // The bytes that went either way.
  uint64_t Bytes() const;
  // The answers and unasked frames written whole to the host: a test waits for one before it
  // acts on its arrival.
  uint64_t Deliveries() const { return deliveries_.load(); }

 private:
  [[nodiscard]] bool OpenTerminal();
  void Serve(const devices::CStopSignal& stop);
  // False when the writer hung up.
  [[nodiscard]] bool Deliver(const std::vector<REPLY_PIECE>& pieces, const devices::CStopSignal& stop);
  // A new terminal in place of the old one, from the serving thread; false when none opens.
  [[nodiscard]] bool Replug();
  void CloseEnds();

  ISimDevice& writer_;
  // Both ends change only while no serving thread runs, or by that thread.
  int master_ = -1;
  // Kept open so the terminal stays alive and raw while the host has it closed.
  int keeper_ = -1;
  mutable std::mutex pathMutex_;
  std::string devicePath_;
  std::atomic<uint32_t> port_{0};
  devices::CDeviceThread server_;
  const std::unique_ptr<CLinkPace> pace_;
  std::atomic<uint64_t> deliveries_{0};
  // Used only by the serving thread.
  const std::unique_ptr<CReplugDue> replug_;
};

// The time a byte takes on a serial line of that speed with 8N1 framing (ten bits a byte).
std::chrono::nanoseconds BytePeriod(uint32_t baud);

// Maps "COM<port>" to the device in the "ComPorts" section of the program folder's
// "config/config.txt" (the folder must exist).
[[nodiscard]] bool MapSerialPort(uint32_t port, const std::string& devicePath);

}  // namespace writersim

}  // namespace velmora
