/*
 * Drives the file archive through its factories and interface: binary values, text, seeking, tail
 * handling, streams and error codes. The fixture supplies a path, and Open wraps the factory in a
 * pointer that calls Release. Where a test checks what was written, the writer is released first,
 * because the finished bytes are compared or read back afterwards. Out parameters are often preset
 * to a different value so that a call that fails to set them shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FileFixture.h"
#include "platform/errors.h"
#include "qzx/CharEncoder.h"
#include "qzx/qzxfilearchive.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// Releases the archive when the test ends.
struct ArchiveDeleter {
  // The archive is reference counted, so the pointer gives back its one reference and does not
  // delete the object. unique_ptr skips this call when it holds null.
  void operator()(IUnknown* object) const { object->Release(); }
};
using ArchivePtr = std::unique_ptr<IQZFileArchive, ArchiveDeleter>;

// A writeMode of 1 opens for writing and 0 for reading. The factory's null on failure becomes an
// empty pointer, so a test that dereferences the result relies on the open having worked.
ArchivePtr Open(const std::filesystem::path& path, int32_t writeMode, int32_t options, int32_t encoding) {
  return ArchivePtr(CreateFileArchive(path.c_str(), writeMode, options, encoding));
}

class FileArchiveTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this initializer runs once per test.
  // The file itself does not exist until a test creates it.
  std::filesystem::path m_path = MakeTestFolder() / "a.dat";
};

// The first value has the top bit set in its low half: sign-extending 0x80000000 while joining the
// halves would turn the high half from 1 into 0xFFFFFFFF. The second is negative as a signed
// number, and in the third each byte differs, so a mix-up on one side only is visible.
TEST_F(FileArchiveTest, SixtyFourBitValuesRoundTrip) {
  for (const uint64_t value : {0x0000000180000000ull, 0xFFFFFFFF00000001ull, 0x0102030405060708ull}) {
    {
      ArchivePtr writer = Open(m_path, 1, kArchiveRaw, 0);
      ASSERT_NE(writer, nullptr);
      EXPECT_EQ(writer->WriteInt64(static_cast<int64_t>(value)), S_OK);
      EXPECT_EQ(writer->WriteUInt64(value), S_OK);
    }
    ArchivePtr reader = Open(m_path, 0, kArchiveRaw, 0);
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    EXPECT_EQ(reader->ReadInt64(&signedValue), S_OK);
    EXPECT_EQ(reader->ReadUInt64(&unsignedValue), S_OK);
    EXPECT_EQ(static_cast<uint64_t>(signedValue), value);
    EXPECT_EQ(unsignedValue, value);
  }
}

// The halves of an integer go out high first, but each half is little-endian: 0x01020304 gives 4 3
// 2 1, then 0x05060708 gives 8 7 6 5. A double is not split this way: 1.0 is 0x3FF0000000000000
// and its eight bytes are simply reversed. The first three bytes are the UTF-8 mark.
TEST_F(FileArchiveTest, LittleEndianTextStoresHighHalfFirst) {
  {
    ArchivePtr writer = Open(m_path, 1, 0, kEncodingUtf8);
    EXPECT_EQ(writer->WriteInt64(0x0102030405060708), S_OK);
    EXPECT_EQ(writer->WriteDouble(1.0), S_OK);
  }
  EXPECT_EQ(ReadTextFile(m_path),
            Bytes({0xEF, 0xBB, 0xBF, 4, 3, 2, 1, 8, 7, 6, 5, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST_F(FileArchiveTest, ReadingPastTheEndSticksUntilASeek) {
  WriteTextFile(m_path, "ab");
  ArchivePtr reader = Open(m_path, 0, kArchiveRaw, 0);
  int32_t value = 5;
  // Four bytes are wanted and the file has two, so the read fails and also overwrites the 5 with
  // 0.
  EXPECT_EQ(reader->ReadInt32(&value), QZ_E_ENDOFFILE);
  EXPECT_EQ(value, 0);
  int32_t eof = 0;
  EXPECT_EQ(reader->IsEof(&eof), S_OK);
  EXPECT_EQ(eof, 1);
  int8_t byte = 0;
  // Even a single byte is refused now, because the end state holds until the Seek below clears it.
  EXPECT_EQ(reader->ReadInt8(&byte), QZ_E_ENDOFFILE);
  EXPECT_EQ(reader->Seek(0, kSeekBegin), S_OK);
  EXPECT_EQ(reader->ReadInt8(&byte), S_OK);
  EXPECT_EQ(byte, 'a');
  // The two refusals differ: an origin of 3 is a bad argument, while offset 5 in a two-byte file
  // is a read fault.
  EXPECT_EQ(reader->Seek(0, 3), E_INVALIDARG);
  EXPECT_EQ(reader->Seek(5, kSeekBegin), QZ_E_READFAULT);
}

TEST_F(FileArchiveTest, ModesRefuseTheOtherDirection) {
  WriteTextFile(m_path, "abc");
  ArchivePtr reader = Open(m_path, 0, 0, 0);
  EXPECT_EQ(reader->WriteString("x"), QZ_E_READONLY);
  EXPECT_EQ(reader->WriteInt32(1), QZ_E_READONLY);
  EXPECT_EQ(reader->WriteBytes("x", 1), QZ_E_READONLY);
  EXPECT_EQ(reader->WriteWideChar(u'x'), QZ_E_READONLY);
  ArchivePtr writer = Open(MakeTestFolder() / "w.dat", 1, 0, 0);
  char c = 0;
  EXPECT_EQ(writer->ReadChar(&c), QZ_E_WRITEONLY);
  // The count must not be zero here, since ReadBytes rejects zero as an invalid argument and the
  // test is about the mode.
  uint32_t count = 1;
  EXPECT_EQ(writer->ReadBytes(&c, &count), QZ_E_WRITEONLY);
  int32_t eof = 0;
  EXPECT_EQ(writer->IsEof(&eof), QZ_E_WRITEONLY);
  // These two checks pin the numeric codes. The cast is needed because the codes are negative as
  // signed values.
  EXPECT_EQ(static_cast<uint32_t>(QZ_E_WRITEONLY), 0xA0010524u);
  EXPECT_EQ(static_cast<uint32_t>(QZ_E_READONLY), 0xA0010525u);
}

// With encoding 0 the writer takes the encoding from the existing mark and starts behind it.
// Releasing it cuts the file where writing stopped, so 103 bytes shrink to 3 + 10. With the tail
// kept, "ab" replaces only the first two digits and the other eight stay.
TEST_F(FileArchiveTest, RewritingCutsTheOldTailUnlessKept) {
  WriteTextFile(m_path, "\xEF\xBB\xBF" + std::string(100, 'o'));
  {
    ArchivePtr writer = Open(m_path, 1, 0, 0);
    int32_t encoding = 0;
    EXPECT_EQ(writer->GetEncoding(&encoding), S_OK);
    EXPECT_EQ(encoding, kEncodingUtf8);
    EXPECT_EQ(writer->WriteString("0123456789"), S_OK);
  }
  // The literal is in two pieces because a hex escape runs on over following hex digits, which
  // would swallow the text after \xBF.
  EXPECT_EQ(ReadTextFile(m_path),
            "\xEF\xBB\xBF"
            "0123456789");
  {
    ArchivePtr writer = Open(m_path, 1, 0, 0);
    EXPECT_EQ(writer->SetKeepTail(1), S_OK);
    int32_t keep = 0;
    EXPECT_EQ(writer->GetKeepTail(&keep), S_OK);
    EXPECT_EQ(keep, 1);
    EXPECT_EQ(writer->WriteString("ab"), S_OK);
  }
  EXPECT_EQ(ReadTextFile(m_path),
            "\xEF\xBB\xBF"
            "ab23456789");
}

TEST_F(FileArchiveTest, TruncateEndsTheFileHere) {
  WriteTextFile(m_path, "0123456789");
  {
    ArchivePtr writer = Open(m_path, 1, kArchiveRaw, 0);
    // Keeping the tail rules out the cut at release, so the shorter file can only come from
    // Truncate.
    EXPECT_EQ(writer->SetKeepTail(1), S_OK);
    EXPECT_EQ(writer->WriteBytes("ab", 2), S_OK);
    EXPECT_EQ(writer->Truncate(), S_OK);
    uint64_t size = 0;
    EXPECT_EQ(writer->GetSize(&size), S_OK);
    EXPECT_EQ(size, 2u);
  }
  EXPECT_EQ(ReadTextFile(m_path), "ab");
}

// CreateFileArchive reports failure by null plus GetLastError, which has to be read before another
// call changes it. CreateFileArchiveWriter returns the code itself and leaves the out pointer
// null.
TEST_F(FileArchiveTest, OpeningFailuresLeaveTheReason) {
  EXPECT_EQ(CreateFileArchive("", 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(CreateFileArchive(m_path.c_str(), 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), 0xA0010520u);
  EXPECT_EQ(CreateFileArchive(m_path.parent_path().c_str(), 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), 0xA0010520u);
  IQZFileArchive* archive = nullptr;
  EXPECT_EQ(CreateFileArchiveWriter((m_path.parent_path() / "none" / "x").c_str(), 0, &archive),
            QZ_E_OPENFAILED);
  EXPECT_EQ(CreateFileArchiveWriter(nullptr, 0, &archive), E_INVALIDARG);
  EXPECT_EQ(archive, nullptr);
}

TEST_F(FileArchiveTest, ShortByteReadsSetTheEndFlag) {
  WriteTextFile(m_path, "abcd");
  ArchivePtr reader = Open(m_path, 0, kArchiveRaw, 0);
  char buffer[10];
  // The count is the room on entry and the bytes delivered on return. A short read still succeeds,
  // unlike a short ReadInt32, but it already sets the end flag.
  uint32_t count = 10;
  EXPECT_EQ(reader->ReadBytes(buffer, &count), S_OK);
  EXPECT_EQ(count, 4u);
  int32_t eof = 0;
  EXPECT_EQ(reader->IsEof(&eof), S_OK);
  EXPECT_EQ(eof, 1);
  count = 0;
  EXPECT_EQ(reader->ReadBytes(buffer, &count), E_INVALIDARG);
}

TEST_F(FileArchiveTest, TextIsReadInCodePageCharacters) {
  WriteTextFile(m_path, Bytes({0xFF, 0xFE, 'h', 0, 'i', 0, 0x2D, 0x4E}));
  ArchivePtr reader = Open(m_path, 0, 1, 0);
  int32_t format = 0;
  EXPECT_EQ(reader->GetFormat(&format), S_OK);
  EXPECT_EQ(format, kArchiveFormatText);
  char text[16];
  // Size goes in as the buffer size in bytes and comes back without the terminator: h and i take
  // one byte each and U+4E2D takes three in UTF-8, giving 5.
  int32_t size = sizeof text;
  EXPECT_EQ(reader->ReadChars(text, &size), S_OK);
  EXPECT_STREQ(text, "hi\xE4\xB8\xAD");
  EXPECT_EQ(size, 5);
  size = sizeof text;
  EXPECT_EQ(reader->ReadChars(text, &size), QZ_E_ENDOFFILE);
  EXPECT_EQ(size, 0);
  // Offsets count file bytes, so 2 is just behind the mark. Reading one UTF-16 unit from there
  // moves the position to 4.
  EXPECT_EQ(reader->Seek(2, kSeekBegin), S_OK);
  char16_t unit = 0;
  EXPECT_EQ(reader->ReadWideChar(&unit), S_OK);
  EXPECT_EQ(unit, u'h');
  uint64_t position = 0;
  EXPECT_EQ(reader->GetPosition(&position), S_OK);
  EXPECT_EQ(position, 4u);
}

TEST_F(FileArchiveTest, WriterInAnEncodingWritesItsMark) {
  IQZFileArchive* archive = nullptr;
  ASSERT_EQ(CreateFileArchiveWriter(m_path.c_str(), kEncodingUtf16Big, &archive), S_OK);
  EXPECT_EQ(archive->WriteString("A"), S_OK);
  // The refused calls must leave nothing behind, as the final comparison finds only the mark and
  // "A". A length of 5 exceeds the text and its terminator, and \xE4 alone is just the first byte
  // of a three-byte character.
  EXPECT_EQ(archive->WriteStringN("bc", 5), E_INVALIDARG);
  EXPECT_EQ(archive->WriteStringN("bc", -2), E_INVALIDARG);
  EXPECT_EQ(archive->WriteString(nullptr), QZ_E_WRITEFAULT);
  EXPECT_EQ(archive->WriteChar('\xE4'), QZ_E_WRITEFAULT);
  EXPECT_EQ(archive->Release(), 0u);
  EXPECT_EQ(ReadTextFile(m_path), Bytes({0xFE, 0xFF, 0, 'A'}));
}

TEST_F(FileArchiveTest, StreamsWorkThroughTheArchiveAndKeepItAlive) {
  IQZFileArchive* writer = CreateFileArchive(m_path.c_str(), 1, 0, kEncodingUtf8);
  ASSERT_NE(writer, nullptr);
  IStreamOut* out = nullptr;
  ASSERT_EQ(writer->GetStreamOut(&out), S_OK);
  // The stream holds a reference of its own, so one remains after the creator's is given back, and
  // the file stays open.
  EXPECT_EQ(writer->Release(), 1u);
  EXPECT_EQ(out->Write("<root/>"), S_OK);
  EXPECT_EQ(out->WriteBytes("\n", 1), S_OK);
  EXPECT_EQ(out->Write(nullptr), E_INVALIDARG);
  IStreamIn* in = nullptr;
  ASSERT_EQ(out->QueryInterface(IID_IStreamIn, reinterpret_cast<void**>(&in)), S_OK);
  void* unknown = nullptr;
  ASSERT_EQ(out->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, in);
  // Two releases through the same pointer return the references from both QueryInterface calls.
  // This works because IUnknown and IStreamIn were just shown to be the same address.
  in->Release();
  in->Release();
  EXPECT_EQ(out->Release(), 0u);
  EXPECT_EQ(ReadTextFile(m_path), "\xEF\xBB\xBF<root/>\n");

  ArchivePtr reader = Open(m_path, 0, 0, 0);
  IStreamIn* stream = CreateFileStream(reader.get());
  ASSERT_NE(stream, nullptr);
  char text[32];
  int32_t size = sizeof text;
  EXPECT_EQ(stream->Read(text, &size), S_OK);
  EXPECT_STREQ(text, "<root/>\n");
  EXPECT_EQ(stream->Read(text, nullptr), E_INVALIDARG);
  stream->Release();
  EXPECT_EQ(CreateFileStream(nullptr), nullptr);
}

TEST_F(FileArchiveTest, ArchiveAnswersItsOwnIdentifier) {
  ArchivePtr archive = Open(m_path, 1, kArchiveRaw, 0);
  void* out = nullptr;
  ASSERT_EQ(archive->QueryInterface(IID_IQZFileArchive, &out), S_OK);
  EXPECT_EQ(out, archive.get());
  // Returns the reference QueryInterface added; the one owned by ArchivePtr is still there for the
  // calls below.
  archive->Release();
  EXPECT_EQ(archive->QueryInterface(IID_IStreamIn, &out), E_NOINTERFACE);
  int32_t format = 0;
  EXPECT_EQ(archive->GetFormat(&format), S_OK);
  EXPECT_EQ(format, kArchiveFormatRaw);
}

}  // namespace

}  // namespace velmora
