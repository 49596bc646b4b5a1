/*
 * Runs the Intel HEX functions over tables of texts and over real files. One suite parses single
 * lines, another scans whole texts for the address range of their data, and both check the result
 * code before any decoded value. The writing tests close a loop: bytes go to a binary file,
 * WriteHexFile converts it, objcopy turns the result back, and the scanner confirms the end
 * address. The last test checks how a file is recognised as HEX from its first bytes.
 */
#include "console/HexRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "testkit/Objcopy.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// The span points into the string without copying it, so the string has to outlive the call that
// reads the span.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A data record of count bytes of 0x11 at address 0, its checksum right.
std::string DataRecord(size_t count) {
  std::string line = ":";
  char field[16];
  // Writes the count followed by address 0000 and type 00. The mask keeps the count to two digits,
  // so the field always has eight characters.
  std::snprintf(field, sizeof field, "%02X000000", static_cast<unsigned>(count & 0xFF));
  line += field;
  unsigned sum = static_cast<unsigned>(count);
  for (size_t i = 0; i < count; ++i) {
    line += "11";
    sum += 0x11;
  }
  // The checksum is the two's complement of the byte sum. For 250 bytes the sum is 250 + 250 * 17
  // = 4500 = 0x1194, its low byte is 0x94, and the checksum is 0x6C. The outer mask turns 0x100
  // into 00 when the low byte is zero.
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

// Rows that expect an error leave the decoded fields at their defaults, since the test never
// compares them.
struct ParseCase {
  const char* name;
  std::string line;
  int result;
  uint8_t count = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  std::vector<uint8_t> data = {};
};

class ParseHexRecordTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexRecordTest, ChecksAndDecodesTheLine) {
  const ParseCase& c = GetParam();
  HEX_RECORD record;
  ASSERT_EQ(ParseHexRecord(c.line, record), c.result);
  // On an error the contents of the record are not part of the contract, so nothing more is
  // compared.
  if (c.result != kHexOk) return;
  EXPECT_EQ(record.count, c.count);
  EXPECT_EQ(record.address, c.address);
  EXPECT_EQ(record.type, c.type);
  // The decoded data ends with the checksum byte, so dataSize is one more than count:
  // ":0100000041BE" has count 1 and the data 41 BE.
  EXPECT_EQ(std::vector<uint8_t>(record.data.begin(), record.data.begin() + record.dataSize), c.data);
}

// A line with n data bytes has 11 + 2n characters. With 255 bytes that is 521, which fails for its
// length field but is not yet too long; one more digit makes 522 and changes the result to
// kHexLineTooLong. CountAboveTheLine carries a correct checksum (02 + 41 + BD = 0x100), so its
// error comes from the count alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseHexRecordTest,
    testing::Values(ParseCase{"EndOfFile", ":00000001FF", kHexOk, 0, 0, 1, {0xFF}},
                    ParseCase{"OneDataByte", ":0100000041BE", kHexOk, 1, 0, 0, {0x41, 0xBE}},
                    ParseCase{"LowerCaseDigits", ":02ABCD00abcd0e", kHexOk, 2, 0xABCD, 0, {0xAB, 0xCD, 0x0E}},
                    ParseCase{"WrongChecksum", ":0100000041BF", kHexBadChecksum},
                    ParseCase{"TwoHundredFiftyDataBytes", DataRecord(250), kHexOk, 250, 0, 0,
                              [] {
                                std::vector<uint8_t> data(250, 0x11);
                                // The same checksum as in DataRecord, got by negating the sum and
                                // keeping the low byte.
                                data.push_back(static_cast<uint8_t>(-(250 + 250 * 0x11)));
                                return data;
                              }()},
                    ParseCase{"TwoHundredFiftyFiveDataBytes", DataRecord(255), kHexBadLength},
                    ParseCase{"LongerThan521", DataRecord(255) + "0", kHexLineTooLong},
                    ParseCase{"ShorterThan11", ":00000001F", kHexLineTooShort},
                    ParseCase{"NoColon", "000000001FF", kHexNoColon},
                    ParseCase{"OddLength", ":00000001FF0", kHexBadLength},
                    ParseCase{"CountAboveTheLine", ":0200000041BD", kHexBadLength},
                    ParseCase{"NotAHexDigit", ":01000000G1BE", kHexBadLength}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The highest address is one past the last data byte. It needs 64 bits because data at 0xFFFFFFFF
// ends beyond the 32-bit range.
struct ScanCase {
  const char* name;
  std::string text;
  int result;
  uint32_t lowest = 0;
  uint64_t highest = 0;
};

class ScanHexAddressRangeTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanHexAddressRangeTest, FindsTheDataRange) {
  const ScanCase& c = GetParam();
  uint32_t lowest = 0;
  uint64_t highest = 0;
  ASSERT_EQ(ScanHexAddressRange(Bytes(c.text), lowest, highest), c.result);
  if (c.result != kHexOk) return;
  EXPECT_EQ(lowest, c.lowest);
  EXPECT_EQ(highest, c.highest);
}

// A type 04 word is shifted left by 16 and a type 02 word by 4, and both are added to the record
// address: 0x0001 and 0x1000 with address 0x0010 give 0x10000 + 0x10000 + 0x10 = 0x20010. The
// lowest address never comes out above 0x0FFFFFFF, even when the data starts higher. A text
// without an end record is an error, while a malformed record after the end record does no harm.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScanHexAddressRangeTest,
    testing::Values(
        ScanCase{"LinearBase", ":020000040800F2\n:0100100041AE\r\n:0200000041427B\n:00000001FF\n", kHexOk,
                 0x08000000, 0x08000011},
        ScanCase{"SegmentBase", ":020000021000EC :0100100041AE :00000001FF", kHexOk, 0x10010, 0x10011},
        // As objcopy takes them, and every reader of the writer library.
        ScanCase{"BothBasesAddUp", ":020000040001F9\n:020000021000EC\n:0100100041AE\n:00000001FF\n", kHexOk,
                 0x20010, 0x20011},
        ScanCase{"ByteOrderMarkAndBlankLinesFirst", "\xEF\xBB\xBF\r\n \n:0100000041BE\n:00000001FF\n", kHexOk,
                 0, 1},
        ScanCase{"StartRecordOfTwoBytes", ":0100000041BE\n:020000050000F9\n:00000001FF\n", kHexBadLength},
        ScanCase{"RecordsAfterTheEndAreNotRead", ":0100000041BE\n:00000001FF\n:0200000446", kHexOk, 0, 1},
        ScanCase{"StartRecordsIgnored", ":0100000041BE\n:0400000508000000EF\n:00000001FF\n", kHexOk, 0, 1},
        ScanCase{"LowestHeldBelow0x10000000", ":020000041000EA\n:0100000041BE\n:00000001FF\n", kHexOk,
                 0x0FFFFFFF, 0x10000001},
        ScanCase{"HighestPastFourGiB", ":02000004FFFFFC\n:02FFFF0041427D\n:00000001FF\n", kHexOk, 0x0FFFFFFF,
                 0x100000001},
        ScanCase{"NoEndRecord", ":0100000041BE\n", kHexBadType}, ScanCase{"Empty", "", kHexBadType},
        ScanCase{"TypeAbove5", ":00000006FA\n:00000001FF\n", kHexBadType},
        ScanCase{"BadChecksumStops", ":0100000041BF\n:00000001FF\n", kHexBadChecksum},
        ScanCase{"BaseRecordWithoutItsWord", ":00000004FC\n:00000001FF\n", kHexBadLength},
        ScanCase{"TokenLongerThanARecord", std::string(600, 'A'), kHexLineTooLong}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST(ScanHexAddressRangeFileTest, AMissingFileCannotBeOpened) {
  uint32_t lowest = 0;
  uint64_t highest = 0;
  EXPECT_EQ(ScanHexAddressRange((testkit::MakeTestFolder() / "none.hex").string(), lowest, highest),
            kHexCannotOpen);
}

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The values start at 7 and wrap from 255 to 0, so byte i is (i + 7) modulo 256.
  std::iota(bytes.begin(), bytes.end(), uint8_t{7});
  return bytes;
}

class WriteHexFileTest : public testing::Test {
 protected:
  // Converts the bytes at start; true when objcopy reads the result back as the same bytes
  // and the scan finds them where they were placed.
  void ConvertAndCompare(const std::vector<uint8_t>& bytes, uint32_t start) {
    // The ASSERT macros below leave this helper only, so a caller's later checks still run after a
    // failure here.
    WriteTextFile(bin, std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(WriteHexFile(bin.string(), hex.string(), start), kHexOk);
    const fs::path back = folder / "back.bin";
    // objcopy starts its binary output at the lowest address in the file, so back.bin has no gap
    // in front even for a start such as 0x08000000.
    ASSERT_TRUE(testkit::ObjcopyHexToBin(hex, back));
    const std::string read = ReadTextFile(back);
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), bytes);
    uint32_t lowest = 0;
    uint64_t highest = 0;
    ASSERT_EQ(ScanHexAddressRange(hex.string(), lowest, highest), kHexOk);
    // The sum is made in 64 bits: 0xFFFFFFE0 + 32 is 0x100000000, which would wrap to 0 in 32
    // bits.
    EXPECT_EQ(highest, uint64_t{start} + bytes.size());
  }

  const fs::path folder = testkit::MakeTestFolder();
  const fs::path bin = folder / "image.bin";
  const fs::path hex = folder / "image.hex";
};

TEST_F(WriteHexFileTest, SeventeenBytesAtFlashStart) {
  ConvertAndCompare(Counting(17), 0x08000000);
  // Sixteen bytes fill the first data record and the seventeenth gets its own at address 0010. The
  // bytes 07 to 16 add up to 0xE8, the count 0x10 makes 0xF8, and so the checksum is 08.
  EXPECT_EQ(ReadTextFile(hex),
            ":020000040800F2\r\n"
            ":10000000"
            "0708090A0B0C0D0E0F10111213141516"
            "08\r\n"
            ":0100100017D8\r\n"
            ":00000001FF\r\n");
}

TEST_F(WriteHexFileTest, APageBoundaryGetsItsLinearRecord) {
  ConvertAndCompare(Counting(0x10010), 0);
  const std::string text = ReadTextFile(hex);
  // After 0x10000 bytes the 16-bit record address is back at 0000, so the new base has to come
  // directly before that record or its data would land on the first page again.
  EXPECT_NE(text.find(":020000040001F9\r\n:10000000"), std::string::npos);
}

TEST_F(WriteHexFileTest, UnalignedStartsSplitRecordsAtPageBoundaries) {
  // The first two starts leave 8 and 3 bytes before the page ends, fewer than a full record. The
  // size, above two pages, makes each run cross several boundaries.
  for (const uint32_t start : {0x0000FFF8u, 0x0801FFFDu, 0x00000001u}) {
    SCOPED_TRACE(start);
    ConvertAndCompare(Counting(0x20021), start);
    // No record runs past the end of its page.
    const std::string text = ReadTextFile(hex);
    // A 16-byte record at FFF0 ends exactly with its page, while one at FFF1 would already pass
    // it. The last address digit, six characters after the colon, must therefore be 0.
    for (size_t at = text.find(":10FFF"); at != std::string::npos; at = text.find(":10FFF", at + 1))
      EXPECT_EQ(text.substr(at + 6, 1), "0") << text.substr(at, 44);
  }
}

TEST_F(WriteHexFileTest, AnEmptyFileGivesTheBaseAndEndRecords) {
  WriteTextFile(bin, "");
  ASSERT_EQ(WriteHexFile(bin.string(), hex.string(), 0x12345), kHexOk);
  // The upper half of 0x12345 is 0001, which is written as the base although no data follows.
  EXPECT_EQ(ReadTextFile(hex), ":020000040001F9\r\n:00000001FF\r\n");
}

TEST_F(WriteHexFileTest, DataUpToTheLastAddressFitsAndBeyondIsRefused) {
  ConvertAndCompare(Counting(32), 0xFFFFFFE0);
  // A base of 0000 would mean that the address had wrapped past 0xFFFFFFFF.
  EXPECT_EQ(ReadTextFile(hex).find(":020000040000"), std::string::npos);
  WriteTextFile(bin, std::string(33, 'x'));
  // The earlier output is removed so that the last check shows the refused call created no file.
  fs::remove(hex);
  EXPECT_EQ(WriteHexFile(bin.string(), hex.string(), 0xFFFFFFE0), kHexBeyondAddressSpace);
  EXPECT_FALSE(fs::exists(hex));
}

TEST_F(WriteHexFileTest, ReportsFilesItCannotOpenOrCreate) {
  EXPECT_EQ(WriteHexFile((folder / "none.bin").string(), hex.string(), 0), kHexCannotOpen);
  WriteTextFile(bin, "abc");
  EXPECT_EQ(WriteHexFile(bin.string(), (folder / "no/such/folder.hex").string(), 0), kHexCannotCreate);
}

TEST(IsIntelHexFileTest, LooksAtTheFirstTenBytesFromItsFirstColon) {
  const fs::path folder = testkit::MakeTestFolder();
  // Rows with a zero byte pass their length, because the string would otherwise end at that byte.
  // The literal is split after \0 so that the digits behind it do not become part of the escape.
  const struct {
    const char* name;
    std::string bytes;
    bool hex;
  } rows[] = {
      {"record", ":00000001FF\r\n", true},
      {"ten bytes", ":000000010", true},
      {"nine bytes", ":00000001", false},
      {"no colon", "00000001FF\r\n", false},
      {"zero byte",
       std::string(":0000\0"
                   "001FF",
                   11),
       false},
      {"zero after ten", std::string(":000000010\0", 11), true},
      {"byte order mark and blank lines first", "\xEF\xBB\xBF\r\n \t\n:00000001FF\r\n", true},
      {"blank lines only", "\r\n\r\n \n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = folder / "file";
    WriteTextFile(path, row.bytes);
    EXPECT_EQ(IsIntelHexFile(path.string()), row.hex);
  }
  EXPECT_FALSE(IsIntelHexFile((folder / "none").string()));
}

}  // namespace
}  // namespace velmora
