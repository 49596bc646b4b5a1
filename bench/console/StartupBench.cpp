// The main program's start: from starting TavistoUx (a copy under another name, so an open
// TavistoUx neither stops it nor is asked to show itself) until its window is up, seen as its
// answer to a second start's request. Sample program folder, no writer, the update server on a
// closed loopback port. Target: the median of the starts stays within 1 s.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/SingleInstance.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kName[] = "TavistoUxBench";
constexpr double kTargetMs = 1000;

struct Setup {
  fs::path folder;
  fs::path program;
  std::vector<std::string> environment;
  std::string socket;
  std::vector<double> startsMs;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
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
  if (error) return false;
  // Later keys of the file do not count: the closed server replaces the sample's line.
  std::ifstream in(home / "config/config.txt");
  std::string config;
  for (std::string line; std::getline(in, line);)
    config += (line.rfind("HomeURL=", 0) == 0 ? std::string("HomeURL=http://127.0.0.1:1/") : line) + "\n";
  in.close();
  if (config.empty()) return false;
  std::ofstream out(home / "config/config.txt");
  out << config << "[ComPorts]\nNote=mapped ports only\n";
  out.close();
  if (!out) return false;
  for (const std::string& entry :
       {"LD_LIBRARY_PATH=" + bin.string(), std::string("QT_QPA_PLATFORM=offscreen"),
        "TAVISTO_HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_HOME=" + (setup.folder / "config").string(),
        "XDG_STATE_HOME=" + (setup.folder / "state").string(), "HOME=" + setup.folder.string()})
    setup.environment.push_back(entry);
  setup.socket = (runtime / "Velmora" / (std::string(kName) + ".sock")).string();
  return true;
}

void Start(benchmark::State& state) {
  Setup& setup = TheSetup();
  std::vector<char*> envp;
  for (std::string& entry : setup.environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = setup.program.string();
  char* argv[] = {path.data(), nullptr};
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("the program cannot be started");
      break;
    }
    bool up = false;
    bool ended = false;
    int status = 0;
    while (!up && !ended && Clock::now() - started < std::chrono::seconds(30)) {
      up = AskToActivate(setup.socket, {}, 200) == ActivateAnswer::kAcknowledged;
      if (!up) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!ended) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
    if (!up) {
      state.SkipWithError(ended ? "the program ended before its window came up" : "the window never came up");
      break;
    }
    state.SetIterationTime(ms / 1000);
    setup.startsMs.push_back(ms);
  }
}

BENCHMARK(Start)
    ->Name("StartUntilWindowUp")
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeSetup()) {
    std::fprintf(stderr, "the program folder for the starts cannot be made\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::vector<double> starts = TheSetup().startsMs;
  std::error_code ignored;
  fs::remove_all(TheSetup().folder, ignored);
  if (starts.empty()) return 1;
  std::sort(starts.begin(), starts.end());
  const double median = starts[starts.size() / 2];
  std::printf("start until the window is up: median %.0f ms of %zu starts (target within %.0f ms): %s\n",
              median, starts.size(), kTargetMs, median <= kTargetMs ? "met" : "MISSED");
  return 0;
}
