// A simulated HID writer as the host's virtual devices see it: a seqpacket socket in the
// simulator folder that carries 65-byte reports. Plugging creates the socket (an arrival),
// unplugging removes it (a removal), hanging up breaks the host's open connection; a writer
// that asks to be replugged gets a new socket in place of the old (a removal, then an arrival).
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

class CSimHidTransport {
 public:
  // The writer must outlive the transport.
  CSimHidTransport(ISimDevice& writer, std::string folder, uint16_t vendor, uint16_t product,
                   std::string tag);
  ~CSimHidTransport();
  CSimHidTransport(const CSimHidTransport&) = delete;
  CSimHidTransport& operator=(const CSimHidTransport&) = delete;

  // Makes the socket (and the folder, closed to others, when it is missing). True when
  // plugged, also when it already was; a writer that unplugged itself is plugged again.
  [[nodiscard]] bool Plug();
  // The host's connection breaks; the socket stays.
  void HangUp();
  // The socket goes and the connection breaks.
  void Unplug();

  // The path under which the host finds this writer.
  std::string DevicePath() const;

  // Each 64-byte report, either way, takes the next slot of this period (0: as fast as the
  // socket goes); the full-speed HID limit is 1 ms.
  void SetPace(std::chrono::nanoseconds perReport);
  // The reports that went either way.
  uint64_t Reports() const;
  // The answers and unasked frames written whole to the host: a test waits for one before it
  // acts on its arrival.
  uint64_t Deliveries() const { return deliveries_.load(); }

 private:
  void Serve(const devices::CStopSignal& stop);
  void Accept(int listener);
  void ServeSession(const devices::CStopSignal& stop);
  void Deliver(const std::vector<REPLY_PIECE>& pieces, const devices::CStopSignal& stop);
  void SendReport(const uint8_t* report, size_t size, const devices::CStopSignal& stop,
                  std::chrono::steady_clock::time_point ready);
  // Renames the listening socket from its hidden name to the one the host finds.
  [[nodiscard]] bool Show() const;
  // Unplugged from the serving thread: the socket goes and the connection breaks.
  void Vanish();
  // Unplugged and plugged in again from the serving thread.
  void Replug();
  void DropSession();

  ISimDevice& writer_;
  const std::string folder_;
  const uint16_t vendor_;
  const uint16_t product_;
  const std::string name_;
  // Changed only while no serving thread runs, or by that thread.
  int listener_ = -1;
  devices::CDeviceThread server_;
  // The host's connection, broken by HangUp from any thread.
  std::mutex sessionMutex_;
  int session_ = -1;
  // Set when the writer unplugged itself while serving.
  std::atomic<bool> vanished_{false};
  const std::unique_ptr<CLinkPace> pace_;
  std::atomic<uint64_t> deliveries_{0};
  // Used only by the serving thread.
  const std::unique_ptr<CReplugDue> replug_;
};

}  // namespace writersim

}  // namespace velmora
