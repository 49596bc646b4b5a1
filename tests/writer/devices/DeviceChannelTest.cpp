// The reader thread and queue that both channels share, over a byte stream whose pieces the
// test controls.
#include "writer/DeviceChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

#include "platform/errors.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// One end of a stream socket pair; the peer end stays with the test.
class CStreamLink : public devices::IDeviceLink {
 public:
  explicit CStreamLink(int fd) : fd_(fd) {}
  // The link owns its descriptor, so a test that has handed one end to a link closes only the
  // other end.
  ~CStreamLink() override { close(fd_); }
  int Descriptor() const override { return fd_; }
  int Receive(uint8_t* buffer, DWORD* error) override {
    // The caller's buffer must hold kReceiveChunk bytes, because no size is passed in.
    const ssize_t n = read(fd_, buffer, devices::kReceiveChunk);
    if (n > 0) return static_cast<int>(n);
    // An empty non-blocking socket counts as "nothing yet" and gives 0. End of stream, where read
    // returns 0, falls through with the other errors and is reported as a lost device.
    if (n < 0 && errno == EAGAIN) return 0;
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return -1;
  }
  int Send(const uint8_t* bytes, size_t count, uint32_t, DWORD*) override {
    return static_cast<int>(write(fd_, bytes, count));
  }

 private:
  const int fd_;
};

// The using declarations put Attach and Receive in the public part, so tests can hand over their
// own link and choose the minimum and the time-out themselves.
class CTestChannel : public velmora::CDeviceChannel {
 public:
  using CDeviceChannel::Attach;
  using CDeviceChannel::Receive;
};

class DeviceChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Only the link's end is non-blocking; without this an empty socket would block read instead
    // of giving EAGAIN. The peer's end keeps blocking writes.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    peer_ = fds[1];
    ASSERT_TRUE(channel_.Attach(std::make_unique<CStreamLink>(fds[0])));
  }
  void TearDown() override {
    channel_.Close();
    // PeerHangsUp sets peer_ to -1, which keeps the descriptor from being closed twice.
    if (peer_ >= 0) close(peer_);
  }
  // The bytes count up from first, so a value tells its place in the stream: PeerSends(3, 4) sends
  // 4, 5, 6. Past 255 the values wrap to 0.
  void PeerSends(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    ASSERT_EQ(write(peer_, bytes.data(), count), static_cast<ssize_t>(count));
  }
  void PeerHangsUp() {
    close(peer_);
    peer_ = -1;
  }
  // What arrives within a short time, in one take.
  int Drain(uint8_t* buffer) { return channel_.Receive(buffer, 256, 0, 200); }

  CTestChannel channel_;
  int peer_ = -1;
};

// Regression: a read with a minimum returned as soon as the first piece of a reply arrived.
TEST_F(DeviceChannelTest, ReadWithMinimumWaitsForAReplySentInPieces) {
  std::thread writer([this] {
    PeerSends(3, 1);
    // The pause splits the reply while the main thread waits in Receive. Returning at the first
    // piece would give 3 instead of 6.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    PeerSends(3, 4);
  });
  uint8_t buffer[256];
  const int received = channel_.Receive(buffer, sizeof buffer, 6, 5000);
  writer.join();
  ASSERT_EQ(received, 6);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DeviceChannelTest, TooFewBytesInTimeStayQueued) {
  PeerSends(5);
  uint8_t buffer[256];
  // Five bytes can't meet a minimum of six, so the read times out with 0 and must take nothing.
  // The fifth value read afterwards shows that no byte was lost from the front.
  EXPECT_EQ(channel_.Receive(buffer, sizeof buffer, 6, 100), 0);
  EXPECT_EQ(Drain(buffer), 5);
  EXPECT_EQ(buffer[4], 5);
}

TEST_F(DeviceChannelTest, WholeReportIsTakenOnceItsRestArrives) {
  PeerSends(30, 1);
  uint8_t report[65];
  EXPECT_EQ(channel_.Receive(report, 65, 65, 50), 0);
  // The two sends carry the values 1 to 75. The report takes 1 to 65, and the ten left over begin
  // with 66.
  PeerSends(35 + 10, 31);
  ASSERT_EQ(channel_.Receive(report, 65, 65, 2000), 65);
  EXPECT_EQ(report[0], 1);
  EXPECT_EQ(report[64], 65);
  uint8_t buffer[256];
  EXPECT_EQ(Drain(buffer), 10) << "the next report's first bytes stay";
  EXPECT_EQ(buffer[0], 66);
}

TEST_F(DeviceChannelTest, FlushDropsWhatWasQueued) {
  PeerSends(10);
  uint8_t buffer[256];
  // Waiting for one byte proves that the reader thread has started to queue the ten. The short
  // sleep lets any others arrive before the flush.
  ASSERT_EQ(channel_.Receive(buffer, 1, 1, 2000), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  channel_.FlushInput();
  EXPECT_EQ(channel_.Receive(buffer, sizeof buffer, 0, 50), 0);
  // Values from 100 can't be mistaken for leftovers of the first send, which were 1 to 10.
  PeerSends(2, 100);
  EXPECT_EQ(Drain(buffer), 2);
  EXPECT_EQ(buffer[0], 100);
}

// Regression: a device that went away looked like endless time-outs.
TEST_F(DeviceChannelTest, HangUpEndsAWaitingReadAtOnceAndEveryReadAfter) {
  std::thread hangUp([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PeerHangsUp();
  });
  uint8_t buffer[256];
  const Clock::time_point start = Clock::now();
  // The time-out is far longer than the 10 s checked below, so passing means that the hang-up
  // itself woke the read. A time-out would also have given 0, not -1.
  EXPECT_EQ(channel_.Receive(buffer, sizeof buffer, 0, 30000), -1);
  hangUp.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(channel_.LastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(channel_.Receive(buffer, sizeof buffer, 0, 30000), -1);
}

TEST_F(DeviceChannelTest, BytesThatArrivedBeforeTheHangUpAreStillRead) {
  PeerSends(7);
  PeerHangsUp();
  uint8_t buffer[256];
  EXPECT_EQ(channel_.Receive(buffer, sizeof buffer, 7, 2000), 7);
  // The failure shows only once the queue is empty.
  EXPECT_EQ(channel_.Receive(buffer, sizeof buffer, 1, 2000), -1);
}

// A link whose reading throws, as an allocation that fails would.
class CThrowingLink : public CStreamLink {
 public:
  using CStreamLink::CStreamLink;
  int Receive(uint8_t*, DWORD*) override { throw std::bad_alloc(); }
};

// Anything thrown on the reader thread used to end the process.
TEST(DeviceChannelReaderTest, ExceptionOnTheReaderThreadBecomesTheChannelsFailure) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  CTestChannel channel;
  ASSERT_TRUE(channel.Attach(std::make_unique<CThrowingLink>(fds[0])));
  // The byte gives the link something to receive, though Receive throws before reading it.
  ASSERT_EQ(write(fds[1], "x", 1), 1);

  uint8_t buffer[256];
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(channel.Receive(buffer, sizeof buffer, 0, 30000), -1);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  // The bad_alloc thrown by the link comes out as this error code.
  EXPECT_EQ(channel.LastError(), ERROR_NOT_ENOUGH_MEMORY);
  channel.Close();
  close(fds[1]);
}

}  // namespace

}  // namespace velmora
