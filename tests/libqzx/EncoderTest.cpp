/*
 * Checks writing and reading text files in several encodings, where the program's own text is
 * UTF-8 and the file may hold plain bytes, UTF-8 or UTF-16 in either byte order, with or without a
 * mark at the start. SetupEncoding must run before text is written or read. Reading decodes a
 * whole character at once and hands out its bytes one by one, which is why positions, seeks and
 * small buffers get their own tests. The last table compares decoding from memory with reading the
 * same bytes through a file archive.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileFixture.h"
#include "platform/errors.h"
#include "qzx/CharEncoder.h"
#include "qzx/FileReadWriter.h"
#include "qzx/qzxexception.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// Text with 1-, 2-, 3- and 4-byte characters and line breaks.
const std::string kText = "Hi \xC3\xBC \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80!\r\nend";

std::string WriteText(const std::filesystem::path& path, int32_t code, const std::string& text,
                      int32_t buffer) {
  // Starts without a file, so bytes from an earlier, longer text cannot remain behind the new one.
  std::filesystem::remove(path);
  {
    // The block ends before the file is read back. The writer is declared after the file and so
    // destroyed first, while the descriptor is still open for anything it has buffered.
    ScopedFile file(path, true);
    CFileReadWriter writer(file.fd(), 0, code, buffer);
    EXPECT_EQ(writer.SetupEncoding(), 1);
    EXPECT_EQ(writer.WriteString(text.c_str()), 1);
  }
  return ReadTextFile(path);
}

// Reads the whole text back through ReadChars with a small text buffer.
std::string ReadText(const std::filesystem::path& path, int32_t code, int32_t buffer, int32_t chunk) {
  ScopedFile file(path, false);
  CFileReadWriter reader(file.fd(), CFileReadWriter::kReadMode, code, buffer);
  EXPECT_EQ(reader.SetupEncoding(), 1);
  std::string text;
  char part[16];
  int32_t count = 0;
  // The chunk may not exceed the 16 bytes of part. The last piece arrives together with the
  // end-of-file error, so it is appended before that error ends the loop.
  while (reader.ReadChars(part, chunk, &count) != nullptr) {
    text.append(part, static_cast<size_t>(count));
    if (GetLastError() == ERROR_HANDLE_EOF) break;
  }
  return text;
}

struct EncoderCase {
  const char* name;
  int32_t code;
  // The bytes expected in front of the text; empty for the encoding that writes none.
  std::string mark;
  std::string encodedPrefix;  // "A\xE4\xB8\xAD" (A and a CJK character) as the file holds it
};

class EncoderConformanceTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderConformanceTest, WritesTheMarkAndTheEncodedText) {
  const EncoderCase& c = GetParam();
  const std::string bytes = WriteText(MakeTestFolder() / "t.txt", c.code, "A\xE4\xB8\xAD", 4096);
  EXPECT_EQ(bytes, c.mark + c.encodedPrefix);
}

TEST_P(EncoderConformanceTest, RoundTripsWithTheMarkAcrossEveryBufferBoundary) {
  const EncoderCase& c = GetParam();
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  // Buffers of 8 to 24 bytes and up to three extra characters in front move the multi-byte
  // characters across the buffer ends. A chunk of 2 is smaller than the 3- and 4-byte characters,
  // so their rest must survive until the next call. Reading with code 0 leaves the encoding to be
  // found from the mark.
  for (int32_t buffer = 8; buffer <= 24; ++buffer) {
    for (const std::string pad : {"", "x", "xy", "xyz"}) {
      WriteText(path, c.code, pad + kText, buffer);
      for (const int32_t chunk : {2, 5, 16}) {
        EXPECT_EQ(ReadText(path, 0, buffer, chunk), pad + kText) << "buffer " << buffer << " chunk " << chunk;
      }
    }
  }
}

TEST_P(EncoderConformanceTest, ReadsAFileWithoutMarkWhenTheCodeIsGiven) {
  const EncoderCase& c = GetParam();
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  const std::string bytes = WriteText(path, c.code, kText, 4096);
  // Cuts off the mark, so the code passed to the reader is the only hint at the encoding.
  WriteTextFile(path, bytes.substr(c.mark.size()));
  EXPECT_EQ(ReadText(path, c.code, 8, 16), kText);
}

// U+4E2D is stored as 2D 4E or 4E 2D depending on the byte order. The Ansi row writes the UTF-8
// bytes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, EncoderConformanceTest,
    testing::Values(EncoderCase{"Ansi", kEncodingAnsi, "", "A\xE4\xB8\xAD"},
                    EncoderCase{"Utf16", kEncodingUtf16, Bytes({0xFF, 0xFE}), Bytes({0x41, 0, 0x2D, 0x4E})},
                    EncoderCase{"Utf16Big", kEncodingUtf16Big, Bytes({0xFE, 0xFF}),
                                Bytes({0, 0x41, 0x4E, 0x2D})},
                    EncoderCase{"Utf8", kEncodingUtf8, Bytes({0xEF, 0xBB, 0xBF}), "A\xE4\xB8\xAD"}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return info.param.name; });

TEST(EncoderTest, CharacterOutsideTheBmpStaysOneSequence) {
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  EXPECT_EQ(WriteText(path, kEncodingUtf8, "\xF0\x9F\x98\x80", 4096),
            Bytes({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}));
  // U+1F600 becomes the surrogate pair D83D DE00, stored low byte first.
  EXPECT_EQ(WriteText(path, kEncodingUtf16, "\xF0\x9F\x98\x80", 4096),
            Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(EncoderTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  // The byte FF can never occur in UTF-8 and becomes U+FFFD, which is EF BF BD. The literal is
  // split because b is a hex digit and would otherwise be taken into the escape.
  EXPECT_EQ(WriteText(path, kEncodingUtf8,
                      "a\xFF"
                      "b",
                      4096),
            Bytes({0xEF, 0xBB, 0xBF, 'a', 0xEF, 0xBF, 0xBD, 'b'}));
  // Ansi output passes the same byte through without a check.
  EXPECT_EQ(WriteText(path, kEncodingAnsi,
                      "a\xFF"
                      "b",
                      4096),
            "a\xFF"
            "b");
}

struct DetectCase {
  const char* name;
  std::string bytes;
  int32_t code;
};

class DetectEncodingTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectEncodingTest, JudgesTheMarkAndKeepsThePosition) {
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  WriteTextFile(path, GetParam().bytes);
  ScopedFile file(path, false);
  // Starts away from the beginning: detection must still judge the first bytes of the file and
  // then return to position 1.
  lseek(file.fd(), 1, SEEK_SET);
  EXPECT_EQ(DetectEncoding(file.fd()), GetParam().code);
  EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 1);
}

// FF FE followed by two zero bytes is taken as UTF-16, not as the UTF-32 mark that begins the same
// way. An incomplete mark counts as plain text, and an empty file has no encoding at all.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectEncodingTest,
    testing::Values(DetectCase{"Utf8", Bytes({0xEF, 0xBB, 0xBF, 'a'}), kEncodingUtf8},
                    DetectCase{"Utf16Big", Bytes({0xFE, 0xFF, 0, 'a'}), kEncodingUtf16Big},
                    DetectCase{"Utf16", Bytes({0xFF, 0xFE, 'a', 0}), kEncodingUtf16},
                    DetectCase{"Utf16BeforeZeros", Bytes({0xFF, 0xFE, 0, 0}), kEncodingUtf16},
                    DetectCase{"NoMark", "abc", kEncodingAnsi}, DetectCase{"OneByte", "a", kEncodingAnsi},
                    DetectCase{"HalfAMark", Bytes({0xEF, 0xBB}), kEncodingAnsi},
                    DetectCase{"Empty", "", kEncodingNone}),
    [](const testing::TestParamInfo<DetectCase>& info) { return info.param.name; });

TEST(EncoderTest, LookupByCode) {
  EXPECT_EQ(GetEncoderByCode(kEncodingUtf7), nullptr);
  EXPECT_EQ(GetEncoderByCode(kEncodingNone), nullptr);
  ASSERT_NE(GetEncoderByCode(kEncodingUtf16Big), nullptr);
  EXPECT_TRUE(GetEncoderByCode(kEncodingUtf16Big)->IsBigEndian());
  EXPECT_FALSE(GetEncoderByCode(kEncodingUtf16)->IsBigEndian());
  EXPECT_EQ(DetectEncoding(INVALID_HFILE), kEncodingNone);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

// A reader over bytes already in a file, in the given encoding.
class ReaderTest : public testing::Test {
 protected:
  CFileReadWriter& Open(const std::string& bytes, int32_t code) {
    m_path = MakeTestFolder() / "t.txt";
    WriteTextFile(m_path, bytes);
    m_file = std::make_unique<ScopedFile>(m_path, false);
    // The buffer of 8 bytes is small enough that even short test files can cross its end.
    m_reader = std::make_unique<CFileReadWriter>(m_file->fd(), CFileReadWriter::kReadMode, code, 8);
    EXPECT_EQ(m_reader->SetupEncoding(), 1);
    return *m_reader;
  }
  uint64_t Position() {
    uint64_t position = 0;
    EXPECT_EQ(m_reader->GetPosition(&position), 1);
    return position;
  }

  std::filesystem::path m_path;
  std::unique_ptr<ScopedFile> m_file;
  // Declared after m_file so that it is destroyed first: it works on the descriptor that m_file
  // owns.
  std::unique_ptr<CFileReadWriter> m_reader;
};

TEST_F(ReaderTest, RestOfACharacterComesFromTheQueue) {
  CFileReadWriter& reader = Open(Bytes({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD, 'z'}), 0);
  EXPECT_EQ(reader.ReadChar(), '\xE4');
  // The position is already 3 + 3 = 6, behind the whole character, although two of its bytes are
  // still waiting in the queue. It stays at 6 until they are read.
  EXPECT_EQ(Position(), 6u);
  EXPECT_EQ(reader.ReadChar(), '\xB8');
  EXPECT_EQ(reader.ReadChar(), '\xAD');
  EXPECT_EQ(Position(), 6u);
  EXPECT_EQ(reader.ReadChar(), 'z');
}

TEST_F(ReaderTest, SeekDropsTheQueuedBytes) {
  CFileReadWriter& reader = Open(Bytes({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD, 'z'}), 0);
  EXPECT_EQ(reader.ReadChar(), '\xE4');
  ASSERT_EQ(reader.Seek(3, FILE_BEGIN), 1);
  EXPECT_EQ(reader.ReadChar(), '\xE4');
  // Moving by 0 still empties the queue. The two remaining bytes of the character are lost, and
  // reading goes on at position 6 with z.
  ASSERT_EQ(reader.Seek(0, FILE_CURRENT), 1);
  EXPECT_EQ(reader.ReadChar(), 'z');
}

TEST_F(ReaderTest, Utf16SurrogatesReadAsOneCharacter) {
  CFileReadWriter& reader = Open(Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x3D, 0xD8, 'A', 0}), 0);
  std::string text;
  // The eight bytes are four for the pair, three for the replacement of the lone high surrogate,
  // and one for A, which must not be swallowed with it.
  for (int i = 0; i < 8; ++i) text += reader.ReadChar();
  EXPECT_EQ(text,
            "\xF0\x9F\x98\x80\xEF\xBF\xBD"
            "A");
}

TEST_F(ReaderTest, AnsiWideCharOfALoneLeadByteAtTheEndIsTheEndOfFile) {
  CFileReadWriter& reader = Open("a\xE4", kEncodingAnsi);
  char16_t unit = 0;
  GetEncoderByCode(kEncodingAnsi)->ReadWideChar(reader, &unit);
  EXPECT_EQ(unit, u'a');
  // E4 announces a 3-byte character, but the file ends after it, so this is the end of the file
  // and not a question mark.
  EXPECT_THROW(GetEncoderByCode(kEncodingAnsi)->ReadWideChar(reader, &unit), CQZXException);
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
}

TEST_F(ReaderTest, AnsiWideCharOfABadSequenceIsAQuestionMark) {
  CFileReadWriter& reader = Open(
      "\xE4"
      "ab\xF0\x9F\x98\x80",
      kEncodingAnsi);
  char16_t unit = 0;
  // E4 takes the two following bytes with it, so a and b are consumed and do not come back as
  // characters.
  GetEncoderByCode(kEncodingAnsi)->ReadWideChar(reader, &unit);
  EXPECT_EQ(unit, u'?');
  // U+1F600 does not fit into one 16-bit unit and also becomes a question mark.
  GetEncoderByCode(kEncodingAnsi)->ReadWideChar(reader, &unit);
  EXPECT_EQ(unit, u'?');
}

TEST_F(ReaderTest, Utf8ReadsRejectMalformedText) {
  CFileReadWriter& reader = Open(Bytes({0xEF, 0xBB, 0xBF, 0xE4, 'x', 'y', 0xF0, 0x9F, 0x98, 0x80}), 0);
  EXPECT_THROW(reader.ReadChar(), CQZXException);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // 3 bytes of mark and the three bytes E4 x y lead to offset 6, where the 4-byte character
  // starts. It is well formed but does not fit into one unit, so the wide read throws.
  ASSERT_EQ(reader.Seek(6, FILE_BEGIN), 1);
  char16_t unit = 0;
  EXPECT_THROW(GetEncoderByCode(kEncodingUtf8)->ReadWideChar(reader, &unit), CQZXException);
}

// What a text archive reads from the file, character by character, and how its reading ends.
std::pair<std::string, HRESULT> ReadThroughArchive(const std::filesystem::path& path) {
  CRefPtr<IQZFileArchive> archive(CreateFileArchive(path.c_str(), 0, 0, 0));
  EXPECT_TRUE(archive);
  std::string text;
  for (;;) {
    char c = '\0';
    const HRESULT hr = archive->ReadChar(&c);
    // A normal end becomes S_OK, as DecodeFileText reports it. Other failures keep their code,
    // together with the text read up to that point.
    if (hr == QZ_E_ENDOFFILE) return {text, S_OK};
    if (FAILED(hr)) return {text, hr};
    text += c;
  }
}

struct DecodeCase {
  const char* name;
  std::string bytes;
};

class DecodeFileTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFileTextTest, DecodesAsATextArchiveReads) {
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  WriteTextFile(path, GetParam().bytes);
  const auto [expected, ending] = ReadThroughArchive(path);
  // Old content must be replaced, not extended, and after a failure the text must match what the
  // archive had delivered before it failed.
  std::string text = "old";
  EXPECT_EQ(DecodeFileText(
                {reinterpret_cast<const uint8_t*>(GetParam().bytes.data()), GetParam().bytes.size()}, text),
            ending);
  EXPECT_EQ(text, expected);
}

// The rows hold input only, because the expected text and result come from the archive at run
// time. They cover a mark with nothing behind it, sequences cut off at the end, lone surrogates
// and an odd last byte.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeFileTextTest,
    testing::Values(
        DecodeCase{"Empty", ""}, DecodeCase{"AnsiKeepsEveryByte", Bytes({'a', 0, 0xFF, 0xE4, '\n'})},
        DecodeCase{"Utf8Text", "\xEF\xBB\xBF" + kText}, DecodeCase{"Utf8MarkAlone", "\xEF\xBB\xBF"},
        DecodeCase{"Utf8BadLeadFails", Bytes({0xEF, 0xBB, 0xBF, 'a', 0x80, 'b'})},
        DecodeCase{"Utf8BadContinuationFails", Bytes({0xEF, 0xBB, 0xBF, 0xE4, 'x', 'y', 'z'})},
        DecodeCase{"Utf8CutAtTheEndEnds", Bytes({0xEF, 0xBB, 0xBF, 'a', 0xE4, 'x'})},
        DecodeCase{"Utf16Pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'A', 0})},
        DecodeCase{"Utf16LoneSurrogates", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'A', 0, 0x00, 0xDE, 'B', 0})},
        DecodeCase{"Utf16HighSurrogateAtTheEnd", Bytes({0xFF, 0xFE, 'A', 0, 0x3D, 0xD8})},
        DecodeCase{"Utf16OddByteAtTheEnd", Bytes({0xFF, 0xFE, 'A', 0, 'B'})},
        DecodeCase{"Utf16BigText", Bytes({0xFE, 0xFF, 0x4E, 0x2D, 0, '\n', 0xD8, 0x3D, 0xDE, 0x00})}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(EncoderTest, WideCharactersAreWrittenInTheirEncoding) {
  const std::filesystem::path path = MakeTestFolder() / "t.txt";
  {
    ScopedFile file(path, true);
    CFileReadWriter writer(file.fd(), 0, kEncodingUtf8, 8);
    ASSERT_EQ(writer.SetupEncoding(), 1);
    // The result is the number of bytes written: three for U+4E2D and two for U+00FC.
    EXPECT_EQ(GetEncoderByCode(kEncodingUtf8)->WriteWideChar(writer, u'\u4E2D'), 3);
    EXPECT_EQ(GetEncoderByCode(kEncodingUtf8)->WriteWideChar(writer, u'\u00FC'), 2);
    // Half of a surrogate pair and a lone lead byte are no characters, so both are refused. The
    // final comparison shows that they leave nothing in the file and that the writer can still be
    // used for the exclamation mark.
    EXPECT_THROW(GetEncoderByCode(kEncodingUtf8)->WriteWideChar(writer, u'\xD83D'), CQZXException);
    EXPECT_THROW(writer.WriteChar('\xE4'), CQZXException);
    writer.WriteChar('!');
  }
  EXPECT_EQ(ReadTextFile(path), "\xEF\xBB\xBF\xE4\xB8\xAD\xC3\xBC!");
}

}  // namespace

}  // namespace velmora
