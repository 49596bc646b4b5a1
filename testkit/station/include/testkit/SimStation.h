// A station of simulated writers for tests: its own simulator folder (TAVISTO_SIM_DIR) and
// program folder (TAVISTO_HOME, whose serial ports are only the mapped ones, so no real port of
// the machine is probed), simulated writers of any generation plugged in on virtual HID devices
// or behind pseudo-terminals, and, for tests below the writer manager, a writer opened as the
// host's device object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testkit/ProgramFolder.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "writer/Devices.h"
#include "writersim/SimDevice.h"
#include "writersim/SimHidTransport.h"
#include "writersim/SimSerialTransport.h"
#include "writersim/SimWifiWriter.h"
#include "writersim/SimWriter.h"
#include "writersim/SimWriterV1.h"

namespace velmora {

namespace testkit {

enum class SimTransport { kHid, kSerial };

const char* TransportName(SimTransport transport);

// The vendor and product of a version 0 HID writer.
constexpr uint16_t kMcu8V0Vendor = 0x0483;
constexpr uint16_t kMcu8V0Product = 0x5751;
// The vendor and product of a version 1 writer.
constexpr uint16_t kMcu8V1Vendor = 0x0484;
constexpr uint16_t kMcu8V1Product = 0x5753;
// The vendor and product of a wireless-module writer.
constexpr uint16_t kWifiVendor = 0x0484;
constexpr uint16_t kWifiProduct = 0x5752;

class CSimStation {
 public:
  // The program folder holds config/, or with kSampleData a copy of data/.
  explicit CSimStation(ProgramContent content = ProgramContent::kConfigFolder);
  // Closes the opened devices and unplugs every writer, then restores both variables and
  // removes both folders.
  ~CSimStation();
  CSimStation(const CSimStation&) = delete;
  CSimStation& operator=(const CSimStation&) = delete;

  // A simulated device on a virtual HID device, plugged in (check Hid(index) when it must be).
  size_t PlugHid(std::unique_ptr<writersim::ISimDevice> device, const std::string& tag, uint16_t vendor,
                 uint16_t product);
  // A simulated device behind a pseudo-terminal mapped as COM<port>.
  size_t OpenSerial(std::unique_ptr<writersim::ISimDevice> device, uint32_t port);
  // A writer on a virtual HID device, plugged in; its index. The vendor and product choose the
  // generation: a version 1 writer for theirs, a wireless-module writer for the wireless ones,
  // else a version 0 writer. The answer is an MCU8 writer's to the identify handshake.
  size_t PlugHid(const std::string& tag, uint16_t vendor = kMcu8V0Vendor, uint16_t product = kMcu8V0Product,
                 writersim::IdentifyAnswer answer = writersim::IdentifyAnswer::kCorrect);
  // A version 0 writer of that type behind a pseudo-terminal mapped as COM<port>; its index.
  size_t OpenSerial(uint32_t port, writersim::IdentifyAnswer answer = writersim::IdentifyAnswer::kCorrect,
                    int writerType = 0);
  // A version 0 writer of that type on either transport (HID tag "w<n>", serial port n + 1,
  // n its index); its index.
  size_t AddWriter(SimTransport transport, int writerType = 0);
  // A serial writer unplugged and plugged into its port again: a new pseudo-terminal, mapped as
  // the same COM<port>. False when it cannot be opened.
  [[nodiscard]] bool ReplugSerial(size_t index);

  // Puts a blank chip of the body, with the areas that the program folder's body describes,
  // into a channel of the MCU8 writer at that index (version 1: its one channel). False when
  // the body is not found.
  [[nodiscard]] bool InsertBodyChip(size_t index, const std::string& bodyName, size_t channel = 1);

  size_t Count() const { return writers_.size(); }
  writersim::ISimDevice& Device(size_t index) { return *writers_.at(index).device; }
  // The version 0 writer at that index.
  writersim::CSimWriter& Writer(size_t index);
  // The version 1 writer at that index.
  writersim::CSimWriterV1& WriterV1(size_t index);
  // The wireless-module writer at that index.
  writersim::CSimWifiWriter& WifiWriter(size_t index);
  writersim::CSimHidTransport& Hid(size_t index) { return *writers_.at(index).hid; }
  writersim::CSimSerialTransport& Serial(size_t index) { return *writers_.at(index).serial; }
  // The answers and unasked frames that the writer at that index wrote whole to the host.
  uint64_t Deliveries(size_t index) const;
  // The path the writer library lists it under: the upper-cased HID path, or "\\.\COM<port>".
  std::string ListedPath(size_t index) const;
  // The path of a virtual HID device as the host's enumeration gives it.
  static std::string HidPath(const std::string& tag, uint16_t vendor = kMcu8V0Vendor,
                             uint16_t product = kMcu8V0Product);

  // Opens the writer as the host's device object with that writer id: a HID channel on the
  // virtual back-end, or the serial port with its identify probe. Null when it cannot be
  // opened. The station closes it.
  IDeviceObj* OpenDevice(size_t index, uint32_t writerId = 5);
  // The requests of an MCU8 writer since OpenDevice (a serial port's probe is not among them).
  std::vector<std::vector<uint8_t>> RequestsSinceOpen(size_t index) const;

  const std::filesystem::path& SimFolder() const { return simFolder_.Path(); }
  const std::filesystem::path& Home() const { return home_.Path(); }

 private:
  struct SIM_WRITER {
    std::unique_ptr<writersim::ISimDevice> device;
    std::unique_ptr<writersim::CSimHidTransport> hid;
    std::unique_ptr<writersim::CSimSerialTransport> serial;
    uint32_t port = 0;
    IDeviceObj* opened = nullptr;
    size_t requestsBeforeOpen = 0;
  };

  CTempFolder simFolder_;
  CScopedEnv simVariable_;
  CProgramFolder home_;
  std::vector<SIM_WRITER> writers_;
};

}  // namespace testkit

}  // namespace velmora
