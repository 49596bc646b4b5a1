/*
 * Exercises the file and folder helpers against real files in a temporary folder: the configured
 * home address, the folder search, modification times, and whole-file and piecewise reads and
 * writes. Tests build their own input on disk, call a helper and compare both the result and the
 * output argument. On failure the helpers tested here return 0, and the search and the whole-file
 * read also leave the caller's output as it was. Special files such as FIFOs, links and kernel
 * attributes get tests of their own, because ordinary file handling can block, loop or misjudge a
 * size on them.
 */
#include "common/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"

namespace velmora {
namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testkit::ProgramFolderTest;

TEST_F(ProgramFolderTest, HomeUrlWithoutConfigurationIsTheHttpsDefault) {
  const std::string url = GetHomeUrl(nullptr);
  EXPECT_EQ(url, kDefaultHomeUrl);
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  EXPECT_TRUE(url.ends_with("writer/"));
  // The suffix is joined straight on, which works here because the default ends in a slash.
  EXPECT_EQ(GetHomeUrl("controls/api_pm.php"), url + "controls/api_pm.php");
}

TEST_F(ProgramFolderTest, HomeUrlComesFromGlobalSectionWithTheSuffixAppendedAsItIs) {
  fs::create_directories(home / "config");
  WriteTextFile(home / "config/config.txt", "[Global]\nHomeURL=http://127.0.0.1:8080/pm\n");
  // No slash is put between the two parts: ".../pm" and "ver.txt" give ".../pmver.txt". A
  // configured address that needs a separator has to bring its own.
  EXPECT_EQ(GetHomeUrl("ver.txt"), "http://127.0.0.1:8080/pmver.txt");
  EXPECT_EQ(GetHomeUrl(""), "http://127.0.0.1:8080/pm");
}

class FileHelpersTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this initializer runs once per test.
  fs::path folder = MakeTestFolder();
};

TEST_F(FileHelpersTest, FindFileRecursiveFindsAFolderTwoLevelsDownAndIgnoresFiles) {
  // The name matches "chip" when case is ignored and sits at the top level, so a search that
  // accepted files would stop here instead of at b/sub/CHIP.
  WriteTextFile(folder / "Chip", "a file, not a folder");
  fs::create_directories(folder / "a/empty");
  fs::create_directories(folder / "b/sub/CHIP");
  std::string path;
  ASSERT_EQ(FindFileRecursive(folder.c_str(), "chip", path), 1);
  EXPECT_EQ(path, (folder / "b/sub/CHIP").string());
}

TEST_F(FileHelpersTest, FindFileRecursiveMatchesLinkedFoldersButDoesNotSearchThem) {
  const fs::path top = folder / "top";
  fs::create_directories(folder / "elsewhere/target");
  fs::create_directories(top / "a");
  fs::create_directory_symlink(folder / "elsewhere", top / "link");
  // This link points back at its own ancestor, so a search that entered links would go round in
  // circles. The folder "target" can be reached from top through "link" alone, which is why the
  // first search has to give 0.
  fs::create_directory_symlink(top, top / "a/up");
  std::string path = "kept";
  EXPECT_EQ(FindFileRecursive(top.c_str(), "target", path), 0);
  EXPECT_EQ(path, "kept");
  ASSERT_EQ(FindFileRecursive(top.c_str(), "LINK", path), 1);
  EXPECT_EQ(path, (top / "link").string());
  EXPECT_EQ(FindFileRecursive((folder / "missing").c_str(), "a", path), 0);
}

TEST_F(FileHelpersTest, FindFileRecursiveRefusesMissingArguments) {
  std::string path;
  for (const auto& [top, name] : {std::pair<const char*, const char*>{nullptr, "a"},
                                  {"", "a"},
                                  {folder.c_str(), nullptr},
                                  {folder.c_str(), ""}}) {
    // Clears the thread's last error, so that the value left by the previous row cannot satisfy
    // the check below.
    SetLastError(0);
    EXPECT_EQ(FindFileRecursive(top, name, path), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  }
}

TEST_F(FileHelpersTest, ModifiedTimeIsTheLastWriteInUnixSeconds) {
  const fs::path file = folder / "prog.hex";
  WriteTextFile(file, ":00000001FF\n");
  // The first entry is the access time and the second the modification time. They differ so that
  // reading the wrong one shows up, and the extra half second has to be dropped, not rounded up.
  const timespec times[2] = {{1600000000, 0}, {1700000000, 500000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(GetFileModifiedTime(file.c_str()), 1700000000);
  // Zero stands for "no time available", so a caller cannot tell it from a file dated at the start
  // of 1970.
  EXPECT_EQ(GetFileModifiedTime((folder / "missing").c_str()), 0);
  EXPECT_EQ(GetFileModifiedTime(""), 0);
  EXPECT_EQ(GetFileModifiedTime(nullptr), 0);
}

struct LoadRow {
  const char* name;
  int32_t limit;
  const char* expected;
};

class LoadFileBytesTest : public FileHelpersTest, public testing::WithParamInterface<LoadRow> {};

TEST_P(LoadFileBytesTest, ReadsTheFileUpToTheLimit) {
  WriteTextFile(folder / "image.bin", "0123456789");
  // The byte already in the vector has to vanish even for ZeroLimit, which shows that a successful
  // load replaces the contents and does not append.
  Bytes bytes{0xEE};
  ASSERT_EQ(LoadFileBytes((folder / "image.bin").c_str(), bytes, GetParam().limit), 1);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), GetParam().expected);
}

// A limit of -1 means no limit, while 0 is a real limit that loads nothing and still succeeds. A
// limit past the end, such as 100 for ten bytes, is no error.
INSTANTIATE_TEST_SUITE_P(Table, LoadFileBytesTest,
                         testing::Values(LoadRow{"WholeFile", -1, "0123456789"}, LoadRow{"Limit", 4, "0123"},
                                         LoadRow{"LimitPastTheEnd", 100, "0123456789"},
                                         LoadRow{"ZeroLimit", 0, ""}),
                         [](const testing::TestParamInfo<LoadRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FileHelpersTest, LoadFileBytesFailsWithBytesUnchangedForMissingFilesAndFolders) {
  const Bytes before{1, 2, 3};
  Bytes bytes = before;
  EXPECT_EQ(LoadFileBytes((folder / "missing").c_str(), bytes), 0);
  EXPECT_EQ(LoadFileBytes(folder.c_str(), bytes), 0);
  EXPECT_EQ(LoadFileBytes("", bytes), 0);
  EXPECT_EQ(LoadFileBytes(nullptr, bytes), 0);
  EXPECT_EQ(bytes, before);
}

// Regression: a FIFO chosen as a program file blocked the program for ever in open(), waiting
// for a writer that never came.
TEST_F(FileHelpersTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const fs::path fifo = folder / "program.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Bytes bytes{7};
  // The results start at -1, a value the checks below do not accept, so a call that did not run
  // cannot look like a refusal.
  int loaded = -1;
  int pieces = -1;
  int64_t modified = -1;
  std::atomic<bool> done{false};
  // The calls run on their own thread, so that one stuck in open() leaves this thread free to
  // notice it and help it out.
  std::thread reader([&] {
    loaded = LoadFileBytes(fifo.c_str(), bytes);
    pieces = ReadFilePieces(fifo.c_str(), 16, [](std::span<const uint8_t>, uint64_t) { return true; });
    modified = GetFileModifiedTime(fifo.c_str());
    // Set last, after the three plain results are stored. They are read after join(), which makes
    // them visible to this thread.
    done = true;
  });
  const bool refusedAtOnce = testkit::WaitUntil([&] { return done.load(); });
  // A reader stuck in open() is let go by a writer's open, so the test fails instead of hanging.
  static_cast<void>(testkit::WaitUntil([&] {
    // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader is there, so this
    // loop cannot get stuck itself. It repeats because each of the calls on the other thread could
    // block in turn.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    return done.load();
  }));
  reader.join();
  // Checked after the join and not before it, since leaving the test with the thread still
  // joinable would end the whole program.
  EXPECT_TRUE(refusedAtOnce);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(pieces, 0);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(bytes, Bytes{7});
}

TEST_F(FileHelpersTest, LoadFileBytesRefusesAFileOf4GiBRatherThanCuttingItsSize) {
  const fs::path file = folder / "huge.bin";
  // resize_file needs an existing file, so an empty one is made first. The size chosen next is
  // 2^32 + 3, which cut to 32 bits would pass for a file of 3 bytes.
  WriteTextFile(file, "");
  // Sparse: no data blocks are written.
  fs::resize_file(file, (uint64_t{1} << 32) + 3);
  Bytes bytes{7};
  EXPECT_EQ(LoadFileBytes(file.c_str(), bytes), 0);
  // A small limit does not help: the file is refused for its full size even when 16 bytes are
  // asked for.
  EXPECT_EQ(LoadFileBytes(file.c_str(), bytes, 16), 0);
  EXPECT_EQ(bytes, Bytes{7});
}

TEST_F(FileHelpersTest, LoadFileBytesFailsOnAReadThatComesUpShort) {
  // Kernel attribute files claim a page but give only a few bytes.
  const char* attribute = "/sys/devices/system/cpu/online";
  struct stat info {};
  // The test needs a file whose reported size is larger than what a read delivers, so it is
  // skipped where the system offers none.
  if (stat(attribute, &info) != 0 || info.st_size < 64) GTEST_SKIP() << "no kernel attribute file";
  Bytes bytes{7};
  EXPECT_EQ(LoadFileBytes(attribute, bytes), 0);
  EXPECT_EQ(bytes, Bytes{7});
}

TEST_F(FileHelpersTest, ReadFilePiecesHandsTheFileInOrderUntilItsEndOrUntilStopped) {
  const fs::path file = folder / "pieces.bin";
  WriteTextFile(file, "0123456789");
  std::vector<std::string> pieces;
  const auto collect = [&pieces](std::span<const uint8_t> piece, uint64_t size) {
    // The second argument is the size of the whole file, the same 10 for each piece, and not the
    // length of the piece.
    EXPECT_EQ(size, 10u);
    pieces.emplace_back(piece.begin(), piece.end());
    return pieces.size() < 2 || pieces.back() != "6789";
  };
  ASSERT_EQ(ReadFilePieces(file.c_str(), 4, collect), 1);
  // Ten bytes in pieces of four leave a last piece of two, handed over at its real length.
  EXPECT_EQ(pieces, (std::vector<std::string>{"0123", "4567", "89"}));
  pieces.clear();
  // Returning false ends the reading early, yet the call still reports 1, because a stop asked for
  // by the callback is not a failure.
  ASSERT_EQ(ReadFilePieces(file.c_str(), 2, [&pieces](std::span<const uint8_t> piece, uint64_t) {
              pieces.emplace_back(piece.begin(), piece.end());
              return pieces.size() < 2;
            }),
            1);
  EXPECT_EQ(pieces, (std::vector<std::string>{"01", "23"})) << "stopped after the second piece";

  WriteTextFile(file, "");
  const auto never = [](std::span<const uint8_t>, uint64_t) {
    ADD_FAILURE() << "a piece of nothing";
    return true;
  };
  // An empty file counts as read, with no call of the callback. The failures below make no call
  // either, so the return value is what tells the two apart.
  EXPECT_EQ(ReadFilePieces(file.c_str(), 4, never), 1);
  EXPECT_EQ(ReadFilePieces((folder / "missing").c_str(), 4, never), 0);
  EXPECT_EQ(ReadFilePieces(folder.c_str(), 4, never), 0);
  EXPECT_EQ(ReadFilePieces(nullptr, 4, never), 0);
}

TEST_F(FileHelpersTest, WriteFileBytesReplacesTheWholeContentsRaw) {
  const fs::path file = folder / "out.bin";
  WriteTextFile(file, "a much longer previous content");
  // Zero, line feed and carriage return are the bytes that string handling or newline translation
  // would damage.
  const Bytes bytes{0x00, 0x0A, 0xFF, 0x0D};
  ASSERT_EQ(WriteFileBytes(file.c_str(), bytes), 1);
  // The length is given because the literal starts with a zero byte, and without it the expected
  // string would be empty.
  EXPECT_EQ(ReadTextFile(file), std::string("\x00\x0A\xFF\x0D", 4));

  ASSERT_EQ(WriteFileBytes(file.c_str(), Bytes{}), 1);
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(FileHelpersTest, WriteFileBytesFailsWithoutAUsablePath) {
  const Bytes bytes{1};
  // The parent folder does not exist, and the helper is expected to fail rather than create it.
  EXPECT_EQ(WriteFileBytes((folder / "missing/out.bin").c_str(), bytes), 0);
  EXPECT_EQ(WriteFileBytes(folder.c_str(), bytes), 0);
  EXPECT_EQ(WriteFileBytes("", bytes), 0);
  EXPECT_EQ(WriteFileBytes(nullptr, bytes), 0);
}

}  // namespace
}  // namespace velmora
