#include "mcu8/ReplyReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "testkit/FakeDevice.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using testkit::SimTransport;
using writersim::CSimWriter;
using writersim::SIM_FAULT;
using writersim::SimFault;
using Bytes = std::vector<uint8_t>;

const uint32_t kReplyMs = testkit::Scaled(1500);
// Long enough for a reply on a loaded machine, short for one that never comes.
const uint32_t kSilenceMs = testkit::Scaled(300);

class ReplyReaderTest : public testing::TestWithParam<SimTransport> {
 protected:
  void SetUp() override {
    device_ = station_.OpenDevice(station_.AddWriter(GetParam()));
    ASSERT_NE(device_, nullptr);
    device_->FlushInput();
  }

  bool IsHid() const { return GetParam() == SimTransport::kHid; }

  void Ask(uint8_t command) {
    const REQUEST_FRAME frame = BuildRequest(command);
    ASSERT_EQ(device_->Write(frame.data(), frame.size, kReplyMs), frame.size);
  }

  int Read(uint32_t timeoutMs = kReplyMs, const STOP_CHECK& stopped = {}) {
    return ReadReplyFrom(device_, stopped, reply_, timeoutMs);
  }

  Bytes Frame() const { return Bytes(reply_.frame, reply_.frame + reply_.length); }

  testkit::CSimStation station_;
  IDeviceObj* device_ = nullptr;
  ReplyBuffer reply_;
};

TEST_P(ReplyReaderTest, ShortReplyTakesOneRead) {
  Ask(MCU8_START_MONITOR);
  EXPECT_EQ(Read(), 6);
  EXPECT_EQ(reply_.sync, 0x5A);
  EXPECT_EQ(reply_.command, 0x90);
  EXPECT_EQ(reply_.length, 6);
  EXPECT_EQ(Frame(), (Bytes{0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}));
}

TEST_P(ReplyReaderTest, LongReplyIsAssembledFromFurtherReads) {
  station_.Writer(0).SendUnsolicited(CSimWriter::ReplyFrame(0x77, Bytes(95, 0x3C)));
  // A HID writer's second report brings 64 bytes, of which 36 belong to the reply.
  EXPECT_EQ(Read(), IsHid() ? 128 : 100);
  EXPECT_EQ(Frame(), CSimWriter::ReplyFrame(0x77, Bytes(95, 0x3C)));

  station_.Writer(0).SetWriterBuffer(Bytes(300, 0xE1));
  Ask(MCU8_READ_WRITER_BUFFER);
  EXPECT_GE(Read(), 261);
  EXPECT_EQ(Frame(), CSimWriter::ReplyFrame(0x85, Bytes(256, 0xE1)));
}

TEST_P(ReplyReaderTest, ReplyInPiecesIsAssembled) {
  // Two bytes first: not even the header has come.
  station_.Writer(0).InjectFault({SimFault::kSplit, 2});
  Ask(MCU8_START_MONITOR);
  EXPECT_EQ(Read(), 6);
  EXPECT_EQ(Frame(), (Bytes{0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}));

  station_.Writer(0).InjectFault({SimFault::kSplit, 64});
  Ask(MCU8_READ_USER_CONFIG);
  EXPECT_GE(Read(), 69);
  EXPECT_EQ(Frame(), CSimWriter::ReplyFrame(0x0F, Bytes(64, 0xFF)));
}

// Regression: each read of a reply waited the whole time-out, so a writer sending a piece every
// 150 ms (a serial writer sent a byte every 40 ms) held a 300 ms read for as long as it sent.
TEST_P(ReplyReaderTest, TimeOutCountsForTheWholeReplyNotEachPiece) {
  station_.Writer(0).SetWriterBuffer(Bytes(300, 0xE1));
  station_.Writer(0).InjectFault({SimFault::kSplit, 64, 0, 0, testkit::Scaled(150)});
  Ask(MCU8_READ_WRITER_BUFFER);
  EXPECT_EQ(Read(kSilenceMs), velmora::WRITER_E_IO_FAILED);
}

TEST_P(ReplyReaderTest, ReplyStartingWithAAIsTaken) {
  station_.Writer(0).InjectFault({SimFault::kSyncByte, 0xAA});
  Ask(MCU8_START_MONITOR);
  EXPECT_EQ(Read(), 6);
  EXPECT_EQ(reply_.sync, 0xAA);
}

TEST_P(ReplyReaderTest, StopBetweenReadsAnswersWhatCame) {
  station_.Writer(0).InjectFault({SimFault::kSplit, 64});
  Ask(MCU8_READ_USER_CONFIG);
  std::atomic<int> asked{0};
  const int placed = Read(kReplyMs, [&] { return ++asked > 0; });
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 69);
  EXPECT_EQ(asked, 1);
}

TEST_P(ReplyReaderTest, FramesThatDoNotAnswerArePassedOverWithinTheTimeOut) {
  const auto monitorStarted = [](const ReplyBuffer& reply) {
    return reply.command == MCU8_REPLY_MONITOR_STARTED;
  };
  // A serial writer's frames can come in one read: what follows the first starts the next.
  station_.Writer(0).SendUnsolicited(CSimWriter::ReplyFrame(0x77, Bytes(3, 0x11)));
  station_.Writer(0).SendUnsolicited(CSimWriter::ReplyFrame(0x92, Bytes(13, 0)));
  Ask(MCU8_START_MONITOR);
  EXPECT_EQ(ReadAnswerFrom(device_, {}, reply_, kReplyMs, monitorStarted), 6);
  EXPECT_EQ(Frame(), (Bytes{0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}));

  station_.Writer(0).SendUnsolicited(CSimWriter::ReplyFrame(0x77, Bytes(3, 0x11)));
  EXPECT_EQ(ReadAnswerFrom(device_, {}, reply_, kSilenceMs, monitorStarted), velmora::WRITER_E_IO_TIMEOUT)
      << "a frame that answers nothing is no answer";
}

struct ReadFaultCase {
  const char* name;
  uint8_t command;
  SIM_FAULT fault;
  int hidResult;
  int serialResult;
};

// What each fault in the reply makes of the read. A HID report is always whole: the host's
// HID layer pads a short one with zeros, as it would a real writer's.
class ReplyFaultTableTest : public testing::TestWithParam<std::tuple<SimTransport, ReadFaultCase>> {};

TEST_P(ReplyFaultTableTest, FaultGivesItsResult) {
  const auto& [transport, c] = GetParam();
  testkit::CSimStation station;
  IDeviceObj* device = station.OpenDevice(station.AddWriter(transport));
  ASSERT_NE(device, nullptr);
  device->FlushInput();
  station.Writer(0).InjectFault(c.fault);
  const REQUEST_FRAME frame = BuildRequest(c.command);
  ASSERT_EQ(device->Write(frame.data(), frame.size, kReplyMs), frame.size);
  ReplyBuffer reply;
  EXPECT_EQ(ReadReplyFrom(device, {}, reply, kSilenceMs),
            transport == SimTransport::kHid ? c.hidResult : c.serialResult);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyFaultTableTest,
    testing::Combine(
        testing::Values(SimTransport::kHid, SimTransport::kSerial),
        testing::Values(ReadFaultCase{"NoReply",
                                      MCU8_START_MONITOR,
                                      {SimFault::kNoReply},
                                      velmora::WRITER_E_IO_TIMEOUT,
                                      velmora::WRITER_E_IO_TIMEOUT},
                        ReadFaultCase{"OtherFirstByte",
                                      MCU8_START_MONITOR,
                                      {SimFault::kSyncByte, 0x5B},
                                      velmora::WRITER_E_BAD_DATA,
                                      velmora::WRITER_E_BAD_DATA},
                        // Regression: a header length of 0 answered 0, which left no error to report.
                        ReadFaultCase{"LengthZero",
                                      MCU8_START_MONITOR,
                                      {SimFault::kLengthField, 0},
                                      velmora::WRITER_E_BAD_DATA,
                                      velmora::WRITER_E_BAD_DATA},
                        // The host pads the short HID report with zeros: a length of 0.
                        ReadFaultCase{"CutInTheHeader",
                                      MCU8_START_MONITOR,
                                      {SimFault::kCut, 3},
                                      velmora::WRITER_E_BAD_DATA,
                                      velmora::WRITER_E_IO_TIMEOUT},
                        ReadFaultCase{"CutAfterTheFirstReport",
                                      MCU8_READ_USER_CONFIG,
                                      {SimFault::kCut, 64},
                                      velmora::WRITER_E_IO_FAILED,
                                      velmora::WRITER_E_IO_FAILED},
                        ReadFaultCase{"Unplugged",
                                      MCU8_START_MONITOR,
                                      {SimFault::kDisconnect},
                                      velmora::WRITER_E_IO_FAILED,
                                      velmora::WRITER_E_IO_FAILED})),
    [](const testing::TestParamInfo<std::tuple<SimTransport, ReadFaultCase>>& info) {
      return std::string(testkit::TransportName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

INSTANTIATE_TEST_SUITE_P(Transports, ReplyReaderTest,
                         testing::Values(SimTransport::kHid, SimTransport::kSerial),
                         [](const testing::TestParamInfo<SimTransport>& info) {
                           return testkit::TransportName(info.param);
                         });

TEST(ReplyReaderArgumentsTest, NoDeviceOrAFrameAbove300IsRefused) {
  ReplyBuffer reply;
  SetLastError(0);
  EXPECT_EQ(ReadReplyFrom(nullptr, {}, reply, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // A device whose reports are larger than any frame the reader expects.
  CFakeDevice device;
  device.SetFrameSize(301);
  SetLastError(0);
  EXPECT_EQ(ReadReplyFrom(&device, {}, reply, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(device.Log()->Reads(), 0);
}

}  // namespace

}  // namespace velmora
