// The version 1 checksum view as the documents it sends: the program file, the writer's buffer
// with its trailer checksum and option block, and a chip's data, for the sample body and the
// chip families whose rows differ.
#include "mcu8v1/ChecksumTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/JsonHelpers.h"
#include "program/BodyFiles.h"
#include "testkit/ListRows.h"
#include "testkit/ProgramFolderTest.h"

namespace velmora::mcu8v1test {

namespace {

using Bytes = std::vector<uint8_t>;
using mcu8v0::CHECKSUM_VIEW;
using mcu8v1::BUFFER_ENTRY;
using mcu8v1::BUFFER_HEADER;
using mcu8v1::ChecksumTableDocument;

// Compares the rows that ChecksumTableDocument builds with expected name and value pairs, for
// buffer 0 (the program file), 1 (the writer's buffer) and 2 (a chip's data). The fixture keeps
// the download context, the buffer header and the option entries; a test alters these members,
// then calls View for the raw document or Rows for its shown lines. Options replaces the whole
// program description, so anything else a test wants in the description has to be added after it.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

// A buffer of size bytes of 0xFF with the bytes given at their offsets.
Bytes Buffer(size_t size, const std::vector<std::pair<size_t, Bytes>>& at) {
  Bytes bytes(size, 0xFF);
  // The runs are copied with no bounds check, so an offset plus its length must stay within size;
  // Chip's last run, four bytes at 0x4000, ends exactly at its size 0x4004.
  for (const auto& [offset, values] : at) std::copy(values.begin(), values.end(), bytes.begin() + offset);
  return bytes;
}

// The sample VLX8B16: options at 0x2000 and 0x2001, protected by bits 6 and 13 of the first
// word; checksum at 0x3FF8, trims at 0x3FF0 and 0x3FF1.
class Mcu8V1ChecksumTableTest : public testkit::SampleFolderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadBodyXml("VLX8B16", context_.body));
    ASSERT_EQ(FillBodyInfo(context_.body, context_.bodyInfo), 1);
    context_.program.bodyName = "VLX8B16";
    // 0x3FFE has bits 1 to 13 set, so both protection bits are set and the Protect row reads NO;
    // tests that want a protected program pass 0x0000.
    Options(0x3FFE, 0x007F);
    context_.isLocalProgram = 1;
    context_.programLoaded = 1;
    // The eight-digit rows have tests of their own.
    context_.bodyInfo.ShowCodeOption = 0;
  }
  void Options(uint32_t first, uint32_t second) {
    context_.program.programData = Parse(
        "{\"CodeOption\":{\"OldValue\":0,\"Option\":[{\"addr\":8192,\"value\":" + std::to_string(first) +
        "},{\"addr\":8193,\"value\":" + std::to_string(second) + "}]}}");
  }
  CHECKSUM_VIEW View(int buffer, const Bytes& bytes) const {
    return ChecksumTableDocument(context_, buffer, bytes, {header_, options_});
  }
  std::vector<std::string> Rows(int buffer, const Bytes& bytes) const {
    const CHECKSUM_VIEW view = View(buffer, bytes);
    EXPECT_TRUE(view.document.has_value());
    return view.document ? testkit::ShownListRows(*view.document) : std::vector<std::string>{};
  }
  BODY_INFO& Body() { return context_.bodyInfo; }
  // A word address is doubled to get its byte offset, so the option word at 0x2000 lies at 0x4000,
  // high byte first: FF 3F reads as 0xFF3F.
  Bytes Chip() const {
    return Buffer(0x4004,
                  {{0x3FF0, {0x5A, 0x0C}}, {0x3FF8, {0x12, 0x34}}, {0x4000, {0xFF, 0x3F, 0x00, 0x7F}}});
  }

  mcu8v0::MCU8_DOWNLOAD_CTX context_;
  BUFFER_HEADER header_;
  std::vector<BUFFER_ENTRY> options_;
};

TEST_F(Mcu8V1ChecksumTableTest, ProgramFileOfTheSampleBodyShowsItsChecksumWhateverTheDescriptionSays) {
  context_.hexData.checksum = 0x1234;
  Body().ShowChecksum = 0;
  Body().ShowProtectStatus = 0;
  // One byte is enough for the file's view: the checksum and the code words come from the context,
  // and the buffer only has to be non-empty.
  const CHECKSUM_VIEW view = View(0, {1});
  ASSERT_TRUE(view.document);
  EXPECT_EQ(JsonToCompactText(*view.document),
            "{\"column\":0,\"items\":{\"001 CheckSum\":\"0x1234\",\"002 CodeOption0\":\"0x3FFE\",\"003 "
            "CodeOption1\":\"0x007F\",\"004 Protect\":\"NO\",\"005 IRC Frequency\":\"--\",\"006 WDT "
            "Frequency\":\"--\"}}\n");
  EXPECT_FALSE(view.hideBuffers);
  EXPECT_FALSE(View(0, {}).document) << "an empty buffer sends nothing";
}

TEST_F(Mcu8V1ChecksumTableTest, SeriesWithoutChecksumOrProtectionShowsDashesForFileAndChip) {
  Body().BodySeries = "VLT37PY08";
  EXPECT_EQ(Rows(0, {1}), (std::vector<std::string>{"CheckSum=--", "CodeOption0=0x3FFE", "CodeOption1=0x007F",
                                                    "Protect=--", "IRC Frequency=--", "WDT Frequency=--"}));
  // The chip's bytes still hold 0x1234 and the trims 5A and 0C, so the dashes come from the series
  // and not from absent data.
  EXPECT_EQ(Rows(2, Chip()),
            (std::vector<std::string>{"CheckSum=--", "CodeOption0=0xFF3F", "CodeOption1=0x007F", "Protect=--",
                                      "IRC Frequency=--", "WDT Frequency=--"}));
}

// The keys are sorted as text, so the padded 010 follows 009, while an unpadded 10 would come
// before 9 and the override would lose its place as the later row.
TEST_F(Mcu8V1ChecksumTableTest, FixedWidthOrdinalsLetAnOverrideBeyondNineWin) {
  // Seven options push the file's Protect row to ordinal 9 and its override to 10.
  std::string options;
  for (int i = 0; i < 7; ++i) options += std::string(i == 0 ? "" : ",") + "{\"addr\":8192,\"value\":0}";
  context_.program.programData = Parse("{\"CodeOption\":{\"OldValue\":0,\"Option\":[" + options + "]}}");
  Body().BodySeries = "VL17H49Y";
  const CHECKSUM_VIEW view = View(0, {1});
  ASSERT_TRUE(view.document);
  const Json::Value& items = (*view.document)["items"];
  EXPECT_EQ(items["009 Protect"].asString(), "YES");
  EXPECT_EQ(items["010 Protect"].asString(), "--");
  const std::vector<std::string> rows = testkit::ShownListRows(*view.document);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Protect=--"), rows.end());
}

TEST_F(Mcu8V1ChecksumTableTest, OptionWordMapChangesTheRowButNotTheProtection) {
  Options(0x0000, 0x007F);
  // The description's word 0x0000 has both protection bits clear, while the map's 0x3FFE has them
  // set; YES therefore shows that protection is taken from the description.
  context_.program.optionWords[0] = 0x3FFE;
  EXPECT_EQ(Rows(0, {1}),
            (std::vector<std::string>{"CheckSum=0x0000", "CodeOption0=0x3FFE", "CodeOption1=0x007F",
                                      "Protect=YES", "IRC Frequency=--", "WDT Frequency=--"}));
}

TEST_F(Mcu8V1ChecksumTableTest, SerialNumberProgramShowedItsBuffersAsZeros) {
  context_.hexData.encryptfile = 1;
  EXPECT_FALSE(View(0, {1}).hideBuffers) << "a serial-number program shows its data";
  context_.hexData.encryptfile = 0;
  Options(0x0000, 0x007F);
  EXPECT_FALSE(View(0, {1}).hideBuffers) << "a protected local program shows its data";
  context_.isLocalProgram = 0;
  EXPECT_TRUE(View(0, {1}).hideBuffers);
}

TEST_F(Mcu8V1ChecksumTableTest, WriterBufferTakesItsTrailerChecksumAndTheAddressedOptionBlock) {
  context_.dataSize = 100;
  // Only the low 16 bits of the trailer reach the row: 0xABC1234 gives 0x1234.
  header_.trailerValue = 0xABC1234;
  BUFFER_ENTRY other;
  other.subKind = 2;
  other.value = 2;
  other.data = {0, 0, 0, 0};
  BUFFER_ENTRY block;
  block.subKind = 2;
  // The entry is found by the byte address of the first option word, 2 * 0x2000 = 0x4000. The
  // other entry has the same subKind and comes first, so a match on the kind alone would show
  // 0x0000.
  block.value = 2 * 0x2000;
  block.data = {0x3F, 0xFE, 0x00, 0x7F};
  options_ = {other, block};
  EXPECT_EQ(Rows(1, Bytes(100, 0)),
            (std::vector<std::string>{"CheckSum=0x1234", "CodeOption0=0x3FFE", "CodeOption1=0x007F",
                                      "Protect=NO", "IRC Frequency=--", "WDT Frequency=--"}));
  EXPECT_FALSE(View(1, Bytes(99, 0)).document) << "shorter than the program's data";
  options_ = {other};
  EXPECT_EQ(Rows(1, Bytes(100, 0))[1], "CodeOption0=0x0000") << "no block: the code word is 0";
}

TEST_F(Mcu8V1ChecksumTableTest, ChipReadOfTheSampleBody) {
  EXPECT_EQ(Rows(2, Chip()),
            (std::vector<std::string>{"CheckSum=0x1234", "CodeOption0=0xFF3F", "CodeOption1=0x007F",
                                      "Protect=NO", "IRC Frequency=5A", "WDT Frequency=0C"}));
  // The second option word takes bytes 0x4002 and 0x4003, so the read needs 0x4004 bytes.
  EXPECT_FALSE(View(2, Bytes(0x4003, 0)).document) << "the second word lies past the end";
  Body().ShowCodeOption = 1;
  EXPECT_EQ(Rows(2, Chip())[1], "CodeOption0=0x0000FF3F") << "its 16-bit word in eight digits";
}

TEST_F(Mcu8V1ChecksumTableTest, HighBlockChipNeedsItsWholeBlock) {
  Body().BodySeries = "VLO13PY94";
  Bytes chip =
      Buffer(66062, {{0x3FF0, {0x5A, 0x0C}}, {66048, {0x00, 0x10, 0x00, 0x20, 0x00, 0x30, 0xBE, 0xEF}}});
  // The block starts at 66048 and takes 14 bytes, up to 66062. Its words and checksum end at
  // 66056, yet one byte less than the whole block gives no document.
  EXPECT_FALSE(View(2, Bytes(chip.begin(), chip.end() - 1)).document) << "66061 bytes";
  EXPECT_EQ(Rows(2, chip), (std::vector<std::string>{"CheckSum=0xBEEF", "CodeOption0=0x0010",
                                                     "CodeOption1=0x0020", "CodeOption2=0x0030",
                                                     "Protect=YES", "IRC Frequency=5A", "WDT Frequency=0C"}));
  // The first word goes from 0x0010 to 0x0011. Protect is row 4 here because three code words
  // follow the checksum.
  chip[66049] = 0x11;
  EXPECT_EQ(Rows(2, chip)[4], "Protect=NO") << "bit 0 of the first word";
}

TEST_F(Mcu8V1ChecksumTableTest, OptionBodiesAndWideWordsShowEightDigits) {
  Body().BodyName = "HNJ1949 option";
  // The chip's words are then read from 0x200, twice this value, four bytes apiece: CA FE BA BE
  // gives 0xCAFEBABE.
  Body().ChipRomSpace = 0x100;
  Options(0x12345678, 0x7F);
  EXPECT_EQ(Rows(0, {1})[1], "CodeOption0=0x12345678");
  const Bytes chip = Buffer(0x4004, {{0x3FF0, {0x5A, 0x0C}},
                                     {0x3FF8, {0x12, 0x34}},
                                     {0x200, {0xCA, 0xFE, 0xBA, 0xBE}},
                                     {0x204, {0x01, 0x02, 0x03, 0x04}}});
  std::vector<std::string> rows = Rows(2, chip);
  EXPECT_EQ(rows[1], "CodeOption0=0xCAFEBABE");
  EXPECT_EQ(rows[2], "CodeOption1=0x01020304");
  Body().BodyName = "VL17H494";
  rows = Rows(2, chip);
  // This body takes the first three bytes of each four-byte slot, so BE and 04 are dropped, and
  // the second word still starts at 0x204.
  EXPECT_EQ(rows[1], "CodeOption0=0x00CAFEBA");
  EXPECT_EQ(rows[2], "CodeOption1=0x00010203");
}

}  // namespace

}  // namespace velmora::mcu8v1test
