/*
 * Checks a backend that presents Unix sockets in a folder as HID devices: how socket names map to
 * vendor, product and node, and how the sockets are listed, watched and opened. The fixture gives
 * each test an emptied private folder, and Listen puts real listening sockets there for a backend
 * built on the same folder. The test plays the device side of a link itself, on the descriptor
 * that accept returns. Descriptors gathered in fds_ are closed when the test ends.
 */
#include "platform/devices/VirtualDevices.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/errors.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::WriteTextFile;

// One name and the expected outcome. For names that must be refused, vendor and product are
// fillers, because the test returns before comparing them.
struct NameCase {
  const char* name;
  const char* socketName;
  bool parses;
  uint16_t vendor;
  uint16_t product;
};

class SimSocketNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SimSocketNameTest, ReadsVendorProductAndTag) {
  const NameCase& c = GetParam();
  const std::optional<devices::HID_PATH_PARTS> parts = devices::ParseSimSocketName(c.socketName);
  ASSERT_EQ(parts.has_value(), c.parses);
  if (!c.parses) return;
  EXPECT_EQ(parts->vendor, c.vendor);
  EXPECT_EQ(parts->product, c.product);
  // The node is the whole socket name, ids included, not just the tag after the second underscore.
  EXPECT_EQ(parts->node, c.socketName);
}

INSTANTIATE_TEST_SUITE_P(Table, SimSocketNameTest,
                         testing::Values(NameCase{"Writer", "0483_5751_w1", true, 0x0483, 0x5751},
                                         NameCase{"TagWithDotAndDash", "0484_5752_a.b-c", true, 0x0484,
                                                  0x5752},
                                         NameCase{"NoTag", "0483_5751_", false, 0, 0},
                                         NameCase{"Hidden", ".0483_5751_w1", false, 0, 0},
                                         NameCase{"TagWithHash", "0483_5751_a#b", false, 0, 0},
                                         NameCase{"ShortIds", "483_5751_w1", false, 0, 0}),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// An empty string is the refusal. A backslash is the separator of the device paths built from
// these names, and an empty tag would give a name that ParseSimSocketName refuses.
TEST(SimSocketNameTest, RefusesTagsThatWouldBreakThePath) {
  EXPECT_EQ(devices::SimSocketName(0x0483, 0x5751, "w1"), "0483_5751_w1");
  EXPECT_EQ(devices::SimSocketName(0x0483, 0x5751, "a\\b"), "");
  EXPECT_EQ(devices::SimSocketName(0x0483, 0x5751, ""), "");
}

// Binds and listens at the path and hands the descriptor to the caller, who must close it.
// SOCK_SEQPACKET keeps message boundaries, which the report-size checks rely on.
int ListenAt(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that the terminating zero still fits. The structure is zeroed and strncpy
  // stops one byte short of the end, so the path stays terminated.
  EXPECT_LT(path.native().size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The backlog lets a connection complete before accept is called, so one thread can open a link
  // first and accept it afterwards.
  EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

class VirtualDevicesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Short: socket paths are limited to 107 bytes.
    folder_ = std::filesystem::path(std::getenv("TMPDIR")) / "sim";
    // Closing a socket does not delete its file, and bind fails on a path that exists, so
    // leftovers of an earlier test must go first.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    // Sets the mode outright, whatever the umask; a folder that the group may write is refused by
    // the backend.
    chmod(folder_.c_str(), 0700);
  }
  void TearDown() override {
    for (int fd : fds_) close(fd);
  }
  int Listen(const char* name) { return fds_.emplace_back(ListenAt(folder_ / name)); }
  // Waits up to two seconds for the monitor's descriptor to become readable, then drains the
  // changes. A timeout is recorded as a failure, but the drain still runs.
  std::vector<devices::HOTPLUG_CHANGE> WaitChanges(devices::IHotplugMonitor& monitor) {
    pollfd entry{monitor.Descriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 2000), 1);
    std::vector<devices::HOTPLUG_CHANGE> changes;
    monitor.TakeChanges(changes);
    return changes;
  }

  std::filesystem::path folder_;
  std::vector<int> fds_;
};

// The sockets are created out of order on purpose. Tags sort by number, so w2 comes before w10,
// which plain text order would reverse. The plain file and the name without ids are left out.
TEST_F(VirtualDevicesTest, EnumeratesSocketsWithWriterNamesInOrder) {
  Listen("0484_5753_w10");
  Listen("0483_5751_w2");
  Listen("0483_5751_w10");
  WriteTextFile(folder_ / "0483_5751_file", "not a socket");
  Listen("other");
  const devices::CVirtualBackend backend(folder_.string());
  EXPECT_EQ(backend.Enumerate(), (std::vector<std::string>{"\\\\?\\HID#VID_0483&PID_5751#0483_5751_w2",
                                                           "\\\\?\\HID#VID_0483&PID_5751#0483_5751_w10",
                                                           "\\\\?\\HID#VID_0484&PID_5753#0484_5753_w10"}));
}

TEST_F(VirtualDevicesTest, MonitorSeesSocketsComeAndGo) {
  const devices::CVirtualBackend backend(folder_.string());
  DWORD error = 0;
  std::unique_ptr<devices::IHotplugMonitor> monitor = backend.CreateMonitor(&error);
  ASSERT_NE(monitor, nullptr) << error;

  Listen("0483_5751_w1");
  std::vector<devices::HOTPLUG_CHANGE> changes = WaitChanges(*monitor);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].arrived);
  EXPECT_EQ(changes[0].path, "\\\\?\\HID#VID_0483&PID_5751#0483_5751_w1");

  // Both changes are made before the wait, so a single reported change shows that the plain file
  // was skipped rather than not noticed yet.
  WriteTextFile(folder_ / "0483_5751_file", "not a socket");
  std::filesystem::remove(folder_ / "0483_5751_w1");
  changes = WaitChanges(*monitor);
  ASSERT_EQ(changes.size(), 1u) << "a plain file is no arrival";
  EXPECT_FALSE(changes[0].arrived);
  EXPECT_EQ(changes[0].path, "\\\\?\\HID#VID_0483&PID_5751#0483_5751_w1");
}

TEST_F(VirtualDevicesTest, FolderOthersMayWriteIsRefused) {
  Listen("0483_5751_w1");
  // The socket is in place before the mode changes, so the empty list comes from the group's write
  // permission and not from an empty folder.
  chmod(folder_.c_str(), 0770);
  const devices::CVirtualBackend backend(folder_.string());
  EXPECT_TRUE(backend.Enumerate().empty());
  DWORD error = 0;
  EXPECT_EQ(backend.CreateMonitor(&error), nullptr);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(backend.Open("\\\\?\\HID#VID_0483&PID_5751#0483_5751_w1", &error), nullptr);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

TEST_F(VirtualDevicesTest, OpenFindsTheSocketInAnyCaseAndCarriesWholeReports) {
  const int listener = Listen("0483_5751_w1");
  const devices::CVirtualBackend backend(folder_.string());
  DWORD error = 0;
  // The ids in the path say 0484 but the socket's name says 0483, so a matching node alone is not
  // enough.
  EXPECT_EQ(backend.Open("\\\\?\\HID#VID_0484&PID_5751#0483_5751_W1", &error), nullptr)
      << "vendor must match";
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  std::unique_ptr<devices::IDeviceLink> link =
      backend.Open("\\\\?\\HID#VID_0483&PID_5751#0483_5751_W1", &error);
  ASSERT_NE(link, nullptr) << error;
  const int peer = fds_.emplace_back(accept(listener, nullptr, nullptr));

  uint8_t report[devices::kHidReportSize] = {0, 0xA5, 0x02};
  ASSERT_EQ(link->Send(report, sizeof report, 1000, &error), 65);
  // Larger than a report, so a result of 65 means the message was exactly that long and not cut to
  // the buffer.
  uint8_t seen[128];
  EXPECT_EQ(recv(peer, seen, sizeof seen, 0), 65);

  // A short report arrives padded, as a HID device always delivers whole reports.
  ASSERT_EQ(send(peer, "\0\x5A\x80", 3, 0), 3);
  uint8_t buffer[devices::kReceiveChunk];
  // The non-zero fill proves that the zeros checked at 3 and 64 were written by Receive: 3 bytes
  // were sent, 65 are reported.
  std::memset(buffer, 0xEE, sizeof buffer);
  pollfd entry{link->Descriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, 1000), 1);
  ASSERT_EQ(link->Receive(buffer, &error), 65);
  EXPECT_EQ(buffer[1], 0x5A);
  EXPECT_EQ(buffer[2], 0x80);
  EXPECT_EQ(buffer[3], 0x00);
  EXPECT_EQ(buffer[64], 0x00);

  shutdown(peer, SHUT_RDWR);
  EXPECT_EQ(link->Receive(buffer, &error), -1);
  EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(link->Send(report, sizeof report, 1000, &error), -1);
  EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED) << "and no SIGPIPE";
}

TEST_F(VirtualDevicesTest, StaleSocketFailsAsAGoneDevice) {
  close(Listen("0483_5751_w1"));
  // Drops the number just closed; otherwise TearDown would close it again, by then perhaps as
  // another descriptor. The socket file stays behind with nobody listening.
  fds_.pop_back();
  const devices::CVirtualBackend backend(folder_.string());
  DWORD error = 0;
  EXPECT_EQ(backend.Open("\\\\?\\HID#VID_0483&PID_5751#0483_5751_w1", &error), nullptr);
  EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace

}  // namespace velmora
