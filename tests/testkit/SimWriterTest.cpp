/*
 * Drives a simulated version 0 writer with raw request frames and checks the reply bytes, the data
 * it stores and the state of its chips. Tables cover the fixed replies, the chip operations and
 * the injected faults. The other writer tests mostly cover sequences in which an earlier request
 * changes a later answer: chunks become a store through their closing frame, a read goes on from
 * packet to packet, and monitor reports wait for monitor mode. The read helpers repeat one command
 * until a short packet or an end frame comes. No writer is shared between tests.
 */
#include "writersim/SimWriter.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <numeric>

#include "SimFrames.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using writersim::CSimChip;
using writersim::CSimWriter;
using writersim::REPLY_PIECE;
using writersim::SIM_FAULT;
using writersim::SimFault;
using Bytes = std::vector<uint8_t>;
using simtest::Ask;
using simtest::Request;
using simtest::Send;

// The smallest frame is five bytes: sync, code, two length bytes and the check. Testing the size
// first also keeps back() and size() - 1 valid for an empty answer. The check byte covers
// everything before itself.
bool CheckOk(const Bytes& frame) {
  return frame.size() >= 5 && velmora::FrameCheckByte(frame.data(), frame.size() - 1) == frame.back();
}

// 0x09 payload with the program and read sizes in 16-bit words (each given as words - 1).
// The chip's program space is as large as the program.
Bytes WriteConfig(uint32_t programWords, uint32_t readWords) {
  // Sizes are stored as big-endian 32-bit values: 256 words are sent as 255, which is 00 00 00 FF
  // from offset 6 on. Both counts must be at least 1, since 0 would wrap round to 0xFFFFFFFF.
  Bytes payload(29, 0);
  for (int i = 0; i < 4; ++i) {
    payload[6 + i] = static_cast<uint8_t>((programWords - 1) >> (24 - 8 * i));
    payload[10 + i] = static_cast<uint8_t>((readWords - 1) >> (24 - 8 * i));
    payload[14 + i] = payload[6 + i];
  }
  return payload;
}

// The memory type at offset 5 decides how a later write treats a used chip: with 0x11 it is erased
// first, with 0x10 it is programmed over what it holds.
Bytes ModelInfo(uint8_t memoryType, writersim::CHIP_ID id = {0x12, 0x34, 0xFF}) {
  return {id[0], id[1], id[2], 0, 0, memoryType, 0, 0};
}

// The length is that of the whole reply frame, so a reply without data has 5 bytes.
struct FixedReplyCase {
  const char* name;
  uint8_t command;
  Bytes payload;
  uint8_t code;
  size_t length;
};

class SimFixedReplyTest : public testing::TestWithParam<FixedReplyCase> {};

TEST_P(SimFixedReplyTest, RequestGetsItsReplyCodeAndSize) {
  const FixedReplyCase& c = GetParam();
  CSimWriter writer;
  const Bytes reply = Ask(writer, c.command, c.payload);
  ASSERT_EQ(reply.size(), c.length);
  EXPECT_EQ(reply[0], 0x5A);
  EXPECT_EQ(reply[1], c.code);
  // The length field is big-endian and counts the whole frame, with sync byte and check byte.
  EXPECT_EQ(reply[2] << 8 | reply[3], static_cast<int>(c.length));
  EXPECT_TRUE(CheckOk(reply));
}

// The payload sizes differ from command to command. The user configuration is answered with its
// own command code instead of a code of 0x80 or above, and its 69 bytes are a block of 64 in the
// five bytes of framing. A command the writer has no special reply for gets the plain five-byte
// acknowledgement.
INSTANTIATE_TEST_SUITE_P(Table, SimFixedReplyTest,
                         testing::Values(FixedReplyCase{"HostParameter", 0x01, {0x01, 0x02}, 0x80, 5},
                                         FixedReplyCase{"DeviceState", 0x05, {0, 0}, 0x80, 7},
                                         FixedReplyCase{"DeviceInfo", 0x06, {0, 0}, 0x89, 26},
                                         FixedReplyCase{"ProgramSummary", 0x07, {0, 0}, 0x8A, 62},
                                         FixedReplyCase{"FinishDownload", 0x0A, Bytes(10, 0), 0x8B, 15},
                                         FixedReplyCase{"MonitorState", 0x0B, {}, 0x8C, 15},
                                         FixedReplyCase{"StartMonitor", 0x0D, {}, 0x90, 6},
                                         FixedReplyCase{"StopMonitor", 0x0E, {}, 0x91, 6},
                                         FixedReplyCase{"ReadUserConfig", 0x0F, {}, 0x0F, 69},
                                         FixedReplyCase{"ModelInfo", 0x10, Bytes(8, 0), 0x80, 7},
                                         FixedReplyCase{"CheckEmpty", 0x11, {}, 0x80, 10},
                                         FixedReplyCase{"RollCode", 0x18, Bytes(10, 0), 0x80, 7},
                                         FixedReplyCase{"CodeOptionEx", 0xE0, Bytes(13, 0), 0xF0, 8},
                                         FixedReplyCase{"AnyOtherAcknowledges", 0x77, {1, 2, 3}, 0x80, 5}),
                         [](const testing::TestParamInfo<FixedReplyCase>& info) { return info.param.name; });

TEST(SimWriterTest, DeviceRepliesCarryTheSettings) {
  CSimWriter writer;
  writersim::SIM_V0_SETTINGS settings;
  settings.firmwareVersion = 0x0521;
  settings.firmwareProgramVersion = 0x0A0B0C0D;
  writer.Configure(settings);

  // The version follows the header with its high byte first. The last byte is the exclusive or of
  // those before it: 5A ^ 80 ^ 00 ^ 07 ^ 05 ^ 21 = F9.
  EXPECT_EQ(Ask(writer, 0x05, {0, 0}), (Bytes{0x5A, 0x80, 0x00, 0x07, 0x05, 0x21, 0xF9}));
  const Bytes info = Ask(writer, 0x06, {0, 0});
  // The writer's 12-byte id starts at offset 5, and the four-byte program version follows it
  // directly at 17.
  EXPECT_EQ(Bytes(info.begin() + 5, info.begin() + 17),
            Bytes(settings.writerId.begin(), settings.writerId.end()));
  EXPECT_EQ(Bytes(info.begin() + 17, info.begin() + 21), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
  Ask(writer, 0x01, {0x12, 0x34});
  EXPECT_EQ(writer.HostNumber(), 0x1234);
}

TEST(SimWriterTest, UserConfigurationReadsBackWhatWasSent) {
  CSimWriter writer;
  const Bytes initial = Ask(writer, 0x0F);
  EXPECT_EQ(Bytes(initial.begin() + 4, initial.end() - 1), Bytes(64, 0xFF));
  Bytes block(64);
  // Counting bytes make a shifted or reordered block visible, which one repeated value would not.
  std::iota(block.begin(), block.end(), 0);
  Ask(writer, 0x08, block);
  const Bytes reply = Ask(writer, 0x0F);
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end() - 1), block);
}

TEST(SimWriterTest, ChunksBecomeTheStoreTheirClosingFrameNames) {
  CSimWriter writer;
  // Announces version 0x0500, which the settings must hold once the firmware transfer is closed.
  Ask(writer, 0x05, {0x05, 0x00});
  // Each pair is a chunk command and the frame that closes its transfer: 0x03 with 0x8E for the
  // firmware, 0x16 with 0xC8 for the program, 0x1A with 0x8D for the timing data.
  for (const auto& [chunk, closing] : {std::pair<uint8_t, uint8_t>{0x03, 0x8E}, {0x16, 0xC8}, {0x1A, 0x8D}}) {
    Ask(writer, chunk, Bytes(256, chunk));
    // The second chunk has another fill value, so the order of the chunks shows: byte 300 of the
    // program lies in the second chunk and must be 0x17.
    Ask(writer, chunk, Bytes(256, static_cast<uint8_t>(chunk + 1)));
    Ask(writer, closing);
  }
  Bytes expected(256, 0x03);
  expected.insert(expected.end(), 256, 0x04);
  EXPECT_EQ(writer.FirmwareImage(), expected);
  EXPECT_EQ(writer.WriterBuffer().size(), 512u);
  EXPECT_EQ(writer.WriterBuffer()[300], 0x17);
  EXPECT_EQ(writer.TimingData()[0], 0x1A);
  EXPECT_EQ(writer.Settings().firmwareVersion, 0x0500) << "the announced version is installed";
  // The four-byte field holds the announced version in its upper half: 0x0500 << 16 is 0x05000000.
  EXPECT_EQ(writer.Settings().firmwareProgramVersion, 0x05000000u) << "in both its version fields";
}

// Regression: the chunks of a transfer that never got its closing frame stayed, and the next
// download's program landed behind them.
TEST(SimWriterTest, TransferThatWasNotClosedLeavesNothingForTheNextDownload) {
  CSimWriter writer;
  Ask(writer, 0x16, Bytes(256, 0xAA));
  Ask(writer, 0x16, Bytes(256, 0xAB));
  // The write configuration begins a new download and must discard the two open chunks. Otherwise
  // the closed program would have 768 bytes instead of 256.
  Ask(writer, 0x09, WriteConfig(256, 256));
  Ask(writer, 0x16, Bytes(256, 0x55));
  Ask(writer, 0xC8);
  EXPECT_EQ(writer.WriterBuffer(), Bytes(256, 0x55));

  // A closing frame keeps only its own transfer's chunks.
  Ask(writer, 0x1A, Bytes(256, 0x1A));
  // The open chunk belongs to the timing data, so closing a program transfer stores an empty
  // program. The chunk is dropped as well, which leaves nothing for 0x8D to close.
  Ask(writer, 0xC8);
  EXPECT_TRUE(writer.WriterBuffer().empty());
  Ask(writer, 0x8D);
  EXPECT_TRUE(writer.TimingData().empty());
}

// Regression: a program transfer stopped in its middle left the writer with the program before
// it and the record of that one's download, so a write after it programmed the old program.
TEST(SimWriterTest, ProgramTransferStoppedInItsMiddleLeavesNoProgramToWrite) {
  CSimWriter writer;
  Ask(writer, 0x09, WriteConfig(256, 256));
  Ask(writer, 0x16, Bytes(256, 0x11));
  Ask(writer, 0x16, Bytes(256, 0x22));
  Ask(writer, 0xC8);
  // Completes the download and leaves a record of it, which the monitor state reports until the
  // next program transfer starts.
  Ask(writer, 0x0A, {0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0});
  ASSERT_EQ(writer.WriterBuffer().size(), 512u);

  // This transfer is never closed. Its first chunk alone must remove both the old program and the
  // record, so that the write and the verify find no program.
  Ask(writer, 0x16, Bytes(256, 0x33));
  EXPECT_TRUE(writer.WriterBuffer().empty()) << "the store is overwritten from the first chunk";
  const Bytes state = Ask(writer, 0x0B);
  EXPECT_EQ(Bytes(state.begin() + 5, state.begin() + 14), Bytes(9, 0)) << "no record of a download";
  // The write and the verify must both refuse, and the chip must stay blank.
  EXPECT_EQ(Ask(writer, 0x12)[4], writer.Settings().noProgramStatus);
  EXPECT_EQ(Ask(writer, 0x13)[4], writer.Settings().noProgramStatus);
  EXPECT_TRUE(writer.Chip(1)->IsBlank());
}

// The three statuses are expected from the blank check, the write and the verify in that order, on
// one and the same chip.
struct ChipCase {
  const char* name;
  uint8_t memoryType;
  Bytes chipBefore;  // programmed before (without erase); empty: blank
  bool chipPresent;
  writersim::CHIP_ID modelId;
  uint8_t blankStatus;
  uint8_t writeStatus;
  uint8_t verifyStatus;
};

class SimChipOperationTest : public testing::TestWithParam<ChipCase> {};

TEST_P(SimChipOperationTest, ChipOperationsReportTheChipsState) {
  const ChipCase& c = GetParam();
  CSimWriter writer;
  if (c.chipPresent) {
    CSimChip chip(1024, writersim::CHIP_ID{0x12, 0x34, 0xFF});
    // For an empty vector this programs nothing and the chip stays blank.
    ASSERT_TRUE(chip.Program(c.chipBefore));
    writer.InsertChip(1, chip);
  } else {
    writer.RemoveChip(1);
  }
  writer.SetWriterBuffer(Bytes{0xF0, 0xF0, 0x00, 0x55});
  Ask(writer, 0x10, ModelInfo(c.memoryType, c.modelId));

  const auto status = [&](uint8_t command) {
    const Bytes reply = Ask(writer, command);
    EXPECT_EQ(reply.size(), 10u);
    // The reply code repeats the outcome: 0x80 goes with status 0 and 0x81 with any other status.
    EXPECT_EQ(reply[1], reply[4] == 0 ? 0x80 : 0x81);
    return reply[4];
  };
  // The order matters: the blank check has to see the chip before the write changes it, and the
  // verify judges what the write left.
  EXPECT_EQ(status(0x11), c.blankStatus);
  EXPECT_EQ(status(0x12), c.writeStatus);
  EXPECT_EQ(status(0x13), c.verifyStatus);
}

// Programming can clear bits but not set them. The program starts with 0xF0: over 0x0F it leaves
// 0x0F & 0xF0 = 0x00, so write and verify fail, while over 0xF8 it leaves 0xF0 and both succeed.
// The flash chip holds the same 0x0F but is erased first, so it takes the program. In the last row
// a single id byte differs, 0x35 against 0x34, and that stops all three operations.
INSTANTIATE_TEST_SUITE_P(
    Table, SimChipOperationTest,
    testing::Values(ChipCase{"BlankOtp", 0x10, {}, true, {0x12, 0x34, 0xFF}, 0, 0, 0},
                    ChipCase{"UsedOtpCannotSetBits", 0x10, {0x0F}, true, {0x12, 0x34, 0xFF}, 4, 8, 10},
                    ChipCase{"UsedOtpWithBitsToClearOnly", 0x10, {0xF8}, true, {0x12, 0x34, 0xFF}, 4, 0, 0},
                    ChipCase{"UsedFlashIsErasedFirst", 0x11, {0x0F}, true, {0x12, 0x34, 0xFF}, 4, 0, 0},
                    ChipCase{"NoChip", 0x11, {}, false, {0x12, 0x34, 0xFF}, 1, 1, 1},
                    ChipCase{"OtherChipModel", 0x11, {}, true, {0x12, 0x35, 0xFF}, 2, 2, 2}),
    [](const testing::TestParamInfo<ChipCase>& info) { return info.param.name; });

TEST(SimChipTest, AChipIsBlankUntilAnyOfItsBytesIsProgrammed) {
  // A chip without any bytes counts as blank.
  EXPECT_TRUE(CSimChip(0).IsBlank());
  EXPECT_TRUE(CSimChip(1).IsBlank());
  // The positions are the first two bytes, one near the middle and the last one, so a scan that
  // stops early or skips an end would be noticed.
  for (const size_t at : {size_t{0}, size_t{1}, size_t{2047}, size_t{4095}}) {
    SCOPED_TRACE(at);
    CSimChip chip(4096);
    EXPECT_TRUE(chip.IsBlank());
    Bytes bytes(at + 1, 0xFF);
    // 0xFE clears a single bit, the smallest change a chip can show. The bytes before it are 0xFF
    // and leave the chip as it was.
    bytes[at] = 0xFE;
    ASSERT_TRUE(chip.Program(bytes));
    EXPECT_FALSE(chip.IsBlank());
    chip.Erase();
    EXPECT_TRUE(chip.IsBlank());
  }
}

// The write configuration counts the program in words: two words are four bytes.
TEST(SimWriterTest, WriteReportsTheChecksumAndCountsTheChips) {
  CSimWriter writer;
  writer.InsertChip(2, CSimChip());
  // Two words cover the first four bytes, whose sum is 1 + 2 + 3 + 0 = 6. Counting the two 0x55
  // bytes as well would give 176.
  writer.SetWriterBuffer(Bytes{1, 2, 3, 0, 0x55, 0x55});
  Ask(writer, 0x09, WriteConfig(2, 16));
  const Bytes reply = Ask(writer, 0x12);
  // The data is the status byte followed by the checksum as four big-endian bytes.
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end() - 1), (Bytes{0, 0, 0, 0, 6}));
  // The writer already has a chip in place 1, so with the one inserted at 2 a single write counts
  // two chips.
  EXPECT_EQ(writer.WriteCounts(), (std::pair<uint32_t, uint32_t>{2, 0}));
  EXPECT_EQ(writer.Chip(2)->Memory()[2], 3);
  EXPECT_EQ(writer.Chip(2)->Memory()[4], 0xFF) << "beyond the program";
}

TEST(SimWriterTest, WriteWithoutProgramFailsWithTheSetStatus) {
  CSimWriter writer;
  writersim::SIM_V0_SETTINGS settings;
  settings.noProgramStatus = 34;
  writer.Configure(settings);
  EXPECT_EQ(Ask(writer, 0x12)[4], 34);
}

// The data packets and the end frame of a read, as (code, data bytes) pairs.
std::vector<std::pair<uint8_t, size_t>> ReadAll(CSimWriter& writer, uint8_t command) {
  std::vector<std::pair<uint8_t, size_t>> packets;
  // The bound of 20 packets ends a read that never sends its last packet.
  for (int guard = 0; guard < 20; ++guard) {
    const Bytes reply = Ask(writer, command);
    EXPECT_TRUE(CheckOk(reply));
    packets.emplace_back(reply[1], reply.size() - 5);
    // A packet of fewer than 256 data bytes is the last one. An end frame has one data byte or
    // none, so the same test covers it.
    if (reply.size() - 5 < 256) break;
  }
  return packets;
}

using Packets = std::vector<std::pair<uint8_t, size_t>>;

TEST(SimWriterTest, ReadsComeInPacketsOf256EndedByAShorterOneOrAnEndFrame) {
  CSimWriter writer;
  // The writer's buffer reads as the program and its 32-byte information block at 1024.
  writer.SetWriterBuffer(Bytes(600, 0x42));
  // The 600 bytes are filled up to 1024, which makes four full packets, and the 32-byte block is
  // the short fifth one.
  EXPECT_EQ(ReadAll(writer, 0x26), (Packets{{0x85, 256}, {0x85, 256}, {0x85, 256}, {0x85, 256}, {0x85, 32}}));
  writersim::SIM_V0_SETTINGS settings;
  // A shift of 224 and the 32 bytes of the block fill the fifth packet exactly. No packet is short
  // now, so a separate end frame has to close the read.
  settings.infoBlockShift = 224;
  writer.Configure(settings);
  EXPECT_EQ(ReadAll(writer, 0x26).back(), (std::pair<uint8_t, size_t>{0x8C, 0}));

  Ask(writer, 0x09, WriteConfig(256, 256));
  // 256 words are 512 bytes, two full packets, so the end frame with its status byte follows.
  EXPECT_EQ(ReadAll(writer, 0x15), (Packets{{0x84, 256}, {0x84, 256}, {0x8D, 1}}));
  settings.chipReadEnd = 0x81;
  writer.Configure(settings);
  EXPECT_EQ(ReadAll(writer, 0x15).back(), (std::pair<uint8_t, size_t>{0x81, 1}));
}

// The bytes of a whole read, end frame left out.
Bytes ReadData(CSimWriter& writer, uint8_t command) {
  Bytes data;
  for (int guard = 0; guard < 64; ++guard) {
    const Bytes reply = Ask(writer, command);
    // A chip read sends its data with code 0x84 and a buffer read with 0x85; another code is an
    // end frame, whose status byte must not be mixed with the data.
    if (reply[1] != 0x84 && reply[1] != 0x85) break;
    data.insert(data.end(), reply.begin() + 4, reply.end() - 1);
    if (reply.size() - 5 < 256) break;
  }
  return data;
}

TEST(SimWriterTest, WriterBufferReadEndsWithTheInformationBlockAtItsShift) {
  for (const uint32_t shift : {0u, 2u, 256u, 258u}) {
    SCOPED_TRACE(shift);
    CSimWriter writer;
    writersim::SIM_V0_SETTINGS settings;
    settings.infoBlockShift = shift;
    writer.Configure(settings);
    Bytes program(5000);
    std::iota(program.begin(), program.end(), 0);
    writer.SetWriterBuffer(program);
    Ask(writer, 0x9F, {0x12, 0x34, 0x56, 0x78});
    const Bytes data = ReadData(writer, 0x26);
    // 5000 bytes are filled up to 5 * 1024 = 5120. With a shift of 258 the read has 5120 + 258 +
    // 32 = 5410 bytes; rounded down that is 5120 again, which puts the block at 5378.
    ASSERT_EQ(data.size(), 5120 + shift + writersim::kInfoBlockSize);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 5000), program);
    // Where a reader finds it: the read's size rounded down to 1024, plus the shift.
    const size_t block = data.size() / 1024 * 1024 + shift;
    // The four bytes sent with 0x9F come back at offset 16 of the block.
    EXPECT_EQ(
        Bytes(data.begin() + static_cast<long>(block) + 16, data.begin() + static_cast<long>(block) + 20),
        (Bytes{0x12, 0x34, 0x56, 0x78}));
    // The block keeps the low 16 bits of the byte sum. These 5000 bytes add up to 629340, or
    // 0x99A5C, so the block holds 0x9A5C.
    const uint32_t sum = std::accumulate(program.begin(), program.end(), 0u);
    EXPECT_EQ(data[block + 20] << 8 | data[block + 21], static_cast<int>(sum & 0xFFFF));
  }
}

TEST(SimWriterTest, ChipReadBringsTheConfiguredWords) {
  CSimWriter writer;
  CSimChip chip(4096);
  Bytes written(4096);
  std::iota(written.begin(), written.end(), 0);
  ASSERT_TRUE(chip.Program(written));
  writer.InsertChip(1, chip);
  // The read size counts here, not the program size: 0x300 words are 0x600 bytes, although the
  // program has just 16 words.
  Ask(writer, 0x09, WriteConfig(16, 0x300));
  EXPECT_EQ(ReadData(writer, 0x15), Bytes(written.begin(), written.begin() + 0x600));
}

TEST(SimWriterTest, AnotherRequestStartsTheNextReadAfresh) {
  CSimWriter writer;
  writer.SetWriterBuffer(Bytes(700, 0x42));
  Ask(writer, 0x26);
  // The unrelated request abandons the read after its first packet. Without that the next read
  // would go on at byte 256 and bring 800 bytes instead of 1056.
  Ask(writer, 0x0F);
  EXPECT_EQ(ReadData(writer, 0x26).size(), 1024 + writersim::kInfoBlockSize)
      << "the program and its block, whole";
}

TEST(SimWriterTest, ChipReadWithoutChipEndsWithTheStatus) {
  CSimWriter writer;
  writer.RemoveChip(1);
  EXPECT_EQ(Ask(writer, 0x15), CSimWriter::ReplyFrame(0x8D, {1}));
}

// A timeout of 0 makes poll report the present state without waiting.
bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

TEST(SimWriterTest, MonitorReportsWaitForMonitorModeThenComeUnasked) {
  CSimWriter writer;
  // Queued outside monitor mode, the report is held back and must not signal the descriptor.
  writer.QueueMonitorReport({{{1, 0}, {2, 8}, {}, {}}});
  EXPECT_FALSE(Readable(writer.WakeDescriptor()));

  const std::vector<REPLY_PIECE> answer = Send(writer, Request(0x0D));
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0].bytes[1], 0x90);
  // After the header come a zero byte and four groups of three bytes, each with the first number
  // in one byte and the second in two, high byte first: {2, 8} becomes 2, 0, 8. With header and
  // check that makes 18 bytes, 0x12.
  EXPECT_EQ(answer[1].bytes, (Bytes{0x5A, 0x92, 0x00, 0x12, 0, 1, 0, 0, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0xD1}));
  EXPECT_FALSE(answer[1].continues) << "a frame of its own";

  writer.QueueMonitorReport({{{3, 0}, {}, {}, {}}});
  EXPECT_TRUE(Readable(writer.WakeDescriptor()));
  const std::vector<REPLY_PIECE> unasked = writer.TakeUnsolicited();
  ASSERT_EQ(unasked.size(), 1u);
  EXPECT_EQ(unasked[0].bytes[5], 3);
  // Taking the report has to clear the signal as well, or a transport waiting on the descriptor
  // would keep waking up for nothing.
  EXPECT_FALSE(Readable(writer.WakeDescriptor()));

  Ask(writer, 0x0E);
  EXPECT_FALSE(writer.InMonitorMode());
}

TEST(SimWriterTest, SummaryAndMonitorStateReportTheDownload) {
  CSimWriter writer;
  Ask(writer, 0x20, {4, 4, 'A', 'B', 'C', 'D', 0xFF});
  // The four bytes DE AD BE EF must show up both in the summary and in the monitor state, whose
  // nine bytes equal this payload from its second byte on.
  Ask(writer, 0x0A, {0, 1, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0});
  const Bytes summary = Ask(writer, 0x07, {0, 0});
  EXPECT_EQ(summary[5], 4);
  EXPECT_EQ(Bytes(summary.begin() + 7, summary.begin() + 11), (Bytes{'A', 'B', 'C', 'D'}));
  EXPECT_EQ(Bytes(summary.begin() + 37, summary.begin() + 41), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  const Bytes state = Ask(writer, 0x0B);
  EXPECT_EQ(Bytes(state.begin() + 5, state.begin() + 14), (Bytes{1, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}));
}

struct FaultCase {
  const char* name;
  SIM_FAULT fault;
  std::vector<Bytes> pieces;  // the answer to 0x0D (5A 90 00 06 00 check), piece by piece
};

class SimFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(SimFaultTest, FaultShapesTheAnswer) {
  const FaultCase& c = GetParam();
  CSimWriter writer;
  // A fault is used up by the request it hits, so the second 0x0D below gets the normal answer.
  writer.InjectFault(c.fault);
  std::vector<Bytes> pieces;
  for (const REPLY_PIECE& piece : Send(writer, Request(0x0D))) pieces.push_back(piece.bytes);
  EXPECT_EQ(pieces, c.pieces);
  EXPECT_EQ(Ask(writer, 0x0D), (Bytes{0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC})) << "one request only";
}

// Some faults keep the check byte right, so that nothing but the named field is wrong: sync byte
// 0xAA turns the check from 0xCC into 0x3C, and code 0x91 turns it into 0xCD. The changed length
// field instead keeps the old 0xCC. A disconnect is one piece without bytes, while no reply is no
// piece at all.
INSTANTIATE_TEST_SUITE_P(
    Table, SimFaultTest,
    testing::Values(
        FaultCase{"NoReply", {SimFault::kNoReply}, {}},
        FaultCase{"BadCheck", {SimFault::kBadCheck}, {{0x5A, 0x90, 0x00, 0x06, 0x00, 0x33}}},
        FaultCase{"OtherSync", {SimFault::kSyncByte, 0xAA}, {{0xAA, 0x90, 0x00, 0x06, 0x00, 0x3C}}},
        FaultCase{"LengthField", {SimFault::kLengthField, 0}, {{0x5A, 0x90, 0x00, 0x00, 0x00, 0xCC}}},
        FaultCase{"ExtraByte", {SimFault::kExtraByte}, {{0x5A, 0x90, 0x00, 0x07, 0x00, 0x00, 0xCD}}},
        FaultCase{"WrongCode", {SimFault::kWrongCode, 0x91}, {{0x5A, 0x91, 0x00, 0x06, 0x00, 0xCD}}},
        FaultCase{"Cut", {SimFault::kCut, 3}, {{0x5A, 0x90, 0x00}}},
        FaultCase{"Split", {SimFault::kSplit, 4}, {{0x5A, 0x90, 0x00, 0x06}, {0x00, 0xCC}}},
        FaultCase{"StrayFrameFirst",
                  {SimFault::kStrayFrame},
                  {CSimWriter::ReplyFrame(0x92, Bytes(13, 0)), {0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}}},
        FaultCase{"Disconnect", {SimFault::kDisconnect}, std::vector<Bytes>(1)}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(SimWriterTest, FaultHitsTheRequestItIsAimedAt) {
  CSimWriter writer;
  // Status 17 is aimed at command 0x13 and skips one matching request. The 0x12 in between neither
  // triggers the fault nor counts as the skipped one.
  writer.InjectFault({SimFault::kStatus, 17, 0x13, 1});
  writer.SetWriterBuffer(Bytes{0x00});
  EXPECT_EQ(Ask(writer, 0x12)[4], 0) << "another command";
  EXPECT_EQ(Ask(writer, 0x13)[4], 0) << "skipped";
  const Bytes hit = Ask(writer, 0x13);
  EXPECT_EQ(hit[1], 0x81);
  EXPECT_EQ(hit[4], 17);
  EXPECT_EQ(Ask(writer, 0x13)[4], 0);
}

TEST(SimWriterTest, SplitAndDisconnectPiecesTellTheTransport) {
  CSimWriter writer;
  writer.InjectFault({SimFault::kSplit, 2});
  writer.InjectFault({SimFault::kDisconnect});
  const std::vector<REPLY_PIECE> split = Send(writer, Request(0x0D));
  // The split value is the size of a piece, so the six-byte answer comes in three pieces of two.
  // The second fault waits its turn and hits the next request.
  ASSERT_EQ(split.size(), 3u);
  EXPECT_FALSE(split[0].continues);
  EXPECT_TRUE(split[1].continues);
  EXPECT_EQ(split[1].pauseMs, writersim::kSplitPauseMs);
  const std::vector<REPLY_PIECE> gone = Send(writer, Request(0x0D));
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_TRUE(gone[0].disconnect);
}

}  // namespace

}  // namespace velmora
