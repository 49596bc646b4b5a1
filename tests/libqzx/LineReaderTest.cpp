/*
 * Tests the line reader, which splits a file or an open archive into lines and moves between them
 * by index. A new reader stands before the first line, at index -1, so a move must succeed before
 * ReadLine can. ReadLine does not advance, so the same line can be measured and then fetched. The
 * helpers use this to collect lines, which are compared as UTF-8 whatever the file's encoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileFixture.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/qzxlinereader.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::WriteTextFile;

CRefPtr<IQZLineReader> OpenReader(const std::filesystem::path& path) {
  return CRefPtr<IQZLineReader>(OpenLineReader(path.c_str()));
}

// The length is the buffer size on entry and the line's length without terminator on return.
// Filling the buffer with \x7F first makes a missing terminator visible.
std::string CurrentLine(IQZLineReader* reader, uint32_t size = 256) {
  std::string buffer(size, '\x7F');
  uint32_t length = size;
  EXPECT_EQ(reader->ReadLine(buffer.data(), &length), S_OK);
  EXPECT_EQ(buffer[length], '\0');
  return buffer.substr(0, length);
}

// Collects from the line after the current one to the end. A null buffer asks only for the length,
// and comparing that with the fetched text also catches a line too long for CurrentLine's default
// buffer.
std::vector<std::string> AllLines(IQZLineReader* reader) {
  std::vector<std::string> lines;
  while (reader->MoveNext() == S_OK) {
    uint32_t needed = 0;
    EXPECT_EQ(reader->ReadLine(nullptr, &needed), S_OK);
    lines.push_back(CurrentLine(reader));
    EXPECT_EQ(needed, lines.back().size());
  }
  return lines;
}

struct LinesCase {
  const char* name;
  // The raw file content, with any encoding mark included.
  std::string bytes;
  std::vector<std::string> lines;
};

class LineSplitTest : public testing::TestWithParam<LinesCase> {};

// The reader of a file's bytes and the reader over an open archive split alike.
TEST_P(LineSplitTest, SplitsAtLfAndDropsTheCrBeforeIt) {
  const LinesCase& c = GetParam();
  const std::filesystem::path path = MakeTestFolder() / "lines.txt";
  WriteTextFile(path, c.bytes);
  CRefPtr<IQZFileArchive> archive(CreateFileArchive(path.c_str(), 0, 0, 0));
  // Both readers are built over the same file, the second through an archive that still stands at
  // the start of the text.
  CRefPtr<IQZLineReader> readers[] = {OpenReader(path),
                                      CRefPtr<IQZLineReader>(CreateLineReader(archive.Get()))};
  for (const CRefPtr<IQZLineReader>& reader : readers) {
    ASSERT_TRUE(reader);
    uint32_t count = 0;
    // The count is available before any move, and asking for it leaves the reader before the first
    // line, or AllLines would miss some.
    EXPECT_EQ(reader->GetLineCount(&count), S_OK);
    EXPECT_EQ(count, c.lines.size());
    EXPECT_EQ(AllLines(reader.Get()), c.lines);
  }
}

// "中文" in UTF-8 and as UTF-16 units.
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";

// An LF starts a new line even at the end of the file, so "a\r\nb\n" has three lines, the last one
// empty, and an empty file has one. A CR is dropped before an LF or the end of the file but kept
// elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Table, LineSplitTest,
    testing::Values(LinesCase{"CrLfThenLf", "a\r\nb\n", {"a", "b", ""}}, LinesCase{"EmptyFile", "", {""}},
                    LinesCase{"CrAtTheEndWithoutLf", "x\r", {"x"}},
                    LinesCase{"LoneCrStaysInTheLine", "a\rb\n", {"a\rb", ""}},
                    LinesCase{"Utf8MarkIsNoText", "\xEF\xBB\xBFk=v\nz", {"k=v", "z"}},
                    LinesCase{"Utf16Text",
                              Bytes({0xFF, 0xFE, 0x2D, 0x4E, 0x87, 0x65, '\r', 0, '\n', 0, 'a', 0}),
                              {kChinese, "a"}},
                    LinesCase{"Utf16BigText",
                              Bytes({0xFE, 0xFF, 0x4E, 0x2D, 0, '\n', 0x65, 0x87}),
                              {"\xE4\xB8\xAD", "\xE6\x96\x87"}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

class LineReaderTest : public testing::Test {
 protected:
  CRefPtr<IQZLineReader> Open(const std::string& bytes) {
    WriteTextFile(m_path, bytes);
    return OpenReader(m_path);
  }

  std::filesystem::path m_path = MakeTestFolder() / "lines.txt";
};

TEST_F(LineReaderTest, MovesRefusedLeaveTheCurrentLine) {
  CRefPtr<IQZLineReader> reader = Open("zero\none\ntwo");
  uint32_t length = 8;
  char buffer[8];
  EXPECT_EQ(reader->ReadLine(buffer, &length), E_INVALIDARG);
  EXPECT_EQ(reader->MovePrev(), QZ_E_BEFORESTART);
  int32_t index = 5;
  EXPECT_EQ(reader->GetIndex(&index), S_OK);
  EXPECT_EQ(index, -1);

  EXPECT_EQ(reader->MoveNext(), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get()), "zero");
  EXPECT_EQ(reader->MovePrev(), E_INVALIDARG);
  EXPECT_EQ(reader->GoTo(-1), E_INVALIDARG);
  // Three lines have indexes 0 to 2, so 3 is past the end. The index afterwards is still 0, as it
  // was before the refused moves.
  EXPECT_EQ(reader->GoTo(3), QZ_E_ENDOFFILE);
  EXPECT_EQ(reader->GetIndex(&index), S_OK);
  EXPECT_EQ(index, 0);

  EXPECT_EQ(reader->MoveLast(), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get()), "two");
  EXPECT_EQ(reader->MoveNext(), QZ_E_ENDOFFILE);
  EXPECT_EQ(reader->GoTo(1), S_OK);
  // Going to the line that is already current must work as well.
  EXPECT_EQ(reader->GoTo(1), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get()), "one");
  EXPECT_EQ(reader->MoveFirst(), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get()), "zero");
}

// One byte of the buffer is for the terminator. Size 4 leaves three, enough for "ab" but not for a
// three-byte character, so that is left out whole; size 6 leaves five and it fits. Each call
// starts again at the beginning of the line.
TEST_F(LineReaderTest, ShortBufferCutsOnACharacterBoundary) {
  CRefPtr<IQZLineReader> reader = Open("0123456789\nab" + kChinese + "\n");
  ASSERT_EQ(reader->MoveFirst(), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get(), 4), "012");
  ASSERT_EQ(reader->MoveNext(), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get(), 4), "ab");
  EXPECT_EQ(CurrentLine(reader.Get(), 6), "ab\xE4\xB8\xAD");
  uint32_t length = 0;
  char buffer[4];
  // A length of 0 is accepted only with a null buffer, where it asks for the size.
  EXPECT_EQ(reader->ReadLine(buffer, &length), E_INVALIDARG);
}

TEST_F(LineReaderTest, ReadingALineLeavesTheArchiveAtTheNextLine) {
  WriteTextFile(m_path, "skip:a\r\nb");
  CRefPtr<IQZFileArchive> archive(CreateFileArchive(m_path.c_str(), 0, 0, 0));
  char c = '\0';
  // Consumes "skip:", so the reader created next takes "a" as its first line, not the start of the
  // file.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(archive->ReadChar(&c), S_OK);
  CRefPtr<IQZLineReader> reader(CreateLineReader(archive.Get()));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->MoveFirst(), S_OK);
  EXPECT_EQ(CurrentLine(reader.Get()), "a");
  // Reader and archive share one file position. Reading the line also consumed its CR LF, so the
  // next character is b.
  EXPECT_EQ(archive->ReadChar(&c), S_OK);
  EXPECT_EQ(c, 'b');
}

TEST_F(LineReaderTest, FactoriesReportWhyTheyFailed) {
  EXPECT_EQ(OpenLineReader(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(OpenLineReader(""), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(OpenLineReader((m_path.string() + ".missing").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(QZ_E_OPENFAILED));
  EXPECT_EQ(CreateLineReader(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // A UTF-8 file with a byte that is not UTF-8 cannot be indexed.
  WriteTextFile(m_path,
                "\xEF\xBB\xBF"
                "a\n\xFF\n");
  // The bad byte is in the second line, yet opening already fails, so no reader exists for the
  // good first line either.
  EXPECT_EQ(OpenLineReader(m_path.c_str()), nullptr);
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace

}  // namespace velmora
