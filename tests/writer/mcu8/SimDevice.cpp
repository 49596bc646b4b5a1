/*
 * Builds one simulated writer and opens it through the host's real device classes, over a virtual
 * HID device or a serial port. The constructor plugs the transport in first and then opens the
 * device on it; a step that fails returns early and leaves the device null, which IsOpen reports.
 * The destructor goes the other way round, closing the device before its transport goes.
 */
#include "SimDevice.h"

#include "platform/devices/SerialPort.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/ini.h"
#include "writer/ComDeviceObjImpl.h"
#include "writer/HidDeviceObjImpl.h"

namespace velmora {

namespace mcu8test {

namespace {

constexpr uint32_t kPort = 3;
constexpr uint32_t kWriterId = 5;
constexpr char kTag[] = "mcu8";

}  // namespace

const char* TransportName(Transport transport) { return transport == Transport::kHid ? "Hid" : "Serial"; }

CSimDevice::CSimDevice(Transport transport, int writerType) : writer_(writerType) {
  if (transport == Transport::kHid) {
    hid_ = std::make_unique<writersim::CSimHidTransport>(writer_, folders_.SimFolder().string(), 0x0483,
                                                         0x5751, kTag);
    if (!hid_->Plug()) return;
    auto channel = std::make_unique<velmora::HID_CHANNEL>(
        kWriterId, hid_->DevicePath().c_str(),
        std::make_shared<devices::CVirtualBackend>(folders_.SimFolder().string()));
    if (channel->Open()) device_ = new velmora::CHidDeviceObjImpl(nullptr, std::move(channel));
    return;
  }
  serial_ = std::make_unique<writersim::CSimSerialTransport>(writer_);
  // The port number has to be mapped to the simulated path before the port is opened by that
  // number.
  if (!serial_->Open() || !writersim::MapSerialPort(kPort, serial_->DevicePath())) return;
  auto* port = new velmora::CComDeviceObjImpl(nullptr);
  if (port->OpenAndProbe(kPort) == 0) {
    port->Close();
    return;
  }
  device_ = port;
  // Opening the serial port has already sent the writer one request, which Requests() leaves out.
  probeRequests_ = 1;
}

CSimDevice::~CSimDevice() {
  if (device_ != nullptr) device_->Close();
  hid_.reset();
  serial_.reset();
}

std::vector<std::vector<uint8_t>> CSimDevice::Requests() const {
  std::vector<std::vector<uint8_t>> requests = writer_.Requests();
  // The min keeps the range valid when the writer holds fewer requests than the probe count.
  requests.erase(requests.begin(),
                 requests.begin() + static_cast<long>(std::min(probeRequests_, requests.size())));
  return requests;
}

}  // namespace mcu8test

}  // namespace velmora
