// Typing at the end of a 10,000-byte line of the large script log (64 MiB, 800,000 lines) with
// word wrapping on, in a 1,200 x 800 window painted offscreen into an image: 2,000 characters
// through InsertTypedBytes, each keystroke timed with its insertion, the re-wrap of the line
// and the repaint of the rows it invalidated. Anchor: half a 60 Hz frame (target: every
// keystroke under it). Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "LargeText.h"
#include "RunMedians.h"
#include "testeditor/TestEditor.h"
#include "testkit/TestHostWindow.h"

namespace velmora {

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr const char* kFace = "DejaVu Sans Mono";
constexpr int kLongLineBytes = 10000;
constexpr int kLongLine = kLargeTextLines / 2;
constexpr int kKeystrokes = 2000;
constexpr double kHalfFrameMs = 1000.0 / 60.0 / 2.0;
const std::string kTyped = "the writer checks chip 0x3A7F; ";

std::string LongLine() {
  const char* words[] = {"write ", "verify ", "chip ", "0x3A7F ", "program ", "blank ", "check; "};
  std::string line;
  for (size_t i = 0; line.size() < kLongLineBytes; ++i) line += words[i % 7];
  line.resize(kLongLineBytes);
  return line + "\n";
}

struct Scene {
  Scene() : editor(host, kWidth, kHeight), image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
    CSEDocument* document = LoadLargeDocument(MakeLargeText());
    const std::string line = LongLine();
    lineEnd = document->LineStart(kLongLine) + kLongLineBytes;
    document->InsertString(document->LineStart(kLongLine), line.data(), static_cast<int>(line.size()));
    document->Buffer().DiscardUndoHistory();
    editor.BindDocument(document);
    document->Release();
    CViewStyle& vs = editor.viewSettings;
    vs.InternFaceName(0, kFace);
    vs.StyleAt(0)->size = 10;
    vs.ResetAllStyles();
    vs.margins[0] = {1, 56, 0, 0};
    editor.ResetStylesAndRepaint();
    editor.EnsureStyleMetrics();
    painter.begin(&image);
    surface.AttachDC(&painter);
  }
  void PaintInvalidated() {
    if (editor.invalidated.empty()) return;
    RECT area = editor.invalidated.front();
    for (const RECT& rect : editor.invalidated) {
      area.left = std::min(area.left, rect.left);
      area.top = std::min(area.top, rect.top);
      area.right = std::max(area.right, rect.right);
      area.bottom = std::max(area.bottom, rect.bottom);
    }
    editor.invalidated.clear();
    editor.PaintOn(surface, area);
  }

  CTestHostWindow host;
  CTestEditor editor;
  QImage image;
  QPainter painter;
  CSEDC surface;
  int lineEnd = 0;
};

std::unique_ptr<Scene> g_scene;

Scene& TheScene() { return *g_scene; }

// Wrapping the whole text at once, so that only the typed line is wrapped again while typing.
void BM_WrapTheText(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.editor.SetLineWrapping(SE_WRAP_WORD);
    scene.editor.WrapPendingLines(true, -1);
  }
  state.counters["rows_of_long_line"] = scene.editor.RowCountOfLine(kLongLine);
}
BENCHMARK(BM_WrapTheText)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TypingIntoAWrappedLongLine(benchmark::State& state) {
  Scene& scene = TheScene();
  CTestEditor& editor = scene.editor;
  if (editor.RowCountOfLine(kLongLine) < 2) {
    state.SkipWithError("the long line must be wrapped first");
    return;
  }
  for (auto _ : state) {
    editor.SetSelection(scene.lineEnd, scene.lineEnd);
    editor.BringCaretIntoView(true, true, true);
    editor.PaintOn(scene.surface, {0, 0, kWidth, kHeight});
    editor.invalidated.clear();
    for (int key = 0; key < kKeystrokes; ++key) {
      const char byte = kTyped[static_cast<size_t>(key) % kTyped.size()];
      TimePass("keystroke", [&] {
        editor.InsertTypedBytes(&byte, 1, false);
        scene.PaintInvalidated();
        return 0;
      });
      scene.host.Clear();
    }
    scene.lineEnd += kKeystrokes;
  }
  const PassTimes& times = RunFigures()["keystroke"];
  state.counters["median_ms"] = Quantile(times.wallMs, 0.5);
  state.counters["p99_ms"] = Quantile(times.wallMs, 0.99);
  state.counters["max_ms"] = Quantile(times.wallMs, 1.0);
  state.counters["cpu_median_ms"] = Quantile(times.cpuMs, 0.5);
  state.counters["cpu_max_ms"] = Quantile(times.cpuMs, 1.0);
  state.counters["rows_of_long_line"] = editor.RowCountOfLine(kLongLine);
}
BENCHMARK(BM_TypingIntoAWrappedLongLine)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

void PrintSummary() {
  const auto found = RunFigures().find("keystroke");
  if (found == RunFigures().end()) return;
  const PassTimes& times = found->second;
  auto over = [](const std::vector<double>& ms) {
    return std::count_if(ms.begin(), ms.end(), [](double step) { return step > kHalfFrameMs; });
  };
  std::printf(
      "\nKeystrokes into the wrapped 10,000-byte line (%zu), wall clock [thread CPU clock]; anchor half a "
      "60 Hz frame, %.2f ms:\n",
      times.wallMs.size(), kHalfFrameMs);
  std::printf("  median %.3f ms [%.3f], ratio %.3f [%.3f]\n", Quantile(times.wallMs, 0.5),
              Quantile(times.cpuMs, 0.5), Quantile(times.wallMs, 0.5) / kHalfFrameMs,
              Quantile(times.cpuMs, 0.5) / kHalfFrameMs);
  std::printf("  p99 %.3f ms [%.3f], max %.3f ms [%.3f], ratio of the max %.3f [%.3f]\n",
              Quantile(times.wallMs, 0.99), Quantile(times.cpuMs, 0.99), Quantile(times.wallMs, 1.0),
              Quantile(times.cpuMs, 1.0), Quantile(times.wallMs, 1.0) / kHalfFrameMs,
              Quantile(times.cpuMs, 1.0) / kHalfFrameMs);
  // The goal holds on a machine whose load stays below its core count.
  std::printf("  over half a frame: %td [%td]; target every keystroke under it (CPU clock): %s%s; %s\n",
              over(times.wallMs), over(times.cpuMs), over(times.cpuMs) == 0 ? "met" : "missed",
              bench::LoadBelowCores() ? "" : " (load above the core count: not judged as the goal asks)",
              bench::LoadText().c_str());
}

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velmora::bench::LoadAtStart();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeScene();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::PrintSummary();
  velmora::DropScene();
  return 0;
}
