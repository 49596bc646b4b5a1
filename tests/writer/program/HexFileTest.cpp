/*
 * Tests the reading of Intel HEX text into address blocks and the making of binary images from
 * them. Most tests build a text from record lines, load it from a file or from memory, and compare
 * the blocks or the image with bytes worked out by hand. Two kinds of image appear: the binary,
 * where a placement address can move a block, and the program image, which ends at RAM or at the
 * size limit. The checked load is compared with the plain load and the validation, whose combined
 * answers it must reproduce. Many output buffers start with a stray 0xEE, so a function that
 * appends instead of replacing is noticed.
 */
#include "program/HexFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/HexText.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// GoogleTest builds a new fixture for each test, so MakeTestFolder runs once per test and the
// files are written below its folder.
class HexFileTest : public testing::Test {
 protected:
  // Without a name each call uses the same program.hex, so a test that needs two texts at the same
  // time has to name one of them.
  std::string Write(const std::string& text, const char* name = "program.hex") {
    const fs::path path = folder / name;
    WriteTextFile(path, text);
    return path.string();
  }

  static Bytes FileBytes(const std::string& path) {
    const std::string text = ReadTextFile(path);
    return Bytes(text.begin(), text.end());
  }

  fs::path folder = MakeTestFolder();
};

TEST_F(HexFileTest, SeparateRunsBecomeBlocksAndTheBinaryFillsTheGapWithFF) {
  HexFile hex;
  ASSERT_TRUE(hex.Load(
      Write(HexText({DataLine(0x0000, Counting(16)), DataLine(0x0020, Counting(16, 0x20)), kEndLine}))
          .c_str()));
  ASSERT_EQ(hex.blocks().size(), 2u);
  // The size runs to the end of the last block, 0x20 + 16 = 0x30, and so counts the 16 bytes of
  // the gap.
  EXPECT_EQ(hex.GetImageSize(), 0x30u);

  const std::string bin = (folder / "program.bin").string();
  ASSERT_TRUE(hex.SaveBinary(bin.c_str()));
  Bytes expected = Counting(16);
  expected.resize(0x20, 0xFF);
  const Bytes upper = Counting(16, 0x20);
  expected.insert(expected.end(), upper.begin(), upper.end());
  EXPECT_EQ(FileBytes(bin), expected);
}

TEST_F(HexFileTest, ContiguousRecordsJoinOneBlockAndCarriageReturnsAreTolerated) {
  HexFile hex;
  std::string text = HexText({DataLine(0x0000, Counting(16)), DataLine(0x0010, Counting(16, 16)), kEndLine});
  // After the insertion the line feed sits at at + 1, so the search goes on at at + 2. Starting
  // any earlier would find the same feed again and never end.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at, "\r");
  ASSERT_TRUE(hex.Load(Write(text).c_str()));
  ASSERT_EQ(hex.blocks().size(), 1u);
  EXPECT_EQ(hex.blocks()[0].bytes, Counting(32));
}

TEST_F(HexFileTest, BaseRecordsPlaceTheDataThatFollows) {
  struct Row {
    const char* name;
    std::string baseLine;
    uint32_t address;
  };
  // A segment base counts in units of 16 and a linear base in units of 65536, and the record's own
  // 0x0010 is added. The last row gives 0x10000 + 0x1000 + 0x10 = 0x11010.
  for (const Row& row : {Row{"segment 0x1000", SegmentBaseLine(0x1000), 0x10010},
                         Row{"linear 0x0801", LinearBaseLine(0x0801), 0x08010010},
                         // Both kinds add up, as objcopy takes them.
                         Row{"linear 0x0001 and segment 0x0100",
                             LinearBaseLine(0x0001) + "\n" + SegmentBaseLine(0x0100), 0x11010}}) {
    HexFile hex;
    ASSERT_TRUE(hex.Load(Write(HexText({row.baseLine, DataLine(0x0010, {1, 2, 3}), kEndLine})).c_str()))
        << row.name;
    ASSERT_EQ(hex.blocks().size(), 1u) << row.name;
    EXPECT_EQ(hex.blocks()[0].address, row.address) << row.name;
  }
}

TEST_F(HexFileTest, ReadingStopsAtTheEndRecordAndSkipsBlankLines) {
  HexFile hex;
  // The note and the record at 0x100 stand behind the end record and leave no trace. Ahead of it,
  // a line that is neither blank nor a record would make the load fail.
  ASSERT_TRUE(hex.Load(Write(HexText({"", " \t\r", DataLine(0, {1, 2}), "", kEndLine, "; a tool's note",
                                      DataLine(0x100, {3, 4})}))
                           .c_str()));
  ASSERT_EQ(hex.blocks().size(), 1u);
  EXPECT_EQ(hex.blocks()[0].bytes, (Bytes{1, 2}));
}

TEST_F(HexFileTest, OutOfOrderRecordsAreSortedAndOverlappingOnesOverwriteInTextOrder) {
  HexFile hex;
  ASSERT_TRUE(hex.Load(Write(HexText({DataLine(0x0010, {0xA1, 0xA2}), DataLine(0x0000, {0xB1}),
                                      DataLine(0x0010, {0xC1}), DataLine(0x0020, {0xD1}), kEndLine}))
                           .c_str()));
  ASSERT_EQ(hex.blocks().size(), 3u);
  EXPECT_EQ(hex.blocks()[0].address, 0x00u);
  EXPECT_EQ(hex.blocks()[1].address, 0x10u);
  // The third record replaces only the first byte of the block at 0x10; 0xA2 from the first record
  // stays.
  EXPECT_EQ(hex.blocks()[1].bytes, (Bytes{0xC1, 0xA2}));
  EXPECT_EQ(hex.overlap(), 0x10u);
  EXPECT_EQ(hex.GetImageSize(), 0x21u);

  // Loading again into the same object must drop the overlap found before. Records that are merely
  // out of order do not count as an overlap.
  ASSERT_TRUE(
      hex.Load(Write(HexText({DataLine(0x0010, {0xA1}), DataLine(0x0000, {0xB1}), kEndLine})).c_str()));
  EXPECT_FALSE(hex.overlap());
}

TEST_F(HexFileTest, EmptyFileLoadsWithoutBlocksAndMissingFileFails) {
  HexFile hex;
  EXPECT_TRUE(hex.Load(Write("").c_str()));
  EXPECT_TRUE(hex.blocks().empty());
  EXPECT_EQ(hex.GetImageSize(), 0u);
  // An empty file is a valid text without data, while a file that cannot be opened is a failure,
  // so callers can tell the two apart.
  EXPECT_FALSE(hex.Load((folder / "missing.hex").c_str()));
}

TEST_F(HexFileTest, DamagedRecordLinesRefuseTheWholeFile) {
  const std::string good = DataLine(0, Counting(4));
  struct Row {
    const char* name;
    std::string line;
  };
  // The first nine characters of a record are the colon, count, address and type. Cutting the good
  // line at 13 thus leaves two of its four data bytes, and 0G replaces the first one. The base
  // record has three of the four digits its count asks for, and the overlong line is one character
  // over the limit.
  for (const Row& row :
       {Row{"data record shorter than its count", good.substr(0, 13)},
        Row{"data digit that is not hexadecimal", good.substr(0, 9) + "0G" + good.substr(11)},
        Row{"header digit that is not hexadecimal", ":0X000000"}, Row{"header cut short", ":0400"},
        Row{"base record cut short", ":02000004080"},
        Row{"line longer than the limit", ":" + std::string(kHexMaxLineLength, '0')}}) {
    HexFile hex;
    EXPECT_FALSE(hex.Load(Write(HexText({good, row.line, kEndLine})).c_str())) << row.name;
    // The good record comes first in the text, so its block must be discarded when a later line is
    // refused.
    EXPECT_TRUE(hex.blocks().empty()) << row.name;
  }
}

TEST_F(HexFileTest, PlacementAddressMovesItsBlocks) {
  const Bytes low = Counting(16);
  const Bytes boot = Counting(16, 0x80);
  const std::string bin = (folder / "placed.bin").string();

  // The block at the placement address itself goes to 0xF000 in the binary. The size still follows
  // the block's own address, 0x100000 + 16 = 0x100010, and the place it left reads 0xFF.
  HexFile atBoot(0x100000);
  ASSERT_TRUE(atBoot.Load(
      Write(HexText({DataLine(0, low), LinearBaseLine(0x0010), DataLine(0, boot), kEndLine})).c_str()));
  ASSERT_TRUE(atBoot.SaveBinary(bin.c_str()));
  Bytes image = FileBytes(bin);
  ASSERT_EQ(image.size(), 0x100010u);
  EXPECT_EQ(Bytes(image.begin() + 0xF000, image.begin() + 0xF010), boot);
  EXPECT_EQ(image[0x100000], 0xFF);

  // A placed block that is not at 0x100000 itself follows the block placed before it.
  HexFile behind(0x100000);
  ASSERT_TRUE(behind.Load(Write(HexText({LinearBaseLine(0x0800), DataLine(0, low), LinearBaseLine(0x0810),
                                         DataLine(0, boot), kEndLine}))
                              .c_str()));
  ASSERT_TRUE(behind.SaveBinary(bin.c_str()));
  image = FileBytes(bin);
  // The image begins at the first block, 0x08000000, so the second block's end, 0x08100010, gives
  // a size of 0x100010. Its bytes stand at 16 to 31, right behind the 16 bytes of the first block.
  ASSERT_EQ(image.size(), 0x100010u);
  EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 32), boot);
  EXPECT_EQ(image[0x100000], 0xFF);
}

// Copies by iterator and not as a C string, so NULs inside a text reach the functions that take a
// buffer.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(HexConversionTest, BinaryImageIsMadeInMemoryAndCutToTheProgramLimit) {
  Bytes image{0xEE};
  ASSERT_TRUE(ConvertHexToBinBySize(
      BytesOf(HexText({DataLine(0, {1, 2}), DataLine(0xF000, {3, 4}), kEndLine})), 0x1F000, image));
  // The program size's low 16 bits (0xF000) name the placed block: it follows the first.
  Bytes expected{1, 2, 3, 4};
  // Moving the block does not shorten the image: it ends at 0xF000 + 2, although the last data
  // byte is at index 3.
  expected.resize(0xF002, 0xFF);
  EXPECT_EQ(image, expected);

  // Records 4 GiB apart: only the program's part of the image is ever made.
  ASSERT_TRUE(ConvertHexToBin(
      BytesOf(HexText({DataLine(0, {1, 2}), LinearBaseLine(0xFFFF), DataLine(0xFF00, {3}), kEndLine})), 0,
      image));
  ASSERT_EQ(image.size(), kMaxProgramImageSize);
  EXPECT_EQ(image[1], 2);
  EXPECT_EQ(image.back(), 0xFF);

  // Empty input succeeds and must empty the buffer, which still holds the image of the call
  // before.
  EXPECT_TRUE(ConvertHexToBin({}, 0, image));
  EXPECT_TRUE(image.empty());
  EXPECT_FALSE(ConvertHexToBin(BytesOf(HexText({":0400"})), 0, image));
}

TEST_F(HexFileTest, BinaryCutShortKeepsThePlacementOfTheWholeImage) {
  HexFile hex(0x100000);
  ASSERT_TRUE(hex.Load(
      BytesOf(HexText({DataLine(0, Counting(16)), LinearBaseLine(0x0010), DataLine(0, {7, 8}), kEndLine}))));
  // A program loaded from memory has no file path.
  EXPECT_TRUE(hex.path().empty());
  Bytes whole;
  ASSERT_TRUE(hex.BuildBinary(whole));
  ASSERT_EQ(whole.size(), 0x100002u);
  EXPECT_EQ(whole[0xF000], 7);
  Bytes cut;
  // By its address the second block lies far beyond the cut, yet its placed position 0xF000 is
  // inside it. Placement has to be worked out before cutting, so that the last byte of the cut
  // image is the 7 and only the 8 is lost.
  ASSERT_TRUE(hex.BuildBinary(cut, 0xF001));
  EXPECT_EQ(cut, Bytes(whole.begin(), whole.begin() + 0xF001));
}

TEST_F(HexFileTest, ImageStopsAtRamOrTheSizeLimitAndFillsGapsAndTellsWhatItLeavesOut) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    Bytes image;
    std::vector<uint32_t> leftOut;  // where the spans left out begin
  };
  Bytes gapped{1, 2};
  gapped.resize(0x10, 0xFF);
  gapped.push_back(3);
  // Once a block ends the image, every later block is left out as well, as the one at 0x30000000
  // shows. A block that begins exactly at the size limit is already outside. That row shifts the
  // limit right by 16 to get a base, so it needs a limit that is a multiple of 64 KiB.
  const Row rows[] = {
      {"gap filled with FF", {DataLine(0, {1, 2}), DataLine(0x10, {3})}, gapped, {}},
      {"RAM block ends the image",
       {DataLine(0, {1, 2}), LinearBaseLine(0x2000), DataLine(0, {9}), LinearBaseLine(0x3000),
        DataLine(0, {8})},
       {1, 2},
       {0x20000000, 0x30000000}},
      {"overlapping record overwrites",
       {DataLine(0, {1, 2, 3}), DataLine(2, {9}), DataLine(8, {9})},
       {1, 2, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9},
       {}},
      {"block past the size limit ends the image",
       {DataLine(0, {1, 2}), LinearBaseLine(kMaxProgramImageSize >> 16), DataLine(0, {9})},
       {1, 2},
       {kMaxProgramImageSize}},
      {"program in RAM gives nothing", {LinearBaseLine(0x2FFF), DataLine(0, {9})}, {}, {0x2FFF0000}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> lines = row.lines;
    lines.push_back(kEndLine);
    HexFile hex;
    ASSERT_TRUE(hex.Load(Write(HexText(lines)).c_str())) << row.name;
    std::vector<uint32_t> leftOut;
    // The spans left out are read while the blocks are still there; TakeImage below empties them.
    for (const HEX_SPAN& span : hex.LeftOutOfImage()) leftOut.push_back(span.address);
    EXPECT_EQ(leftOut, row.leftOut) << row.name;
    Bytes image{0xEE};
    EXPECT_EQ(hex.ToImage(image), row.image.size()) << row.name;
    EXPECT_EQ(image, row.image) << row.name;
    Bytes taken{0xEE};
    // TakeImage must give the same image as ToImage but uses up the blocks, so it has to come
    // last.
    EXPECT_EQ(hex.TakeImage(taken), row.image.size()) << row.name;
    EXPECT_EQ(taken, row.image) << row.name;
    EXPECT_TRUE(hex.blocks().empty()) << row.name;
  }
}

TEST(HexLineChecksumTest, AcceptsRecordsWhoseBytesSumToZeroAndRejectsOthers) {
  const std::string line = DataLine(0x0100, {0x21, 0x46, 0x01});
  // A record has 11 characters besides its data: colon, count, address, type and checksum. Three
  // data bytes add six digits, which makes 17.
  EXPECT_TRUE(CheckHexLineChecksum(line.c_str(), 17));
  std::string changed = line;
  // Picks a digit that surely differs from the old one, so the sum cannot stay zero.
  changed.back() = changed.back() == '0' ? '1' : '0';
  EXPECT_FALSE(CheckHexLineChecksum(changed.c_str(), 17));
  // Records longer than 122 bytes are checked over their whole length.
  const std::string longLine = DataLine(0, Counting(200));
  EXPECT_TRUE(CheckHexLineChecksum(longLine.c_str(), 11 + 2 * 200));
  // The given length must agree with the line: 19 is two characters more than this record has, and
  // the next line has fewer than the 11 that a record needs at least.
  EXPECT_FALSE(CheckHexLineChecksum(line.c_str(), 19));
  EXPECT_FALSE(CheckHexLineChecksum(":0000", 11));
}

TEST_F(HexFileTest, ValidationChecksEveryRecordLine) {
  const std::string good = DataLine(0, Counting(16));
  std::string bad = DataLine(0x10, Counting(16));
  // Index 10 is the low digit of the first data byte. Changing it from 0 to F keeps the line well
  // formed but puts its sum off by 15.
  bad[10] = bad[10] == 'F' ? 'E' : 'F';
  struct Row {
    const char* name;
    std::string text;
    bool valid;
  };
  // In the third row 02 + 01 + FD sums to zero, so the record fails only because its count
  // promises two data bytes that are not there.
  const Row rows[] = {
      {"clean file", HexText({LinearBaseLine(0x0800), good, kEndLine}), true},
      {"CR LF lines", LinearBaseLine(0x0800) + "\r\n" + good + "\r\n" + kEndLine + "\r\n", true},
      {"end record whose count runs past its line", HexText({good, ":02000001FD"}), false},
      {"bad checksum after the end record, which is not read", HexText({good, kEndLine, bad}), true},
      {"bad data record", HexText({good, bad, kEndLine}), false},
      {"record cut short", HexText({good.substr(0, 20), kEndLine}), false},
      {"overlong line", HexText({good, ":" + std::string(kHexMaxLineLength + 1, '0')}), false},
      {"empty file", "", true},
  };
  for (const Row& row : rows) {
    // Reading from a path and reading from memory must give the same verdict.
    EXPECT_EQ(ValidateHexFile(Write(row.text).c_str()), row.valid) << row.name;
    EXPECT_EQ(ValidateHexFile(BytesOf(row.text)), row.valid) << row.name;
  }
  EXPECT_FALSE(ValidateHexFile((folder / "missing.hex").c_str()));
}

// The one-pass load refuses what Load refuses and fails the check where ValidateHexFile
// fails, on texts made to part the two: damage before and behind the end record, NULs inside
// lines, record lines whose end is not right behind their checksum, and texts that end inside
// a record.
TEST_F(HexFileTest, CheckedLoadRefusesWhatLoadRefusesAndFailsWhatValidationFails) {
  const std::string good = DataLine(0, Counting(16));
  std::string bad = DataLine(0x10, Counting(16));
  bad[10] = bad[10] == 'F' ? 'E' : 'F';
  std::string nulInData = good;
  // Index 12 is the second digit of the second data byte.
  nulInData[12] = '\0';
  std::string nulInBase = HexRecordLine(0x04, 0, {0x08, 0x00, 0x01});
  // Index 14 falls in the third data byte, behind the two that make up the base address. The
  // record is refused all the same, so every counted digit has to be readable.
  nulInBase[14] = '\0';
  std::string nulInSum = good;
  nulInSum[good.size() - 1] = '\0';
  constexpr HexLoadResult kLoaded = HexLoadResult::kLoaded;
  constexpr HexLoadResult kUnreadable = HexLoadResult::kUnreadable;
  constexpr HexLoadResult kChecksumFailed = HexLoadResult::kChecksumFailed;
  struct Row {
    const char* name;
    std::string text;
    HexLoadResult result;
    size_t blocks;
  };
  // A failed checksum still leaves the blocks, while an unreadable text leaves none. Damage behind
  // the end record is not looked at, even on the same line. A text with records but no end record
  // is unreadable, yet an empty text loads. Blanks may follow a record as long as the whole line
  // stays within the limit.
  const Row rows[] = {
      {"clean file", HexText({LinearBaseLine(0x0800), good, DataLine(0x10, Counting(4)), kEndLine}), kLoaded,
       1},
      {"CR LF lines", good + "\r\n" + kEndLine + "\r\n", kLoaded, 1},
      {"no final line feed", good + "\n" + kEndLine, kLoaded, 1},
      {"end record padded by a transfer", good + "\n" + kEndLine + std::string(300, '\xFF'), kLoaded, 1},
      {"text ends inside a record", good + "\n" + good.substr(0, 20), kUnreadable, 0},
      {"bad checksum before the end record", HexText({good, bad, kEndLine}), kChecksumFailed, 1},
      {"bad checksum behind the end record", HexText({good, kEndLine, bad}), kLoaded, 1},
      {"broken header behind the end record", HexText({good, kEndLine, ":0X00"}), kLoaded, 1},
      {"overlong line behind the end record",
       HexText({good, kEndLine, std::string(kHexMaxLineLength + 1, ':')}), kLoaded, 1},
      {"no end record", HexText({good}), kUnreadable, 0},
      {"overlong line before it", HexText({good, ":" + std::string(kHexMaxLineLength, '0'), kEndLine}),
       kUnreadable, 0},
      {"record followed by more text", HexText({good + "  ; note", kEndLine}), kUnreadable, 0},
      {"record followed by blanks", HexText({good + " \t\r", kEndLine}), kLoaded, 1},
      {"record followed by an overlong tail", HexText({good + std::string(kHexMaxLineLength, ' '), kEndLine}),
       kUnreadable, 0},
      {"checksum digit that is a line feed", good.substr(0, good.size() - 1) + "\n" + kEndLine + "\n",
       kUnreadable, 0},
      {"data digit that is not hexadecimal", HexText({good.substr(0, 11) + "G" + good.substr(12), kEndLine}),
       kUnreadable, 0},
      {"NUL among the data digits", HexText({nulInData, kEndLine}), kUnreadable, 0},
      {"NUL in a base record's data", HexText({nulInBase, good, kEndLine}), kUnreadable, 0},
      {"NUL in the checksum", HexText({nulInSum, kEndLine}), kUnreadable, 0},
      {"end record with data", HexText({good, HexRecordLine(0x01, 0, {7, 7})}), kLoaded, 1},
      {"base record without data", HexText({HexRecordLine(0x04, 0, {}), good, kEndLine}), kUnreadable, 0},
      {"line that is no record", HexText({good, "x" + good, kEndLine}), kUnreadable, 0},
      {"blank line of the longest length", HexText({good, std::string(kHexMaxLineLength, ' '), kEndLine}),
       kLoaded, 1},
      {"blank line longer", HexText({good, std::string(kHexMaxLineLength + 1, ' '), kEndLine}), kUnreadable,
       0},
      {"empty text", "", kLoaded, 0},
  };
  for (const Row& row : rows) {
    const Bytes text = BytesOf(row.text);
    HexFile plain;
    // The plain load fails only for unreadable texts, and the validation passes only for loaded
    // ones. A bad checksum is therefore the one case where the two disagree.
    EXPECT_EQ(plain.Load(text), row.result != kUnreadable) << row.name;
    EXPECT_EQ(ValidateHexFile(text), row.result == kLoaded) << row.name;
    HexFile checked;
    EXPECT_EQ(checked.LoadAndCheck(text), row.result) << row.name;
    // Stops the test on a wrong count, because the loop below indexes the checked blocks up to
    // that count.
    ASSERT_EQ(checked.blocks().size(), row.blocks) << row.name;
    for (size_t i = 0; i < row.blocks; ++i) {
      EXPECT_EQ(checked.blocks()[i].address, plain.blocks()[i].address) << row.name;
      EXPECT_EQ(checked.blocks()[i].bytes, plain.blocks()[i].bytes) << row.name;
    }
    // Read from the file in pieces that cut lines anywhere, the same.
    const std::string path = Write(row.text);
    // Pieces of one byte split every record and every CR LF pair. The largest piece has room for
    // the longest allowed line and its line feed.
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, kHexMaxLineLength + 1}) {
      HexFile pieces;
      EXPECT_EQ(pieces.LoadAndCheck(path.c_str(), piece), row.result) << row.name << ", pieces of " << piece;
      ASSERT_EQ(pieces.blocks().size(), row.blocks) << row.name << ", pieces of " << piece;
      for (size_t i = 0; i < row.blocks; ++i)
        EXPECT_EQ(pieces.blocks()[i].bytes, plain.blocks()[i].bytes) << row.name << ", pieces of " << piece;
    }
  }
}

TEST_F(HexFileTest, ProgramImageIsLoadedOnceWithItsChecksumsTested) {
  const std::string good = DataLine(0, Counting(16));
  std::string bad = DataLine(0x10, Counting(16, 0x10));
  // Only the checksum digit is changed, so the data stays whole and the image further down can be
  // compared with 32 counting bytes.
  bad.back() = bad.back() == 'F' ? 'E' : 'F';
  Bytes image{0xEE};
  EXPECT_EQ(LoadHexImage(Write(HexText({good, DataLine(0x20, {7}), kEndLine})).c_str(), image),
            HexLoadResult::kLoaded);
  Bytes expected = Counting(16);
  expected.resize(0x20, 0xFF);
  expected.push_back(7);
  EXPECT_EQ(image, expected);
  // A failed checksum still gives the image; a text the reader refuses gives none.
  EXPECT_EQ(LoadHexImage(Write(HexText({good, bad, kEndLine})).c_str(), image),
            HexLoadResult::kChecksumFailed);
  EXPECT_EQ(image, Counting(32));
  EXPECT_EQ(LoadHexImage(Write(HexText({good, ":0400"})).c_str(), image), HexLoadResult::kUnreadable);
  // The buffer held 32 bytes from the call before, so a refused text has to clear it.
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(LoadHexImage((folder / "missing.hex").c_str(), image), HexLoadResult::kUnreadable);
}

TEST(ReadBufferLineTest, CopiesEachLineWithoutItsFeedAndEndsAtTheEndOrAnOverlongLine) {
  const std::string text = "ab\n\nlast";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // One byte more than the longest line, for the terminating NUL.
  char line[kHexMaxLineLength + 1];
  // The result is the offset of the next line: 3 after ab and its feed, 4 after the blank line, 8
  // at the end.
  size_t offset = ReadBufferLine(bytes, 0, line, text.size());
  EXPECT_EQ(offset, 3u);
  EXPECT_STREQ(line, "ab");
  offset = ReadBufferLine(bytes, offset, line, text.size());
  EXPECT_STREQ(line, "");
  offset = ReadBufferLine(bytes, offset, line, text.size());
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(offset, text.size());
  // Zero can mean the end because a line that was read always moves the offset forward, a blank
  // one by its feed.
  EXPECT_EQ(ReadBufferLine(bytes, offset, line, text.size()), 0u);

  const std::string longest(kHexMaxLineLength, 'x');
  EXPECT_EQ(ReadBufferLine(reinterpret_cast<const uint8_t*>(longest.data()), 0, line, longest.size()),
            longest.size());
  const std::string overlong(kHexMaxLineLength + 1, 'x');
  // An overlong line gives the same zero as the end of the text, so a caller has to compare its
  // offset with the size to tell them apart.
  EXPECT_EQ(ReadBufferLine(reinterpret_cast<const uint8_t*>(overlong.data()), 0, line, overlong.size()), 0u);
}

}  // namespace
}  // namespace velmora
