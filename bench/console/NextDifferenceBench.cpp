// "NextDifference" over two 8 MiB buffers that differ only in their last byte, sent through
// ExecCommand of the writer library's core made in this process, beside memcmp of the same
// buffers in the same run. Goal: at most twice memcmp's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "WriterScene.h"
#include "common/JsonHelpers.h"

using namespace velmora;

namespace {

constexpr size_t kBufferSize = size_t{8} << 20;
constexpr char kOursName[] = "NextDifferenceExecCommand";
constexpr char kMemcmpName[] = "Memcmp";
// The ids 1 and 2 must be the ones Prepare fills through SetBuffer, and start 0 makes the search
// cover the buffers from their first byte.
constexpr char kRequest[] =
    R"({"cmd":"NextDifference","caller":"bench","target":1,"bufferid":"1,2,","start":0})";

struct Scene {
  bench::WriterScene writer;
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  bool ready = false;
};

// Built on the first call, which main makes after the scratch home exists; both benchmarks then
// share the same buffers.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The fixed seed gives the same bytes on every run. On false the buffers stay empty and ready
// stays false.
bool Prepare(Scene& scene) {
  if (!scene.writer.Open()) return false;
  std::mt19937 random(20240613);
  scene.first.resize(kBufferSize);
  for (uint8_t& byte : scene.first) byte = static_cast<uint8_t>(random());
  scene.second = scene.first;
  // Flipping one bit guarantees a difference at offset 8,388,607 and nowhere else, so neither side
  // can stop early.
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
    // Copied before FreeString ends the reply's life; the last copy is checked after the loop, so
    // parsing stays out of the timing.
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
    // DoNotOptimize keeps the compiler from dropping a comparison whose result is otherwise
    // unused.
    benchmark::DoNotOptimize(std::memcmp(scene.first.data(), scene.second.data(), kBufferSize));
  }
}

// The registered names are the constants PrintVerdict passes on, so both places must use the same
// ones.
BENCHMARK(NextDifferenceExecCommand)->Name(kOursName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Memcmp)->Name(kMemcmpName)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintVerdict() {
  // With a limit of 2, a memcmp of 0.4 ms allows the request 0.8 ms.
  bench::PrintRatioVerdict("NextDifference over two 8 MiB buffers", kOursName, "ExecCommand \"NextDifference\"",
                           kMemcmpName, "memcmp of the same buffers", bench::Ratio::kTime, bench::AtMost(2));
}

}  // namespace

int main(int argc, char** argv) {
  bench::ScratchHome home;
  bench::Initialize(&argc, argv);
  Scene& scene = TheScene();
  // Filled before the benchmarks run, so the setup is not timed.
  scene.ready = Prepare(scene);
  bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintVerdict();
  benchmark::Shutdown();
  return bench::ExitCode();
}
