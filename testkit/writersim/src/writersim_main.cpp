// Starts simulated writers for demonstrations until interrupted:
//   writersim [--hid VID:PID:TAG[:TYPE]]... [--serial PORT[:TYPE]]...
// HID writers appear in the folder named by TAVISTO_SIM_DIR; serial writers get a
// pseudo-terminal mapped as "COM<PORT>" in the program folder's configuration.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/VirtualDevices.h"
#include "writersim/SimHidTransport.h"
#include "writersim/SimSerialTransport.h"
#include "writersim/SimWriter.h"

using namespace velmora;

namespace {

struct Station {
  std::vector<std::unique_ptr<writersim::CSimWriter>> writers;
  std::vector<std::unique_ptr<writersim::CSimHidTransport>> hid;
  std::vector<std::unique_ptr<writersim::CSimSerialTransport>> serial;
};

unsigned long Field(const std::string& text, size_t index, int base) {
  size_t start = 0;
  for (size_t i = 0; i < index && start != std::string::npos; ++i) {
    start = text.find(':', start);
    if (start != std::string::npos) ++start;
  }
  return start == std::string::npos ? 0 : std::strtoul(text.c_str() + start, nullptr, base);
}

std::string TagOf(const std::string& text) {
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return {};
  const size_t end = text.find(':', second + 1);
  return text.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
}

bool AddHid(Station& station, const char* folder, const std::string& spec) {
  auto& writer = station.writers.emplace_back(std::make_unique<writersim::CSimWriter>(Field(spec, 3, 10)));
  auto& transport = station.hid.emplace_back(std::make_unique<writersim::CSimHidTransport>(
      *writer, folder, Field(spec, 0, 16), Field(spec, 1, 16), TagOf(spec)));
  if (!transport->Plug()) return false;
  std::printf("%s\n", transport->DevicePath().c_str());
  return true;
}

bool AddSerial(Station& station, const std::string& spec) {
  auto& writer = station.writers.emplace_back(std::make_unique<writersim::CSimWriter>(Field(spec, 1, 10)));
  auto& transport = station.serial.emplace_back(std::make_unique<writersim::CSimSerialTransport>(*writer));
  const unsigned long port = Field(spec, 0, 10);
  if (!transport->Open() || !writersim::MapSerialPort(port, transport->DevicePath())) return false;
  std::printf("COM%lu %s\n", port, transport->DevicePath().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so only sigwait sees them and the writers unplug cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const char* folder = std::getenv(devices::kSimFolderVariable);
  Station station;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const bool added = option == "--hid"      ? folder != nullptr && AddHid(station, folder, argv[i + 1])
                       : option == "--serial" ? AddSerial(station, argv[i + 1])
                                              : false;
    if (!added) {
      std::fprintf(stderr, "writersim: cannot start %s %s (is %s set?)\n", argv[i], argv[i + 1],
                   devices::kSimFolderVariable);
      return 2;
    }
  }
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
