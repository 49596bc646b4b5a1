/*
 * Tests the buffered reader and writer that works on an open descriptor: byte order, buffering,
 * seeking, encoding marks and text. An object is constructed, then SetupEncoding must succeed
 * before data is read or written. The ReadWriterTest fixture keeps the descriptor and the object
 * together, and its Close tears both down and returns the bytes on disk. The table-driven seek and
 * string tests build on that fixture, while the byte order test opens its own files. Failures show
 * as 0, null or an exception, often with the reason in GetLastError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FileFixture.h"
#include "platform/errors.h"
#include "qzx/CharEncoder.h"
#include "qzx/FileReadWriter.h"
#include "qzx/qzxexception.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// Gives the logical position, which in write mode includes bytes still waiting in the buffer.
uint64_t PositionOf(const CFileReadWriter& file) {
  uint64_t position = 0;
  EXPECT_EQ(file.GetPosition(&position), 1);
  return position;
}

// One combination of flags and encoding with the bytes it must produce. The same flags serve both
// passes; the test adds kReadMode for reading back.
struct OrderCase {
  const char* name;
  uint32_t flags;
  int32_t code;
  std::string bytes;  // after any mark
};

class ByteOrderTest : public testing::TestWithParam<OrderCase> {};

// Writes 0x1234 and 1.0f, whose bit pattern is 0x3F800000, compares the bytes behind the mark,
// then reads both back with the same settings. The byte comparison is needed because a round trip
// alone would pass with either order.
TEST_P(ByteOrderTest, SixteenBitValuesFollowTheArchiveOrder) {
  const OrderCase& c = GetParam();
  const std::filesystem::path path = MakeTestFolder() / "v.bin";
  int32_t markLength = 0;
  {
    ScopedFile file(path, true);
    // Declared after the descriptor, so it is destroyed first and can still write out its buffer.
    CFileReadWriter writer(file.fd(), c.flags, c.code);
    ASSERT_EQ(writer.SetupEncoding(), 1);
    // Without an encoder there is no mark to skip, and markLength stays 0.
    if (writer.GetEncoder() != nullptr) writer.GetEncoder()->GetBom(&markLength);
    writer.WriteInt16(0x1234);
    writer.WriteFloat(1.0f);
  }
  EXPECT_EQ(ReadTextFile(path).substr(static_cast<size_t>(markLength)), c.bytes);
  ScopedFile file(path, false);
  CFileReadWriter reader(file.fd(), c.flags | CFileReadWriter::kReadMode, c.code);
  ASSERT_EQ(reader.SetupEncoding(), 1);
  EXPECT_EQ(reader.ReadInt16(), 0x1234);
  EXPECT_EQ(reader.ReadFloat(), 1.0f);
}

// Raw data and UTF-7, which gets no encoder, both put the most significant byte first. With the
// other two encodings the order follows the encoding: 34 12 for UTF-8 and 12 34 for big-endian
// UTF-16.
INSTANTIATE_TEST_SUITE_P(Table, ByteOrderTest,
                         testing::Values(OrderCase{"RawIsMostSignificantFirst", CFileReadWriter::kRaw, 0,
                                                   Bytes({0x12, 0x34, 0x3F, 0x80, 0, 0})},
                                         OrderCase{"Utf8TextIsLittleEndian", 0, kEncodingUtf8,
                                                   Bytes({0x34, 0x12, 0, 0, 0x80, 0x3F})},
                                         OrderCase{"Utf16BigTextIsBigEndian", 0, kEncodingUtf16Big,
                                                   Bytes({0x12, 0x34, 0x3F, 0x80, 0, 0})},
                                         OrderCase{"Utf7TextHasNoEncoder", 0, kEncodingUtf7,
                                                   Bytes({0x12, 0x34, 0x3F, 0x80, 0, 0})}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

class ReadWriterTest : public testing::Test {
 protected:
  // Replaces the content of m_path before opening it. Call Close first if a writer is still open:
  // assigning m_file closes the old descriptor while the old m_rw still exists. The default buffer
  // size of 8 is small so that short test data can exceed it.
  CFileReadWriter& OpenReader(const std::string& bytes, uint32_t flags = CFileReadWriter::kRaw,
                              int32_t code = 0, int32_t buffer = 8) {
    WriteTextFile(m_path, bytes);
    m_file = std::make_unique<ScopedFile>(m_path, false);
    m_rw = std::make_unique<CFileReadWriter>(m_file->fd(), flags | CFileReadWriter::kReadMode, code, buffer);
    EXPECT_EQ(m_rw->SetupEncoding(), 1);
    return *m_rw;
  }
  // ScopedFile creates a missing file but does not truncate an existing one, so old content stays
  // until it is overwritten.
  CFileReadWriter& OpenWriter(uint32_t flags = CFileReadWriter::kRaw, int32_t code = 0, int32_t buffer = 8) {
    m_file = std::make_unique<ScopedFile>(m_path, true);
    m_rw = std::make_unique<CFileReadWriter>(m_file->fd(), flags, code, buffer);
    EXPECT_EQ(m_rw->SetupEncoding(), 1);
    return *m_rw;
  }
  // The order matters: destroying m_rw writes out what is buffered, which needs the descriptor
  // that m_file closes next. Only then is the file read.
  std::string Close() {
    m_rw.reset();
    m_file.reset();
    return ReadTextFile(m_path);
  }

  std::filesystem::path m_path = MakeTestFolder() / "f.bin";
  // Must stay declared before m_rw. Members are destroyed in reverse order, so the descriptor
  // outlives the object using it even when a test never calls Close.
  std::unique_ptr<ScopedFile> m_file;
  std::unique_ptr<CFileReadWriter> m_rw;
};

// ReadBytes can hand over a partial result and returns 2 of 3. ReadInt32 has no way to return half
// a value, so with two of four bytes available it throws.
TEST_F(ReadWriterTest, ShortReadsReportTheEndOfTheFile) {
  CFileReadWriter& reader = OpenReader("ab");
  char bytes[3];
  EXPECT_EQ(reader.ReadBytes(bytes, 3), 2u);
  EXPECT_TRUE(GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_SUCCESS);
  ASSERT_EQ(reader.Seek(0, FILE_BEGIN), 1);
  EXPECT_THROW(reader.ReadInt32(), CQZXException);
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
}

// The single byte on each side puts the 1000-byte block off the buffer's boundary and shows that
// small and large transfers keep their order. Multiplying by 7 gives 256 different bytes before
// the pattern repeats, so shifted data does not compare equal.
TEST_F(ReadWriterTest, LargeTransfersPassTheBufferInWholeMultiples) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  CFileReadWriter& writer = OpenWriter();
  writer.WriteInt8(1);
  EXPECT_EQ(writer.WriteBytes(data.data(), static_cast<uint32_t>(data.size())), 1);
  writer.WriteInt8(2);
  EXPECT_EQ(Close(), "\x01" + data + "\x02");
  CFileReadWriter& reader = OpenReader("\x01" + data + "\x02");
  EXPECT_EQ(reader.ReadInt8(), 1);
  std::string back(data.size(), '\0');
  EXPECT_EQ(reader.ReadBytes(back.data(), static_cast<uint32_t>(back.size())), data.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(reader.ReadInt8(), 2);
  EXPECT_EQ(PositionOf(reader), data.size() + 2);
}

// The result is 1 or 0 as Seek returns it, and the position is the one expected afterwards,
// whether the seek worked or not.
struct SeekCase {
  const char* name;
  int64_t offset;
  DWORD origin;
  int result;
  uint64_t position;
};

class SeekTest : public ReadWriterTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, StaysInsideTheFile) {
  const SeekCase& c = GetParam();
  CFileReadWriter& reader = OpenReader("0123456789");
  // Moves to offset 2, the starting point for the relative cases and the position a refused seek
  // must leave alone.
  reader.ReadInt16();
  EXPECT_EQ(reader.Seek(c.offset, c.origin), c.result);
  EXPECT_EQ(PositionOf(reader), c.position);
}

// The valid range includes the size itself, so 10 passes and 11 fails. From offset 2, +3 gives 5
// while -3 would give -1 and is refused; -1 from the end gives 9.
INSTANTIATE_TEST_SUITE_P(Table, SeekTest,
                         testing::Values(SeekCase{"ToTheSize", 10, FILE_BEGIN, 1, 10},
                                         SeekCase{"BeyondTheSize", 11, FILE_BEGIN, 0, 2},
                                         SeekCase{"FromTheEndForward", 1, FILE_END, 0, 2},
                                         SeekCase{"FromTheEndBack", -1, FILE_END, 1, 9},
                                         SeekCase{"FromTheCurrent", 3, FILE_CURRENT, 1, 5},
                                         SeekCase{"BeforeTheStart", -3, FILE_CURRENT, 0, 2},
                                         SeekCase{"BadOrigin", 0, 3, 0, 2}),
                         [](const testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

TEST_F(ReadWriterTest, SeekInWriteModeSeesOnlyWhatIsOnDisk) {
  // A 4096-byte buffer holds all 100 bytes back, so the file is still empty and offset 50 lies
  // beyond it. After Flush the same seek succeeds, and the y replaces one byte without shortening
  // the file.
  CFileReadWriter& writer = OpenWriter(CFileReadWriter::kRaw, 0, 4096);
  const std::string hundred(100, 'x');
  ASSERT_EQ(writer.WriteBytes(hundred.data(), 100), 1);
  EXPECT_EQ(writer.Seek(50, FILE_BEGIN), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(PositionOf(writer), 100u);
  ASSERT_EQ(writer.Flush(), 1);
  EXPECT_EQ(writer.Seek(50, FILE_BEGIN), 1);
  writer.WriteInt8('y');
  EXPECT_EQ(Close(), std::string(50, 'x') + "y" + std::string(49, 'x'));
}

// The mark takes three bytes, so the first position is 3 and a seek to 0 also ends there.
// Otherwise the mark would be read as text.
TEST_F(ReadWriterTest, PositionsInsideTheMarkMoveBehindIt) {
  CFileReadWriter& reader = OpenReader(Bytes({0xEF, 0xBB, 0xBF, 'a', 'b'}), 0, 0);
  EXPECT_EQ(PositionOf(reader), 3u);
  reader.ReadChar();
  ASSERT_EQ(reader.Seek(0, FILE_BEGIN), 1);
  EXPECT_EQ(PositionOf(reader), 3u);
  EXPECT_EQ(reader.ReadChar(), 'a');
}

TEST_F(ReadWriterTest, AFileWithoutTheMarkKeepsItsFirstBytes) {
  CFileReadWriter& reader = OpenReader("abcd", 0, kEncodingUtf8);
  EXPECT_EQ(reader.ReadChar(), 'a');
  // UTF-8 was requested but no mark was found, so offset 1 is ordinary text and is not moved to 3.
  ASSERT_EQ(reader.Seek(1, FILE_BEGIN), 1);
  EXPECT_EQ(reader.ReadChar(), 'b');
}

TEST_F(ReadWriterTest, NewTextFilesGetTheirMarkAtOnce) {
  OpenWriter(0, kEncodingUtf16);
  // Read while the writer is still open: the mark is on disk as soon as SetupEncoding returns,
  // without waiting for a flush.
  EXPECT_EQ(ReadTextFile(m_path), Bytes({0xFF, 0xFE}));
  Close();
  // The file has to go, because OpenWriter keeps existing content and the next case would start
  // with the old mark.
  std::filesystem::remove(m_path);
  OpenWriter(0, kEncodingAnsi);
  EXPECT_EQ(Close(), "");
  std::filesystem::remove(m_path);
  CFileReadWriter& writer = OpenWriter(0, kEncodingNone);
  EXPECT_EQ(writer.GetEncoding(), kEncodingAnsi);
}

// The mark FE FF overrides the missing encoding choice. Writing starts behind it, so N replaces
// only the o, and the rest remains because this class does not cut the tail itself.
TEST_F(ReadWriterTest, RewritingAnExistingTextFileKeepsItsEncoding) {
  WriteTextFile(m_path, Bytes({0xFE, 0xFF, 0, 'o', 0, 'l', 0, 'd'}));
  CFileReadWriter& writer = OpenWriter(0, kEncodingNone);
  EXPECT_EQ(writer.GetEncoding(), kEncodingUtf16Big);
  ASSERT_EQ(writer.WriteString("N"), 1);
  EXPECT_EQ(Close(), Bytes({0xFE, 0xFF, 0, 'N', 0, 'l', 0, 'd'}));
}

struct StringNCase {
  const char* name;
  const char* text;
  // Counted in bytes of the text. -1 stands for the whole text, and the largest accepted value is
  // one more than its length, which includes the terminator.
  int32_t length;
  int result;
  std::string written;
};

class WriteStringNTest : public ReadWriterTest, public testing::WithParamInterface<StringNCase> {};

TEST_P(WriteStringNTest, WritesTheRequestedPart) {
  const StringNCase& c = GetParam();
  CFileReadWriter& writer = OpenWriter(0, kEncodingAnsi);
  EXPECT_EQ(writer.WriteStringN(c.text, c.length), c.result);
  EXPECT_EQ(Close(), c.written);
}

// For "abc", 4 writes the zero character too and 5 is refused. Three bytes of "a" plus a
// three-byte character would end inside that character, so only "a" is written and the call still
// succeeds. Refused calls leave the file empty.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteStringNTest,
    testing::Values(StringNCase{"WithZeroCharacter", "abc", 4, 1, std::string("abc\0", 4)},
                    StringNCase{"Whole", "abc", 3, 1, "abc"},
                    StringNCase{"WholeByMinusOne", "abc", -1, 1, "abc"},
                    StringNCase{"Prefix", "abc", 2, 1, "ab"},
                    StringNCase{"NeverACutCharacter", "a\xE4\xB8\xAD", 3, 1, "a"},
                    StringNCase{"Nothing", "abc", 0, 1, ""}, StringNCase{"TooLong", "abc", 5, 0, ""},
                    StringNCase{"BelowMinusOne", "abc", -2, 0, ""},
                    StringNCase{"NullText", nullptr, 1, 0, ""}),
    [](const testing::TestParamInfo<StringNCase>& info) { return info.param.name; });

TEST_F(ReadWriterTest, ReadCharsCountsFileUnits) {
  // "ab" and a CJK character in UTF-16: three units, five code-page bytes.
  CFileReadWriter& reader = OpenReader(Bytes({0xFF, 0xFE, 'a', 0, 'b', 0, 0x2D, 0x4E, 'c', 0}), 0, 0);
  char text[16];
  int32_t count = 0;
  // Room for 4 means three bytes and a terminator, so the converted character is split after its
  // first byte. Its other two bytes are kept for the next call.
  ASSERT_NE(reader.ReadChars(text, 4, &count), nullptr);
  EXPECT_STREQ(text, "ab\xE4");
  ASSERT_NE(reader.ReadChars(text, 16, &count), nullptr);
  EXPECT_STREQ(text,
               "\xB8\xAD"
               "c");
  // Two held-back bytes plus c. The call returns text and still sets the end-of-file error, since
  // the data ran out before the buffer was full; only the following call returns null.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  EXPECT_EQ(reader.ReadChars(text, 16, &count), nullptr);
  EXPECT_EQ(reader.ReadChars(nullptr, 16, &count), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(ReadWriterTest, WritesAreRefusedInReadMode) {
  CFileReadWriter& reader = OpenReader("abc");
  EXPECT_EQ(reader.WriteBytes("x", 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // The typed write reports the refusal by throwing, where WriteBytes returns 0. Fill shows that
  // the reader still works after both.
  EXPECT_THROW(reader.WriteInt16(1), CQZXException);
  EXPECT_EQ(reader.Fill(2), 1);
}

}  // namespace

}  // namespace velmora
