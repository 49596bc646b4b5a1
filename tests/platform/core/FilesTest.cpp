/*
 * Checks whole-file reading, replacing and moving against real files in test folders. Replacing
 * must look like an edit in place: links and permissions survive and no helper file stays behind.
 * Moving must give the same result whether or not source and target share a file system. Failures
 * report through the last error and leave existing data alone.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

TEST(FilesTest, ReplaceKeepsPermissionsAndSymbolicLinks) {
  const std::filesystem::path folder = MakeTestFolder();
  const std::filesystem::path real = folder / "real.ini";
  WriteTextFile(real, "old");
  // The unusual mode makes it visible if the file is recreated with default permissions.
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, folder / "link.ini");
  ASSERT_TRUE(ReplaceFileContents((folder / "link.ini").string(), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
  EXPECT_EQ(ReadTextFile(real), "new");
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Only real.ini and link.ini may remain; a third entry would be a leftover temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST(FilesTest, ReadReportsAMissingFile) {
  std::string contents = "x";
  EXPECT_FALSE(ReadWholeFile((MakeTestFolder() / "none").string(), &contents));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A failed read leaves the caller's string as it was.
  EXPECT_EQ(contents, "x");
}

TEST(FilesTest, ReplaceFailsWithoutTheFolder) {
  // The parent folder does not exist, and replacing does not create it.
  const std::filesystem::path file = MakeTestFolder() / "none" / "a";
  EXPECT_FALSE(ReplaceFileContents(file.string(), "x"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

TEST(MoveFileOverTest, ReplacesTheTargetAndRemovesTheSource) {
  const std::filesystem::path folder = MakeTestFolder();
  WriteTextFile(folder / "new.tmp", "new");
  WriteTextFile(folder / "a.xml", "old");
  ASSERT_TRUE(MoveFileOver((folder / "new.tmp").string(), (folder / "a.xml").string()));
  EXPECT_EQ(ReadTextFile(folder / "a.xml"), "new");
  EXPECT_FALSE(std::filesystem::exists(folder / "new.tmp"));
  // The source is gone after the first move, so the second must fail without harming the target.
  EXPECT_FALSE(MoveFileOver((folder / "new.tmp").string(), (folder / "a.xml").string()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadTextFile(folder / "a.xml"), "new");
}

TEST(MoveFileOverTest, CopiesAcrossFileSystems) {
  const std::filesystem::path folder = MakeTestFolder();
  struct stat here {
  }, shm{};
  // A plain rename cannot cross file systems, so the test means something only if the two device
  // numbers differ.
  if (stat("/dev/shm", &shm) != 0 || stat(folder.c_str(), &here) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system";
  }
  // The process id keeps test runs at the same time from sharing a file in this common folder.
  const std::filesystem::path source =
      std::filesystem::path("/dev/shm") / ("velmora-move-" + std::to_string(getpid()));
  WriteTextFile(source, "moved");
  ASSERT_TRUE(MoveFileOver(source.string(), (folder / "a.xml").string()));
  EXPECT_EQ(ReadTextFile(folder / "a.xml"), "moved");
  EXPECT_FALSE(std::filesystem::exists(source));
}

}  // namespace

}  // namespace velmora
