/*
 * Checks the settings store, which keeps the application's values in Writer.ini and each library
 * profile in an ini file of its own. The folder is worked out from the environment at every call,
 * so the fixture can redirect it by setting XDG_CONFIG_HOME. Beyond plain reading and writing, the
 * tests cover names that would leave the folder, values read by another process than the one that
 * wrote them, and several threads writing at once.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/ScopedEnv.h"
#include "testkit/TestFolder.h"

namespace velmora {

namespace {

using testkit::MakeTestFolder;
using testkit::ReadTextFile;

// Points the configuration folder at a fresh folder for one test.
class SettingsTest : public testing::Test {
 protected:
  // Must stay declared above m_configHome, because members are initialised in order of declaration
  // and the variable is set from this path.
  std::filesystem::path m_config = MakeTestFolder();
  testkit::CScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.c_str()};
};

TEST_F(SettingsTest, ApplicationSettingsLiveInWriterIni) {
  EXPECT_EQ(GetSettingInt("Settings", "VisualManager", 9), 9);
  EXPECT_TRUE(WriteSettingInt("Settings", "VisualManager", 3));
  EXPECT_TRUE(WriteSettingString("Settings", "LoginUid", "operator 1"));
  EXPECT_EQ(GetSettingInt("Settings", "VisualManager", 9), 3);
  // Section and key are found in any case, while the file keeps the spelling and order in which
  // they were written.
  EXPECT_EQ(GetSettingString("settings", "loginuid", ""), "operator 1");
  EXPECT_EQ(GetSettingString("Settings", "Missing", nullptr), "");
  EXPECT_EQ(ReadTextFile(m_config / "Velmora" / "Writer.ini"),
            "[Settings]\nVisualManager=3\nLoginUid=operator 1\n");
  struct stat info {};
  ASSERT_EQ(stat((m_config / "Velmora").c_str(), &info), 0);
  // The mask removes the file type bits. What remains must give access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SettingsTest, TheEnvironmentIsReadOnEveryCall) {
  ASSERT_TRUE(WriteSettingInt("S", "n", 5));
  // This folder holds no settings, so the read falls back to its default of -1.
  const std::filesystem::path other = m_config / "other";
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  EXPECT_EQ(GetSettingInt("S", "n", -1), -1);
  unsetenv("XDG_CONFIG_HOME");
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(SettingsFolder(), home + "/.config/Velmora");
  // A relative path is ignored as if the variable were not set, and the folder under HOME is used.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(SettingsFolder(), home + "/.config/Velmora");
  setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
  // The first value is found again, so the detour through other folders neither replaced nor lost
  // it.
  EXPECT_EQ(GetSettingInt("S", "n", -1), 5);
}

TEST_F(SettingsTest, LibraryProfilesAreFilesOfTheirOwn) {
  EXPECT_TRUE(WriteProfileSettingString("Portavix", "FacDialog", "StationId", "A-01"));
  EXPECT_TRUE(WriteProfileSettingInt("Portavix", "FacDialog", "Interval", -20));
  EXPECT_EQ(GetProfileSettingString("Portavix", "FacDialog", "StationId", ""), "A-01");
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "Interval", 0), -20);
  // The section and key are the same, but they were written to the Portavix profile and must not
  // show up in Writer.ini.
  EXPECT_EQ(GetSettingString("FacDialog", "StationId", "none"), "none");
  EXPECT_TRUE(std::filesystem::exists(m_config / "Velmora" / "Portavix.ini"));
}

TEST_F(SettingsTest, ProfileNamesCannotLeaveTheFolder) {
  // The cast gives null the same type as the other entries, which the braced list needs to deduce
  // its element type.
  for (const char* name : {"../Writer", "a/b", "..", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(ProfileFilePath(name), "") << (name ? name : "null");
    EXPECT_FALSE(WriteProfileSettingString(name, "S", "k", "v"));
    EXPECT_EQ(GetProfileSettingInt(name, "S", "k", 4), 4);
  }
  // This is where "../Writer" would have ended up, one level above the Velmora folder.
  EXPECT_FALSE(std::filesystem::exists(m_config / "Writer.ini"));
}

TEST_F(SettingsTest, SettingsSurviveAProcessRestart) {
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  // The child leaves with _exit so that it does not run the exit handlers and buffered output it
  // inherited from the test process. Its exit code carries the result of the write.
  if (writer == 0) _exit(WriteSettingString("m_ChipType", "index", "4") ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_EQ(status, 0);
  // The child's memory is gone, so the parent can get this value only from the file.
  EXPECT_EQ(GetSettingString("m_ChipType", "index", "0"), "4");
}

TEST_F(SettingsTest, ConcurrentWritesKeepEveryKey) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread has its own range of keys: thread 2 with k = 5 writes 5 under k45. The threads
      // still share one file, and a writer that saved an outdated copy would drop keys of the
      // others.
      for (int k = 0; k < kKeys; ++k)
        EXPECT_TRUE(WriteSettingInt("S", ("k" + std::to_string(t * kKeys + k)).c_str(), k));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads * kKeys; ++i) {
    // The remainder recovers k from the key number, for example 45 % 20 = 5.
    EXPECT_EQ(GetSettingInt("S", ("k" + std::to_string(i)).c_str(), -1), i % kKeys);
  }
}

}  // namespace

}  // namespace velmora
