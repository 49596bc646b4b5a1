#include "console/HexMerge.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testkit/Objcopy.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// Four bytes at 0x08000000, and four others at the same place.
constexpr char kFlashA[] = ":020000040800F2\r\n:04000000AABBCCDDEE\r\n:00000001FF\r\n";
constexpr char kFlashA2[] = ":020000040800F2\r\n:040000001122334452\r\n:00000001FF\r\n";
// Four bytes at 0x1FFFF800, the option area.
constexpr char kOption[] = ":020000041FFFDC\r\n:04F80000556677884A\r\n:00000001FF\r\n";

class HexMergeTest : public testkit::ProgramFolderTest {
 protected:
  HexMergeTest() : ProgramFolderTest(testkit::ProgramContent::kConfigFolder) {}

  std::string File(const std::string& name, const std::string& text) {
    const fs::path path = home / name;
    WriteTextFile(path, text);
    return path.string();
  }
  void Merge(const std::string& name, const std::string& text) {
    ASSERT_TRUE(set.MergeHexFile(File(name, text)));
  }
  std::string Written() {
    EXPECT_EQ(set.WriteMergedFile(), 1);
    return ReadTextFile(home / "config/TempMerge.hex");
  }
  // The merged file's image from its lowest address, as objcopy reads it.
  std::string Image() {
    EXPECT_EQ(set.WriteMergedFile(), 1);
    EXPECT_TRUE(testkit::ObjcopyHexToBin(home / "config/TempMerge.hex", home / "merged.bin"));
    return ReadTextFile(home / "merged.bin");
  }

  // The names in the program's config folder that an interrupted or failed save would leave.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "config")) {
      const std::string name = entry.path().filename().string();
      if (name.find("TempMerge") != std::string::npos && name != "TempMerge.hex") names.push_back(name);
    }
    return names;
  }

  CHexMergeSet set;
};

TEST_F(HexMergeTest, TwoFilesGiveBothSegmentsInOrderAndOneEndRecord) {
  Merge("option.hex", kOption);
  Merge("flash.hex", kFlashA);
  EXPECT_EQ(Written(),
            ":020000040800F2\r\n:04000000AABBCCDDEE\r\n"
            ":020000041FFFDC\r\n:04F80000556677884A\r\n"
            ":00000001FF\r\n");
  EXPECT_EQ(set.GetLowestAddress(), 0x08000000u);
  EXPECT_EQ(set.Segments()[0].source, (home / "flash.hex").string());
  EXPECT_EQ(set.Segments()[1].end, 0x1FFFF803u);
}

TEST_F(HexMergeTest, OfSegmentsWithOneStartTheFirstAddedIsWritten) {
  Merge("a.hex", kFlashA);
  Merge("a2.hex", kFlashA2);
  const std::string text = Written();
  EXPECT_NE(text.find("AABBCCDD"), std::string::npos);
  EXPECT_EQ(text.find("11223344"), std::string::npos);
}

TEST_F(HexMergeTest, AMalformedLinearRecordFailsItsWholeFile) {
  const std::string bad = ":0100000041BE\r\n:0200000408000F2\r\n:0100000041BE\r\n:00000001FF\r\n";
  EXPECT_FALSE(set.MergeHexFile(File("bad.hex", bad)));
  EXPECT_TRUE(set.Segments().empty());
  EXPECT_TRUE(set.TrailingLines().empty());
  Merge("a.hex", kFlashA);
  EXPECT_FALSE(set.MergeHexFile(File("bad.hex", bad)));
  EXPECT_EQ(set.Segments().size(), 1u);
  EXPECT_EQ(set.TrailingLines(), std::vector<std::string>{":00000001FF"});
}

TEST_F(HexMergeTest, RefusesWhatCannotBeARecordFile) {
  EXPECT_FALSE(set.MergeHexFile(""));
  EXPECT_FALSE(set.MergeHexFile(File("long.hex", ":0100000041BE\r\n:" + std::string(600, '0') + "\r\n")));
  EXPECT_FALSE(set.MergeHexFile(File("digits.hex", ":0100000041BE\r\n:01X0000041BE\r\n")));
  EXPECT_TRUE(set.Segments().empty());
}

TEST_F(HexMergeTest, AFileThatIsNotHexAddsNothing) {
  EXPECT_TRUE(
      set.MergeHexFile(File("image.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 11))));
  EXPECT_TRUE(set.MergeHexFile((home / "missing.hex").string()));
  EXPECT_TRUE(set.Segments().empty());
  EXPECT_EQ(set.GetLowestAddress(), 0u);
}

// The extended segment address record used to go to the trailing records, so data after it
// landed at its bare 16-bit address.
TEST_F(HexMergeTest, ExtendedSegmentRecordMovesTheBase) {
  Merge("low.hex", ":0100000041BE\r\n:00000001FF\r\n");
  Merge("segment.hex", ":020000020100FB\r\n:0200100099AAAB\r\n:00000001FF\r\n");
  Merge("above.hex", ":01200000429D\r\n:00000001FF\r\n");
  ASSERT_EQ(set.Segments().size(), 3u);
  EXPECT_EQ(set.Segments()[1].start, 0x1010u);
  EXPECT_EQ(set.Segments()[1].end, 0x1011u);
  EXPECT_EQ(set.TrailingLines(), std::vector<std::string>{":00000001FF"});
  std::string expected(0x2001, '\xFF');
  expected[0] = 0x41;
  expected[0x1010] = '\x99';
  expected[0x1011] = '\xAA';
  expected[0x2000] = 0x42;
  EXPECT_EQ(Image(), expected);
  EXPECT_FALSE(set.MergeHexFile(File("short.hex", ":0200000201FB\r\n:00000001FF\r\n")));
}

TEST_F(HexMergeTest, ABaseRecordWithoutDataHidesNoSegment) {
  Merge("page.hex", ":020000040800F2\r\n:0100000041BE\r\n:020000040801F1\r\n:00000001FF\r\n");
  Merge("low.hex", ":0100000042BD\r\n:00000001FF\r\n");
  ASSERT_EQ(set.Segments().size(), 2u);
  EXPECT_EQ(set.GetLowestAddress(), 0u);
  EXPECT_NE(Written().find(":0100000042BD"), std::string::npos);
}

TEST_F(HexMergeTest, ObjcopyFilesMergeIntoOneImage) {
  std::string first(1000, '\0');
  std::string second(300, '\0');
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 3 + 1);
  WriteTextFile(home / "first.bin", first);
  WriteTextFile(home / "second.bin", second);
  ASSERT_TRUE(testkit::ObjcopyBinToHex(home / "first.bin", home / "first.hex", 0x08000000));
  ASSERT_TRUE(testkit::ObjcopyBinToHex(home / "second.bin", home / "second.hex", 0x08010000));
  ASSERT_TRUE(set.MergeHexFile((home / "second.hex").string()));
  ASSERT_TRUE(set.MergeHexFile((home / "first.hex").string()));
  EXPECT_EQ(Image(), first + std::string(0x10000 - first.size(), '\xFF') + second);
  EXPECT_EQ(set.GetLowestAddress(), 0x08000000u);
}

TEST_F(HexMergeTest, SpanBelowTheOptionArea) {
  EXPECT_EQ(set.GetSpanBelowOptionArea(), 0u);
  Merge("a.hex", kFlashA);
  EXPECT_EQ(set.GetSpanBelowOptionArea(), 0u);
  Merge("high.hex", ":020000040800F2\r\n:0410000011223344F2\r\n:00000001FF\r\n");
  Merge("option.hex", kOption);
  EXPECT_EQ(set.GetSpanBelowOptionArea(), 0x1003u);
  set.Clear();
  Merge("option.hex", kOption);
  EXPECT_EQ(set.GetSpanBelowOptionArea(), 3u);
}

TEST_F(HexMergeTest, ClearEmptiesSegmentsAndTrailingRecords) {
  Merge("a.hex", kFlashA);
  set.Clear();
  EXPECT_TRUE(set.Segments().empty());
  Merge("option.hex", ":020000041FFFDC\r\n:04F80000556677884A\r\n:0400000508000000EF\r\n:00000001FF\r\n");
  EXPECT_EQ(set.TrailingLines(), (std::vector<std::string>{":0400000508000000EF", ":00000001FF"}));
}

TEST_F(HexMergeTest, AFileThatCannotBeWrittenIsReportedAndLeftAbsent) {
  Merge("a.hex", kFlashA);
  EXPECT_EQ(set.WriteMergedFile((home / "no/such/TempMerge.hex").string()), 0);
  fs::remove_all(home / "config");
  EXPECT_EQ(set.WriteMergedFile(), 0);
  EXPECT_FALSE(fs::exists(CHexMergeSet::MergedFilePath()));
}

// A file far larger than one read, its records cut by every read's end somewhere: the merged
// text read from the file equals the one made from the same text in memory, whatever the line
// ends and blanks between records.
TEST_F(HexMergeTest, ALargeFileMergesAsItsText) {
  std::string image(600 * 1024, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + i / 251);
  WriteTextFile(home / "image.bin", image);
  ASSERT_TRUE(testkit::ObjcopyBinToHex(home / "image.bin", home / "image.hex", 0x08000000));
  const std::string crlf = ReadTextFile(home / "image.hex");
  const auto respaced = [&crlf](const std::string& lineEnd) {
    std::string text;
    for (size_t at = 0, end; (end = crlf.find("\r\n", at)) != std::string::npos; at = end + 2)
      text += crlf.substr(at, end - at) + lineEnd;
    return text;
  };
  for (const std::string& lineEnd : {std::string("\r\n"), std::string("\n"), std::string(" \t\r\n  ")}) {
    const std::string text = respaced(lineEnd);
    CHexMergeSet fromFile;
    ASSERT_TRUE(fromFile.MergeHexFile(File("large.hex", text)));
    CHexMergeSet inMemory;
    ASSERT_TRUE(
        inMemory.MergeHexText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "large.hex"));
    EXPECT_EQ(fromFile.MergedText(), inMemory.MergedText());
    ASSERT_EQ(fromFile.WriteMergedFile(), 1);
    ASSERT_TRUE(testkit::ObjcopyHexToBin(home / "config/TempMerge.hex", home / "merged.bin"));
    EXPECT_EQ(ReadTextFile(home / "merged.bin"), image) << "line end of " << lineEnd.size() << " characters";
  }
  // A token too long to be a record is refused wherever a read cuts it.
  const std::string longToken = ":" + std::string(600, '0');
  for (const size_t at : {size_t{0}, crlf.size() / 3, crlf.size() / 2}) {
    const size_t lineStart = crlf.rfind("\r\n", at) == std::string::npos ? 0 : crlf.rfind("\r\n", at) + 2;
    const std::string text = crlf.substr(0, lineStart) + longToken + "\r\n" + crlf.substr(lineStart);
    EXPECT_FALSE(set.MergeHexFile(File("long.hex", text))) << at;
  }
}

// Records of mixed lengths, some whose count does not match their length, some with a control
// character inside, cut by every kind of blank: each kept token is what splitting the text at
// its blanks gives, read from memory or from a file many reads long.
TEST_F(HexMergeTest, RecordsAreTheTokensBetweenBlanks) {
  std::mt19937 random(20261218);
  const std::vector<std::string> blanks = {"\r\n", "\n", " ", "\t", "\r\n\r\n", "\v", "\f", " \r\n"};
  std::string text;
  std::string expected;
  while (text.size() < 700 * 1024) {
    const size_t count = random() % 40;
    const size_t dataBytes = random() % 8 == 0 ? random() % 40 : count;
    char head[16];
    std::snprintf(head, sizeof head, random() % 2 == 0 ? ":%02zX000000" : ":%02zx000000", count);
    std::string record = head + std::string(2 * dataBytes + 2, "0123456789ABCDEF"[random() % 16]);
    if (random() % 16 == 0) record.insert(9 + random() % (record.size() - 9), 1, '\x01');
    text += record + blanks[random() % blanks.size()];
    expected += record + "\r\n";
  }
  CHexMergeSet inMemory;
  ASSERT_TRUE(
      inMemory.MergeHexText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "mixed.hex"));
  EXPECT_TRUE(inMemory.MergedText() == expected);
  Merge("mixed.hex", text);
  EXPECT_TRUE(set.MergedText() == expected);
}

TEST_F(HexMergeTest, AShorterMergeLeavesNothingOfTheEarlierOne) {
  Merge("option.hex", kOption);
  Merge("flash.hex", kFlashA);
  ASSERT_NE(Written().find("1FFF"), std::string::npos);
  set.Clear();
  Merge("flash.hex", kFlashA);
  EXPECT_EQ(Written(), kFlashA);
}

// The lines are read again when the merged file is written: a file changed since it was read
// fails the merge rather than mixing what was checked with what is there now, while one that
// another file replaced under its name still gives what was read.
TEST_F(HexMergeTest, AFileChangedSinceItWasReadFailsTheMergedFile) {
  Merge("flash.hex", kFlashA);
  Merge("option.hex", kOption);
  WriteTextFile(home / "option.hex", std::string(kOption) + ":00000001FF\r\n");
  EXPECT_EQ(set.WriteMergedFile(), 0);
  EXPECT_FALSE(fs::exists(CHexMergeSet::MergedFilePath()));
  EXPECT_EQ(set.MergedText(), "");
}

TEST_F(HexMergeTest, AFileReplacedUnderItsNameStillGivesWhatWasRead) {
  Merge("flash.hex", kFlashA);
  WriteTextFile(home / "new.hex", kFlashA2);
  fs::rename(home / "new.hex", home / "flash.hex");
  EXPECT_EQ(Written(), kFlashA);
}

// Regression: an earlier merged file chosen as an input was cut and overwritten while it was
// still being read, which failed the merge and removed the file.
TEST_F(HexMergeTest, AnEarlierMergedFileAsAnInputIsMergedNotLost) {
  Merge("flash.hex", kFlashA);
  ASSERT_EQ(Written(), kFlashA);
  CHexMergeSet again;
  ASSERT_TRUE(again.MergeHexFile(CHexMergeSet::MergedFilePath()));
  ASSERT_TRUE(again.MergeHexFile(File("option.hex", kOption)));
  ASSERT_EQ(again.WriteMergedFile(), 1);
  EXPECT_EQ(ReadTextFile(CHexMergeSet::MergedFilePath()),
            ":020000040800F2\r\n:04000000AABBCCDDEE\r\n"
            ":020000041FFFDC\r\n:04F80000556677884A\r\n"
            ":00000001FF\r\n");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Regression: a merge that failed removed the earlier merged file; it now stays whole, and the
// new text, never completed, leaves nothing behind.
TEST_F(HexMergeTest, AMergeThatFailsLeavesTheEarlierMergedFileWhole) {
  Merge("flash.hex", kFlashA);
  ASSERT_EQ(Written(), kFlashA);
  CHexMergeSet next;
  ASSERT_TRUE(next.MergeHexFile(File("option.hex", kOption)));
  WriteTextFile(home / "option.hex", std::string(kOption) + ":00000001FF\r\n");
  EXPECT_EQ(next.WriteMergedFile(), 0);
  EXPECT_EQ(ReadTextFile(CHexMergeSet::MergedFilePath()), kFlashA);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Regression: an edit of the same size whose modification time was put back passed the check
// that the file is as it was read, and its new bytes went into the merged file.
TEST_F(HexMergeTest, ASameSizeEditWithItsTimePutBackFailsTheMergedFile) {
  const std::string flash = File("flash.hex", kFlashA);
  struct stat read {};
  ASSERT_EQ(stat(flash.c_str(), &read), 0);
  ASSERT_TRUE(set.MergeHexFile(flash));
  // The change time moves in the clock's steps: the edit must come at least one step later.
  const fs::path probe = home / "probe";
  ASSERT_TRUE(testkit::WaitUntil([&] {
    WriteTextFile(probe, "x");
    struct stat now {};
    return stat(probe.c_str(), &now) == 0 && (now.st_ctim.tv_sec != read.st_ctim.tv_sec ||
                                              now.st_ctim.tv_nsec != read.st_ctim.tv_nsec);
  }));
  ASSERT_EQ(std::string(kFlashA).size(), std::string(kFlashA2).size());
  WriteTextFile(flash, kFlashA2);
  const timespec times[2] = {read.st_atim, read.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, flash.c_str(), times, 0), 0);
  EXPECT_EQ(set.MergedText(), "");
  EXPECT_EQ(set.WriteMergedFile(), 0);
  EXPECT_FALSE(fs::exists(CHexMergeSet::MergedFilePath()));
}

}  // namespace
}  // namespace velmora
