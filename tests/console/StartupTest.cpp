/*
 * Checks how a start of the program decides between running, stopping and waking an earlier copy,
 * and how the lock and socket behind that decision behave. The first tests drive DecideStart in
 * this process with made-up process lists, so an outcome depends on who holds the lock, who
 * listens and which names are listed. The later ones spawn real executables and look at the live
 * process list, exit statuses and socket answers. Lock and socket live in one folder and belong to
 * a name, so tests use temporary folders or another program name to stay apart. A listener is
 * served while this thread runs events, which is why its clients sit on threads of their own.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/SingleInstance.h"
#include "console/TavistoUxApp.h"
#include "platform/folders.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempFolder.h"
#include "testkit/UiTestHelpers.h"
#include "testkit/WaitUntil.h"

extern char** environ;

namespace velmora {

namespace {

namespace fs = std::filesystem;
using testkit::CScopedEnv;
using testkit::CTempFolder;
using testkit::WaitUntil;

// The mode of the folder that holds path.
int ModeOf(const std::string& path) {
  struct stat info {};
  // The last component is cut off, so a caller wanting a folder's own mode appends a dummy name,
  // as in folder + "/x". The mask keeps the nine permission bits, and -1 for a failed stat can
  // match no real mode.
  return stat(fs::path(path).parent_path().c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// The returned lister owns a copy of the map, so it stays usable after the argument is gone. Its 1
// reports that a list was delivered; a lister returning 0 delivers none.
PROCESS_LISTER Listing(PROCESS_MAP processes) {
  return [processes](PROCESS_MAP& out) {
    out = processes;
    return 1;
  };
}

struct StartRow {
  const char* name;
  PROCESS_MAP processes;
  StartDecision decision;
};

// The rows fix the name matching as exact: "tavist" and "Tavist.exe" do not count as "Tavist", nor
// "tavistoux" as "TavistoUx". One entry of the own name is no second copy, two are. The older
// program takes precedence, even when two copies are listed as well.
TEST(StartDecisionTest, TheProcessWalkStopsForTheOlderProgramOrASecondCopy) {
  const StartRow rows[] = {
      {"alone", {{1, "bash"}, {7, "TavistoUx"}}, StartDecision::kRun},
      {"older program", {{3, "TavistoUx"}, {5, "Tavist"}}, StartDecision::kOlderProgramRuns},
      {"older program in another case",
       {{5, "tavist"}, {6, "TAVIST"}, {7, "Tavist.exe"}},
       StartDecision::kRun},
      {"a second copy", {{10, "TavistoUx"}, {11, "TavistoUx"}}, StartDecision::kAnotherProgramRuns},
      {"copies under other names",
       {{10, "TavistoUx"}, {11, "TavistoUxTwin"}, {12, "tavistoux"}},
       StartDecision::kRun},
      {"older program after two copies",
       {{1, "TavistoUx"}, {2, "TavistoUx"}, {3, "Tavist"}},
       StartDecision::kOlderProgramRuns},
  };
  for (const StartRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row means no earlier row's lock is in the way, so the process list
    // alone makes the difference. The lock is held afterwards even where the decision is not to
    // run.
    CTempFolder folder("run");
    CSingleInstance instance("TavistoUx", folder.Path().string());
    EXPECT_EQ(DecideStart(instance, Listing(row.processes), {}), row.decision);
    EXPECT_TRUE(instance.HoldsLock());
  }
  CTempFolder folder("run");
  CSingleInstance instance("TavistoUx", folder.Path().string());
  EXPECT_EQ(DecideStart(instance, [](PROCESS_MAP&) { return 0; }, {}), StartDecision::kRun)
      << "no process list";
}

TEST(StartDecisionTest, AHolderThatIsNotListeningYetLeavesTheDecisionToTheProcessWalk) {
  CTempFolder folder("run");
  CSingleInstance first("TavistoUx", folder.Path().string());
  // The first instance takes the lock but does not call Listen, so the second can neither get the
  // lock nor reach anyone on the socket.
  ASSERT_TRUE(first.Acquire());
  CSingleInstance second("TavistoUx", folder.Path().string());
  EXPECT_EQ(DecideStart(second, Listing({{4, "TavistoUx"}, {9, "TavistoUx"}}), {}),
            StartDecision::kAnotherProgramRuns);
  EXPECT_FALSE(second.HoldsLock());
  // With only one process of that name listed, the start goes ahead although the lock was not
  // obtained.
  EXPECT_EQ(DecideStart(second, Listing({{4, "TavistoUx"}}), {}), StartDecision::kRun);
  EXPECT_FALSE(second.Listen({})) << "only the lock's holder listens";
  // Another name has a lock of its own.
  CSingleInstance twin("TavistoUxTwin", folder.Path().string());
  EXPECT_TRUE(twin.Acquire());
}

TEST(StartDecisionTest, AListeningHolderIsAskedToShowItselfWithTheStartsToken) {
  CTempFolder folder("run");
  CSingleInstance first("TavistoUx", folder.Path().string());
  ASSERT_TRUE(first.Acquire());
  std::vector<ACTIVATION_TOKEN> asked;
  ASSERT_TRUE(first.Listen([&](const ACTIVATION_TOKEN& token) { asked.push_back(token); }));

  // -1 means that no decision has been made yet. The second start gets its own thread because this
  // one must keep running events for the first instance to answer. Its process list is empty, so
  // the result can only come from the socket.
  std::atomic<int> decision{-1};
  std::thread second([&] {
    CSingleInstance instance("TavistoUx", folder.Path().string());
    decision = static_cast<int>(DecideStart(instance, Listing({}), {"XDG_ACTIVATION_TOKEN", "tok-42_x"}));
  });
  ASSERT_TRUE(RunEventsUntil([&] { return decision >= 0; }));
  second.join();
  EXPECT_EQ(decision, static_cast<int>(StartDecision::kEarlierCopyActivated));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].variable, "XDG_ACTIVATION_TOKEN");
  EXPECT_EQ(asked[0].token, "tok-42_x");

  first.StopListening();
  EXPECT_EQ(AskToActivate(first.SocketPath(), {}, 100), ActivateAnswer::kNoListener);
}

TEST(SingleInstanceTest, RequestsOtherThanOneShortActivationLineAreDropped) {
  CTempFolder folder("run");
  CSingleInstance first("TavistoUx", folder.Path().string());
  ASSERT_TRUE(first.Acquire());
  int asked = 0;
  ASSERT_TRUE(first.Listen([&](const ACTIVATION_TOKEN&) { ++asked; }));
  // Each token breaks a different rule: the variable's name, a space in the value, and a value of
  // 600 characters. The requests are still acknowledged and still activate, hence three calls by
  // the end of the loop.
  for (const ACTIVATION_TOKEN& token :
       {ACTIVATION_TOKEN{"PATH", "/tmp"}, ACTIVATION_TOKEN{"DESKTOP_STARTUP_ID", "a b"},
        ACTIVATION_TOKEN{"DESKTOP_STARTUP_ID", std::string(600, 'x')}}) {
    // A bad token is not sent at all: the request is the bare one.
    std::atomic<int> answer{-1};
    std::thread client([&] { answer = static_cast<int>(AskToActivate(first.SocketPath(), token, 5000)); });
    ASSERT_TRUE(RunEventsUntil([&] { return answer >= 0; }));
    client.join();
    EXPECT_EQ(answer, static_cast<int>(ActivateAnswer::kAcknowledged));
  }
  EXPECT_EQ(asked, 3);
  // A line that is not a request: no acknowledgement and no activation.
  std::atomic<bool> done{false};
  // Writes to the socket directly, because AskToActivate cannot be made to send a line of another
  // kind.
  std::thread raw([&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first.SocketPath().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const char line[] = "SHUTDOWN\n";
      // The length leaves out the terminating zero, so 9 bytes go out. MSG_NOSIGNAL turns a peer
      // that has already closed into an error return instead of a SIGPIPE that would end the test
      // process.
      static_cast<void>(send(fd, line, sizeof line - 1, MSG_NOSIGNAL));
      char reply[8];
      // Blocks until the listener replies or closes the connection, so the count is checked after
      // the line has been dealt with and not before.
      static_cast<void>(recv(fd, reply, sizeof reply, 0));
    }
    close(fd);
    done = true;
  });
  ASSERT_TRUE(RunEventsUntil([&] { return done.load(); }));
  raw.join();
  EXPECT_EQ(asked, 3);
}

TEST(SingleInstanceTest, TheInstanceFolderIsPrivateAndNeverALink) {
  CTempFolder runtime("rt");
  {
    const CScopedEnv variable("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string folder = InstanceFolder();
    EXPECT_EQ(folder, (runtime.Path() / "Velmora").string());
    EXPECT_EQ(ModeOf(folder + "/x"), 0700);
  }
  {
    const CScopedEnv variable("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(InstanceFolder(), PrivateTempFolder());
  }
  CTempFolder other("rt");
  // The link leads to an existing, usable folder, so the refusal is due to its being a link.
  // Acquire then has to fail on the refused result rather than put a lock somewhere else.
  fs::create_symlink(other.Path(), other.Path() / "Velmora");
  const CScopedEnv variable("XDG_RUNTIME_DIR", other.Path().c_str());
  EXPECT_EQ(InstanceFolder(), "");
  CSingleInstance instance("TavistoUx", InstanceFolder());
  EXPECT_FALSE(instance.Acquire());
}

TEST(StartDecisionTest, TheProcessListHoldsThisProcessByItsExecutablesName) {
  PROCESS_MAP processes;
  ASSERT_EQ(EnumRunningProcesses(processes), 1);
  // Indexing inserts an empty name for a missing process id, so an unlisted process shows up as a
  // failed comparison.
  EXPECT_EQ(processes[static_cast<uint32_t>(getpid())], "console_tests");
}

TEST(StartDecisionTest, AProgramFolderThatCannotBeWrittenIsNamedWithTheWayOut) {
  CTempFolder folder("home");
  EXPECT_EQ(ProgramFolderWarning(folder.Path().string()), "");
  const std::string warning = ProgramFolderWarning((folder.Path() / "missing").string());
  EXPECT_NE(warning.find((folder.Path() / "missing").string()), std::string::npos);
  EXPECT_NE(warning.find("TAVISTO_HOME"), std::string::npos);
}

// The real program, started as a copy under another name (as the benchmark starts it), so it
// keeps apart from an open TavistoUx.
class ProgramProcess {
 public:
  // The pointer arrays refer to the by-value strings, which live until posix_spawn has returned,
  // and both arrays must end with a null. The child receives only the given environment and
  // inherits nothing from the test.
  ProgramProcess(const fs::path& program, std::vector<std::string> environment,
                 std::vector<std::string> arguments = {}) {
    std::string path = program.string();
    std::vector<char*> argv{path.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
  }
  ~ProgramProcess() {
    // A process already waited for is not signalled, since the system may have given its id to
    // another. After the kill, the wait collects the child so that no zombie remains.
    if (m_pid > 0 && !m_bEnded) {
      kill(m_pid, SIGKILL);
      static_cast<void>(Wait(std::chrono::seconds(10)));
    }
  }
  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // The exit status once the process ended within the time, else -1.
  int Wait(std::chrono::milliseconds timeout) {
    int status = -1;
    const bool ended = WaitUntil(
        [&] {
          if (m_bEnded) return true;
          // WNOHANG makes this a poll that can respect the timeout. The result is stored because a
          // child can be collected only once; later calls answer from the stored status.
          if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
          m_bEnded = true;
          m_nStatus = status;
          return true;
        },
        timeout);
    // This is the raw wait status, not the exit code: on Linux an exit with 3 gives 768. Callers
    // must unpack it with WIFEXITED and WEXITSTATUS; the -1 of a timeout fails WIFEXITED.
    return ended ? m_nStatus : -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_bEnded = false;
  int m_nStatus = -1;
};

// Another session of this user with a runtime folder of its own (as every test process has)
// is another desktop: its copy neither counts as a second copy nor stops this start.
TEST(StartDecisionTest, ACopyOnAnotherDesktopOfTheUserIsNotListed) {
  CTempFolder folder("copies");
  const fs::path copy = folder.Path() / kProgramName;
  // A sleeping process under the program's name is enough here, as processes are listed by
  // executable name. The argument 600 keeps it alive well past the checks, and the destructors end
  // it.
  fs::copy_file("/bin/sleep", copy);
  const fs::path elsewhere = folder.Path() / "elsewhere";
  fs::create_directory(elsewhere);
  const std::string ours = std::getenv("XDG_RUNTIME_DIR");
  // The added slash shows that the same runtime folder counts as the same desktop even when
  // spelled differently.
  ProgramProcess here(copy, {"XDG_RUNTIME_DIR=" + ours + "/"}, {"600"});
  ProgramProcess there(copy, {"XDG_RUNTIME_DIR=" + elsewhere.string()}, {"600"});
  ProgramProcess none(copy, {}, {"600"});
  ASSERT_TRUE(here.Started() && there.Started() && none.Started());
  PROCESS_MAP processes;
  ASSERT_EQ(EnumRunningProcesses(processes), 1);
  EXPECT_EQ(processes[static_cast<uint32_t>(here.Pid())], kProgramName);
  EXPECT_EQ(processes.count(static_cast<uint32_t>(there.Pid())), 0u);
  EXPECT_EQ(processes.count(static_cast<uint32_t>(none.Pid())), 0u);
}

TEST(ProgramStartTest, ASecondStartOfTheSameNameActivatesTheFirstAndEndsSilently) {
  CTempFolder folder("twin");
  const fs::path twin = folder.Path() / "TavistoUxTwin";
  fs::copy_file(VELMORA_PROGRAM, twin);
  const fs::path home = folder.Path() / "home";
  fs::create_directories(home / "config");
  std::ofstream(home / "config/config.txt")
      << "[Global]\nAppTitle=Twin\nHomeURL=http://127.0.0.1:1/\n[ComPorts]\nNote=mapped ports only\n";
  std::vector<std::string> environment = {
      "LD_LIBRARY_PATH=" + fs::path(VELMORA_PROGRAM).parent_path().string(),
      "QT_QPA_PLATFORM=offscreen",
      "TAVISTO_HOME=" + home.string(),
  };
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "PATH",
                           "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    // The spawned program sees only what is passed on here. XDG_RUNTIME_DIR and TMPDIR matter
    // most: they let it arrive at the same instance folder as this process, where the test looks
    // for the socket.
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  const std::string socket = InstanceFolder() + "/TavistoUxTwin.sock";

  ProgramProcess first(twin, environment);
  ASSERT_TRUE(first.Started());
  // Start-up takes a while, so the request is repeated until the first copy listens.
  ASSERT_TRUE(WaitUntil([&] { return AskToActivate(socket, {}, 500) == ActivateAnswer::kAcknowledged; },
                        std::chrono::seconds(60)));

  // The real name's lock is a lock of its own: a TavistoUx could start beside the twin.
  CSingleInstance real("TavistoUx", InstanceFolder());
  EXPECT_TRUE(real.Acquire());
  // Released at once, so the test does not go on holding the real program's lock.
  real.ReleaseLock();

  std::vector<std::string> secondEnvironment = environment;
  secondEnvironment.push_back("XDG_ACTIVATION_TOKEN=second-start");
  ProgramProcess second(twin, secondEnvironment);
  ASSERT_TRUE(second.Started());
  const int secondStatus = second.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(secondStatus));
  EXPECT_EQ(WEXITSTATUS(secondStatus), 0);
  EXPECT_EQ(AskToActivate(socket, {}, 500), ActivateAnswer::kAcknowledged) << "the first still runs";

  // A termination request closes the window as its close box does.
  ASSERT_EQ(kill(first.Pid(), SIGTERM), 0);
  const int firstStatus = first.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(firstStatus));
  EXPECT_EQ(WEXITSTATUS(firstStatus), 0);
  // Taking the twin's lock here proves that the ended process left nothing behind that blocks the
  // next start.
  CSingleInstance after("TavistoUxTwin", InstanceFolder());
  EXPECT_TRUE(after.Acquire()) << "the lock went with the process";
  EXPECT_EQ(AskToActivate(socket, {}, 100), ActivateAnswer::kNoListener);
}

}  // namespace

}  // namespace velmora
