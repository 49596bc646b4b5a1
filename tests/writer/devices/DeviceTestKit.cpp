/*
 * Implements the device tests' helpers: a sink and a recognizer that record what they are called
 * with, and a socket peer that plays a HID device. The recorders guard their lists with a mutex
 * and hand out copies, so a test can look while other threads add entries. The peer listens from
 * construction; Accept must succeed before reports are exchanged over the session.
 */
#include "DeviceTestKit.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/devices/HidBackend.h"
#include "platform/devices/VirtualDevices.h"

namespace velmora {

namespace devicetest {

namespace {

// True also when the other side has hung up, since poll reports that as well; the next recv then
// returns at once.
bool Readable(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) == 1;
}

}  // namespace

void CRecordingSink::OnDeviceChange(uint32_t deviceId, const char* path, int event) {
  std::lock_guard lock(mutex_);
  // A null path is stored as an empty string, because a std::string can't be built from null.
  events_.push_back({deviceId, path != nullptr ? path : "", event});
  changed_.notify_all();
}

std::vector<DEVICE_EVENT> CRecordingSink::Events() {
  std::lock_guard lock(mutex_);
  return events_;
}

bool CRecordingSink::WaitForEvents(size_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The condition is tested before the first wait, so events that came earlier count too.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return events_.size() >= count; });
}

int CWriterRecognizer::IsWriterDevice(const char* path) {
  std::lock_guard lock(mutex_);
  asked_.emplace_back(path);
  // The HID part is matched in upper case only, so it relies on being given an upper-cased path.
  // The seven characters compared are the four of the device prefix and COM.
  return std::strstr(path, "HID#VID_0483&PID_5751") != nullptr || CompareNoCaseN(path, "\\\\.\\COM", 7) == 0;
}

std::vector<std::string> CWriterRecognizer::Asked() {
  std::lock_guard lock(mutex_);
  return asked_;
}

CReportPeer::CReportPeer(const std::filesystem::path& folder, const std::string& name)
    : path_(folder / name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(path_.native().size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  // Sequenced packets keep message boundaries, so one recv yields exactly one report.
  listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(listener_, 4), 0);
}

CReportPeer::~CReportPeer() {
  unlink(path_.c_str());
  if (session_ >= 0) close(session_);
  close(listener_);
}

bool CReportPeer::Accept(int timeoutMs) {
  if (!Readable(listener_, timeoutMs)) return false;
  // A reconnecting host replaces the earlier session.
  if (session_ >= 0) close(session_);
  session_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return session_ >= 0;
}

std::vector<uint8_t> CReportPeer::NextReport(int timeoutMs) {
  uint8_t report[256];
  if (!Readable(session_, timeoutMs)) return {};
  const ssize_t n = recv(session_, report, sizeof report, 0);
  return n > 0 ? std::vector<uint8_t>(report, report + n) : std::vector<uint8_t>();
}

void CReportPeer::Send(const std::vector<uint8_t>& report) {
  // MSG_NOSIGNAL turns a send to a closed host into a failed assertion instead of a SIGPIPE that
  // would end the test program.
  ASSERT_EQ(send(session_, report.data(), report.size(), MSG_NOSIGNAL), static_cast<ssize_t>(report.size()));
}

// Only the session ends. The listener stays, so the host can connect again.
void CReportPeer::HangUp() { shutdown(session_, SHUT_RDWR); }

}  // namespace devicetest

}  // namespace velmora
