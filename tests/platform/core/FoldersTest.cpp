/*
 * Checks where the program looks for its own files, its libraries and its private temporary
 * folder, and how paths are joined. Environment variables override the program and library
 * locations; otherwise these are worked out from the running binaries. The temporary folder lies
 * below the state folder and is handed out only when it is a real folder that belongs to the user,
 * with access for nobody else. When that cannot be had, the result is an empty path and the last
 * error says why.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ios>
#include <string>

#include "platform/errors.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::CScopedEnv;
using testkit::MakeTestFolder;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

TEST(FoldersTest, ProgramFolderIsTavistoHomeOrTheExecutablesFolder) {
  {
    // The inner block confines this setting, so that the fallback below is tested without it. The
    // trailing slash is dropped from the result.
    CScopedEnv home("TAVISTO_HOME", "/opt/station/");
    EXPECT_EQ(ProgramFolder(), "/opt/station");
  }
  CScopedEnv home("TAVISTO_HOME", nullptr);
  EXPECT_EQ(ProgramFolder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST(FoldersTest, BinaryFolderIsTheLibraryDirOrWhereThePlatformLibraryIs) {
  {
    CScopedEnv libdir("TAVISTO_LIBDIR", "/opt/lib/");
    EXPECT_EQ(BinaryFolder(), "/opt/lib");
  }
  CScopedEnv libdir("TAVISTO_LIBDIR", nullptr);
  // The fallback is checked by finding the library file itself, as the build decides which folder
  // it is in.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(BinaryFolder()) / "libvelmora_core.so"));
}

TEST(FoldersTest, PrivateTempFolderIsCreatedPrivateAndReused) {
  const std::filesystem::path state = MakeTestFolder();
  CScopedEnv env("XDG_STATE_HOME", state.c_str());
  const std::string folder = PrivateTempFolder();
  EXPECT_EQ(folder, (state / "Velmora" / "tmp").string());
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The file shows that a second call keeps the folder's contents and does not create it afresh.
  WriteTextFile(std::filesystem::path(folder) / "tavistlog.dx", "log");
  EXPECT_EQ(PrivateTempFolder(), folder);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "tavistlog.dx"));
}

// Regression: an existing folder was taken with any mode, so another user could delete the
// unsent write log in a 0777 folder or plant a link that stops the store from opening.
TEST(FoldersTest, PrivateTempFolderOpenToOthersIsNarrowedToTheUser) {
  const std::filesystem::path state = MakeTestFolder();
  const std::filesystem::path tmp = state / "Velmora" / "tmp";
  std::filesystem::create_directories(tmp);
  WriteTextFile(tmp / "tavistlog.dx", "log");
  // 01777 adds the sticky bit, which the wider 07777 mask below shows is removed too. 0500 lacks
  // the owner's write permission, so there the mode is widened to 0700, not narrowed.
  for (const mode_t mode : {0777, 01777, 0750, 0500}) {
    ASSERT_EQ(chmod(tmp.c_str(), mode), 0);
    CScopedEnv env("XDG_STATE_HOME", state.c_str());
    EXPECT_EQ(PrivateTempFolder(), tmp.string()) << std::oct << mode;
    struct stat info {};
    ASSERT_EQ(stat(tmp.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << std::oct << mode;
  }
  EXPECT_EQ(ReadTextFile(tmp / "tavistlog.dx"), "log");
}

TEST(FoldersTest, PrivateTempFolderRefusesALinkInItsPlace) {
  const std::filesystem::path state = MakeTestFolder();
  std::filesystem::create_directories(state / "Velmora");
  std::filesystem::create_directories(state / "elsewhere");
  // The link leads to an existing folder of the same user and is still refused, so the check looks
  // at the link itself and does not follow it.
  std::filesystem::create_directory_symlink(state / "elsewhere", state / "Velmora" / "tmp");
  CScopedEnv env("XDG_STATE_HOME", state.c_str());
  EXPECT_EQ(PrivateTempFolder(), "");
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FoldersTest, PrivateTempFolderRefusesAnotherUsersFolder) {
  // Only root may give a folder away, so other users skip this test. Id 4242 merely has to differ
  // from the user running it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  const std::filesystem::path state = MakeTestFolder();
  std::filesystem::create_directories(state / "Velmora" / "tmp");
  ASSERT_EQ(chown((state / "Velmora" / "tmp").c_str(), 4242, 4242), 0);
  CScopedEnv env("XDG_STATE_HOME", state.c_str());
  EXPECT_EQ(PrivateTempFolder(), "");
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

struct JoinCase {
  const char* name;
  const char* folder;
  const char* file;
  const char* expected;
};

class JoinPathTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, WritesSlashes) {
  EXPECT_EQ(JoinPath(GetParam().folder, GetParam().file), GetParam().expected);
}

// Backslashes become slashes and exactly one separator stands between the parts, whichever side
// brings it. An empty folder adds no leading slash, which would turn a relative name into an
// absolute one. An empty name drops the trailing slash, so /opt/a/ gives /opt/a.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinPathTest,
    testing::Values(JoinCase{"Plain", "/opt/a", "config.txt", "/opt/a/config.txt"},
                    JoinCase{"BackslashesInTheName", "/opt/a", "config\\config.txt",
                             "/opt/a/config/config.txt"},
                    JoinCase{"NoDoubledSeparators", "/opt/a/", "\\MCU8\\body", "/opt/a/MCU8/body"},
                    JoinCase{"Root", "/", "x", "/x"}, JoinCase{"EmptyFolder", "", "x", "x"},
                    JoinCase{"EmptyName", "/opt/a/", "", "/opt/a"}),
    [](const testing::TestParamInfo<JoinCase>& info) { return info.param.name; });

}  // namespace

}  // namespace velmora
