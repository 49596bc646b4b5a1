/*
 * Checks the path, folder, library-loading, INI and 64-bit file-position functions against literal
 * expected results. The path functions hand text back through a std::string that comes first in
 * the call, and many of them answer 1 or 0. Cases that touch the disk build their own tree under a
 * folder from MakeTestFolder and look at it afterwards with std::filesystem, so the answer and the
 * real effect are both checked. Tests that depend on the home or library folder set environment
 * variables through CScopedEnv objects, which must stay in scope while the calls run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/errors.h"
#include "qzx/qzxhandle.h"
#include "qzx/qzxini.h"
#include "qzx/qzxpath.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::CScopedEnv;
using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// One row of the table: name becomes the suffix of the generated test, so it must be unique and
// made of characters googletest accepts; folder is the expected result for path.
struct FolderCase {
  const char* name;
  const char* path;
  const char* folder;
};

class FolderOfPathTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfPathTest, CutsAtTheLastSeparator) {
  // Starts non-empty so that rows expecting "" show that the function clears its output when there
  // is nothing to return.
  std::string folder = "x";
  GetFolderOfPath(folder, GetParam().path);
  EXPECT_EQ(folder, GetParam().folder);
}

// Both separators count, and the later one wins: in /opt\a/b.txt the cut is at the slash at index
// 6, and the earlier backslash stays in the result. A separator at index 0 leaves an empty folder,
// the same answer as having no separator.
INSTANTIATE_TEST_SUITE_P(Table, FolderOfPathTest,
                         testing::Values(FolderCase{"Backslashes", "C:\\a\\b.txt", "C:\\a"},
                                         FolderCase{"Slashes", "/opt/a/b", "/opt/a"},
                                         FolderCase{"Mixed", "/opt\\a/b.txt", "/opt\\a"},
                                         FolderCase{"NoSeparator", "b.txt", ""},
                                         FolderCase{"OnlyALeadingSeparator", "\\b", ""},
                                         FolderCase{"Empty", "", ""}),
                         [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// A path counts as relative here only when one or two dots are followed by a separator, so the
// bare dots and ".name" answer 0.
TEST(PathTest, RelativeAndSamePaths) {
  EXPECT_EQ(IsRelativePath(".."), 0);
  EXPECT_EQ(IsRelativePath("."), 0);
  EXPECT_EQ(IsRelativePath("..\\name"), 1);
  EXPECT_EQ(IsRelativePath("./name"), 1);
  EXPECT_EQ(IsRelativePath(".name"), 0);
  EXPECT_EQ(IsRelativePath(nullptr), 0);
  // The two separators compare as equal, but letter case and a trailing separator still make paths
  // different.
  EXPECT_EQ(IsSamePath("/a\\b", "/a/b"), 1);
  EXPECT_EQ(IsSamePath("/A/b", "/a/b"), 0);
  EXPECT_EQ(IsSamePath("/a", "/a/"), 0);
  EXPECT_EQ(IsSamePath(nullptr, "/a"), 0);
  const char* same = "/x";
  EXPECT_EQ(IsSamePath(same, same), 1);
}

TEST(PathTest, FullPathsResolveAgainstTheCurrentFolder) {
  std::string current;
  ASSERT_EQ(GetCurrentFolder(current), 1);
  std::string out;
  GetFullPath(out, "./x\\y");
  EXPECT_EQ(out, current + "/x/y");
  GetFullPath(out, "../x");
  // The expected text appends "/x" to the parent, so the current folder needs a parent other than
  // the root: run from /work, this line would expect "//x".
  EXPECT_EQ(out, std::filesystem::path(current).parent_path().string() + "/x");
  // The "." step is dropped and ".." cancels b, while the closing separator survives.
  GetFullPath(out, "/a/./b/../c/");
  EXPECT_EQ(out, "/a/c/");
  // Going up from the root stays at the root.
  GetFullPath(out, "/..");
  EXPECT_EQ(out, "/");
  GetFullPath(out, "");
  EXPECT_EQ(out, "");
  // NormalizePath works in place and also makes the path absolute. The folder "sub" is not created
  // here, so the ".." is resolved on the text.
  std::string path = "sub/../file.txt";
  NormalizePath(path);
  EXPECT_EQ(path, current + "/file.txt");
  // URLs, server shares and empty text must come back unchanged; even the ".." inside the URL is
  // left alone.
  for (const char* kept : {"http://host/a/../b", "\\\\server\\share\\x", ""}) {
    path = kept;
    NormalizePath(path);
    EXPECT_EQ(path, kept);
  }
  GetShortPath(out, "/a b/c");
  EXPECT_EQ(out, "/a b/c");
  // A null path empties the output, which still holds "/a b/c" from the call before.
  GetLongPath(out, nullptr);
  EXPECT_EQ(out, "");
}

TEST(PathTest, ProgramAndTemporaryFolders) {
  std::string folder;
  {
    const CScopedEnv home("TAVISTO_HOME", "/opt/station");
    EXPECT_EQ(GetAppFolder(folder), 1);
    EXPECT_EQ(folder, "/opt/station");
  }
  std::string file;
  ASSERT_EQ(GetModuleFilePath(file), 1);
  ASSERT_EQ(GetModuleFolder(folder), 1);
  // Ties the test to an executable named qzx_tests, and shows that the folder comes without a
  // closing separator.
  EXPECT_EQ(folder + "/qzx_tests", file);
  std::string temp;
  ASSERT_EQ(GetTempFolder(temp), 1);
  std::string name;
  MakeTempFileName(name);
  std::string other;
  MakeTempFileName(other);
  EXPECT_NE(name, other);
  // One separator, 38 characters from "{" to "}", and 5 for ".temp": with a temporary folder of
  // /tmp the name has 4 + 44 = 48 characters.
  ASSERT_EQ(name.size(), temp.size() + 1 + 38 + 5);
  EXPECT_EQ(name.substr(0, temp.size() + 2), temp + "/{");
  EXPECT_EQ(name.substr(name.size() - 6), "}.temp");
}

TEST(PathTest, CreateFolderPathMakesEveryLevel) {
  const std::filesystem::path root = MakeTestFolder();
  // Mixed separators, a closing separator and a trailing blank are all accepted, and the missing
  // parent x is made on the way to y.
  EXPECT_NE(CreateFolderPath((root.string() + "\\x/y/ ").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root / "x" / "y"));
  // A folder that already exists counts as success, but a plain file holding the name, as below,
  // is a failure.
  EXPECT_NE(CreateFolderPath((root / "x").c_str()), 0);
  EXPECT_EQ(CreateFolderPath("  "), 0);
  WriteTextFile(root / "file", "");
  EXPECT_EQ(CreateFolderPath((root / "file").c_str()), 0);
}

TEST(PathTest, DeleteFolderTreeLeavesDotEntriesAndLinkTargets) {
  const std::filesystem::path root = MakeTestFolder();
  const std::filesystem::path tree = root / "tree";
  std::filesystem::create_directories(tree / "sub" / "deeper");
  WriteTextFile(tree / "a.txt", "a");
  WriteTextFile(tree / "sub" / "deeper" / "b.txt", "b");
  std::filesystem::create_directories(root / "outside");
  WriteTextFile(root / "outside" / "keep.txt", "keep");
  // The link points at a folder beside the tree. Emptying must remove the link itself and not
  // follow it, or keep.txt would be lost.
  std::filesystem::create_directory_symlink(root / "outside", tree / "link");
  EXPECT_EQ(EmptyFolder(tree.c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tree));
  EXPECT_TRUE(std::filesystem::exists(root / "outside" / "keep.txt"));
  WriteTextFile(tree / ".hidden", "h");
  WriteTextFile(tree / "c.txt", "c");
  // Entries whose names start with a dot are skipped, so the folder cannot go away, yet the answer
  // is still 1. Callers that need the folder gone have to check for it.
  EXPECT_EQ(DeleteFolderTree(tree.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(tree / ".hidden"));
  EXPECT_FALSE(std::filesystem::exists(tree / "c.txt"));
  std::filesystem::remove(tree / ".hidden");
  EXPECT_EQ(DeleteFolderTree(tree.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_EQ(DeleteFolderTree(tree.c_str()), 0);
  EXPECT_EQ(DeleteFolderTree(""), 0);
}

// Regression: entry names were joined with '\' read as a separator, so an entry "a\b" was
// left behind while the folder was reported emptied, and "a/b" (or, for "\..\x\y", a file
// outside the folder) was unlinked instead.
TEST(PathTest, BackslashInAnEntryNameIsPartOfTheName) {
  const std::filesystem::path root = MakeTestFolder();
  const std::filesystem::path tree = root / "tree";
  std::filesystem::create_directories(tree / "a");
  // The file b inside folder a and the single entry named a\b exist side by side, so confusing the
  // two names would leave one of them behind.
  WriteTextFile(tree / "a" / "b", "other file");
  WriteTextFile(tree / "a\\b", "the entry");
  std::filesystem::create_directories(tree / "c\\d");
  WriteTextFile(tree / "c\\d" / "e\\f", "deeper");
  std::filesystem::create_directories(root / "x");
  WriteTextFile(root / "x" / "y", "outside");
  // One entry whose whole name is \..\x\y; with its backslashes taken as separators it would lead
  // to the file x/y outside the tree.
  WriteTextFile(tree / "\\..\\x\\y", "read as ../x/y");

  EXPECT_EQ(EmptyFolder(tree.c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tree));
  EXPECT_EQ(ReadTextFile(root / "x" / "y"), "outside");

  WriteTextFile(tree / "g\\h", "g");
  EXPECT_EQ(DeleteFolderTree((tree.string() + "/").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(tree));
}

// Regression: a trailing TAB stayed in the folder's name.
TEST(PathTest, CreateFolderPathCutsTrailingTabsAsBlanks) {
  const std::filesystem::path root = MakeTestFolder();
  EXPECT_NE(CreateFolderPath((root.string() + "/tabbed\t \t").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root / "tabbed"));
  // Exactly one entry shows that no second folder with tabs or blanks in its name was made along
  // the way.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(CreateFolderPath("\t"), 0);
}

TEST(PathTest, UnhideFileAnswersWhetherTheFileExists) {
  const std::filesystem::path root = MakeTestFolder();
  WriteTextFile(root / "a", "");
  // The file was not hidden beforehand; being there is enough for a non-zero answer.
  EXPECT_NE(UnhideFile((root / "a").c_str()), 0);
  EXPECT_EQ(UnhideFile((root / "b").c_str()), 0);
  EXPECT_EQ(UnhideFile(""), 0);
}

TEST(PathTest, LibrariesLoadFromTheLibraryFolderWithoutChangingDirectory) {
  const std::filesystem::path root = MakeTestFolder();
  const std::filesystem::path bin = root / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(CORE_PROBE_PATH, bin / "libCoreProbe.so");
  // Sets the mode outright, so the umask of the test run has no say in it.
  chmod(bin.c_str(), 0755);
  const CScopedEnv libdir("TAVISTO_LIBDIR", bin.c_str());
  const CScopedEnv home("TAVISTO_HOME", (root / "home").c_str());
  const std::filesystem::path before = std::filesystem::current_path();
  // The .dll name is mapped to the copied file libCoreProbe.so in the library folder.
  EXPECT_NE(LoadLibraryFromFolder("CoreProbe.dll"), nullptr);
  // A path inside the home folder is redirected to the library folder, with letter case ignored;
  // the home folder is not even created here. A path in an unrelated folder gives null further
  // down, although its file name matches.
  EXPECT_NE(LoadLibraryFromFolder((root.string() + "/home\\coreprobe.dll").c_str()), nullptr);
  EXPECT_NE(LoadLibraryFromFolder((bin / "CoreProbe").c_str()), nullptr);
  EXPECT_EQ(LoadLibraryFromFolder((root / "elsewhere" / "CoreProbe.dll").c_str()), nullptr);
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(IniStringTest, ReadsValuesOfAnyLength) {
  const std::filesystem::path file = MakeTestFolder() / "config.txt";
  const std::string longValue(1000, 'u');
  // The lengths lie on both sides of 255, the longest text that a 256-byte buffer can hold with
  // its closing null.
  for (const size_t length : {253u, 254u, 255u, 256u}) {
    const std::string value(length, 'v');
    WriteTextFile(file, "[Global]\r\nHomeURL=" + value + "\r\n");
    EXPECT_EQ(GetIniString("Global", "HomeURL", "", file.c_str()), value) << length;
  }
  WriteTextFile(file, "[Global]\nHomeURL=" + longValue + "\n");
  std::string out;
  // Section and key are found regardless of letter case, and a null default is accepted.
  ReadIniString(out, "global", "homeurl", nullptr, file.c_str());
  EXPECT_EQ(out, longValue);
  EXPECT_EQ(GetIniString("Global", "ComPortNum", "60", file.c_str()), "60");
  EXPECT_EQ(GetIniString("Global", "Absent", nullptr, file.c_str()), "");
}

TEST(FileHandleTest, PositionsAndSizesAre64Bit) {
  const std::filesystem::path file = MakeTestFolder() / "data.bin";
  const HFILE fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 5 * 2^32 = 21474836480 does not fit in 32 bits. Seeking there and writing one byte gives a
  // file of that size plus 1 without filling the gap.
  const int64_t far = int64_t{5} << 32;
  EXPECT_EQ(SetFilePointer64(fd, FILE_BEGIN, far), 1);
  ASSERT_EQ(write(fd, "x", 1), 1);
  uint64_t value = 0;
  EXPECT_EQ(GetFilePointer64(fd, &value), 1);
  EXPECT_EQ(value, static_cast<uint64_t>(far) + 1);
  EXPECT_EQ(GetFileSize64(fd, &value), 1);
  EXPECT_EQ(value, static_cast<uint64_t>(far) + 1);
  // Moves to one byte before the end, which is position far again. The next step of -far - 10
  // would land on -10 and is refused.
  EXPECT_EQ(SetFilePointer64(fd, FILE_END, -1), 1);
  EXPECT_EQ(SetFilePointer64(fd, FILE_CURRENT, -far - 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  close(fd);
  EXPECT_EQ(GetFilePointer64(INVALID_HFILE, &value), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(GetFileSize64(fd, nullptr), 0);
  EXPECT_EQ(SetFilePointer64(fd, 3, 0), 0);
}

}  // namespace

}  // namespace velmora
