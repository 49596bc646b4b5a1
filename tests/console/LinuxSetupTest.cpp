#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "common/JsonHelpers.h"
#include "console/CheckUpdateDlg.h"
#include "console/HttpDownloader.h"
#include "console/SingleInstance.h"
#include "platform/ini.h"
#include "testkit/PmServer.h"
#include "testkit/ProgramFolder.h"
#include "testkit/TempFolder.h"
#include "testkit/WaitUntil.h"
#include "writer/WriterGenerations.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The exit status of the process within the time, else -1 (it is killed then).
int WaitFor(pid_t pid, std::chrono::seconds timeout) {
  int status = -1;
  if (testkit::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout)) return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Runs the command to its end, its output dropped (or only starts it when started is given).
int Spawn(std::vector<std::string> argv, std::vector<std::string> environment, pid_t* started = nullptr) {
  pid_t pid = -1;
  std::vector<char*> arguments = Pointers(argv);
  std::vector<char*> variables = Pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (started == nullptr) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  if (started != nullptr) {
    *started = pid;
    return 0;
  }
  return WaitFor(pid, std::chrono::seconds(120));
}

std::vector<std::string> TestEnvironment() {
  std::vector<std::string> environment;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "PATH",
                           "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

TEST(InstallTest, OneOperatorsPrefixGetsTheProgramFolderTheLinkTheLauncherAndTheRule) {
  testkit::CTempFolder prefix("prefix");
  ASSERT_EQ(Spawn({VELMORA_CMAKE, "--install", VELMORA_BUILD_DIR, "--prefix", prefix.Path().string()},
                  TestEnvironment()),
            0);
  const fs::path programFolder = prefix.Path() / "lib/velmora";
  for (const char* file : {"TavistoUx", "libvelmora_core.so", "libvelmora_ui.so", "libPortavix.so",
                           "libBrenmoss.so", "config/config.txt", "MCU8/Bootloader.hex"}) {
    EXPECT_TRUE(fs::is_regular_file(programFolder / file)) << file;
  }
  EXPECT_FALSE(fs::exists(programFolder / "CMakeLists.txt"));
  EXPECT_FALSE(fs::exists(programFolder / "writersim"));
  const fs::path link = prefix.Path() / "bin/TavistoUx";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/velmora/TavistoUx"));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path() / "lib/udev/rules.d/60-velmora-writers.rules"));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path() / "share/icons/hicolor/scalable/apps/TavistoUx.svg"));
  const std::string launcher = ReadText(prefix.Path() / "share/applications/TavistoUx.desktop");
  EXPECT_NE(launcher.find("\nExec=" + link.string() + "\n"), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("\nIcon=TavistoUx\n"), std::string::npos);

  // The installed program starts from its own folder: no test variable leads it elsewhere.
  const std::string config = (programFolder / "config/config.txt").string();
  ASSERT_TRUE(WritePrivateProfileString("Global", "HomeURL", "http://127.0.0.1:1/", config.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("ComPorts", "Note", "mapped ports only", config.c_str()));
  std::vector<std::string> environment = TestEnvironment();
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  pid_t program = -1;
  ASSERT_EQ(Spawn({link.string()}, environment, &program), 0);
  const std::string socket = InstanceFolder() + "/TavistoUx.sock";
  const bool up =
      testkit::WaitUntil([&] { return AskToActivate(socket, {}, 500) == ActivateAnswer::kAcknowledged; },
                         std::chrono::seconds(60));
  kill(program, SIGTERM);
  const int status = WaitFor(program, std::chrono::seconds(60));
  EXPECT_TRUE(up);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UdevRuleTest, EveryRuleIsAWriterTheUserMayOpenAndEveryGenerationHasOne) {
  const std::string rules = ReadText(VELMORA_UDEV_RULE);
  const std::regex rule(
      R"re(SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
  int v0 = 0;
  int v1 = 0;
  int wifi = 0;
  int lines = 0;
  for (auto match = std::sregex_iterator(rules.begin(), rules.end(), rule); match != std::sregex_iterator();
       ++match) {
    ++lines;
    std::string path = "\\\\?\\HID#VID_" + (*match)[1].str() + "&PID_" + (*match)[2].str() + "#HIDRAW0";
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(IsWriterDevicePath(path.c_str()), 0) << path;
    v0 += IsMcu8V0DevicePath(path.c_str()) != 0;
    v1 += IsMcu8V1DevicePath(path.c_str()) != 0;
    wifi += IsWifiDevicePath(path.c_str()) != 0;
  }
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(v0, 1);
  EXPECT_EQ(v1, 1);
  EXPECT_EQ(wifi, 1);
}

// The demonstration station of scripts/run.sh: its catalogue loads with the sample files it
// names, and its update lists serve the updater as the program asks for them.
TEST(DemoStationTest, CatalogueAndUpdateListsServeTheProgram) {
  const fs::path demo = fs::path(VELMORA_SOURCE_DIR) / "scripts/demo";
  Json::Value catalogue;
  std::string error;
  ASSERT_TRUE(ParseJsonText(ReadText(demo / "catalogue.json"), catalogue));
  testkit::CPmServer server;
  ASSERT_TRUE(server.Catalogue().Load(catalogue, demo.string(), &error)) << error;
  for (const char* guid : {"DEMO-A04-0001", "DEMO-B16-0001"}) {
    const auto program = server.Catalogue().FindProgram(guid);
    ASSERT_TRUE(program.has_value()) << guid;
    ASSERT_EQ(program->buffers.size(), 1u);
    EXPECT_FALSE(program->buffers[0].bytes.empty());
  }
  const fs::path files = demo / "files";
  for (const auto& entry : fs::recursive_directory_iterator(files)) {
    if (entry.is_regular_file()) server.AddFile(fs::relative(entry.path(), files).generic_string(), ReadText(entry.path()));
  }
  ASSERT_TRUE(server.Start());
  testkit::CProgramFolder home(testkit::ProgramContent::kSampleData);
  CHttpDownloader downloader;
  for (auto [component, subFolder, file] : {std::tuple{"GorvenUx", "temp", "GorvenUx/temp/ReleaseNotes.txt"},
                                            std::tuple{"MCU8", "", "MCU8/DemoNotes.txt"}}) {
    SCOPED_TRACE(component);
    UPDATE_RUN run = MakeUpdateRun(server.BaseUrl() + "upload/_update/", component, subFolder);
    run.downloader = &downloader;
    RunUpdate(run);
    EXPECT_EQ(run.message, "");
    EXPECT_EQ(run.updated, 1);
    EXPECT_TRUE(fs::is_regular_file(home.Path() / file));
  }
}

}  // namespace

}  // namespace velmora
