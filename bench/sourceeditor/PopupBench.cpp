// The editor's pop-ups, offscreen:
//   a sorted completion list of 20,000 items loaded (target: under half a frame, 8.3 ms), a
//   Select for each of 8 typed characters (target: each under 1 ms), and the list shown and
//   painted for the first time (target: under half a frame);
//   a call hint of 40 marked-up lines laid out and painted (target: under a quarter of a
//   frame, 4.2 ms).
// Steps are timed on the wall clock and, apart, on the thread's CPU clock: on a machine shared
// with other work the wall clock also counts the time the thread waited for a core.
// Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/msg/window.h"
#include "testkit/TestHostWindow.h"
#include "view/listboxx.h"
#include "view/tooltip.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr const char* kTyped = "setwrite";

// Wall and thread CPU time of one step, in milliseconds.
struct StepClock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = ThreadCpuMs();

  static double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  }
  double WallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
  }
  double CpuMs() const { return ThreadCpuMs() - cpu; }
};

struct Figure {
  double wall = 0;
  double cpu = 0;
  void Take(const StepClock& clock) {
    wall = clock.WallMs();
    cpu = clock.CpuMs();
  }
  void Worst(const StepClock& clock) {
    wall = std::max(wall, clock.WallMs());
    cpu = std::max(cpu, clock.CpuMs());
  }
};

// 20,000 sorted names with types, the typed word's path among them.
const std::string& ItemText() {
  static const std::string text = [] {
    std::string items;
    const char* stems[] = {"get", "load", "print", "read", "set", "verify", "write"};
    for (const char* stem : stems) {
      for (int i = 0; i < 20000 / 7 + 1; ++i) {
        char item[64];
        std::snprintf(item, sizeof item, "%s%c%c%c_%05d\t%d\n", stem, 'a' + (i / 676) % 26,
                      'a' + (i / 26) % 26, 'a' + i % 26, i, i % 5);
        items += item;
      }
    }
    return items;
  }();
  return text;
}

std::string HintText() {
  std::string hint = "\vk(bench)";
  for (int i = 0; i < 40; ++i) {
    hint += "\bu\bd \fbWRITE\fB(\rt(#0000C0)chip\rT, \vh(" + std::to_string(i) +
            ")address\vH,\tcount)\v_ \fi-- line " + std::to_string(i) + "\fI";
    if (i + 1 < 40) hint += "\n";
  }
  return hint;
}

struct Scene {
  CTestHostWindow host;
  CCompletionList list;
  CViewStyle style;
  CSEToolTip tip;
};

Scene* g_scene = nullptr;

void ListSteps(benchmark::State& state) {
  Scene& scene = *g_scene;
  CSEWindow host(scene.host.Handle());
  Figure load;
  Figure select;
  Figure paint;
  for (auto _ : state) {
    if (scene.list.Start(host, 1, 0, {100, 100}, 0, 16, true) == 0) {
      state.SkipWithError("no list window");
      return;
    }
    const StepClock loading;
    scene.list.LoadItemText(ItemText().c_str(), 0);
    load.Take(loading);
    select = {};
    std::string prefix;
    for (const char* c = kTyped; *c != 0; ++c) {
      prefix += *c;
      const StepClock selecting;
      scene.list.Select(prefix.c_str());
      select.Worst(selecting);
    }
    CSEListBoxX& frame = scene.list.List();
    const StepClock painting;
    const RECT fit = frame.FittingRect();
    frame.Place({0, 0, fit.right - fit.left, fit.bottom - fit.top});
    scene.list.Show(true);
    QImage image(fit.right - fit.left, fit.bottom - fit.top, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CSEDC surface(&painter);
    surface.SetUtf8Input(true);
    frame.Paint(surface);
    surface.ReleaseAll();
    painter.end();
    paint.Take(painting);
    scene.list.Cancel();
  }
  state.counters["load_ms"] = load.wall;
  state.counters["select_max_ms"] = select.wall;
  state.counters["show_paint_ms"] = paint.wall;
  std::printf(
      "Completion list of 20,000 (wall / thread CPU): load %.3f / %.3f ms (target < %.1f), worst Select "
      "%.3f / %.3f ms (target < 1), shown and painted %.3f / %.3f ms (target < %.1f)\n",
      load.wall, load.cpu, kFrameMs / 2, select.wall, select.cpu, paint.wall, paint.cpu, kFrameMs / 2);
}
BENCHMARK(ListSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

void CallHint(benchmark::State& state) {
  Scene& scene = *g_scene;
  const std::string hint = HintText();
  Figure hintFigure;
  for (auto _ : state) {
    const StepClock clock;
    const RECT rect = scene.tip.Layout(0, 0, 0, hint.c_str(), "DejaVu Sans", 9, 0);
    QImage image(rect.right - rect.left, rect.bottom - rect.top, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CSEDC surface(&painter);
    scene.tip.Paint(surface);
    surface.ReleaseAll();
    painter.end();
    hintFigure.Take(clock);
  }
  state.counters["layout_paint_ms"] = hintFigure.wall;
  std::printf(
      "Call hint of 40 lines laid out and painted (wall / thread CPU): %.3f / %.3f ms (target < %.1f)\n",
      hintFigure.wall, hintFigure.cpu, kFrameMs / 4);
}
BENCHMARK(CallHint)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!velmora::CSEListBoxX::RegisterWindowClass() || !velmora::CSEToolTip::RegisterWindowClass()) return 1;
  velmora::g_scene = new velmora::Scene();
  velmora::g_scene->tip.SetViewStyle(&velmora::g_scene->style);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete velmora::g_scene;
  return 0;
}
