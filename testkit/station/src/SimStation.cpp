/*
 * Owns the simulated writers of a test and opens them through the host's own device classes.
 * Plugging appends an entry that holds the simulated device and the one transport serving it, and
 * the entry's position is the index that later calls take. Entries go only in the destructor, so
 * an index stays valid for the station's life. A failed plug is recorded as a test failure but
 * still returns an index.
 */
#include "testkit/SimStation.h"

#include <gtest/gtest.h>

#include "platform/devices/SerialPort.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/ini.h"
#include "writer/ComDeviceObjImpl.h"
#include "writer/HidChannel.h"
#include "writer/HidDeviceObjImpl.h"

namespace velmora {

namespace testkit {

namespace {

// Makes the configuration's port mapping the only source of serial ports.
void UseMappedPortsOnly(const std::filesystem::path& home) {
  // The entry names no port; writing it makes the section exist before any serial writer is
  // mapped. A result of zero means the write failed.
  if (WritePrivateProfileString(devices::kSerialPortSection, "Note", "mapped ports only",
                                (home / "config/config.txt").c_str()) == 0) {
    ADD_FAILURE() << "the station's port mapping cannot be written";
  }
}

std::unique_ptr<writersim::CSimWriter> Mcu8V0Writer(writersim::IdentifyAnswer answer, int writerType) {
  auto writer = std::make_unique<writersim::CSimWriter>(writerType);
  writer->SetIdentifyAnswer(answer);
  return writer;
}

}  // namespace

const char* TransportName(SimTransport transport) {
  return transport == SimTransport::kHid ? "Hid" : "Serial";
}

// An empty program folder is turned into one with config/, because the port section is written to
// config/config.txt inside it.
CSimStation::CSimStation(ProgramContent content)
    : simFolder_("sim"),
      simVariable_(devices::kSimFolderVariable, simFolder_.Path().c_str()),
      home_(content == ProgramContent::kEmpty ? ProgramContent::kConfigFolder : content) {
  UseMappedPortsOnly(Home());
}

CSimStation::~CSimStation() {
  // The host's objects are closed while their writers are still there; only then do the transports
  // go. Within an entry the transport is declared after the device it refers to, so it is
  // destroyed first.
  for (SIM_WRITER& writer : writers_) {
    if (writer.opened != nullptr) writer.opened->Close();
  }
  writers_.clear();
}

size_t CSimStation::PlugHid(std::unique_ptr<writersim::ISimDevice> device, const std::string& tag,
                            uint16_t vendor, uint16_t product) {
  // The transport refers to the device on the heap, not to this entry, so it stays good when the
  // vector grows and moves its entries.
  SIM_WRITER& writer = writers_.emplace_back();
  writer.device = std::move(device);
  writer.hid = std::make_unique<writersim::CSimHidTransport>(*writer.device, SimFolder().string(), vendor,
                                                             product, tag);
  if (!writer.hid->Plug()) ADD_FAILURE() << "cannot plug the simulated writer " << tag;
  return writers_.size() - 1;
}

size_t CSimStation::OpenSerial(std::unique_ptr<writersim::ISimDevice> device, uint32_t port) {
  SIM_WRITER& writer = writers_.emplace_back();
  writer.device = std::move(device);
  writer.port = port;
  writer.serial = std::make_unique<writersim::CSimSerialTransport>(*writer.device);
  if (!writer.serial->Open() || !writer.serial->MapPort(port)) {
    ADD_FAILURE() << "cannot open the simulated serial writer of COM" << port;
  }
  return writers_.size() - 1;
}

size_t CSimStation::PlugHid(const std::string& tag, uint16_t vendor, uint16_t product,
                            writersim::IdentifyAnswer answer) {
  // Vendor 0x0484 is shared, so both numbers have to match: with 0x5752 it gives a wireless-module
  // writer, with 0x5753 a version 1 writer, and with 0x5751 a version 0 writer that still shows
  // vendor 0x0484. A wireless-module writer ignores the answer.
  if (vendor == kWifiVendor && product == kWifiProduct)
    return PlugHid(std::make_unique<writersim::CSimWifiWriter>(), tag, vendor, product);
  if (vendor == kMcu8V1Vendor && product == kMcu8V1Product) {
    auto writer = std::make_unique<writersim::CSimWriterV1>();
    writer->SetIdentifyAnswer(answer);
    return PlugHid(std::move(writer), tag, vendor, product);
  }
  return PlugHid(Mcu8V0Writer(answer, 0), tag, vendor, product);
}

size_t CSimStation::OpenSerial(uint32_t port, writersim::IdentifyAnswer answer, int writerType) {
  return OpenSerial(Mcu8V0Writer(answer, writerType), port);
}

size_t CSimStation::AddWriter(SimTransport transport, int writerType) {
  // Read before the entry is appended, so it equals the index returned: with two writers present,
  // the third becomes COM3 or "w2".
  const size_t index = writers_.size();
  if (transport == SimTransport::kSerial) {
    return OpenSerial(static_cast<uint32_t>(index + 1), writersim::IdentifyAnswer::kCorrect, writerType);
  }
  return PlugHid(Mcu8V0Writer(writersim::IdentifyAnswer::kCorrect, writerType), "w" + std::to_string(index),
                 kMcu8V0Vendor, kMcu8V0Product);
}

bool CSimStation::ReplugSerial(size_t index) {
  SIM_WRITER& writer = writers_.at(index);
  // A HID writer has no port to return to. A device object opened earlier stays recorded, so
  // OpenDevice goes on returning that one.
  if (writer.serial == nullptr) return false;
  writer.serial->HangUp();
  return writer.serial->Open() && writer.serial->MapPort(writer.port);
}

bool CSimStation::InsertBodyChip(size_t index, const std::string& bodyName, size_t channel) {
  const std::optional<writersim::SIM_CHIP_LAYOUT> layout = writersim::BodyChipLayout(bodyName);
  if (!layout) return false;
  const writersim::CSimChip chip(*layout);
  // A version 1 writer ignores the channel. Any other device goes through Writer(), which throws
  // std::bad_cast unless it is a version 0 writer.
  if (auto* v1 = dynamic_cast<writersim::CSimWriterV1*>(&Device(index))) {
    v1->InsertChip(chip);
  } else {
    Writer(index).InsertChip(channel, chip);
  }
  return true;
}

writersim::CSimWriter& CSimStation::Writer(size_t index) {
  return dynamic_cast<writersim::CSimWriter&>(Device(index));
}

writersim::CSimWriterV1& CSimStation::WriterV1(size_t index) {
  return dynamic_cast<writersim::CSimWriterV1&>(Device(index));
}

writersim::CSimWifiWriter& CSimStation::WifiWriter(size_t index) {
  return dynamic_cast<writersim::CSimWifiWriter&>(Device(index));
}

uint64_t CSimStation::Deliveries(size_t index) const {
  const SIM_WRITER& writer = writers_.at(index);
  return writer.hid != nullptr ? writer.hid->Deliveries() : writer.serial->Deliveries();
}

std::string CSimStation::ListedPath(size_t index) const {
  const SIM_WRITER& writer = writers_.at(index);
  if (writer.hid == nullptr) return "\\\\.\\COM" + std::to_string(writer.port);
  return UpperDevicePath(writer.hid->DevicePath());
}

std::string CSimStation::HidPath(const std::string& tag, uint16_t vendor, uint16_t product) {
  return devices::HidDevicePath(vendor, product, devices::SimSocketName(vendor, product, tag));
}

IDeviceObj* CSimStation::OpenDevice(size_t index, uint32_t writerId) {
  SIM_WRITER& writer = writers_.at(index);
  // A second call returns the first object, whatever writer id it asks for.
  if (writer.opened != nullptr) return writer.opened;
  if (writer.hid != nullptr) {
    auto channel =
        std::make_unique<HID_CHANNEL>(writerId, writer.hid->DevicePath().c_str(),
                                      std::make_shared<devices::CVirtualBackend>(SimFolder().string()));
    if (channel->Open()) writer.opened = new CHidDeviceObjImpl(nullptr, std::move(channel));
  } else {
    auto* port = new CComDeviceObjImpl(nullptr);
    if (port->OpenAndProbe(writer.port) == 0) {
      port->Close();
      return nullptr;
    }
    writer.opened = port;
  }
  // Counted only after the open, so that requests of the serial probe lie before the mark at which
  // RequestsSinceOpen cuts.
  if (auto* mcu8 = dynamic_cast<writersim::CSimMcu8Device*>(writer.device.get())) {
    writer.requestsBeforeOpen = mcu8->Requests().size();
  }
  return writer.opened;
}

std::vector<std::vector<uint8_t>> CSimStation::RequestsSinceOpen(size_t index) const {
  const SIM_WRITER& writer = writers_.at(index);
  const auto* mcu8 = dynamic_cast<const writersim::CSimMcu8Device*>(writer.device.get());
  if (mcu8 == nullptr) return {};
  std::vector<std::vector<uint8_t>> requests = mcu8->Requests();
  // With 2 requests counted at the open and 5 now, the last 3 remain. The minimum keeps the cut
  // inside a list that is shorter than the mark.
  requests.erase(requests.begin(),
                 requests.begin() + static_cast<long>(std::min(writer.requestsBeforeOpen, requests.size())));
  return requests;
}

}  // namespace testkit

}  // namespace velmora
