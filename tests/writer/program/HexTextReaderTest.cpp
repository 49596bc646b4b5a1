/*
 * Checks HexTextReader, which groups the records of a hex text into segments that keep their
 * source lines and an inclusive address range. Most tests write a text into a test folder, load it
 * by path and then look at the segments, at the lines that belong to none of them, or at the
 * lowest start returned by SortByAddress. One test loads bytes from memory instead. A load that
 * succeeds may still give no segments, so the two are checked apart.
 */
#include "program/HexTextReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "testkit/HexText.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;

namespace fs = std::filesystem;

class HexTextReaderTest : public testing::Test {
 protected:
  // Reuses one file name, so a second call in a test replaces the text of the first.
  std::string Write(const std::string& text) {
    const fs::path path = folder / "server.hex";
    WriteTextFile(path, text);
    return path.string();
  }

  fs::path folder = MakeTestFolder();
};

TEST_F(HexTextReaderTest, SegmentsFollowTheLinearBasesAndKeepTheirLines) {
  const std::string path =
      Write(HexText({LinearBaseLine(0x0001), DataLine(0x0010, Counting(16)), DataLine(0x0020, Counting(4)),
                     LinearBaseLine(0x0000), DataLine(0x0100, Counting(2)),
                     HexRecordLine(0x05, 0, {0, 0, 1, 0}), kEndLine}));
  HexTextReader reader;
  ASSERT_TRUE(reader.Load(path.c_str()));
  ASSERT_TRUE(reader.hasSegments());
  ASSERT_EQ(reader.segments().size(), 2u);
  const HexSegment& first = reader.segments()[0];
  EXPECT_EQ(first.startAddress, 0x10010u);
  // endAddress is the address of the last byte itself: 16 and 4 bytes from 0x10010 on end at
  // 0x10023.
  EXPECT_EQ(first.endAddress, 0x10023u);
  EXPECT_EQ(first.fileName, path);
  // The base line is kept together with the two data records it places.
  ASSERT_EQ(first.lines.size(), 3u);
  EXPECT_EQ(first.lines[0], LinearBaseLine(0x0001));
  EXPECT_EQ(reader.otherLines(), (std::vector<std::string>{HexRecordLine(0x05, 0, {0, 0, 1, 0}), kEndLine}));

  // Sorting reorders the segments in place and returns the lowest start: 0x100 from the second
  // base moves ahead of 0x10010.
  EXPECT_EQ(reader.SortByAddress(), 0x100u);
  EXPECT_EQ(reader.segments()[1].startAddress, 0x10010u);
}

// A server's program comes as bytes without a file: the segments start where their first
// record lies, whatever name they carry.
TEST_F(HexTextReaderTest, TextWithoutAFileNameStartsEachSegmentAtItsFirstRecord) {
  const std::string text =
      HexText({LinearBaseLine(0x0001), DataLine(0x0010, Counting(4)), DataLine(0x0014, Counting(4)),
               LinearBaseLine(0x0002), DataLine(0, {1}), kEndLine});
  // The name has no effect on the addresses; null is stored as an empty text.
  for (const char* name : {static_cast<const char*>(nullptr), "", "server"}) {
    HexTextReader reader;
    ASSERT_TRUE(reader.Load(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), name));
    ASSERT_EQ(reader.segments().size(), 2u);
    EXPECT_EQ(reader.segments()[0].startAddress, 0x10010u);
    EXPECT_EQ(reader.segments()[0].endAddress, 0x10017u);
    EXPECT_EQ(reader.segments()[0].fileName, name != nullptr ? name : "");
    EXPECT_EQ(reader.segments()[1].startAddress, 0x20000u);
  }
}

TEST_F(HexTextReaderTest, DataBeforeAnyBaseOpensASegment) {
  HexTextReader reader;
  // The record at 0x0300 has no data bytes, yet it is kept as a line and moves the end address
  // from 0x202 to 0x300.
  ASSERT_TRUE(reader.Load(Write(HexText({DataLine(0x0200, Counting(2)), DataLine(0x0202, {7}),
                                         HexRecordLine(0x00, 0x0300, {}), kEndLine}))
                              .c_str()));
  ASSERT_EQ(reader.segments().size(), 1u);
  EXPECT_EQ(reader.segments()[0].startAddress, 0x200u);
  EXPECT_EQ(reader.segments()[0].endAddress, 0x300u);
  EXPECT_EQ(reader.segments()[0].lines.size(), 3u);
}

TEST_F(HexTextReaderTest, BlankLinesAreSkippedAndReadingStopsAtTheEndRecord) {
  HexTextReader reader;
  // A byte order mark and an empty line come first. What follows the end record, a line that is no
  // record and then a data record, leaves no trace.
  ASSERT_TRUE(reader.Load(Write("\xEF\xBB\xBF\r\n" + HexText({DataLine(0, {1}), "", DataLine(1, {2}),
                                                              kEndLine, "x", DataLine(9, {3})}))
                              .c_str()));
  ASSERT_EQ(reader.segments().size(), 1u);
  EXPECT_EQ(reader.segments()[0].lines, (std::vector<std::string>{DataLine(0, {1}), DataLine(1, {2})}));
}

// Every CR LF file with 04 records, as most tools write them, once gave the start 0.
TEST_F(HexTextReaderTest, CrLfLinearBaseLinesGiveTheirStart) {
  HexTextReader reader;
  ASSERT_TRUE(reader.Load(
      Write(LinearBaseLine(0x0800) + "\r\n" + DataLine(0x0100, {1}) + "\r\n" + kEndLine + "\r\n").c_str()));
  // 0x0800 shifted by 16 plus the offset 0x0100 gives 0x08000100. The carriage return must reach
  // neither the base value nor the stored line.
  EXPECT_EQ(reader.SortByAddress(), 0x08000100u);
  EXPECT_EQ(reader.segments()[0].lines[0], LinearBaseLine(0x0800));
}

// 02 records were passed over: the data behind them started at its bare offset.
TEST_F(HexTextReaderTest, SegmentBaseRecordsPlaceTheDataAsTheOtherReadersDo) {
  HexTextReader reader;
  ASSERT_TRUE(
      reader.Load(Write(HexText({SegmentBaseLine(0x1000), DataLine(0x0010, {1}), kEndLine})).c_str()));
  // The base of a 02 record is shifted by 4, not 16: 0x1000 gives 0x10000, plus the offset 0x10.
  EXPECT_EQ(reader.SortByAddress(), 0x10010u);
}

// An address record without data behind it opened a segment whose start 0 won the sort.
TEST_F(HexTextReaderTest, EmptySegmentDoesNotWinTheSortWithItsStartZero) {
  HexTextReader reader;
  // Only the middle base has data behind it. The ones before and after it leave no segment, so the
  // lowest start is 0x08000000.
  ASSERT_TRUE(reader.Load(Write(HexText({LinearBaseLine(0x0000), LinearBaseLine(0x0800), DataLine(0, {1}),
                                         LinearBaseLine(0x0000), kEndLine}))
                              .c_str()));
  ASSERT_EQ(reader.segments().size(), 1u);
  EXPECT_EQ(reader.SortByAddress(), 0x08000000u);
}

TEST_F(HexTextReaderTest, DataThatIsNoHexTextGivesNothing) {
  HexTextReader reader;
  // The first line is no record, so the good record below it gives no segment, and the load still
  // returns true. Callers have to ask hasSegments, as the result alone does not tell hex text from
  // other data.
  EXPECT_TRUE(reader.Load(Write("binary data\n" + DataLine(0, {1}) + "\n").c_str()));
  EXPECT_TRUE(reader.Load(Write("").c_str()));
  EXPECT_FALSE(reader.hasSegments());
  // Without segments the sort returns 0, which could also be a real start address.
  EXPECT_EQ(reader.SortByAddress(), 0u);
  EXPECT_FALSE(reader.Load(nullptr));
  EXPECT_FALSE(reader.Load((folder / "missing.hex").c_str()));
}

TEST_F(HexTextReaderTest, RefusedFilesLeaveTheReaderUnchanged) {
  struct Row {
    const char* name;
    std::string text;
  };
  const std::string data = DataLine(0, Counting(8));
  // Five of the six rows begin with a good data record, so an empty reader afterwards shows that
  // records read before the fault are dropped too. substr(0, 20) cuts a record of 27 characters,
  // and :00000001 is the end record without its checksum.
  const Row rows[] = {
      {"linear base line too long", HexText({data, LinearBaseLine(1) + "00", kEndLine})},
      {"data record shorter than its count", HexText({data, data.substr(0, 20), kEndLine})},
      {"line longer than the limit", HexText({data, ":" + std::string(5000, '0'), kEndLine})},
      {"record cut short", HexText({":00000001", data, kEndLine})},
      {"type 10", HexText({data, HexRecordLine(0x10, 0x0202, {7}), kEndLine})},
      {"no end record", HexText({data})},
  };
  for (const Row& row : rows) {
    HexTextReader reader;
    EXPECT_FALSE(reader.Load(Write(row.text).c_str())) << row.name;
    EXPECT_TRUE(reader.segments().empty()) << row.name;
    EXPECT_TRUE(reader.otherLines().empty()) << row.name;
  }
}

TEST_F(HexTextReaderTest, OtherLinesAreKeptOnlyUntilALoadHasSegmentsAndClearForgetsAll) {
  HexTextReader reader;
  ASSERT_TRUE(reader.Load(Write(HexText({DataLine(0, {1}), kEndLine})).c_str()));
  // Segments add up over loads, one from each here, since the trailing 02 record has no data
  // behind it. The end line does not add up: one remains after two loads.
  ASSERT_TRUE(reader.Load(Write(HexText({DataLine(0x40, {2}), SegmentBaseLine(0x10), kEndLine})).c_str()));
  EXPECT_EQ(reader.segments().size(), 2u);
  EXPECT_EQ(reader.otherLines(), std::vector<std::string>{kEndLine});
  reader.Clear();
  EXPECT_TRUE(reader.segments().empty());
  EXPECT_TRUE(reader.otherLines().empty());
  EXPECT_FALSE(reader.hasSegments());
}

}  // namespace
}  // namespace velmora
