/*
 * Checks the HID device object against a peer that sees the raw reports: how writes are cut into
 * reports, how reads return them, and what happens on flush, close and hang-up. SetUp opens a
 * channel to the peer and hands it to the device, so each test starts connected. Tests then drive
 * device_ on one side and peer_ on the other, and look in sink_ for the closed event.
 */
#include "writer/HidDeviceObjImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeviceTestKit.h"
#include "common/WriterErrors.h"
#include "platform/devices/VirtualDevices.h"
#include "testkit/SimStation.h"

namespace velmora {

namespace {

using devicetest::CRecordingSink;
using devicetest::CReportPeer;
using devicetest::DEVICE_EVENT;

constexpr const char* kTag = "w1";

class HidDeviceObjTest : public testing::Test {
 protected:
  testkit::CSimStation station_;
  void SetUp() override {
    // The peer has to be listening before the channel opens. The connection then waits in the
    // listen queue, so Open and Accept can follow each other on one thread.
    peer_ = std::make_unique<CReportPeer>(station_.SimFolder(), devices::SimSocketName(0x0483, 0x5751, kTag));
    auto channel = std::make_unique<velmora::HID_CHANNEL>(
        7, testkit::CSimStation::HidPath(kTag).c_str(),
        std::make_shared<devices::CVirtualBackend>(station_.SimFolder().string()));
    ASSERT_TRUE(channel->Open());
    ASSERT_TRUE(peer_->Accept());
    device_ = new velmora::CHidDeviceObjImpl(&sink_, std::move(channel));
  }
  // A test that closes the device itself must set device_ to null, or it would be closed again
  // here.
  void TearDown() override {
    if (device_ != nullptr) device_->Close();
    peer_.reset();
  }

  CRecordingSink sink_;
  std::unique_ptr<CReportPeer> peer_;
  velmora::IDeviceObj* device_ = nullptr;
};

// The pieces add up to count, and none is longer than the 64 data bytes a report holds.
struct FramingCase {
  const char* name;
  int count;
  std::vector<int> pieces;  // data bytes in each report sent
};

class HidFramingTest : public HidDeviceObjTest, public testing::WithParamInterface<FramingCase> {};

TEST_P(HidFramingTest, BytesGoOutAsZeroPaddedReportsBehindReportIdZero) {
  const FramingCase& c = GetParam();
  std::vector<uint8_t> bytes(static_cast<size_t>(c.count));
  // With at most 100 bytes the values run from 0x80 to 0xE3. None is zero, so data can't pass for
  // padding.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x80 + i);

  EXPECT_EQ(device_->Write(bytes.data(), c.count, 1000), c.count);
  size_t sent = 0;
  for (const int piece : c.pieces) {
    const std::vector<uint8_t> report = peer_->NextReport();
    // One byte of report id plus 64 bytes of data, whatever the length of the piece.
    ASSERT_EQ(report.size(), 65u);
    EXPECT_EQ(report[0], 0);
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(sent),
                           bytes.begin() + static_cast<long>(sent) + piece, report.begin() + 1));
    EXPECT_TRUE(std::all_of(report.begin() + 1 + piece, report.end(), [](uint8_t b) { return b == 0; }));
    sent += static_cast<size_t>(piece);
  }
  EXPECT_TRUE(peer_->NextReport(50).empty()) << "no further report";
}

// The rows sit around the report size: 64 bytes fill one report with no empty one after it, and 65
// need a second for a single byte. For 100, the second report has 36 data bytes and 28 zeros.
INSTANTIATE_TEST_SUITE_P(Table, HidFramingTest,
                         testing::Values(FramingCase{"Nothing", 0, {}}, FramingCase{"OneByte", 1, {1}},
                                         FramingCase{"ExactlyOneReport", 64, {64}},
                                         FramingCase{"OneByteOver", 65, {64, 1}},
                                         FramingCase{"Hundred", 100, {64, 36}}),
                         [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST_F(HidDeviceObjTest, NullBufferSendsNothing) {
  // A null buffer gives 0 rather than an error code, even with a count of 10.
  EXPECT_EQ(device_->Write(nullptr, 10, 1000), 0);
  EXPECT_EQ(device_->Read(nullptr, 10), 0);
  EXPECT_TRUE(peer_->NextReport(50).empty());
}

TEST_F(HidDeviceObjTest, ReadGivesOneWholeReportOrATimeout) {
  std::vector<uint8_t> sent(65, 0);
  // Marking the first and the last data byte makes a shifted or cut-off report show up in the
  // comparison.
  sent[1] = 0x5A;
  sent[64] = 0x77;
  peer_->Send(sent);
  // Queued right behind the first report, this one also shows that a read doesn't run on into the
  // next.
  peer_->Send(std::vector<uint8_t>{0, 0xAA});
  uint8_t report[65];
  ASSERT_EQ(device_->Read(report, 2000), 65);
  EXPECT_EQ(std::vector<uint8_t>(report, report + 65), sent);
  ASSERT_EQ(device_->Read(report, 2000), 65) << "a short report arrives whole";
  EXPECT_EQ(report[1], 0xAA);
  EXPECT_EQ(device_->Read(report, 50), velmora::WRITER_E_IO_TIMEOUT);
}

TEST_F(HidDeviceObjTest, FlushInputDropsReportsNotYetRead) {
  peer_->Send(std::vector<uint8_t>(65, 0));
  // Gives the report time to be queued. If the flush came first, the report would arrive after it
  // and the read below would return it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  device_->FlushInput();
  uint8_t report[65];
  EXPECT_EQ(device_->Read(report, 50), velmora::WRITER_E_IO_TIMEOUT);
}

TEST_F(HidDeviceObjTest, CloseReportsClosedOnceWithIdAndUpperCasePath) {
  // The channel was opened with the lower-case tag w1, but the device gives its path in upper
  // case, and the closed event uses the same form.
  EXPECT_STREQ(device_->GetPath(), "\\\\?\\HID#VID_0483&PID_5751#0483_5751_W1");
  EXPECT_EQ(device_->GetDeviceId(), 7u);
  EXPECT_EQ(device_->GetKind(), velmora::DEVICE_KIND_HID);
  EXPECT_EQ(device_->GetFrameSize(), 65);
  EXPECT_STREQ(device_->GetLastErrorText(), "");
  device_->Close();
  device_ = nullptr;
  EXPECT_EQ(
      sink_.Events(),
      (std::vector<DEVICE_EVENT>{{7, "\\\\?\\HID#VID_0483&PID_5751#0483_5751_W1", velmora::DEVICE_CLOSED}}));
}

TEST_F(HidDeviceObjTest, HangUpMidReadFailsAtOnceUntilReopened) {
  std::thread hangUp([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_->HangUp();
  });
  uint8_t report[65];
  // The read is given 30 s but the peer hangs up after about 50 ms, so the result must be a
  // failure and not a time-out.
  EXPECT_EQ(device_->Read(report, 30000), velmora::WRITER_E_IO_FAILED);
  hangUp.join();
  EXPECT_STREQ(device_->GetLastErrorText(), "设备未连接");
  // The failure lasts: later reads fail as well until Reopen succeeds.
  EXPECT_EQ(device_->Read(report, 30000), velmora::WRITER_E_IO_FAILED);

  ASSERT_EQ(device_->Reopen(), 1);
  // Reopen makes a new connection, which the peer must accept before it can send on it.
  ASSERT_TRUE(peer_->Accept());
  peer_->Send(std::vector<uint8_t>(65, 0));
  EXPECT_EQ(device_->Read(report, 2000), 65);
}

TEST_F(HidDeviceObjTest, ReopenOfAGoneDeviceFailsAndWritesFail) {
  // Destroying the peer removes its socket, so Reopen has nothing to connect to.
  peer_.reset();
  EXPECT_EQ(device_->Reopen(), 0);
  const uint8_t byte = 1;
  EXPECT_EQ(device_->Write(&byte, 1, 100), velmora::WRITER_E_IO_FAILED);
  // The text still gives the reason Reopen failed, file not found, after the write has failed too.
  EXPECT_STREQ(device_->GetLastErrorText(), "找不到文件");
}

}  // namespace

}  // namespace velmora
