// "writer.download" of a 256 KiB program and "buffer.read" of a module through the loaded
// writer library, to a simulated wireless writer whose link takes 1 ms per 64-byte report as a
// full-speed HID link does. The protocol itself sets the bound. A download sends each frame
// (five reports), waits for its reply (one) and then 10 ms: nothing overlaps. An upload waits
// 10 ms after each data frame, then sends "continue", which is followed by the 10 ms wait of
// every frame sent; the writer's next frame (the continue's report and five) comes within that
// wait, so only the first exchange's reports (request, reply, first frame) add to the waits.
// The goal: the median of five runs at most 5 % above that bound.
// The CPU column is the whole process's: the library's own threads and the simulator's count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "testhost/TestHost.h"
#include "testkit/ScopedEnv.h"
#include "testkit/SimStation.h"
#include "testkit/TempFolder.h"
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
constexpr double kWithinBound = 1.05;

// Each run's time over its bound, per request.
std::map<std::string, std::vector<double>>& Ratios() {
  static std::map<std::string, std::vector<double>> ratios;
  return ratios;
}

Json::Value Command(const char* name, uint32_t writer) {
  Json::Value command(Json::objectValue);
  command["cmd"] = name;
  command["caller"] = "Bench";
  command["target"] = writer;
  return command;
}

// A station with one paced wireless writer, opened by the loaded library, with a 256 KiB
// program loaded; the user's own settings and logs stay untouched.
class CSession {
 public:
  CSession()
      : state_("state"),
        config_("config"),
        stateVariable_("XDG_STATE_HOME", state_.Path().c_str()),
        configVariable_("XDG_CONFIG_HOME", config_.Path().c_str()) {
    index_ = station_.PlugHid("bench", testkit::kWifiVendor, testkit::kWifiProduct);
    writersim::SIM_WIFI_SETTINGS settings = Sim().Settings();
    settings.romsize = kSize;
    settings.reportPeriod = kReportPeriod;
    Sim().Configure(settings);
    ready_ = host_.Start() && Open() && Load();
  }

  bool Ready() const { return ready_; }
  writersim::CSimWifiWriter& Sim() { return station_.WifiWriter(index_); }
  testhost::HOST_REPLY Run(const Json::Value& request) { return host_.Request(request); }

 private:
  bool Open() {
    Json::Value search = Command("dev.search", 0);
    search.removeMember("target");
    search["type"] = 1;
    return host_.Request(search).json["dev_num"].asInt() == 1 &&
           host_.Request(Command("dev.open", 1)).json["dev_num"].asInt() == 1;
  }
  bool Load() {
    std::vector<char> program(kSize);
    for (size_t i = 0; i < kSize; ++i) program[i] = static_cast<char>(i * 131 + i / 4099);
    const std::filesystem::path file = station_.Home() / "bench.bin";
    std::ofstream(file, std::ios::binary).write(program.data(), static_cast<std::streamsize>(program.size()));
    Json::Value load = Command("program.load", 1);
    load["program_id"] = file.string();
    return host_.Request(load).code == 1;
  }

  testkit::CTempFolder state_;
  testkit::CTempFolder config_;
  testkit::CScopedEnv stateVariable_;
  testkit::CScopedEnv configVariable_;
  testkit::CSimStation station_;
  size_t index_ = 0;
  testhost::CTestHost host_;
  bool ready_ = false;
};

// Runs the request once, after the steps that prepare it, and keeps its time against what the
// counted reports and waits need.
void Measure(benchmark::State& state, const Json::Value& request, const std::vector<Json::Value>& steps,
             size_t uploadFrames) {
  CSession session;
  if (!session.Ready()) {
    state.SkipWithError("the simulated writer could not be opened and loaded");
    return;
  }
  for (const Json::Value& step : steps) {
    if (session.Run(step).code != 1) {
      state.SkipWithError("the writer could not be prepared");
      return;
    }
  }
  double seconds = 0;
  double boundSeconds = 0;
  for (auto _ : state) {
    const uint64_t reports = session.Sim().Reports();
    const size_t hostFrames = session.Sim().Frames().size();
    const Clock::time_point start = Clock::now();
    const int code = session.Run(request).code;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (code != 1) {
      state.SkipWithError("the transfer failed");
      return;
    }
    // Every frame the host sends is followed by a wait, and so is every data frame it receives.
    const double waits = static_cast<double>(session.Sim().Frames().size() - hostFrames + uploadFrames);
    const uint64_t onPath = uploadFrames == 0 ? session.Sim().Reports() - reports : kFirstExchangeReports;
    boundSeconds =
        (static_cast<double>(onPath) * std::chrono::duration<double, std::milli>(kReportPeriod).count() +
         waits * kStopWaitMs) /
        1000;
  }
  const double rate = static_cast<double>(kSize) / seconds;
  state.counters["KiB_per_s"] = rate / 1024;
  state.counters["bound_s"] = boundSeconds;
  state.counters["ratio"] = seconds / boundSeconds;
  Ratios()[request["cmd"].asString()].push_back(seconds / boundSeconds);
}

void PrintVerdict(const char* title, const std::string& request) {
  const std::vector<double>& ratios = Ratios()[request];
  const std::string measure = request + " time over its bound";
  const std::string anchor = "the protocol's bound";
  if (ratios.size() < static_cast<size_t>(bench::kLeastRepetitions)) {
    bench::PrintVerdictLine(title, measure, anchor, "none", bench::AtMostFigure(kWithinBound, "x").Text(),
                            "not judged: too few repetitions");
    return;
  }
  const double median = bench::Quantile(ratios, 0.5);
  char figure[96];
  std::snprintf(figure, sizeof figure, "%s, median of %zu runs", measure.c_str(), ratios.size());
  bench::PrintFigureVerdict(title, figure, median, anchor, 1.0, bench::AtMostFigure(kWithinBound, "x"));
}

Json::Value OnModule1(const char* name) {
  Json::Value request = Command(name, 1);
  request["channel"] = "dev1";
  return request;
}

void BM_WifiDownload(benchmark::State& state) { Measure(state, Command("writer.download", 1), {}, 0); }

// The module holds the program, so the read brings the whole ROM.
void BM_WifiModuleRead(benchmark::State& state) {
  Measure(state, OnModule1("buffer.read"), {Command("writer.download", 1), OnModule1("chip.write")},
          (kSize + kFramePayload - 1) / kFramePayload);
}

BENCHMARK(BM_WifiDownload)->Iterations(1)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WifiModuleRead)
    ->Iterations(1)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintVerdict("Wireless download through the stack", "writer.download");
  PrintVerdict("Wireless module read through the stack", "buffer.read");
  return 0;
}
