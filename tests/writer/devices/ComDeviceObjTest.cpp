/*
 * Drives the serial-port device object against simulated writers. Each test attaches a simulated
 * port to the station where it needs one, creates a device through the fixture and probes a port
 * number. Later reads, writes, flushes and closes act on that same device, while the sink records
 * the events it reports. The fixture closes any device a test leaves behind.
 */
#include "writer/ComDeviceObjImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeviceTestKit.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"
#include "testkit/WaitUntil.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using devicetest::CRecordingSink;
using devicetest::DEVICE_EVENT;
using writersim::IdentifyAnswer;

// Long enough for a split answer, short enough for a silent port.
const uint32_t kProbeTimeoutMs = testkit::Scaled(500);

class ComDeviceObjTest : public testing::Test {
 protected:
  testkit::CSimStation station_;
  // Runs before the fixture's members are destroyed, so the device closes while the station and
  // the sink it was given still exist.
  void TearDown() override {
    if (device_ != nullptr) device_->Close();
  }
  // Call it once per test: a second call overwrites the pointer, and TearDown would close only the
  // newer device.
  velmora::CComDeviceObjImpl& NewDevice() {
    device_ = new velmora::CComDeviceObjImpl(&sink_, kProbeTimeoutMs);
    return *device_;
  }

  CRecordingSink sink_;
  velmora::CComDeviceObjImpl* device_ = nullptr;
};

struct ProbeCase {
  const char* name;
  IdentifyAnswer answer;
  int writerType;
  int result;
  DWORD error;
};

// Adds only the parameter interface, because the fixture already derives from testing::Test and
// TestWithParam would bring in a second copy of that base.
class ComProbeTest : public ComDeviceObjTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(ComProbeTest, WriterIsRecognisedByItsIdentifyAnswer) {
  const ProbeCase& c = GetParam();
  writersim::CSimWriter& writer = station_.Writer(station_.OpenSerial(5, c.answer, c.writerType));
  EXPECT_EQ(NewDevice().OpenAndProbe(5), c.result);
  EXPECT_EQ(device_->LastError(), c.error);
  const std::vector<std::vector<uint8_t>> requests = writer.Requests();
  // Exactly one request is expected in each case, so a probe that retried after silence or a bad
  // answer would fail here.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            std::vector<uint8_t>(std::begin(velmora::kIdentifyRequest), std::end(velmora::kIdentifyRequest)));
}

// A malformed answer and a missing one both return 0; only the error tells them apart. The name
// field becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ComProbeTest,
    testing::Values(ProbeCase{"WriterType0", IdentifyAnswer::kCorrect, 0, 1, 0},
                    ProbeCase{"WriterType1", IdentifyAnswer::kCorrect, 1, 1, 0},
                    ProbeCase{"WriterType2", IdentifyAnswer::kCorrect, 2, 1, 0},
                    ProbeCase{"AnswerInPieces", IdentifyAnswer::kSplit, 0, 1, 0},
                    ProbeCase{"WrongSecondByte", IdentifyAnswer::kWrongSecondByte, 0, 0, ERROR_INVALID_DATA},
                    ProbeCase{"UnknownTypeCode", IdentifyAnswer::kWrongTypeCode, 0, 0, ERROR_INVALID_DATA},
                    ProbeCase{"Silent", IdentifyAnswer::kSilent, 0, 0, ERROR_TIMEOUT}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST_F(ComDeviceObjTest, PortThatDoesNotExistFailsWithoutWaiting) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(NewDevice().OpenAndProbe(9), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kProbeTimeoutMs));
  EXPECT_STREQ(device_->GetLastErrorText(), "找不到文件");
  // The path and id are set even though the open failed.
  EXPECT_STREQ(device_->GetPath(), "\\\\.\\COM9");
  EXPECT_EQ(device_->GetDeviceId(), 9u);
}

TEST_F(ComDeviceObjTest, ReadsWhatArrivedAndTimesOutOtherwise) {
  station_.OpenSerial(2);
  ASSERT_EQ(NewDevice().OpenAndProbe(2), 1);
  uint8_t buffer[65];
  // The probe has already consumed its own answer, so nothing is left to read until the next
  // request.
  EXPECT_EQ(device_->Read(buffer, 50), velmora::WRITER_E_IO_TIMEOUT);
  ASSERT_EQ(device_->Write(velmora::kIdentifyRequest, 7, 1000), 7);
  ASSERT_EQ(device_->Read(buffer, 2000), 7);
  EXPECT_EQ(velmora::IdentifiedWriterType(buffer, 7), 0);
}

TEST_F(ComDeviceObjTest, FlushInputDropsAnAnswerNotYetRead) {
  station_.OpenSerial(2);
  ASSERT_EQ(NewDevice().OpenAndProbe(2), 1);
  const uint64_t delivered = station_.Deliveries(0);
  ASSERT_EQ(device_->Write(velmora::kIdentifyRequest, 7, 1000), 7);
  // Without this wait the flush could run before the answer arrives, and the read below would then
  // receive it.
  ASSERT_TRUE(testkit::WaitUntil([&] { return station_.Deliveries(0) > delivered; }));
  device_->FlushInput();
  uint8_t buffer[65];
  EXPECT_EQ(device_->Read(buffer, 50), velmora::WRITER_E_IO_TIMEOUT);
}

TEST_F(ComDeviceObjTest, HangUpMidReadFailsAtOnce) {
  station_.OpenSerial(3);
  ASSERT_EQ(NewDevice().OpenAndProbe(3), 1);
  std::thread hangUp([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    station_.Serial(0).HangUp();
  });
  uint8_t buffer[65];
  EXPECT_EQ(device_->Read(buffer, 30000), velmora::WRITER_E_IO_FAILED);
  hangUp.join();
  // The failure persists: a read begun after the hang-up gets the same code, not a time-out.
  EXPECT_EQ(device_->Read(buffer, 30000), velmora::WRITER_E_IO_FAILED);
}

TEST_F(ComDeviceObjTest, CloseReportsThePortOnce) {
  station_.OpenSerial(5);
  ASSERT_EQ(NewDevice().OpenAndProbe(5), 1);
  device_->Close();
  // Keeps TearDown from closing the device again.
  device_ = nullptr;
  // Comparing the whole list also proves that opening and probing reported nothing.
  EXPECT_EQ(sink_.Events(), (std::vector<DEVICE_EVENT>{{5, "\\\\.\\COM5", velmora::DEVICE_CLOSED}}));
}

}  // namespace

}  // namespace velmora
