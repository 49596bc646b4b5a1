// The editor's pop-ups, offscreen:
//   a sorted completion list of 20,000 items loaded (target: under half a frame, 8.3 ms), the
//   list shown and painted for the first time (target: under half a frame), and then, as in
//   the editor, a Select for each of 8 typed characters (target: each under 1 ms);
//   a call hint of 40 marked-up lines laid out and painted (target: under a quarter of a
//   frame, 4.2 ms).
// Steps are timed on the wall clock and, apart, on the thread's CPU clock, and judged on the CPU
// clock: on a machine shared with other work the wall clock also counts the time the thread
// waited for a core. After each pass, untimed, the list must hold every item with an item that
// begins with the typed word selected, and each painted pop-up must show text: a pass that
// differs fails. Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchReport.h"
#include "PaintChecks.h"
#include "platform/ui/msg/window.h"
#include "testkit/TestHostWindow.h"
#include "view/listboxx.h"
#include "view/tooltip.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// Each of its prefixes begins items of the list.
constexpr const char* kTyped = "setcyy_0";

constexpr int kItems = 7 * (20000 / 7 + 1);
constexpr char kLoad[] = "list load";
constexpr char kSelect[] = "list select";
constexpr char kShow[] = "list shown and painted";
constexpr char kHint[] = "call hint laid out and painted";

// A canvas larger than any pop-up, covered untimed with a colour no paint leaves.
QImage Canvas() {
  QImage canvas(1600, 1200, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(kUnpainted);
  return canvas;
}

// 20,000 sorted names with types, every prefix of the typed word among them.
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
  for (auto _ : state) {
    if (scene.list.Start(host, 1, 0, {100, 100}, 0, 16, true) == 0) {
      state.SkipWithError("no list window");
      return;
    }
    bench::TimePass(kLoad, [&scene] {
      scene.list.LoadItemText(ItemText().c_str(), 0);
      return 0;
    });
    CSEListBoxX& frame = scene.list.List();
    QImage canvas = Canvas();
    const RECT fit = bench::TimePass(kShow, [&scene, &frame, &canvas] {
      const RECT fit = frame.FittingRect();
      frame.Place({0, 0, fit.right - fit.left, fit.bottom - fit.top});
      scene.list.Show(true);
      QPainter painter(&canvas);
      CSEDC surface(&painter);
      surface.SetUtf8Input(true);
      frame.Paint(surface);
      return fit;
    });
    // Then the operator types, as the list shows.
    std::string prefix;
    for (const char* c = kTyped; *c != 0; ++c) {
      prefix += *c;
      bench::TimePass(kSelect, [&scene, &prefix] {
        scene.list.Select(prefix.c_str());
        return 0;
      });
    }
    char current[64] = "";
    frame.GetValue(frame.GetCurrent(), current, sizeof current);
    // The frame around the items is the window system's: only the items are painted.
    const bool listed = frame.Length() == kItems && std::strncmp(current, kTyped, std::strlen(kTyped)) == 0 &&
                        ShowsText(canvas.copy(0, 0, fit.right - fit.left, fit.bottom - fit.top));
    scene.list.Cancel();
    if (!listed) {
      state.SkipWithError("the list does not hold every item with the typed word's item selected and shown");
      return;
    }
  }
}
BENCHMARK(ListSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

void CallHint(benchmark::State& state) {
  Scene& scene = *g_scene;
  const std::string hint = HintText();
  for (auto _ : state) {
    QImage canvas = Canvas();
    const RECT rect = bench::TimePass(kHint, [&scene, &hint, &canvas] {
      const RECT rect = scene.tip.Layout(0, 0, 0, hint.c_str(), "DejaVu Sans", 9, 0);
      QPainter painter(&canvas);
      CSEDC surface(&painter);
      scene.tip.Paint(surface);
      return rect;
    });
    // Forty lines need forty rows of text.
    if (rect.bottom - rect.top < 40 * 9 ||
        !ShowsText(canvas.copy(0, 0, rect.right - rect.left, rect.bottom - rect.top))) {
      state.SkipWithError("the call hint was not laid out in forty lines and painted whole");
      return;
    }
  }
}
BENCHMARK(CallHint)->Unit(benchmark::kMillisecond)->Iterations(20);

// The median pass of a whole step (the first pass also warms the process up); every Select.
void PrintVerdicts() {
  const auto step = [](const char* title, const char* name, double quantile, double budgetMs,
                       const char* budget, size_t runs) {
    bench::PrintStepVerdict(title, name, bench::RunFigures()[name], quantile, runs, budgetMs, budget,
                            bench::Clock::kCpu);
  };
  const size_t lists = bench::RunFigures()[kLoad].wallMs.size();
  step("Completion list of 20,000 items, median load", kLoad, 0.5, kFrameMs / 2, "half a 60 Hz frame", lists);
  step("Completion list, median first show and paint", kShow, 0.5, kFrameMs / 2, "half a 60 Hz frame", lists);
  step("Completion list, every Select of a typed character", kSelect, 1.0, 1, "a Select's budget", lists);
  step("Call hint of 40 lines, median layout and paint", kHint, 0.5, kFrameMs / 4,
       "a quarter of a 60 Hz frame", bench::RunFigures()[kHint].wallMs.size());
}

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
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdicts();
  delete velmora::g_scene;
  return velmora::bench::ExitCode();
}
