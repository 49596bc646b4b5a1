#include "writersim/SimHidTransport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Pause.h"
#include "platform/devices/DeviceLink.h"
#include "platform/devices/HidBackend.h"
#include "platform/devices/VirtualDevices.h"
#include "platform/folders.h"
#include "writersim/LinkPace.h"

namespace velmora {

namespace writersim {

namespace {

constexpr size_t kReportData = devices::kHidReportSize - 1;

int Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CSimHidTransport::CSimHidTransport(ISimDevice& writer, std::string folder, uint16_t vendor, uint16_t product,
                                   std::string tag)
    : writer_(writer),
      folder_(std::move(folder)),
      vendor_(vendor),
      product_(product),
      name_(devices::SimSocketName(vendor, product, tag)),
      pace_(std::make_unique<CLinkPace>()),
      replug_(std::make_unique<CReplugDue>()) {}

CSimHidTransport::~CSimHidTransport() { Unplug(); }

std::string CSimHidTransport::DevicePath() const { return devices::HidDevicePath(vendor_, product_, name_); }

void CSimHidTransport::SetPace(std::chrono::nanoseconds perReport) { pace_->SetPeriod(perReport); }

uint64_t CSimHidTransport::Reports() const { return pace_->Units(); }

bool CSimHidTransport::Plug() {
  if (server_.IsRunning() && !vanished_) return true;
  Unplug();
  vanished_ = false;
  *replug_ = CReplugDue();
  if (name_.empty()) return false;
  mkdir(folder_.c_str(), 0700);
  listener_ = Listen(JoinPath(folder_, "." + name_));
  if (listener_ < 0) return false;
  if (server_.Start([this](const devices::CStopSignal& stop) { Serve(stop); }) && Show()) return true;
  server_.Stop();
  unlink(JoinPath(folder_, "." + name_).c_str());
  close(listener_);
  listener_ = -1;
  return false;
}

bool CSimHidTransport::Show() const {
  // Bound under a hidden name and renamed once listening, so the host never sees a socket
  // that refuses connections.
  return rename(JoinPath(folder_, "." + name_).c_str(), JoinPath(folder_, name_).c_str()) == 0;
}

void CSimHidTransport::HangUp() {
  std::lock_guard lock(sessionMutex_);
  if (session_ >= 0) shutdown(session_, SHUT_RDWR);
}

void CSimHidTransport::Unplug() {
  if (!server_.IsRunning()) return;
  unlink(JoinPath(folder_, name_).c_str());
  HangUp();
  server_.Stop();
  DropSession();
  close(listener_);
  listener_ = -1;
}

void CSimHidTransport::DropSession() {
  std::lock_guard lock(sessionMutex_);
  if (session_ >= 0) close(session_);
  session_ = -1;
}

void CSimHidTransport::Serve(const devices::CStopSignal& stop) {
  for (;;) {
    pollfd fds[4] = {{stop.Descriptor(), POLLIN, 0},
                     {listener_, POLLIN, 0},
                     {session_, POLLIN, 0},
                     {writer_.WakeDescriptor(), POLLIN, 0}};
    if (poll(fds, 4, replug_->PollTimeoutMs()) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) Accept(listener_);
    if (fds[2].revents != 0) ServeSession(stop);
    if (fds[3].revents != 0) Deliver(writer_.TakeUnsolicited(), stop);
    if (replug_->Take()) Replug();
  }
}

void CSimHidTransport::Accept(int listener) {
  const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted < 0) return;
  // One host at a time: a new connection replaces the old one.
  DropSession();
  std::lock_guard lock(sessionMutex_);
  session_ = accepted;
}

void CSimHidTransport::ServeSession(const devices::CStopSignal& stop) {
  uint8_t report[devices::kReceiveChunk];
  const ssize_t n = recv(session_, report, sizeof report, 0);
  if (n <= 0) {
    DropSession();
    return;
  }
  pace_->Take(CLinkPace::Clock::now());
  const size_t data = std::min(static_cast<size_t>(n - 1), kReportData);
  Deliver(writer_.Receive(report + 1, data), stop);
}

void CSimHidTransport::Deliver(const std::vector<REPLY_PIECE>& pieces, const devices::CStopSignal& stop) {
  // Each frame starts a report of its own; a report that a frame leaves partly filled goes out
  // padded with zeros, unless the frame asks for it short.
  uint8_t report[devices::kHidReportSize] = {};
  size_t filled = 0;
  CLinkPace::Clock::time_point ready = CLinkPace::Clock::now();
  const auto flush = [&](bool padded) {
    if (filled == 0) return;
    SendReport(report, padded ? sizeof report : filled + 1, stop, ready);
    std::fill(std::begin(report), std::end(report), 0);
    filled = 0;
  };
  for (const REPLY_PIECE& piece : pieces) {
    if (!piece.continues) flush(true);
    if (piece.disconnect) {
      flush(true);
      Vanish();
      return;
    }
    if (piece.replug) {
      replug_->Ask(piece.pauseMs);
      continue;
    }
    // Unasked frames reach only a host that is connected.
    if (session_ < 0) continue;
    if (piece.pauseMs != 0 && filled == 0) {
      if (!PauseUnlessStopped(stop, piece.pauseMs)) return;
      ready = CLinkPace::Clock::now();
    }
    for (const uint8_t byte : piece.bytes) {
      report[1 + filled++] = byte;
      if (filled == kReportData) flush(true);
    }
    if (piece.shortReport) flush(false);
  }
  flush(true);
  if (!pieces.empty()) ++deliveries_;
}

void CSimHidTransport::SendReport(const uint8_t* report, size_t size, const devices::CStopSignal& stop,
                                  CLinkPace::Clock::time_point ready) {
  // A stop cuts the pause short; the report still goes, since the host may still read it.
  static_cast<void>(pace_->Send(stop, ready));
  send(session_, report, size, MSG_NOSIGNAL);
}

void CSimHidTransport::Vanish() {
  vanished_ = true;
  unlink(JoinPath(folder_, name_).c_str());
  HangUp();
}

void CSimHidTransport::Replug() {
  Vanish();
  DropSession();
  // A new socket under the same name: the host sees a removal, then an arrival. When it cannot
  // be made the writer stays unplugged, as after a fault that unplugs it.
  const int listener = Listen(JoinPath(folder_, "." + name_));
  if (listener < 0) return;
  close(listener_);
  listener_ = listener;
  vanished_ = !Show();
}

}  // namespace writersim

}  // namespace velmora
