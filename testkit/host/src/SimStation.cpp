#include "testhost/SimStation.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/devices/SerialPort.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/ini.h"
#include "writer/Devices.h"

namespace testhost {

namespace {

std::filesystem::path FreshFolder(const char* name) {
  const char* base = std::getenv("TMPDIR");
  // Short: socket paths are limited to 107 bytes.
  const std::filesystem::path folder = std::filesystem::path(base != nullptr ? base : "/tmp") / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  return folder;
}

}  // namespace

CSimStation::CSimStation() : simFolder_(FreshFolder("sim")), home_(FreshFolder("home")) {
  std::filesystem::create_directories(home_ / "config");
  setenv(devices::kSimFolderVariable, simFolder_.c_str(), 1);
  setenv("TAVISTO_HOME", home_.c_str(), 1);
  WritePrivateProfileString(devices::kSerialPortSection, "Note", "mapped ports only",
                            (home_ / "config/config.txt").c_str());
}

CSimStation::~CSimStation() {
  writers_.clear();
  unsetenv(devices::kSimFolderVariable);
  unsetenv("TAVISTO_HOME");
}

size_t CSimStation::PlugHid(const std::string& tag, uint16_t vendor, uint16_t product,
                            writersim::IdentifyAnswer answer) {
  SIM_WRITER& station = writers_.emplace_back();
  station.writer = std::make_unique<writersim::CSimWriter>();
  station.writer->SetIdentifyAnswer(answer);
  station.hid = std::make_unique<writersim::CSimHidTransport>(*station.writer, simFolder_.string(), vendor,
                                                              product, tag);
  station.hid->Plug();
  return writers_.size() - 1;
}

std::string CSimStation::ListedPath(size_t index) const {
  return velmora::UpperDevicePath(writers_.at(index).hid->DevicePath());
}

}  // namespace testhost
