// The main program's start as the demonstration runs it: from starting TavistoUx (a copy under
// another name, so an open TavistoUx neither stops it nor is asked to show itself) until its
// main window's first paint reaches the screen, seen as Qt's record of the window's first flush
// (its widget-painting log, on in the started copy only). The sample program folder, one
// simulated writer attached and the test server as the update server. On the X server that
// DISPLAY names (Xvfb, say); without one, offscreen, which the verdict says.
// Goal: the median of the starts within 0.5 s.
// After each start, untimed, the painted window must be the running copy's: it answers a
// second start's request to show itself. A start that does not fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "console/SingleInstance.h"
#include "console/TavistoUxApp.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kName[] = "TavistoUxBench";
constexpr char kBenchName[] = "StartUntilWindowUp";
// The starts with the program's own CPU time up to its window.
constexpr char kProgramStart[] = "program start";
constexpr double kGoalMs = 500;
// Qt's widget-painting log in the started copy: a line per flush, naming the widget flushed.
constexpr char kPaintLog[] = "QT_LOGGING_RULES=qt.widgets.painting.info=true";
constexpr std::string_view kFlush = "qt.widgets.painting: Flushing ";
constexpr std::string_view kOfMainWindow = " of velmora::CTavistoUxDlg(";
constexpr auto kStartLimit = std::chrono::seconds(30);

struct Setup {
  fs::path folder;
  fs::path program;
  std::vector<std::string> environment;
  std::string socket;
  pid_t writer = -1;
  pid_t server = -1;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// A helper of the station, started with the environment and its output in the file.
pid_t StartHelper(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void StopHelper(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// The test server's address once it says it listens; empty when it does not within 10 s.
std::string ServerUrl(const fs::path& log) {
  constexpr std::string_view kListening = "pmserver: listening on ";
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(kListening, 0) == 0) return line.substr(kListening.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// The demonstration's simulated writer and test server, as scripts/run.sh starts them.
bool StartStation(Setup& setup, const fs::path& bin, std::string& url) {
  const fs::path sim = setup.folder / "sim";
  const fs::path files = setup.folder / "files";
  std::error_code error;
  fs::create_directories(sim, error);
  if (!error) fs::copy(VELMORA_DEMO "/files", files, fs::copy_options::recursive, error);
  if (error) return false;
  setup.writer = StartHelper({(bin / "writersim").string(), "--hid", "0483:5751:demo1"},
                             {"TAVISTO_SIM_DIR=" + sim.string()}, setup.folder / "writersim.log");
  setup.server = StartHelper({VELMORA_PMSERVER, "--port", "0", "--catalogue", VELMORA_DEMO "/catalogue.json",
                              "--files", files.string()},
                             {}, setup.folder / "pmserver.log");
  url = setup.server > 0 ? ServerUrl(setup.folder / "pmserver.log") : std::string();
  return setup.writer > 0 && !url.empty();
}

// The program folder's configuration with the station's server and only its simulated writer.
bool WriteConfig(const fs::path& home, const std::string& url) {
  std::ifstream in(home / "config/config.txt");
  std::string config;
  for (std::string line; std::getline(in, line);)
    config += (line.rfind("HomeURL=", 0) == 0 ? "HomeURL=" + url + "\nAllowHttpFirmware=1" : line) + "\n";
  in.close();
  if (config.empty()) return false;
  std::ofstream out(home / "config/config.txt");
  out << config << "[ComPorts]\nNote=mapped ports only\n";
  out.close();
  return static_cast<bool>(out);
}

// The CPU time the process used so far (all its threads), from /proc; -1 when unknown.
double ProcessCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  // The state and ten more fields come before user and system time, in clock ticks.
  std::string skipped;
  for (int i = 0; i < 11; ++i) fields >> skipped;
  long user = 0;
  long system = 0;
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool OnXServer() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

bool MakeSetup() {
  Setup& setup = TheSetup();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/startbench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  setup.folder = pattern;
  const fs::path bin = fs::path(VELMORA_PROGRAM).parent_path();
  setup.program = setup.folder / kName;
  const fs::path home = setup.folder / "home";
  const fs::path runtime = setup.folder / "run";
  std::error_code error;
  if (!fs::copy_file(VELMORA_PROGRAM, setup.program, error) || !fs::create_directories(home, error))
    return false;
  for (const char* sample : {"config", "MCU8", "samples"}) {
    fs::copy(bin / sample, home / sample, fs::copy_options::recursive, error);
    if (error) return false;
  }
  if (!fs::create_directories(runtime, error)) return false;
  fs::permissions(runtime, fs::perms::owner_all, error);
  std::string url;
  if (error || !StartStation(setup, bin, url) || !WriteConfig(home, url)) return false;
  setup.environment = {"LD_LIBRARY_PATH=" + bin.string(),
                       "TAVISTO_HOME=" + home.string(),
                       "TAVISTO_SIM_DIR=" + (setup.folder / "sim").string(),
                       "XDG_RUNTIME_DIR=" + runtime.string(),
                       "XDG_CONFIG_HOME=" + (setup.folder / "config").string(),
                       "XDG_STATE_HOME=" + (setup.folder / "state").string(),
                       "HOME=" + setup.folder.string()};
  setup.environment.push_back(OnXServer() ? "DISPLAY=" + std::string(std::getenv("DISPLAY"))
                                          : std::string("QT_QPA_PLATFORM=offscreen"));
  // The X server's key, when it asks for one (xvfb-run's does).
  if (const char* key = std::getenv("XAUTHORITY"); OnXServer() && key != nullptr)
    setup.environment.push_back("XAUTHORITY=" + std::string(key));
  setup.environment.push_back(kPaintLog);
  setup.socket = (runtime / "Velmora" / (std::string(kName) + ".sock")).string();
  return true;
}

// A started copy with its standard error on a pipe that the benchmark reads.
struct STARTED {
  pid_t pid = -1;
  int log = -1;
  std::string pending;
};

STARTED Spawn(Setup& setup) {
  std::vector<char*> envp;
  for (std::string& entry : setup.environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = setup.program.string();
  char* argv[] = {path.data(), nullptr};
  int pipe[2] = {-1, -1};
  STARTED started;
  if (pipe2(pipe, O_CLOEXEC) != 0) return started;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  if (posix_spawn(&started.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) started.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  started.log = pipe[0];
  return started;
}

// More of the log; false at its end or when nothing came before the deadline.
bool ReadMore(STARTED& started, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd ready{started.log, POLLIN, 0};
  if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
  char bytes[4096];
  const ssize_t count = read(started.log, bytes, sizeof bytes);
  if (count <= 0) return false;
  started.pending.append(bytes, static_cast<size_t>(count));
  return true;
}

// Reads the log until a whole line holds both texts; false when none did by the deadline.
bool ReadUntilLine(STARTED& started, std::string_view first, std::string_view second,
                   Clock::time_point deadline) {
  do {
    for (size_t end; (end = started.pending.find('\n')) != std::string::npos;) {
      const std::string_view line(started.pending.data(), end);
      const bool found =
          line.find(first) != std::string_view::npos && line.find(second) != std::string_view::npos;
      started.pending.erase(0, end + 1);
      if (found) return true;
    }
  } while (ReadMore(started, deadline));
  return false;
}

// Asks the copy to close, reading its log meanwhile so that it never waits on a full pipe.
void Stop(STARTED& started) {
  kill(started.pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (ReadMore(started, deadline)) started.pending.clear();
  if (Clock::now() >= deadline) kill(started.pid, SIGKILL);
  waitpid(started.pid, nullptr, 0);
  close(started.log);
}

void Start(benchmark::State& state) {
  Setup& setup = TheSetup();
  for (auto _ : state) {
    const Clock::time_point begin = Clock::now();
    STARTED started = Spawn(setup);
    if (started.pid <= 0) {
      state.SkipWithError("the program cannot be started");
      break;
    }
    const bool painted = ReadUntilLine(started, kFlush, kOfMainWindow, begin + kStartLimit);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    const double cpuMs = painted ? ProcessCpuMs(started.pid) : -1;
    const bool answers =
        painted && AskToActivate(setup.socket, {}, kActivateTimeoutMs) == ActivateAnswer::kAcknowledged;
    Stop(started);
    if (!answers) {
      state.SkipWithError(
          painted ? "the painted window is not the running copy's: it does not answer a second start"
                  : "the main window was never painted");
      break;
    }
    state.SetIterationTime(ms / 1000);
    bench::Record(kProgramStart, ms, cpuMs);
  }
}

BENCHMARK(Start)->Name(kBenchName)->Iterations(1)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintVerdict() {
  const bench::MEDIANS starts = bench::MediansOf(kProgramStart);
  if (starts.count < static_cast<size_t>(bench::kLeastRepetitions)) {
    bench::PrintVerdictLine("Main window start-up", "start until the main window's first paint", "0.5 s",
                            "none", bench::AtMost(kGoalMs).Text(), "not judged: too few starts");
    return;
  }
  char measure[160];
  std::snprintf(
      measure, sizeof measure,
      "start until the main window's first paint, median %.0f ms [the program's CPU %.0f ms] of %zu starts",
      starts.wallMs, starts.cpuMs, starts.count);
  bench::PrintFigureVerdict("Main window start-up", measure, starts.wallMs, "0.5 s", kGoalMs,
                            bench::AtMost(kGoalMs), OnXServer() ? "on the X server" : "offscreen, no X server");
}

}  // namespace

int main(int argc, char** argv) {
  bench::Initialize(&argc, argv);
  const bool made = MakeSetup();
  if (made) {
    bench::CBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintVerdict();
  } else {
    std::fprintf(stderr, "the program folder and the demonstration station for the starts cannot be made\n");
  }
  benchmark::Shutdown();
  StopHelper(TheSetup().writer);
  StopHelper(TheSetup().server);
  std::error_code ignored;
  fs::remove_all(TheSetup().folder, ignored);
  return made ? bench::ExitCode() : 1;
}
