/*
 * Offers a simulated writer to a host as a pseudo-terminal: what the host writes is read at the
 * master end and given to the writer, and the reply pieces are written back. Open makes the
 * terminal and starts a thread in Serve, which waits for a stop, host bytes, unasked frames or a
 * due replug. Deliver sends the pieces at the link's pace, and a false from it or from Replug ends
 * the thread. The device path has a mutex of its own, because a replug changes it on that thread
 * while others may read it.
 */
#include "writersim/SimSerialTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "Pause.h"
#include "platform/devices/SerialPort.h"
#include "platform/ini.h"
#include "platform/programconfig.h"
#include "writersim/LinkPace.h"

namespace velmora {

namespace writersim {

namespace {

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  // A write may take just part of the bytes, so the rest is offered again; an error other than an
  // interruption gives up the remainder.
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// The terminal's device, opened raw so nothing the host sends is echoed back to it.
int OpenRawDevice(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios line{};
  if (fd >= 0 && tcgetattr(fd, &line) == 0) {
    cfmakeraw(&line);
    tcsetattr(fd, TCSANOW, &line);
  }
  return fd;
}

}  // namespace

CSimSerialTransport::CSimSerialTransport(ISimDevice& writer)
    : writer_(writer), pace_(std::make_unique<CLinkPace>()), replug_(std::make_unique<CReplugDue>()) {}

CSimSerialTransport::~CSimSerialTransport() { HangUp(); }

bool CSimSerialTransport::Open() {
  if (server_.IsRunning()) return true;
  *replug_ = CReplugDue();
  if (OpenTerminal() && server_.Start([this](const devices::CStopSignal& stop) { Serve(stop); })) return true;
  // Also closes what OpenTerminal had opened before it failed.
  HangUp();
  return false;
}

bool CSimSerialTransport::OpenTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // keeper_ holds the device side open, since on Linux a read of the master fails once no one has
  // that side open, and Serve would end when the host closes its port.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0 || (keeper_ = OpenRawDevice(name)) < 0) {
    return false;
  }
  std::lock_guard lock(pathMutex_);
  devicePath_ = name;
  return true;
}

std::string CSimSerialTransport::DevicePath() const {
  std::lock_guard lock(pathMutex_);
  return devicePath_;
}

bool CSimSerialTransport::MapPort(uint32_t port) {
  // Kept so that Replug can point the same port at the new terminal.
  port_ = port;
  return MapSerialPort(port, DevicePath());
}

void CSimSerialTransport::SetPace(std::chrono::nanoseconds perByte) { pace_->SetPeriod(perByte); }

uint64_t CSimSerialTransport::Bytes() const { return pace_->Units(); }

std::chrono::nanoseconds BytePeriod(uint32_t baud) {
  // Ten bit times a byte: a start bit, eight data bits and a stop bit. At 9600 baud that is
  // 1,041,666 ns. Zero baud gives a zero period, which CLinkPace takes as no delay.
  return baud == 0 ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(10'000'000'000LL / baud);
}

void CSimSerialTransport::HangUp() {
  // The thread has to end first, as it uses both descriptors without a lock.
  server_.Stop();
  CloseEnds();
}

void CSimSerialTransport::CloseEnds() {
  for (int* fd : {&master_, &keeper_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void CSimSerialTransport::Serve(const devices::CStopSignal& stop) {
  uint8_t bytes[devices::kReceiveChunk];
  for (;;) {
    pollfd fds[3] = {
        {stop.Descriptor(), POLLIN, 0}, {master_, POLLIN, 0}, {writer_.WakeDescriptor(), POLLIN, 0}};
    // An interrupted poll leaves no events set, so the round does nothing except a replug that is
    // due.
    if (poll(fds, 3, replug_->PollTimeoutMs()) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (replug_->Take()) {
      if (!Replug()) return;
      // The events polled above belong to the terminal just closed, so a new poll is needed.
      continue;
    }
    if (fds[2].revents != 0 && !Deliver(writer_.TakeUnsolicited(), stop)) return;
    if (fds[1].revents == 0) continue;
    const ssize_t n = read(master_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    // Received bytes use up link time too, so the reply is paced behind them.
    pace_->Take(CLinkPace::Clock::now(), static_cast<uint64_t>(n));
    if (!Deliver(writer_.Receive(bytes, static_cast<size_t>(n)), stop)) return;
  }
}

bool CSimSerialTransport::Deliver(const std::vector<REPLY_PIECE>& pieces, const devices::CStopSignal& stop) {
  CLinkPace::Clock::time_point ready = CLinkPace::Clock::now();
  for (const REPLY_PIECE& piece : pieces) {
    if (piece.disconnect) {
      // Only this thread uses the ends while it runs; HangUp closes nothing twice.
      CloseEnds();
      return false;
    }
    if (piece.replug) {
      replug_->Ask(piece.pauseMs);
      continue;
    }
    if (piece.pauseMs != 0) {
      if (!PauseUnlessStopped(stop, piece.pauseMs)) return false;
      ready = CLinkPace::Clock::now();
    }
    // Waits until the slot of the piece's last byte ends and then writes the piece in one go.
    if (!pace_->Send(stop, ready, piece.bytes.size())) return false;
    WriteAll(master_, piece.bytes);
  }
  if (!pieces.empty()) ++deliveries_;
  return true;
}

bool CSimSerialTransport::Replug() {
  // The host's port fails on the old terminal (a removal); its port then names the new one.
  CloseEnds();
  if (!OpenTerminal()) {
    CloseEnds();
    return false;
  }
  // Port 0 means that MapPort gave none, so there is no entry to renew.
  return port_ == 0 || MapSerialPort(port_, DevicePath());
}

bool MapSerialPort(uint32_t port, const std::string& devicePath) {
  const std::string key = "COM" + std::to_string(port);
  return WritePrivateProfileString(devices::kSerialPortSection, key.c_str(), devicePath.c_str(),
                                   ProgramConfigPath().c_str()) != 0;
}

}  // namespace writersim

}  // namespace velmora
