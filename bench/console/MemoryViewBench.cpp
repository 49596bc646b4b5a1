// The memory window at 1280 x 800 showing three 8 MiB buffers (program file, writer, chip 1)
// with scattered differences, hexadecimal, unit 1, read through the writer library loaded from
// its file from a simulated writer. A step is one wheel notch, one page or one thumb jump across
// the buffers, each with the whole window repainted into an image (cache reload, reads, marking,
// text column). The goal: every step at most half of a 60 Hz frame (8.3 ms), judged on the worst
// step of five repetitions of each kind, in wall time and in the whole process's CPU time (the
// library's threads and the simulator's count; on a busy machine the wall time's worst step
// shows the other processes too). The median and the worst step of each kind are printed too.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "BenchReport.h"
#include "LoadedWriterScene.h"
#include "ScratchHome.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyMemoryCtrl.h"

using namespace velmora;

namespace {

constexpr size_t kBufferSize = bench::kLargeChipBytes;
constexpr double kBudgetMs = 1000.0 / 60.0 / 2.0;
constexpr const char* kStepNames[] = {"wheel notch", "page", "thumb jump"};
constexpr const char* kBenchmarkNames[] = {"WheelNotch", "Page", "ThumbJump"};

enum Step { kWheel, kPage, kThumb };

struct Scene {
  std::unique_ptr<bench::LoadedWriterScene> writer;
  std::unique_ptr<CMemoryFrameDlg> frame;
  QImage image;
  std::mt19937 random{20240612};
  std::array<std::vector<double>, 3> stepsMs;
  std::array<std::vector<double>, 3> cpuMs;
  bool ready = false;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

std::vector<uint8_t> Scattered(std::mt19937& random, const std::vector<uint8_t>& base, size_t every) {
  std::vector<uint8_t> bytes = base;
  for (size_t i = every / 2; i < bytes.size(); i += every + random() % every) bytes[i] ^= 0x5A;
  return bytes;
}

bool Prepare(Scene& scene) {
  std::vector<uint8_t> file(kBufferSize);
  for (uint8_t& byte : file) byte = static_cast<uint8_t>(scene.random());
  const std::vector<uint8_t> writerBuffer = Scattered(scene.random, file, 1500);
  const std::vector<uint8_t> chip = Scattered(scene.random, file, 1000);
  scene.writer = std::make_unique<bench::LoadedWriterScene>();
  if (!scene.writer->Open(VELMORA_BIN_DIR, file, writerBuffer, chip)) return false;
  if (!scene.writer->Holds(0, file) || !scene.writer->Holds(1, writerBuffer) ||
      !scene.writer->Holds(2, chip)) {
    std::fprintf(stderr, "the library's buffers do not hold what the program file and the writer gave\n");
    return false;
  }
  scene.frame = std::make_unique<CMemoryFrameDlg>();
  CMemoryFrameDlg& frame = *scene.frame;
  // The program's default theme.
  frame.SetVisualStyle(9);
  frame.SetCommander(scene.writer->Commander());
  // As the main program does after a device query: the writer's chips and two.
  frame.SetChannelCount(scene.writer->ChipCount() + 2);
  frame.SetDataSource(scene.writer->WriterId(), 1);
  frame.Grid()->OnTimer();
  frame.ShowSource(1);
  frame.ShowSource(2);
  frame.resize(1280, 800);
  frame.show();
  QApplication::processEvents();
  scene.image = QImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
  frame.render(&scene.image);
  return frame.Grid()->GetSource() != nullptr && frame.Grid()->ShownSources().size() == 3;
}

template <class Move>
void RunSteps(benchmark::State& state, Step kind, Move move) {
  Scene& scene = TheScene();
  if (!scene.ready) {
    state.SkipWithError("the memory window could not be bound to the writer's buffers");
    return;
  }
  CMyMemoryCtrl& grid = *scene.frame->Grid();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = bench::ProcessCpuMs();
    move(scene, grid);
    scene.frame->render(&scene.image);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(elapsed.count() / 1000.0);
    scene.stepsMs[kind].push_back(elapsed.count());
    scene.cpuMs[kind].push_back(bench::ProcessCpuMs() - cpuBegin);
  }
}

void WheelNotch(benchmark::State& state) {
  RunSteps(state, kWheel, [](Scene&, CMyMemoryCtrl& grid) {
    QWheelEvent wheel(QPointF(200, 200), grid.mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&grid, &wheel);
  });
}

void Page(benchmark::State& state) {
  RunSteps(state, kPage, [](Scene&, CMyMemoryCtrl& grid) {
    grid.VerticalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  });
}

void ThumbJump(benchmark::State& state) {
  RunSteps(state, kThumb, [](Scene& scene, CMyMemoryCtrl& grid) {
    QScrollBar* bar = grid.VerticalBar();
    const auto span = static_cast<uint32_t>(bar->maximum() - bar->minimum() + 1);
    bar->setSliderPosition(bar->minimum() + static_cast<int>(scene.random() % span));
  });
}

BENCHMARK(WheelNotch)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Page)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ThumbJump)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

bool PrintSteps(const Scene& scene) {
  bench::FIGURES steps;
  size_t repetitions = SIZE_MAX;
  for (size_t kind = 0; kind < 3; ++kind) {
    repetitions = std::min(repetitions, bench::MediansOf(kBenchmarkNames[kind]).count);
    const std::vector<double>& wall = scene.stepsMs[kind];
    const std::vector<double>& cpu = scene.cpuMs[kind];
    if (wall.empty()) continue;
    std::printf(
        "%-11s %6zu steps, median %.2f ms, worst %.2f ms (process CPU: median %.2f ms, worst %.2f ms)\n",
        kStepNames[kind], wall.size(), bench::Quantile(wall, 0.5), bench::Quantile(wall, 1.0),
        bench::Quantile(cpu, 0.5), bench::Quantile(cpu, 1.0));
    steps.wallMs.insert(steps.wallMs.end(), wall.begin(), wall.end());
    steps.cpuMs.insert(steps.cpuMs.end(), cpu.begin(), cpu.end());
  }
  if (steps.wallMs.empty()) return false;
  for (const bench::Clock clock : {bench::Clock::kWall, bench::Clock::kCpu}) {
    bench::PrintStepVerdict(
        clock == bench::Clock::kWall ? "Memory window, every step in wall time"
                                     : "Memory window, every step in the process's CPU time",
        "steps of each kind", steps, 1.0, repetitions, kBudgetMs, "half a 60 Hz frame", clock);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bench::ScratchHome home;
  bench::Initialize(&argc, argv);
  QApplication app(argc, argv);
  Scene& scene = TheScene();
  scene.ready = Prepare(scene);
  bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool printed = PrintSteps(scene);
  scene.frame.reset();
  scene.writer.reset();
  benchmark::Shutdown();
  return printed ? bench::ExitCode() : 1;
}
