#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestFolder.h"
#include "platform/errors.h"

namespace {

TEST(FilesTest, ReplaceKeepsPermissionsAndSymbolicLinks) {
  const std::filesystem::path folder = MakeTestFolder();
  const std::filesystem::path real = folder / "real.ini";
  WriteTextFile(real, "old");
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, folder / "link.ini");
  ASSERT_TRUE(ReplaceFileContents((folder / "link.ini").string(), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
  EXPECT_EQ(ReadTextFile(real), "new");
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST(FilesTest, ReadReportsAMissingFile) {
  std::string contents = "x";
  EXPECT_FALSE(ReadWholeFile((MakeTestFolder() / "none").string(), &contents));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(contents, "x");
}

TEST(FilesTest, ReplaceFailsWithoutTheFolder) {
  const std::filesystem::path file = MakeTestFolder() / "none" / "a";
  EXPECT_FALSE(ReplaceFileContents(file.string(), "x"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
