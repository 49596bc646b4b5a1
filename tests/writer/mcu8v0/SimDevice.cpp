/*
 * Sets up one simulated writer and a device object connected to it over HID or a serial port, for
 * tests that work below the host. The constructor prepares fresh folders, points the environment
 * at them and then opens the chosen transport; device_ is assigned only when every step succeeded.
 */
#include "SimDevice.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/devices/SerialPort.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/ini.h"
#include "writer/ComDeviceObjImpl.h"
#include "writer/HidDeviceObjImpl.h"

namespace mcu8test {

namespace {

constexpr uint32_t kPort = 3;
constexpr uint32_t kWriterId = 5;
constexpr char kTag[] = "mcu8";

std::filesystem::path FreshFolder(const char* name) {
  // Short: socket paths are limited to 107 bytes.
  const std::filesystem::path folder = std::filesystem::path(std::getenv("TMPDIR")) / name;
  // The folder names are fixed, so leftovers of an earlier device are removed; two devices alive
  // under one TMPDIR would share their folders.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  return folder;
}

}  // namespace

const char* TransportName(Transport transport) { return transport == Transport::kHid ? "Hid" : "Serial"; }

CSimDevice::CSimDevice(Transport transport, int writerType)
    : simFolder_(FreshFolder("sim")), home_(FreshFolder("home")), writer_(writerType) {
  std::filesystem::create_directories(home_ / "config");
  // Both variables are set before any transport or device is made, and the destructor unsets them.
  setenv(devices::kSimFolderVariable, simFolder_.c_str(), 1);
  setenv("TAVISTO_HOME", home_.c_str(), 1);
  if (transport == Transport::kHid) {
    hid_ = std::make_unique<writersim::CSimHidTransport>(writer_, simFolder_.string(), 0x0483, 0x5751, kTag);
    if (!hid_->Plug()) return;
    auto channel = std::make_unique<velmora::HID_CHANNEL>(
        kWriterId, hid_->DevicePath().c_str(),
        std::make_shared<devices::CVirtualBackend>(simFolder_.string()));
    if (channel->Open()) device_ = new velmora::CHidDeviceObjImpl(nullptr, std::move(channel));
    return;
  }
  serial_ = std::make_unique<writersim::CSimSerialTransport>(writer_);
  if (!serial_->Open() || !writersim::MapSerialPort(kPort, serial_->DevicePath())) return;
  auto* port = new velmora::CComDeviceObjImpl(nullptr);
  if (port->OpenAndProbe(kPort) == 0) {
    port->Close();
    return;
  }
  device_ = port;
  // Probing the port already sent the writer one request, which Requests() leaves out so that both
  // transports start from an empty log.
  probeRequests_ = 1;
}

CSimDevice::~CSimDevice() {
  // The device is closed while its transport still exists.
  if (device_ != nullptr) device_->Close();
  hid_.reset();
  serial_.reset();
  unsetenv(devices::kSimFolderVariable);
  unsetenv("TAVISTO_HOME");
}

std::vector<std::vector<uint8_t>> CSimDevice::Requests() const {
  std::vector<std::vector<uint8_t>> requests = writer_.Requests();
  requests.erase(requests.begin(),
                 requests.begin() + static_cast<long>(std::min(probeRequests_, requests.size())));
  return requests;
}

}  // namespace mcu8test
