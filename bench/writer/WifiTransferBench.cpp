// "writer.download" of a 256 KiB program and "buffer.read" of a module through the loaded
// writer library, to a simulated wireless writer whose link takes 1 ms per 64-byte report as a
// full-speed HID link does. The protocol itself sets the bound. A download sends each frame
// (five reports), waits for its reply (one) and then 10 ms: nothing overlaps. An upload waits
// 10 ms after each data frame, then sends "continue", which is followed by the 10 ms wait of
// every frame sent; the writer's next frame (the continue's report and five) comes within that
// wait, so only the first exchange's reports (request, reply, first frame) add to the waits.
// The goal: the median of five runs at most 5 % above that bound, that is at least 1 / 1.05 of
// the bound's speed.
// The CPU column is the whole process's: the library's own threads and the simulator's count.
// After each transfer, untimed, the writer must hold the program file's bytes, or the library
// the module's: a run whose data differ fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BenchWriter.h"
#include "BoundReporter.h"
#include "PrivateHomeMain.h"
#include "TransferChecks.h"
#include "testkit/SimStation.h"
#include "writersim/SimWifiWriter.h"

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kSize = 256 * 1024;
constexpr auto kReportPeriod = std::chrono::milliseconds(1);
constexpr double kStopWaitMs = 10;
constexpr size_t kFramePayload = 255;
// An upload's request and reply take a report each, its first data frame five.
constexpr uint64_t kFirstExchangeReports = 1 + 1 + 5;
constexpr double kLeastShareOfBound = 1 / 1.05;

constexpr char kDownload[] = "BM_WifiDownload";
constexpr char kModuleRead[] = "BM_WifiModuleRead";

// A station with one paced wireless writer, opened by the loaded library with a 256 KiB
// program loaded.
struct ENVIRONMENT : BENCH_WRITER {
  ENVIRONMENT() {
    index = station.PlugHid("bench", testkit::kWifiVendor, testkit::kWifiProduct);
    writersim::SIM_WIFI_SETTINGS settings = Sim().Settings();
    settings.romsize = kSize;
    settings.reportPeriod = kReportPeriod;
    Sim().Configure(settings);
    std::vector<char> program(kSize);
    for (size_t i = 0; i < kSize; ++i) program[i] = static_cast<char>(i * 131 + i / 4099);
    std::ofstream(Program(), std::ios::binary)
        .write(program.data(), static_cast<std::streamsize>(program.size()));
    ready = host.Start() && OpenWithProgram(Program());
  }
  ~ENVIRONMENT() { host.Release(); }

  writersim::CSimWifiWriter& Sim() { return station.WifiWriter(index); }
  std::filesystem::path Program() const { return station.Home() / "bench.bin"; }

  testkit::CSimStation station;
  size_t index = 0;
  bool ready = false;
};

Json::Value Command(const char* name) {
  Json::Value command(Json::objectValue);
  command["cmd"] = name;
  return command;
}

Json::Value OnModule1(const char* name) {
  Json::Value request = Command(name);
  request["channel"] = "dev1";
  return request;
}

// Runs the request once, after the steps that prepare it, and keeps its time against what the
// counted reports and waits need. The check tells whether the transfer's data arrived.
template <typename Check>
void Measure(benchmark::State& state, const Json::Value& request, const std::vector<Json::Value>& steps,
             size_t uploadFrames, Check arrived) {
  ENVIRONMENT e;
  if (!e.ready) return state.SkipWithError("the simulated writer could not be opened and loaded");
  for (const Json::Value& step : steps) {
    if (e.Run(step).code != 1) return state.SkipWithError("the writer could not be prepared");
  }
  for (auto _ : state) {
    const uint64_t reports = e.Sim().Reports();
    const size_t hostFrames = e.Sim().Frames().size();
    const Clock::time_point start = Clock::now();
    const int code = e.Run(request).code;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (code != 1) return state.SkipWithError("the transfer failed");
    if (!arrived(e)) return state.SkipWithError("the data that arrived differ from the data sent");
    state.SetIterationTime(seconds);
    // Every frame the host sends is followed by a wait, and so is every data frame it receives.
    const double waits = static_cast<double>(e.Sim().Frames().size() - hostFrames + uploadFrames);
    const uint64_t onPath = uploadFrames == 0 ? e.Sim().Reports() - reports : kFirstExchangeReports;
    const double boundSeconds =
        (static_cast<double>(onPath) * std::chrono::duration<double, std::milli>(kReportPeriod).count() +
         waits * kStopWaitMs) /
        1000;
    state.counters["KiB_per_s"] = static_cast<double>(kSize) / seconds / 1024;
    state.counters[bench::kBoundCounter] = boundSeconds;
    state.counters["ratio"] = seconds / boundSeconds;
  }
}

void BM_WifiDownload(benchmark::State& state) {
  Measure(state, Command("writer.download"), {}, 0,
          [](ENVIRONMENT& e) { return e.Sim().Program() == bench::FileBytes(e.Program()); });
}

// The module holds the program, so the read brings the whole ROM.
void BM_WifiModuleRead(benchmark::State& state) {
  Measure(state, OnModule1("buffer.read"), {Command("writer.download"), OnModule1("chip.write")},
          (kSize + kFramePayload - 1) / kFramePayload,
          [](ENVIRONMENT& e) { return bench::ChipReadBack(e, kSize) == e.Sim().Module(1); });
}

BENCHMARK(BM_WifiDownload)->Iterations(1)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WifiModuleRead)
    ->Iterations(1)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

void PrintVerdicts(const bench::CBoundReporter& reporter) {
  reporter.PrintBoundVerdict("Wireless download through the stack", kDownload, "download",
                             bench::ShareOfBound(kLeastShareOfBound));
  reporter.PrintBoundVerdict("Wireless module read through the stack", kModuleRead, "module read",
                             bench::ShareOfBound(kLeastShareOfBound));
}

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksInPrivateHome(argc, argv, VELMORA_BIN_DIR, PrintVerdicts);
}
