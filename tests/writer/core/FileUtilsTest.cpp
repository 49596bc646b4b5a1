/*
 * Checks the helpers for file names, version texts, CRCs, file sizes and file times against fixed
 * expected values. Table rows feed the parameterized tests, and the name in a row becomes part of
 * the test's name. The file cases write into a folder held by their fixture, and the local time
 * case changes the process's time zone while it reads.
 */
#include "writer/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {
namespace {

using testkit::CScopedEnv;
using testkit::MakeTestFolder;
using testkit::WriteTextFile;

namespace fs = std::filesystem;

struct NameRow {
  const char* name;
  const char* path;
  const char* fileName;
};

class FileNameTest : public testing::TestWithParam<NameRow> {};

// Only the last part of the path is searched for a dot: "/work/v1.2/readme" keeps "readme",
// "prog.hex.bak" loses just ".bak", and ".hex" leaves an empty name.
TEST_P(FileNameTest, DropsFoldersAndTheLastExtension) {
  EXPECT_EQ(GetFileNameFromPath(GetParam().path), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(Table, FileNameTest,
                         testing::Values(NameRow{"Backslash", "C:\\work\\prog.hex.bak", "prog.hex"},
                                         NameRow{"Slash", "/work/prog.hex.bak", "prog.hex"},
                                         NameRow{"MixedSeparators", "work/sub\\prog.hex.bak", "prog.hex"},
                                         NameRow{"DotOnlyInAFolder", "/work/v1.2/readme", "readme"},
                                         NameRow{"Bare", "readme", "readme"},
                                         NameRow{"EndsInASeparator", "/work/", ""},
                                         NameRow{"OnlyALeadingDot", "/work/.hex", ""},
                                         NameRow{"MultiByteName", "/work/固件.hex", "固件"},
                                         NameRow{"Empty", "", ""}, NameRow{"Null", nullptr, ""}),
                         [](const testing::TestParamInfo<NameRow>& info) {
                           // googletest takes only ASCII letters, digits and underscores here, and
                           // no name twice in a table.
                           return std::string(info.param.name);
                         });

// Separators and the names "." and ".." must fail, since they would lead out of the folder a
// version is joined to, while the dot inside "04.20" passes.
TEST(VersionTextTest, OnlyAPlainNameCanBeAFirmwareFolder) {
  for (const char* plain : {"04.20", "4.21", "v2_beta-1", "A"})
    EXPECT_TRUE(IsPlainVersionText(plain)) << plain;
  for (const char* refused : {"", ".", "..", "../04.20", "04/20", "04\\20", "04 20", "04.2\n", "版本"})
    EXPECT_FALSE(IsPlainVersionText(refused)) << refused;
}

TEST(FileNamePartTest, PointsBehindTheLastSeparatorOrAtThePathItself) {
  const char* path = "a/b\\prog.hex";
  // Compares addresses, not text: the result must point into the caller's own string. The escaped
  // backslash is one character at index 3, so the name starts at 4.
  EXPECT_EQ(GetFileNamePart(path), path + 4);
  const char* bare = "prog.hex";
  EXPECT_EQ(GetFileNamePart(bare), bare);
  EXPECT_STREQ(GetFileNamePart("dir/"), "");
  EXPECT_EQ(GetFileNamePart(nullptr), nullptr);
}

struct CrcRow {
  const char* name;
  uint32_t polynomial;
  const char* data;
  uint32_t crc;
};

class CrcTest : public testing::TestWithParam<CrcRow> {};

// The length comes from strlen, so a row's data can't hold a zero byte. Starting from zero, no
// bytes give 0 for any polynomial.
TEST_P(CrcTest, NonReflectedFromZeroWithoutFinalXor) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(GetParam().data);
  EXPECT_EQ(CrcMsbFirst(bytes, strlen(GetParam().data), GetParam().polynomial), GetParam().crc);
}

TEST(CrcTableTest, EntryIsTheCrcOfItsByte) {
  uint32_t table[256];
  BuildCrcTable(0x04C11DB7, table);
  EXPECT_EQ(table[0], 0u);
  // Byte 1 enters at bit 24, reaches the top bit after seven shifts, and the eighth shifts it out
  // and XORs the polynomial into an empty register.
  EXPECT_EQ(table[1], 0x04C11DB7u);
  // The counter is wider than a byte, as a uint8_t would wrap from 255 to 0 and never end the
  // loop.
  for (uint32_t i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    EXPECT_EQ(table[i], CrcMsbFirst(&byte, 1, 0x04C11DB7)) << i;
  }
}

// "123456789" with 0x04C11DB7 is the cksum check value 0x765E7680 before its final XOR.
INSTANTIATE_TEST_SUITE_P(
    Table, CrcTest,
    testing::Values(CrcRow{"Abc", 0x04C11DB7, "abc", 0x2C17398C},
                    CrcRow{"CheckString", 0x04C11DB7, "123456789", 0x765E7680 ^ 0xFFFFFFFF},
                    CrcRow{"OtherPolynomial", 0x814141AB, "123456789", 0x3010BF7F},
                    CrcRow{"NoBytes", 0x04C11DB7, "", 0}, CrcRow{"NoBytesAnyPolynomial", 0x1234567, "", 0},
                    CrcRow{"ZeroPolynomial", 0, "abc", 0}),
    [](const testing::TestParamInfo<CrcRow>& info) { return std::string(info.param.name); });

class FileInfoTest : public testing::Test {
 protected:
  fs::path folder = MakeTestFolder();
};

TEST_F(FileInfoTest, FileSizeByPathOfFilesAndOfMissingOnes) {
  WriteTextFile(folder / "five", "12345");
  WriteTextFile(folder / "empty", "");
  uint64_t size = 99;
  EXPECT_EQ(GetFileSizeByPath((folder / "five").c_str(), &size), 1);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(GetFileSizeByPath((folder / "empty").c_str(), &size), 1);
  EXPECT_EQ(size, 0u);
  // Set again because the empty file left 0, which would hide whether the failing call writes the
  // size.
  size = 99;
  EXPECT_EQ(GetFileSizeByPath((folder / "missing").c_str(), &size), 0);
  EXPECT_EQ(size, 0u);
}

// Regression: a folder answered 1 with the file system's size of the folder.
TEST_F(FileInfoTest, FileSizeByPathOfAFolderAnswersZero) {
  uint64_t size = 99;
  EXPECT_EQ(GetFileSizeByPath(folder.c_str(), &size), 0);
  EXPECT_EQ(size, 0u);
}

TEST_F(FileInfoTest, FileSizeByPathRefusesMissingArguments) {
  uint64_t size = 99;
  // Cleared before each call, so that the second check can't pass on the error left by the first.
  SetLastError(0);
  EXPECT_EQ(GetFileSizeByPath("", &size), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  SetLastError(0);
  EXPECT_EQ(GetFileSizeByPath((folder / "x").c_str(), nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(FileInfoTest, FileLocalTimeIsTheLastWriteInTheLocalZone) {
  const fs::path file = folder / "prog.hex";
  WriteTextFile(file, "x");
  // The first entry leaves the access time alone; the second sets the last write, with 250000000
  // ns giving the 250 ms expected below.
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 250000000}};  // 22:13:20.25 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  SYSTEMTIME time{};
  int result = 0;
  {
    // POSIX counts the offset westward, so "CET-1" is one hour ahead of UTC and 22:13:20 becomes
    // 23:13:20. It names no summer time, so the result doesn't depend on the date.
    const CScopedEnv zone("TZ", "CET-1");
    tzset();
    const int fd = open(file.c_str(), O_RDONLY);
    result = GetFileLocalTime(fd, &time);
    EXPECT_EQ(GetFileLocalTime(fd, nullptr), 1);
    close(fd);
  }
  // Runs once the scoped variable is gone, so that the C library drops the test's zone for the
  // tests that follow.
  tzset();

  EXPECT_EQ(result, 1);
  EXPECT_EQ(time.wYear, 2023);
  EXPECT_EQ(time.wMonth, 11);
  EXPECT_EQ(time.wDay, 14);
  // Days count from Sunday as 0, so 2 is a Tuesday.
  EXPECT_EQ(time.wDayOfWeek, 2);
  EXPECT_EQ(time.wHour, 23);
  EXPECT_EQ(time.wMinute, 13);
  EXPECT_EQ(time.wSecond, 20);
  EXPECT_EQ(time.wMilliseconds, 250);
}

TEST_F(FileInfoTest, FileLocalTimeOfADescriptorThatIsNotOpenIsZero) {
  // Gives a descriptor number that was valid a moment ago, to be tried beside the constant invalid
  // one.
  const int closed = open(folder.c_str(), O_RDONLY);
  close(closed);
  for (const HFILE file : {INVALID_HFILE, closed}) {
    SYSTEMTIME time{};
    // A year other than 0 shows that the failing call clears the structure.
    time.wYear = 1999;
    EXPECT_EQ(GetFileLocalTime(file, &time), 0);
    EXPECT_EQ(time.wYear, 0);
  }
}

}  // namespace
}  // namespace velmora
