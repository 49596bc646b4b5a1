/*
 * Opens a serial port given by number as an exclusive, raw device link. The number is first turned
 * into a device name, from the configuration or from the sorted list of ports found in sysfs. The
 * device is then locked, handed to a link that owns the descriptor, and only then given its line
 * settings. Failures travel as errno between the helpers and become a Windows error code in
 * OpenSerialPort.
 */
#include "platform/devices/SerialPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "DescriptorLink.h"
#include "NameParsing.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/programconfig.h"

namespace velmora {

namespace devices {

namespace {

struct BaudRate {
  uint32_t rate;
  speed_t speed;
};

constexpr BaudRate kBaudRates[] = {{9600, B9600},   {19200, B19200},   {38400, B38400},
                                   {57600, B57600}, {115200, B115200}, {230400, B230400}};

// USB adapters first: they are what a writer is plugged into today.
int GroupOf(const std::string& name) {
  if (name.rfind("ttyUSB", 0) == 0) return 0;
  if (name.rfind("ttyACM", 0) == 0) return 1;
  return 2;
}

// An entry without a device link in sysfs, such as a virtual console, has no hardware behind it.
bool IsRealSerialDevice(const std::string& entry) {
  struct stat status {};
  if (stat((entry + "/device").c_str(), &status) != 0) return false;
  std::string type;
  // Serial-core ports exist whether or not a UART is behind them; type 0 means none.
  if (!ReadWholeFile(entry + "/type", &type)) return true;
  return AToI32(type.c_str()) != 0;
}

// Sets raw mode with the given speed and format; parity is 0 for none, 1 for odd and 2 for even.
// An unsupported value fails with EINVAL before the line is touched.
bool SetLine(int fd, const SERIAL_LINE& settings) {
  const auto rate = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                 [&](const BaudRate& b) { return b.rate == settings.baudRate; });
  if (rate == std::end(kBaudRates) || settings.dataBits < 5 || settings.dataBits > 8 || settings.parity > 2) {
    errno = EINVAL;
    return false;
  }
  termios line{};
  if (tcgetattr(fd, &line) != 0) return false;
  cfmakeraw(&line);
  cfsetispeed(&line, rate->speed);
  cfsetospeed(&line, rate->speed);
  constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // Clears the old format and hardware flow control first, so nothing of an earlier user's
  // settings remains. CLOCAL ignores the modem control lines and CREAD enables the receiver.
  line.c_cflag = (line.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | CLOCAL | CREAD;
  // The table starts at five data bits: 8 - 5 = 3 selects CS8.
  line.c_cflag |= kSizes[settings.dataBits - 5];
  if (settings.parity != 0) line.c_cflag |= PARENB | (settings.parity == 1 ? PARODD : 0);
  if (settings.stopBits == 2) line.c_cflag |= CSTOPB;
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN at 0 an idle read would return 0, which looks like end of file; with 1 a
  // non-blocking read fails with EAGAIN instead.
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  // The flush drops bytes that came in under the previous settings.
  return tcsetattr(fd, TCSANOW, &line) == 0 && tcflush(fd, TCIOFLUSH) == 0;
}

class CSerialLink final : public CDescriptorLink {
 public:
  using CDescriptorLink::CDescriptorLink;
  // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while the
  // descriptor is still open; the base destructor runs after this one.
  ~CSerialLink() override { ioctl(fd_, TIOCNXCL); }

  [[nodiscard]] int Receive(uint8_t* buffer, DWORD* error) override {
    return ReadSome(buffer, kReceiveChunk, error);
  }
  void DiscardInput() override { tcflush(fd_, TCIFLUSH); }

 protected:
  void DiscardOutput() override { tcflush(fd_, TCOFLUSH); }
};

// The descriptor, locked against every other opener, or -1 with errno.
int OpenExclusive(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int err = 0;
  // O_NOCTTY keeps the port from becoming the controlling terminal. flock holds off programs that
  // also use it, TIOCEXCL makes further opens fail for unprivileged ones.
  if (!isatty(fd)) {
    err = ENOTTY;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno == EWOULDBLOCK ? EBUSY : errno;
  } else if (ioctl(fd, TIOCEXCL) != 0) {
    err = errno;
  }
  if (err == 0) return fd;
  close(fd);
  // Restored because close may overwrite errno.
  errno = err;
  return -1;
}

}  // namespace

std::string ResolveSerialPort(uint32_t port) {
  if (port == 0) return {};
  // Once the section exists it alone decides: port 3 is looked up as COM3, and a missing key gives
  // an empty name, not a detected port.
  if (ConfigSectionExists(kSerialPortSection)) {
    const std::string key = "COM" + std::to_string(port);
    return ReadConfigText(kSerialPortSection, key.c_str(), "");
  }
  const std::vector<std::string> candidates = SerialCandidates("/sys/class/tty");
  // Ports count from 1, so port 1 is the first candidate.
  return port <= candidates.size() ? candidates[port - 1] : std::string();
}

std::vector<std::string> SerialCandidates(const std::string& ttyClassFolder) {
  std::vector<std::string> names;
  DIR* folder = opendir(ttyClassFolder.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.rfind("tty", 0) == 0 && IsRealSerialDevice(JoinPath(ttyClassFolder, name)))
      names.push_back(name);
  }
  closedir(folder);
  // Group first, then natural order: ttyUSB2, ttyUSB10, ttyACM0, ttyS0.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return GroupOf(a) != GroupOf(b) ? GroupOf(a) < GroupOf(b) : NaturalLess(a, b);
  });
  for (std::string& name : names) name = "/dev/" + name;
  return names;
}

std::unique_ptr<IDeviceLink> OpenSerialPort(uint32_t port, const SERIAL_LINE& settings, DWORD* error) {
  const std::string device = ResolveSerialPort(port);
  if (device.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  const int fd = OpenExclusive(device);
  if (fd < 0) {
    *error = errno == ENOTTY ? ERROR_NOT_SUPPORTED : Win32ErrorFromErrno(errno);
    return nullptr;
  }
  // From here the link owns the descriptor, so a failing SetLine needs no close of its own.
  auto link = std::make_unique<CSerialLink>(fd);
  if (!SetLine(fd, settings)) {
    *error = Win32ErrorFromErrno(errno);
    return nullptr;
  }
  return link;
}

}  // namespace devices

}  // namespace velmora
