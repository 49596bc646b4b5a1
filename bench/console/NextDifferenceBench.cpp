// "NextDifference" over two 8 MiB buffers that differ only in their last byte, sent through
// ExecCommand of the writer library's core made in this process, beside memcmp of the same
// buffers in the same run. The target: at most twice memcmp's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "WriterScene.h"
#include "common/JsonHelpers.h"

using namespace velmora;

namespace {

constexpr size_t kBufferSize = size_t{8} << 20;
constexpr char kOursName[] = "NextDifferenceExecCommand";
constexpr char kMemcmpName[] = "Memcmp";
constexpr char kRequest[] =
    R"({"cmd":"NextDifference","caller":"bench","target":1,"bufferid":"1,2,","start":0})";

struct Scene {
  bench::WriterScene writer;
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  bool ready = false;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

bool Prepare(Scene& scene) {
  if (!scene.writer.Open()) return false;
  std::mt19937 random(20240613);
  scene.first.resize(kBufferSize);
  for (uint8_t& byte : scene.first) byte = static_cast<uint8_t>(random());
  scene.second = scene.first;
  scene.second.back() ^= 1;
  scene.writer.Executor().SetBuffer(1, scene.first);
  scene.writer.Executor().SetBuffer(2, scene.second);
  return true;
}

void NextDifferenceExecCommand(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) {
    state.SkipWithError("no writer");
    return;
  }
  IWriterCommander* commander = scene.writer.Commander();
  std::string last;
  for (auto _ : state) {
    char* reply = nullptr;
    const int result = commander->ExecCommand(kRequest, &reply, 0);
    if (result != 1 || reply == nullptr) {
      state.SkipWithError("the request failed");
      break;
    }
    last = reply;
    commander->FreeString(reply);
  }
  Json::Value json;
  if (!ParseJsonText(last, json) || !json.isObject() || json["found_pos"].asUInt64() != kBufferSize - 1) {
    state.SkipWithError("the difference was not found");
  }
}

void Memcmp(benchmark::State& state) {
  const Scene& scene = TheScene();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(scene.first.data(), scene.second.data(), kBufferSize));
  }
}

BENCHMARK(NextDifferenceExecCommand)->Name(kOursName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Memcmp)->Name(kMemcmpName)->Unit(benchmark::kMillisecond)->UseRealTime();

// The medians of both (the repetitions' median aggregate when there are repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m_median[name] = run.GetAdjustedRealTime();
      } else if (run.iterations > 0) {
        m_samples[name].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  bool PrintRatio() const {
    const std::optional<double> ours = Median(kOursName);
    const std::optional<double> reference = Median(kMemcmpName);
    if (!ours || !reference) return false;
    const double ratio = *ours / *reference;
    std::printf("NextDifference %.3f ms, memcmp %.3f ms, ratio %.2f (target at most 2): %s\n", *ours,
                *reference, ratio, ratio <= 2.0 ? "met" : "MISSED");
    return true;
  }

 private:
  std::optional<double> Median(const std::string& name) const {
    if (const auto median = m_median.find(name); median != m_median.end()) return median->second;
    const auto samples = m_samples.find(name);
    if (samples == m_samples.end() || samples->second.empty()) return std::nullopt;
    std::vector<double> sorted = samples->second;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }

  std::map<std::string, double> m_median;
  std::map<std::string, std::vector<double>> m_samples;
};

}  // namespace

int main(int argc, char** argv) {
  bench::ScratchHome home;
  if (!home.Made()) return 1;
  benchmark::Initialize(&argc, argv);
  Scene& scene = TheScene();
  scene.ready = Prepare(scene);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool printed = reporter.PrintRatio();
  benchmark::Shutdown();
  return printed ? 0 : 1;
}
