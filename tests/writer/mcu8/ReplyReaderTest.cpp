#include "mcu8/ReplyReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "SimDevice.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using mcu8test::CSimDevice;
using mcu8test::Transport;
using writersim::CSimWriter;
using writersim::SIM_FAULT;
using writersim::SimFault;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kReplyMs = 1500;
// Long enough for a reply on a loaded machine, short for one that never comes.
constexpr uint32_t kSilenceMs = 300;

class ReplyReaderTest : public testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<CSimDevice>(GetParam());
    ASSERT_TRUE(sim_->IsOpen());
    sim_->Device()->FlushInput();
  }

  bool IsHid() const { return GetParam() == Transport::kHid; }

  void Ask(uint8_t command) {
    const REQUEST_FRAME frame = BuildRequest(command);
    ASSERT_EQ(sim_->Device()->Write(frame.data(), frame.size, kReplyMs), frame.size);
  }

  int Read(uint32_t timeoutMs = kReplyMs, const STOP_CHECK& stopped = {}) {
    return ReadReplyFrom(sim_->Device(), stopped, reply_, timeoutMs);
  }

  Bytes Frame() const { return Bytes(reply_.frame, reply_.frame + reply_.length); }

  std::unique_ptr<CSimDevice> sim_;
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
  sim_->Writer().SendUnsolicited(CSimWriter::ReplyFrame(0x77, Bytes(95, 0x3C)));
  // A HID writer's second report brings 64 bytes, of which 36 belong to the reply.
  EXPECT_EQ(Read(), IsHid() ? 128 : 100);
  EXPECT_EQ(Frame(), CSimWriter::ReplyFrame(0x77, Bytes(95, 0x3C)));

  sim_->Writer().SetWriterBuffer(Bytes(300, 0xE1));
  Ask(MCU8_READ_WRITER_BUFFER);
  EXPECT_GE(Read(), 261);
  EXPECT_EQ(Frame(), CSimWriter::ReplyFrame(0x85, Bytes(256, 0xE1)));
}

TEST_P(ReplyReaderTest, ReplyInPiecesIsAssembled) {
  // Two bytes first: not even the header has come.
  sim_->Writer().InjectFault({SimFault::kSplit, 2});
  Ask(MCU8_START_MONITOR);
  EXPECT_EQ(Read(), 6);
  EXPECT_EQ(Frame(), (Bytes{0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}));

  sim_->Writer().InjectFault({SimFault::kSplit, 64});
  Ask(MCU8_READ_USER_CONFIG);
  EXPECT_GE(Read(), 69);
  EXPECT_EQ(Frame(), CSimWriter::ReplyFrame(0x0F, Bytes(64, 0xFF)));
}

// Regression: each read of a reply waited the whole time-out, so a writer sending a piece every
// 150 ms (a serial writer sent a byte every 40 ms) held a 300 ms read for as long as it sent.
TEST_P(ReplyReaderTest, TimeOutCountsForTheWholeReplyNotEachPiece) {
  sim_->Writer().SetWriterBuffer(Bytes(300, 0xE1));
  sim_->Writer().InjectFault({SimFault::kSplit, 64, 0, 0, 150});
  Ask(MCU8_READ_WRITER_BUFFER);
  EXPECT_EQ(Read(kSilenceMs), velmora::WRITER_E_IO_FAILED);
}

TEST_P(ReplyReaderTest, ReplyStartingWithAAIsTaken) {
  sim_->Writer().InjectFault({SimFault::kSyncByte, 0xAA});
  Ask(MCU8_START_MONITOR);
  EXPECT_EQ(Read(), 6);
  EXPECT_EQ(reply_.sync, 0xAA);
}

TEST_P(ReplyReaderTest, StopBetweenReadsAnswersWhatCame) {
  sim_->Writer().InjectFault({SimFault::kSplit, 64});
  Ask(MCU8_READ_USER_CONFIG);
  std::atomic<int> asked{0};
  const int placed = Read(kReplyMs, [&] { return ++asked > 0; });
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 69);
  EXPECT_EQ(asked, 1);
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
class ReplyFaultTableTest : public testing::TestWithParam<std::tuple<Transport, ReadFaultCase>> {};

TEST_P(ReplyFaultTableTest, FaultGivesItsResult) {
  const auto& [transport, c] = GetParam();
  CSimDevice sim(transport);
  ASSERT_TRUE(sim.IsOpen());
  sim.Device()->FlushInput();
  sim.Writer().InjectFault(c.fault);
  const REQUEST_FRAME frame = BuildRequest(c.command);
  ASSERT_EQ(sim.Device()->Write(frame.data(), frame.size, kReplyMs), frame.size);
  ReplyBuffer reply;
  EXPECT_EQ(ReadReplyFrom(sim.Device(), {}, reply, kSilenceMs),
            transport == Transport::kHid ? c.hidResult : c.serialResult);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyFaultTableTest,
    testing::Combine(
        testing::Values(Transport::kHid, Transport::kSerial),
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
    [](const testing::TestParamInfo<std::tuple<Transport, ReadFaultCase>>& info) {
      return std::string(mcu8test::TransportName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

INSTANTIATE_TEST_SUITE_P(Transports, ReplyReaderTest, testing::Values(Transport::kHid, Transport::kSerial),
                         [](const testing::TestParamInfo<Transport>& info) {
                           return mcu8test::TransportName(info.param);
                         });

// A device whose reports are larger than any frame the reader expects.
class CHugeFrameDevice final : public velmora::IDeviceObj {
 public:
  int GetKind() override { return velmora::DEVICE_KIND_HID; }
  int GetFlags() override { return 0; }
  const char* GetPath() override { return ""; }
  uint32_t GetDeviceId() override { return 0; }
  const char* GetLastErrorText() override { return ""; }
  int GetFrameSize() override { return 301; }
  int Write(const uint8_t*, int count, uint32_t) override { return count; }
  int Read(uint8_t*, uint32_t) override {
    ++reads;
    return -1;
  }
  int Reopen() override { return 1; }
  void FlushInput() override {}
  void Close() override {}
  ~CHugeFrameDevice() override = default;

  int reads = 0;
};

TEST(ReplyReaderArgumentsTest, NoDeviceOrAFrameAbove300IsRefused) {
  ReplyBuffer reply;
  SetLastError(0);
  EXPECT_EQ(ReadReplyFrom(nullptr, {}, reply, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  CHugeFrameDevice device;
  SetLastError(0);
  EXPECT_EQ(ReadReplyFrom(&device, {}, reply, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(device.reads, 0);
}

}  // namespace

}  // namespace velmora
