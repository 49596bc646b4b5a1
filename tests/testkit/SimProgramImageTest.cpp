/*
 * Builds Intel HEX text and checks its decoding at two levels: the decoder alone, with a table of
 * texts and their expected images, and a version 0 writer that has the text in its buffer. The
 * writer tests send request frames, so the write, the verify and the buffer read have to agree on
 * the same decoded image. The text reaches the writer padded with 0xFF to whole 256-byte chunks,
 * as a download leaves it.
 */
#include "writersim/SimProgramImage.h"

#include <gtest/gtest.h>

#include <string>

#include "SimFrames.h"
#include "writer/WriterIdentify.h"
#include "writersim/SimWriter.h"

namespace velmora {

namespace {

using writersim::CSimChip;
using writersim::CSimWriter;
using Bytes = std::vector<uint8_t>;
using simtest::Ask;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A data record of the bytes at the 16-bit offset, with its checksum.
std::string DataRecord(uint16_t offset, const Bytes& data) {
  std::string record = ":";
  uint8_t sum = 0;
  // Writes a byte as two uppercase digits and adds it to the sum, so the checksum covers count,
  // offset, type and data but not the colon.
  const auto put = [&](uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    record += kDigits[byte >> 4];
    record += kDigits[byte & 0xF];
    sum = static_cast<uint8_t>(sum + byte);
  };
  // The count field is one byte, so data must not be longer than 255 bytes.
  put(static_cast<uint8_t>(data.size()));
  put(static_cast<uint8_t>(offset >> 8));
  put(static_cast<uint8_t>(offset));
  put(0);
  for (const uint8_t byte : data) put(byte);
  // The two's complement brings the sum of the record's bytes to 0 modulo 256. For offset 0 and
  // data 1, 2 the sum is 2 + 1 + 2 = 5, so 0xFB closes ":020000000102FB".
  put(static_cast<uint8_t>(-sum));
  return record;
}

// The end-of-file record has no data and type 1; 0x01 + 0xFF gives 0 modulo 256.
constexpr char kEnd[] = ":00000001FF";

// For a text that must not decode, the image is what remains afterwards: nothing.
struct DecodeCase {
  const char* name;
  std::string text;
  bool decodes;
  Bytes image;
};

class SimHexDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(SimHexDecodeTest, TextDecodesToItsImageOrNotAtAll) {
  const DecodeCase& c = GetParam();
  // The leftover byte shows that a decode replaces the former content and that a failed one clears
  // it.
  Bytes image = {0x55};
  EXPECT_EQ(writersim::DecodeHexText(Text(c.text), image), c.decodes);
  EXPECT_EQ(image, c.image);
}

// The expected image of data behind a blank gap: At(2, {7}) is FF FF 07.
Bytes At(size_t address, const Bytes& data) {
  Bytes image(address, 0xFF);
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

// The linear base 0x0001 counts in steps of 64 KiB, so offset 0x10 lands at 0x10010. The segment
// base 0x1000 counts in steps of 16 bytes, so offset 1 lands at 0x10001. The records with a wrong
// count or an unknown type carry matching checksums, so the checksum is not what rejects them. The
// cut record ends in the middle of its second data byte.
INSTANTIATE_TEST_SUITE_P(
    Table, SimHexDecodeTest,
    testing::Values(
        DecodeCase{"RecordsWithCrLf", DataRecord(0, {1, 2}) + "\r\n" + kEnd + "\r\n", true, {1, 2}},
        DecodeCase{"RecordsWithLfAndBlankLines", DataRecord(2, {7}) + "\n\n" + kEnd, true, At(2, {7})},
        DecodeCase{"GapsAreBlank",
                   DataRecord(0, {1}) + "\n" + DataRecord(3, {4}) + "\n" + kEnd,
                   true,
                   {1, 0xFF, 0xFF, 4}},
        DecodeCase{"LaterRecordOverwrites",
                   DataRecord(0, {1, 2}) + "\n" + DataRecord(1, {9}) + "\n" + kEnd,
                   true,
                   {1, 9}},
        DecodeCase{"LinearBase", ":020000040001F9\n" + DataRecord(0x10, {6}) + "\n" + kEnd, true,
                   At(0x10010, {6})},
        DecodeCase{"SegmentBase", ":020000021000EC\n" + DataRecord(1, {6}) + "\n" + kEnd, true,
                   At(0x10001, {6})},
        DecodeCase{
            "StartRecordsPlaceNothing", DataRecord(0, {3}) + "\n:0400000500000000F7\n" + kEnd, true, {3}},
        DecodeCase{
            "PaddingAfterTheEndIsNotRead", DataRecord(0, {3}) + "\n" + kEnd + "\r\n\xFF\xFF\xFF", true, {3}},
        DecodeCase{"WrongChecksum", ":0100000003FD\n" + std::string(kEnd), false, {}},
        DecodeCase{"NoEndOfFile", DataRecord(0, {3}) + "\n", false, {}},
        DecodeCase{"CutRecord", DataRecord(0, {3, 4}).substr(0, 12), false, {}},
        DecodeCase{"NotHexadecimal", ":01000000G3FC\n" + std::string(kEnd), false, {}},
        DecodeCase{"LineThatIsNoRecord", DataRecord(0, {3}) + "\nhello\n" + kEnd, false, {}},
        DecodeCase{"TextBehindARecord", DataRecord(0, {3}) + " x\n" + kEnd, false, {}},
        DecodeCase{"LinearBaseOfWrongCount", ":0100000400FB\n" + std::string(kEnd), false, {}},
        DecodeCase{"UnknownType", ":00000006FA\n" + std::string(kEnd), false, {}},
        DecodeCase{
            "DataBeyondTheWritersReach", ":020000040100F9\n" + DataRecord(0, {1}) + "\n" + kEnd, false, {}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The first byte alone decides: the colon, 0x3A, in second place leaves the bytes a plain image.
TEST(SimProgramImageTest, OnlyTextBeginningWithAColonIsDecoded) {
  Bytes image;
  ASSERT_TRUE(writersim::ProgramImage(Bytes{0x02, 0x3A, 0xFF}, image));
  EXPECT_EQ(image, (Bytes{0x02, 0x3A, 0xFF})) << "an image is taken as it is";
  EXPECT_FALSE(writersim::ProgramImage(Text(":nonsense"), image));
  EXPECT_TRUE(image.empty());
}

// ---- a version 0 writer with HEX text in its buffer

// The status byte of a chip operation's reply.
uint8_t Status(CSimWriter& writer, uint8_t command) { return Ask(writer, command).at(4); }

// The data of a whole writer-buffer read, or the end frame's status when it ends with one.
Bytes ReadWriterBuffer(CSimWriter& writer, uint8_t* status) {
  Bytes data;
  *status = 0;
  // The bound of 64 packets turns a read that never ends into a wrong result instead of a hang.
  for (int guard = 0; guard < 64; ++guard) {
    const Bytes reply = Ask(writer, 0x26);
    if (reply[1] != 0x85) {
      // Four header bytes and the check byte make five, so a status byte exists only in a longer
      // frame.
      if (reply.size() > 5) *status = reply[4];
      break;
    }
    data.insert(data.end(), reply.begin() + 4, reply.end() - 1);
    if (reply.size() - 5 < 256) break;
  }
  return data;
}

// The writer's buffer after a download: the text in 0xFF-padded chunks.
Bytes Downloaded(const std::string& text) {
  Bytes buffer = Text(text);
  // Rounds up to whole chunks: 40 bytes become 256, 256 stay 256 and 257 become 512.
  buffer.resize((buffer.size() + 255) / 256 * 256, 0xFF);
  return buffer;
}

TEST(SimWriterHexTest, HexTextIsWrittenVerifiedAndReadAsItsImage) {
  CSimWriter writer;
  writer.InsertChip(1, CSimChip(0x200));
  writer.SetWriterBuffer(Downloaded(DataRecord(0x100, {0x12, 0x34}) + "\r\n" + kEnd + "\r\n"));
  EXPECT_EQ(Status(writer, 0x12), 0);
  EXPECT_EQ(Status(writer, 0x13), 0);
  const Bytes image = At(0x100, {0x12, 0x34});
  const Bytes chip = writer.Chip(1)->Memory();
  EXPECT_EQ(Bytes(chip.begin(), chip.begin() + 0x102), image);
  EXPECT_EQ(chip[0x102], 0xFF);
  uint8_t status = 0;
  const Bytes buffer = ReadWriterBuffer(writer, &status);
  EXPECT_EQ(status, 0);
  ASSERT_GE(buffer.size(), image.size());
  // The read brings more than the image, so just the first 0x102 bytes are compared.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 0x102), image) << "the writer holds the image";
}

TEST(SimWriterHexTest, ChipHoldingTheTextFailsTheVerify) {
  CSimWriter writer;
  const std::string text = DataRecord(0, {0x12, 0x34}) + "\r\n" + kEnd + "\r\n";
  CSimChip chip(0x200);
  // The chip gets the undecoded characters. A verify that compared the buffer byte by byte would
  // pass here, so its failure proves that the text is decoded first.
  ASSERT_TRUE(chip.Program(Text(text)));
  writer.InsertChip(1, chip);
  writer.SetWriterBuffer(Downloaded(text));
  EXPECT_EQ(Status(writer, 0x13), writer.Settings().verifyFailStatus);
}

TEST(SimWriterHexTest, TextTheWriterCannotDecodeFailsEveryUseWithItsStatus) {
  CSimWriter writer;
  writersim::SIM_V0_SETTINGS settings;
  settings.badProgramStatus = 31;
  writer.Configure(settings);
  const std::string bad = DataRecord(0, {0x12, 0x34});
  // Replaces the last checksum digit: 2 + 0x12 + 0x34 is 0x48, so the right checksum is 0xB8 and
  // the record now ends in 0xB0.
  writer.SetWriterBuffer(Downloaded(bad.substr(0, bad.size() - 1) + "0\r\n" + kEnd + "\r\n"));
  EXPECT_EQ(Status(writer, 0x12), 31);
  EXPECT_EQ(Status(writer, 0x13), 31);
  EXPECT_TRUE(writer.Chip(1)->IsBlank());
  uint8_t status = 0;
  EXPECT_TRUE(ReadWriterBuffer(writer, &status).empty());
  EXPECT_EQ(status, 31);
}

TEST(SimWriterHexTest, ImageTooLargeForTheChipFailsTheWrite) {
  CSimWriter writer;
  writer.InsertChip(1, CSimChip(0x100));
  // One byte at 0x100 makes an image of 0x101 bytes, one more than the chip holds. The chip must
  // stay blank, with no part of the image programmed.
  writer.SetWriterBuffer(Downloaded(DataRecord(0x100, {1}) + "\n" + kEnd));
  EXPECT_EQ(Status(writer, 0x12), writer.Settings().writeFailStatus);
  EXPECT_TRUE(writer.Chip(1)->IsBlank());
}

}  // namespace

}  // namespace velmora
