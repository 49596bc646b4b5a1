/*
 * Exercises the Linux installation, the udev rules, the demonstration data and the run script by
 * starting real processes and looking at what they leave on disk and in /proc. Spawn and WaitFor
 * start each process with a chosen environment and put a time limit on its end, so a hanging
 * program fails a check instead of blocking the run. The install test and the script tests detect
 * a ready program by asking at its socket in InstanceFolder(). The script tests also keep a record
 * of the processes they started, which TearDown uses to end whatever is left.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"
#include "writer/WriterGenerations.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, not an error. Builds() relies on this before
// the first build has written its file.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointers lead into the strings of texts, so texts must outlive them and stay unchanged. The
// closing null ends the list, as posix_spawn expects for both arguments and environment.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The exit status of the process within the time, else -1 (it is killed then).
int WaitFor(pid_t pid, std::chrono::seconds timeout) {
  int status = -1;
  // The result is the raw wait status, not the exit code: an exit with 3 arrives here as 768, so
  // callers compare with 0 or decode it with WIFEXITED and WEXITSTATUS. WNOHANG keeps waitpid from
  // blocking, which would defeat the time limit.
  if (testkit::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout)) return status;
  kill(pid, SIGKILL);
  // The killed process still has to be reaped or it would stay a zombie. Its status is dropped, as
  // -1 already tells the caller of the timeout.
  waitpid(pid, &status, 0);
  return -1;
}

// Runs the command to its end, its output dropped (or only starts it when started is given).
int Spawn(std::vector<std::string> argv, std::vector<std::string> environment, pid_t* started = nullptr) {
  pid_t pid = -1;
  // Both vectors are taken by value because posix_spawn wants writable char pointers. They live
  // until the function returns, longer than the call needs them.
  std::vector<char*> arguments = Pointers(argv);
  std::vector<char*> variables = Pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is redirected; error messages still appear in the test's own output.
  if (started == nullptr) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // posix_spawn doesn't search PATH, so the first argument must be a path to the program. It
  // reports failure by returning an error number, which becomes -1 here.
  const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  // From here on the caller owns the process and has to wait for it.
  if (started != nullptr) {
    *started = pid;
    return 0;
  }
  return WaitFor(pid, std::chrono::seconds(120));
}

// Children get only the variables named here, so any other setting of the test process stays out
// of them. A variable that isn't set is left out instead of being passed empty.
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
  // Neither a build input nor the simulated writer belongs in an installed program folder.
  EXPECT_FALSE(fs::exists(programFolder / "CMakeLists.txt"));
  EXPECT_FALSE(fs::exists(programFolder / "writersim"));
  const fs::path link = prefix.Path() / "bin/TavistoUx";
  ASSERT_TRUE(fs::is_symlink(link));
  // The target is relative to bin, so it resolves to lib/velmora/TavistoUx under the prefix
  // wherever that prefix lies.
  EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/velmora/TavistoUx"));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path() / "lib/udev/rules.d/60-velmora-writers.rules"));
  EXPECT_TRUE(fs::is_regular_file(prefix.Path() / "share/icons/hicolor/scalable/apps/TavistoUx.svg"));
  const std::string launcher = ReadText(prefix.Path() / "share/applications/TavistoUx.desktop");
  // The line breaks on both sides make the whole line match: a longer key ending in Exec, or extra
  // arguments after the path, would not pass.
  EXPECT_NE(launcher.find("\nExec=" + link.string() + "\n"), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("\nIcon=TavistoUx\n"), std::string::npos);

  // The installed program starts from its own folder: no test variable leads it elsewhere.
  const std::string config = (programFolder / "config/config.txt").string();
  // The address is on this machine, so requests built from HomeURL don't leave it.
  ASSERT_TRUE(WritePrivateProfileString("Global", "HomeURL", "http://127.0.0.1:1/", config.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("ComPorts", "Note", "mapped ports only", config.c_str()));
  std::vector<std::string> environment = TestEnvironment();
  // Qt's offscreen platform lets the program run without a display.
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  pid_t program = -1;
  ASSERT_EQ(Spawn({link.string()}, environment, &program), 0);
  const std::string socket = InstanceFolder() + "/TavistoUx.sock";
  // The answer is kept and checked only after the program has been ended; an assertion here would
  // leave the program running.
  const bool up =
      testkit::WaitUntil([&] { return AskToActivate(socket, {}, 500) == ActivateAnswer::kAcknowledged; },
                         std::chrono::seconds(60));
  // The program has to turn SIGTERM into an ordinary exit with 0. Death by the signal fails
  // WIFEXITED, and so does the -1 of a timeout.
  kill(program, SIGTERM);
  const int status = WaitFor(program, std::chrono::seconds(60));
  EXPECT_TRUE(up);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UdevRuleTest, EveryRuleIsAWriterTheUserMayOpenAndEveryGenerationHasOne) {
  const std::string rules = ReadText(VELMORA_UDEV_RULE);
  // Only rules with four lower-case hex digits per id and the uaccess tag match. A rule written
  // otherwise isn't counted and shows up as a wrong number of lines.
  const std::regex rule(
      R"re(SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
  int v0 = 0;
  int v1 = 0;
  int wifi = 0;
  int lines = 0;
  for (auto match = std::sregex_iterator(rules.begin(), rules.end(), rule); match != std::sregex_iterator();
       ++match) {
    ++lines;
    // The classifiers take device paths in the Windows form, so each rule's ids are put into one.
    // The ids 1a2b and 003c, for example, become \\?\HID#VID_1A2B&PID_003C#HIDRAW0 after the
    // upper-casing below.
    std::string path = "\\\\?\\HID#VID_" + (*match)[1].str() + "&PID_" + (*match)[2].str() + "#HIDRAW0";
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(IsWriterDevicePath(path.c_str()), 0) << path;
    v0 += IsMcu8V0DevicePath(path.c_str()) != 0;
    v1 += IsMcu8V1DevicePath(path.c_str()) != 0;
    wifi += IsWifiDevicePath(path.c_str()) != 0;
  }
  // Three rules with one hit per generation leave no room for a doubled one: two rules for the
  // same generation would make its count 2.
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
    // Files are registered by their path below the files folder with forward slashes, the form in
    // which a URL names them.
    if (entry.is_regular_file()) server.AddFile(fs::relative(entry.path(), files).generic_string(), ReadText(entry.path()));
  }
  ASSERT_TRUE(server.Start());
  testkit::CProgramFolder home(testkit::ProgramContent::kSampleData);
  CHttpDownloader downloader;
  // The two cases cover a component with a subfolder and one without, whose file lands directly in
  // the component's folder.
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

// scripts/run.sh in a checkout of its own: this build's program folder and tools as its release
// build, the demonstration's files, and a build script that only counts its runs (and fails
// when told to).
class RunScriptTest : public testing::Test {
 protected:
  // The script is a real copy, while data, programs and tools are links to the source and build
  // trees. Only the copy's folders are written to, so the tests can change the checkout freely.
  void SetUp() override {
    const fs::path source = VELMORA_SOURCE_DIR;
    const fs::path build = VELMORA_BUILD_DIR;
    fs::create_directories(checkout_ / "scripts");
    fs::create_directories(checkout_ / "build-release");
    fs::copy_file(source / "scripts/run.sh", checkout_ / "scripts/run.sh");
    fs::create_directory_symlink(source / "scripts/demo", checkout_ / "scripts/demo");
    fs::create_directory_symlink(source / "data", checkout_ / "data");
    fs::create_directory_symlink(build / "bin", checkout_ / "build-release/bin");
    fs::create_directory_symlink(build / "tools", checkout_ / "build-release/tools");
    // The generated build.sh appends its arguments as one line per run, then exits with the number
    // in the status file, or 0 when that file is missing. Writing "3" there makes the next build
    // fail with 3.
    testkit::WriteTextFile(checkout_ / "scripts/build.sh", "echo \"$*\" >>'" + builds_.string() +
                                                               "'\nexit \"$(cat '" + buildStatus_.string() +
                                                               "' 2>/dev/null || echo 0)\"\n");
  }

  void TearDown() override {
    // Whatever a failed check left running goes with the test.
    for (const pid_t run : runs_) {
      // The children must be collected before their script is killed: afterwards they get another
      // parent and ChildrenOf no longer finds them.
      started_.merge(ChildrenOf(run));
      kill(run, SIGKILL);
      waitpid(run, nullptr, 0);
    }
    for (const auto& [pid, name] : started_) {
      if (!Ended(pid)) kill(pid, SIGKILL);
    }
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = TestEnvironment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    return environment;
  }
  // The script with its output in the log, so nothing it leaves behind holds the test's.
  std::vector<std::string> Command() const {
    // bash -c takes the script's path as $0 and the log as $1. The exec replaces the outer shell,
    // so the spawned process id is the script's own: signals reach it directly and its children
    // name it as their parent.
    return {"/bin/bash", "-c", R"(exec /bin/bash "$0" >>"$1" 2>&1)", (checkout_ / "scripts/run.sh").string(),
            log_.string()};
  }
  pid_t Start() {
    pid_t run = -1;
    EXPECT_EQ(Spawn(Command(), Environment(), &run), 0);
    runs_.push_back(run);
    return run;
  }
  int RunToItsEnd() { return Spawn(Command(), Environment()); }

  // A process's /proc stat line; empty once the process is gone, also while it is being read.
  static std::string StatOf(const std::string& pid) {
    // The buffer needn't hold the whole line, as the id, name, state and parent stand at its
    // start.
    char line[512] = {};
    const int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = read(fd, line, sizeof line - 1);
    close(fd);
    return got > 0 ? std::string(line, static_cast<size_t>(got)) : std::string();
  }
  // The processes whose parent is run, by name.
  static std::map<pid_t, std::string> ChildrenOf(pid_t run) {
    std::map<pid_t, std::string> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      // Only the numeric entries of /proc are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = StatOf(name);
      // A name may itself contain spaces and parentheses, so it ends at the last one. In "12 (a)
      // b) S 7" the name is "a) b", the state S and the parent 7.
      const size_t nameStart = stat.find('('), nameEnd = stat.rfind(')');
      if (nameStart == std::string::npos || nameEnd == std::string::npos) continue;
      pid_t parent = 0;
      char state = 0;
      // Zombies are left out: they have ended and would distort the count WaitForStation waits
      // for.
      if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %d", &state, &parent) == 2 && parent == run &&
          state != 'Z')
        children[std::stoi(name)] = stat.substr(nameStart + 1, nameEnd - nameStart - 1);
    }
    return children;
  }
  // The simulated writer, the test server and the program, once the program answers.
  std::map<pid_t, std::string> WaitForStation(pid_t run) {
    std::map<pid_t, std::string> children;
    const std::string socket = InstanceFolder() + "/TavistoUx.sock";
    EXPECT_TRUE(testkit::WaitUntil(
        [&] {
          // The children are read anew at each attempt, and the socket is asked only once all
          // three exist. The last reading is returned and remembered for TearDown even when the
          // wait fails.
          children = ChildrenOf(run);
          return children.size() == 3 && AskToActivate(socket, {}, 500) == ActivateAnswer::kAcknowledged;
        },
        std::chrono::seconds(120)))
        << ReadText(log_);
    started_.insert(children.begin(), children.end());
    return children;
  }
  // Gone, or a zombie no one has reaped yet.
  static bool Ended(pid_t pid) {
    const std::string stat = StatOf(std::to_string(pid));
    const size_t nameEnd = stat.rfind(')');
    // An empty stat line has no closing parenthesis and counts as ended. Otherwise the state
    // letter stands two characters after it, as in ") Z".
    return nameEnd == std::string::npos || stat.substr(nameEnd + 2, 1) == "Z";
  }
  static bool AllEnded(const std::map<pid_t, std::string>& processes) {
    return testkit::WaitUntil(
        [&] {
          for (const auto& [pid, name] : processes) {
            if (!Ended(pid)) return false;
          }
          return true;
        },
        std::chrono::seconds(60));
  }
  std::vector<fs::path> DemoFolders() const {
    std::vector<fs::path> folders;
    // temp_directory_path follows TMPDIR, which TestEnvironment passes on to the script. Folders
    // of another demonstration in the same place would be counted too.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      if (entry.path().filename().string().starts_with("velmora-demo.")) folders.push_back(entry.path());
    }
    return folders;
  }
  int Builds() const {
    const std::string text = ReadText(builds_);
    // The build script writes one line per run, so the line breaks are the number of builds.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  // Members are initialized in this order and the paths below derive from this one, so it has to
  // stay first.
  fs::path scratch_ = testkit::MakeTestFolder();
  fs::path checkout_ = scratch_ / "checkout";
  fs::path builds_ = scratch_ / "builds";
  fs::path buildStatus_ = scratch_ / "build-status";
  fs::path log_ = scratch_ / "run.log";
  // Scripts not yet waited for. A test that reaps one must clear it from here, or TearDown would
  // signal a process id that may have been given to another process.
  std::vector<pid_t> runs_;
  std::map<pid_t, std::string> started_;
};

TEST_F(RunScriptTest, AKilledRunLeavesNothingRunningAndTheNextStartClearsWhatItLeft) {
  const pid_t first = Start();
  std::map<pid_t, std::string> station = WaitForStation(first);
  EXPECT_EQ(Builds(), 1) << "a checkout never built here is built";
  std::vector<std::string> names;
  for (const auto& [pid, name] : station) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TavistoUx", "pmserver", "writersim"}));
  const std::vector<fs::path> left = DemoFolders();
  // This must end the test on failure, since left[0] is used below.
  ASSERT_EQ(left.size(), 1u);
  // The sample scripts name the program folder's files by relative paths.
  for (const auto& [pid, name] : station) {
    if (name == "TavistoUx") {
      // The kernel reports the resolved folder, so the expected path is made canonical in case the
      // temporary folder is reached through a link.
      EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), fs::canonical(left[0] / "home"));
    }
  }

  // SIGKILL can't be caught, so the script gets no chance to clean up: its children have to end
  // without its help, and its folder stays for the next start.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  runs_.clear();
  EXPECT_TRUE(AllEnded(station)) << "the writer, the server and the program end with the script";

  const pid_t second = Start();
  station = WaitForStation(second);
  EXPECT_EQ(Builds(), 1) << "an up-to-date build starts at once";
  const std::vector<fs::path> now = DemoFolders();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], left[0]) << "the killed run's folder is gone";

  kill(second, SIGTERM);
  const int status = WaitFor(second, std::chrono::seconds(60));
  runs_.clear();
  // The script must exit by itself with 130 after cleaning up; being ended by the signal would
  // fail WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_TRUE(AllEnded(station));
  EXPECT_TRUE(DemoFolders().empty());

  // A changed checkout is built again; a failed build starts nothing.
  testkit::WriteTextFile(checkout_ / "scripts/changed.txt", "x");
  testkit::WriteTextFile(buildStatus_, "3");
  EXPECT_NE(RunToItsEnd(), 0);
  EXPECT_EQ(Builds(), 2);
  EXPECT_TRUE(DemoFolders().empty());
}

}  // namespace

}  // namespace velmora
