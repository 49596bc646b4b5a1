/*
 * Pins down the mcu8 wire format from both ends: request frames as they go out, reply frames as
 * they are checked, and the records filled from reply bytes. The frame tests go through
 * BuildRequest and CheckReplyXor, while the record tests hand raw reply bytes straight to the fill
 * functions with no check before them. Two record tests first fill the record with a junk pattern,
 * so that a cleared or untouched field can be told apart from a leftover. The status tests cover
 * the numeric codes and their texts.
 */
#include "mcu8/Mcu8Frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FrameBytes.h"
#include "mcu8/Mcu8Records.h"
#include "mcu8/WriterStatus.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using Bytes = std::vector<uint8_t>;
using mcu8test::Sent;

// The length field is big-endian and counts the whole frame: four header bytes, the payload and
// the check byte. Two payload bytes give 7, and 256 give 261, or 0x0105.
TEST(Mcu8FrameTest, RequestCarriesItsLengthAndEndsWithTheXorOfTheBytesBefore) {
  EXPECT_EQ(Sent(BuildRequest(0x02, Bytes{0x22, 0x33})), (Bytes{0xA5, 0x02, 0x00, 0x07, 0x22, 0x33, 0xB1}));
  const Bytes chunk(256, 0x11);
  const Bytes frame = Sent(BuildRequest(0x16, chunk));
  ASSERT_EQ(frame.size(), 261u);
  EXPECT_EQ(frame[2], 0x01);
  EXPECT_EQ(frame[3], 0x05);
  EXPECT_EQ(frame.back(), 0xA5 ^ 0x16 ^ 0x01 ^ 0x05) << "the 256 equal bytes cancel out";
}

struct BareRequestCase {
  uint8_t command;
  // With no payload the length is fixed at 5, so the check byte is 0xA5 ^ 0x05 ^ command, which is
  // 0xA0 ^ command: 0x0B gives 0xAB.
  uint8_t check;
};

TEST(Mcu8FrameTest, RequestsWithoutPayloadAreFiveBytes) {
  for (const BareRequestCase c : {BareRequestCase{0x0B, 0xAB},
                                  {0x0D, 0xAD},
                                  {0x0E, 0xAE},
                                  {0x0F, 0xAF},
                                  {0x11, 0xB1},
                                  {0x12, 0xB2},
                                  {0x13, 0xB3},
                                  {0x15, 0xB5},
                                  {0x26, 0x86},
                                  {0x8E, 0x2E},
                                  {0xC8, 0x68},
                                  {0x8D, 0x2D}}) {
    EXPECT_EQ(Sent(BuildRequest(c.command)), (Bytes{0xA5, c.command, 0x00, 0x05, c.check})) << int(c.command);
  }
}

struct ReplyCheckCase {
  const char* name;
  Bytes frame;
  // Whole frame, with header and check byte counted in.
  uint32_t expectedLength;
  // 0 accepts whatever code the reply carries.
  uint8_t code;
  int result;
};

class ReplyCheckTest : public testing::TestWithParam<ReplyCheckCase> {};

TEST_P(ReplyCheckTest, CheckAcceptsOnlyTheExpectedWholeFrame) {
  const ReplyCheckCase& c = GetParam();
  ReplyBuffer reply;
  std::memcpy(reply.frame, c.frame.data(), c.frame.size());
  reply.length = static_cast<uint16_t>(c.frame[2] << 8 | c.frame[3]);
  EXPECT_EQ(CheckReplyXor(reply, c.expectedLength, c.code), c.result);
  if (c.result == 1) {
    // Acceptance shortens the length by the check byte and points the payload into the reply's own
    // buffer: a 6-byte frame ends with length 5 and one payload byte at offset 4. The pointer is
    // good only as long as the reply lives.
    EXPECT_EQ(reply.length, c.expectedLength - 1);
    EXPECT_EQ(reply.payloadLength, c.expectedLength - 5);
    EXPECT_EQ(reply.payload, reply.frame + 4);
  } else {
    EXPECT_EQ(reply.payloadLength, 0);
  }
}

// The sample frame is valid because 5A ^ 90 ^ 00 ^ 06 ^ 00 is CC. The refused cases differ from it
// in one respect, except the last, whose length of 4 leaves no room for a check byte after the
// header.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyCheckTest,
    testing::Values(ReplyCheckCase{"Accepted", {0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}, 6, 0x90, 1},
                    ReplyCheckCase{"AnyCode", {0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}, 6, 0, 1},
                    ReplyCheckCase{"OtherCode", {0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}, 6, 0x91, 0},
                    ReplyCheckCase{"OtherLength", {0x5A, 0x90, 0x00, 0x06, 0x00, 0xCC}, 7, 0x90, 0},
                    ReplyCheckCase{"BadCheck", {0x5A, 0x90, 0x00, 0x06, 0x00, 0xCD}, 6, 0x90, 0},
                    ReplyCheckCase{"ShorterThanAFrame", {0x5A, 0x90, 0x00, 0x04, 0xCE}, 4, 0, 0}),
    [](const testing::TestParamInfo<ReplyCheckCase>& info) { return info.param.name; });

// Both functions pass the listed codes through. For an unlisted one such as 13 the first answers 1
// and the V1 function -1, so with V1 a reported 1 stays distinct from an unknown code.
TEST(WriterStatusTest, StatusesNormaliseAsEachGenerationReportsThem) {
  const int known[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 21, 23, 34, 35};
  for (int status = 0; status < 256; ++status) {
    const bool isKnown = std::find(std::begin(known), std::end(known), status) != std::end(known);
    EXPECT_EQ(NormalizeWriterStatus(static_cast<uint8_t>(status)), isKnown ? status : 1) << status;
    EXPECT_EQ(NormalizeWriterStatusV1(static_cast<uint32_t>(status)), isKnown || status == 1 ? status : -1)
        << status;
  }
  // The low byte is 0, a known status, so cutting the value to eight bits would wrongly give 0
  // here.
  EXPECT_EQ(NormalizeWriterStatusV1(0x01000000), -1);
}

TEST(WriterStatusTest, EveryCodeHasItsText) {
  EXPECT_STREQ(WriterStatusText(0), "");
  EXPECT_STREQ(WriterStatusText(4), "非空错误");
  // 22 has a text even though both normalising functions treat it as unknown.
  EXPECT_STREQ(WriterStatusText(22), "VPP 错误");
  EXPECT_STREQ(WriterStatusText(35), "烧录滚动码超出限制");
  EXPECT_STREQ(WriterStatusText(10), WriterStatusText(17));
  for (int unknown : {13, 15, 18, 24, 33, 36, -1})
    EXPECT_STREQ(WriterStatusText(unknown), "未知错误") << unknown;
}

// Bytes 37 to 60 equal their own offset, so an expected number in the tests tells which reply byte
// it came from. The length field and check byte stay 0, as the buffer goes straight to
// FillProgramSummary.
Bytes SummaryReply(uint8_t nameLength) {
  Bytes reply(62, 0);
  reply[0] = 0x5A;
  reply[1] = 0x8A;
  reply[5] = nameLength;
  for (size_t i = 0; i < 30; ++i) reply[7 + i] = static_cast<uint8_t>('A' + i % 26);
  for (size_t i = 37; i < 61; ++i) reply[i] = static_cast<uint8_t>(i);
  return reply;
}

TEST(Mcu8RecordsTest, SummaryTakesTheNameTwiceAndTheNumbersBigEndian) {
  PROGRAM_SUMMARY summary;
  // After this fill, the zeros that end the names can only come from FillProgramSummary.
  std::memset(&summary, 0x77, sizeof summary);
  FillProgramSummary(SummaryReply(4).data(), summary);
  EXPECT_STREQ(summary.chipName, "ABCD");
  EXPECT_STREQ(summary.logChipName, "ABCD");
  EXPECT_EQ(summary.chipName[32], 0);
  EXPECT_EQ(Bytes(summary.checksum, summary.checksum + 4), (Bytes{37, 38, 39, 40}));
  EXPECT_EQ(summary.details[7], 48);
  EXPECT_EQ(summary.word[0], 49);
  // Packed fields are read by value.
  const uint32_t firstCount = summary.firstCount;
  const uint32_t secondCount = summary.secondCount;
  // Bytes 53 to 56 are 0x35 to 0x38, most significant first; the second count follows at 57.
  EXPECT_EQ(firstCount, 0x35363738u);
  EXPECT_EQ(secondCount, 0x393A3B3Cu);
}

TEST(Mcu8RecordsTest, SummaryNameStopsAtThirtyCharacters) {
  PROGRAM_SUMMARY summary;
  // The claimed 200 is cut to the thirty-byte name field. The bytes behind the field are not zero,
  // so copying past it would show up as a longer string.
  FillProgramSummary(SummaryReply(200).data(), summary);
  EXPECT_EQ(std::strlen(summary.chipName), 30u);
  EXPECT_EQ(std::strlen(summary.logChipName), 30u);
}

TEST(Mcu8RecordsTest, MonitorChipsTakeOneByteEachAndClearTheRest) {
  MONITOR_REPORT report;
  std::memset(&report, 0x55, sizeof report);
  // From offset 5 on, a chip takes three bytes: number, a skipped byte, error code. The second
  // chip reads 2 at offset 8 and 8 at offset 10. The 9s mark bytes that must not reach the report.
  const Bytes reply = {0x5A, 0x92, 0x00, 0x12, 9, 1, 9, 0, 2, 9, 8, 3, 9, 0xFF, 0, 9, 0, 0};
  FillMonitorChips(reply.data(), report);
  const int32_t model = report.model;
  EXPECT_EQ(model, 0x55555555) << "identity is the protocol's";
  // The error byte is widened unsigned, so 0xFF becomes 255 and not -1.
  const int expected[4][2] = {{1, 0}, {2, 8}, {3, 255}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    const int32_t chipNumber = report.chips[i].chipNumber;
    const int32_t errorCode = report.chips[i].errorCode;
    EXPECT_EQ(chipNumber, expected[i][0]);
    EXPECT_EQ(errorCode, expected[i][1]);
    EXPECT_EQ(report.chips[i].chipId[39], 0);
  }
}

TEST(Mcu8RecordsTest, DownloadRecordHoldsTheServerFlagAndTheCrc) {
  const DOWNLOAD_RECORD record = MakeDownloadRecord(true, 0x12345678);
  EXPECT_EQ(Bytes(record.bytes, record.bytes + 9), (Bytes{1, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}));
  EXPECT_EQ(MakeDownloadRecord(false, 0).bytes[0], 0);
}

}  // namespace

}  // namespace velmora
