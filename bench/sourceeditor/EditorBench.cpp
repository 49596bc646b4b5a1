// The editor's view on the large script log (64 MiB, 800,000 lines, a style change every 5
// bytes), in a 1,200 x 800 window painted offscreen into an image:
//   binding the document and painting the first screen (target: under 8.3 ms and under
//   1 MiB of heap growth);
//   a full repaint of a page with a selection, line numbers and a fold margin, beside bare
//   QPainter drawing of the same runs in the same font (target: under 8.3 ms, within 3x);
//   page steps through the whole document, scroll and repaint (target: median under 4 ms,
//   none over 16.7 ms);
//   word wrapping switched on, in idle steps (target: no step over 16.7 ms; the total is
//   printed).
// Steps are timed on the wall clock and, apart, on the thread's CPU clock: on a machine shared
// with other work the wall clock also counts the time the thread waited for a core.
// Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LargeText.h"
#include "testeditor/TestEditor.h"
#include "testkit/TestHostWindow.h"

namespace velmora {

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr const char* kFace = "DejaVu Sans Mono";
constexpr int kRun = 5;
constexpr COLORREF kRunColours[4] = {RGB(0, 0, 0), RGB(0, 0, 160), RGB(160, 60, 0), RGB(0, 120, 0)};
constexpr double kFrameMs = 1000.0 / 60.0;

double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Median, worst and the count over a frame of step times.
void CountSteps(benchmark::State& state, const std::string& prefix, std::vector<double> steps) {
  std::sort(steps.begin(), steps.end());
  state.counters[prefix + "median_ms"] = steps[steps.size() / 2];
  state.counters[prefix + "p99_ms"] = steps[steps.size() * 99 / 100];
  state.counters[prefix + "max_ms"] = steps.back();
  state.counters[prefix + "over_frame"] =
      static_cast<double>(std::count_if(steps.begin(), steps.end(), [](double ms) { return ms > kFrameMs; }));
}

// The document, loaded and styled once: runs of 5 bytes in styles 10 to 13.
CSEDocument& LargeDocument() {
  static CSEDocument* document = [] {
    const std::string text = MakeLargeText();
    auto* doc = new CSEDocument();
    doc->AddRef();
    doc->Buffer().Allocate(static_cast<int>(text.size()) + (1 << 20));
    doc->Buffer().SwitchUndoCollection(false);
    doc->InsertString(0, text.data(), static_cast<int>(text.size()));
    int* styles = doc->Buffer().StylePointer();
    for (int i = 0; i < doc->Length(); ++i) styles[i] = 10 + (i / kRun) % 4;
    doc->BeginStylingAt(doc->Length());
    return doc;
  }();
  return *document;
}

// The editor window with its look: the face of the direct drawing, line numbers, a fold margin.
struct Scene {
  Scene() : editor(host, kWidth, kHeight), image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
    CViewStyle& vs = editor.viewSettings;
    vs.InternFaceName(0, kFace);
    vs.StyleAt(0)->size = 10;
    vs.ResetAllStyles();
    for (int k = 0; k < 4; ++k) vs.StyleAt(10 + k)->fore = kRunColours[k];
    vs.margins[0] = {1, 56, 0, 0};
    vs.margins[2] = {0, 16, static_cast<int>(SE_FOLD_MARKERS), 1};
    editor.ResetStylesAndRepaint();
    editor.EnsureStyleMetrics();
    painter.begin(&image);
    surface.AttachDC(&painter);
  }
  void Paint() { editor.PaintOn(surface, {0, 0, kWidth, kHeight}); }

  CTestHostWindow host;
  CTestEditor editor;
  QImage image;
  QPainter painter;
  CSEDC surface;
};

// Made after the application and gone before it: the editor's window is a widget.
std::unique_ptr<Scene> g_scene;

Scene& TheScene() { return *g_scene; }

void BM_BindAndFirstPaint(benchmark::State& state) {
  Scene& scene = TheScene();
  CSEDocument& doc = LargeDocument();
  // Heap growth of one bind and paint, measured apart from the timing.
  scene.editor.BindDocument(nullptr);
  scene.host.Clear();
  const size_t before = mallinfo2().uordblks;
  scene.editor.BindDocument(&doc);
  scene.Paint();
  const size_t after = mallinfo2().uordblks;
  for (auto _ : state) {
    state.PauseTiming();
    scene.editor.BindDocument(nullptr);
    scene.host.Clear();
    state.ResumeTiming();
    scene.editor.BindDocument(&doc);
    scene.Paint();
  }
  state.counters["heap_growth_KiB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
}
BENCHMARK(BM_BindAndFirstPaint)->Unit(benchmark::kMillisecond);

double g_oursPageMs = 0;
double g_directPageMs = 0;

void BM_StyledPageRepaint_Ours(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.editor.BindDocument(&LargeDocument());
  const CSEDocument& doc = scene.editor.Document();
  scene.editor.SetSelection(doc.LineStart(20) + 30, doc.LineStart(12) + 7);
  scene.Paint();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.Paint();
    total += Milliseconds(std::chrono::steady_clock::now() - start);
    scene.host.Clear();
  }
  g_oursPageMs = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StyledPageRepaint_Ours)->Unit(benchmark::kMillisecond);

struct DirectRun {
  QString text;
  QPointF at;
  QColor colour;
};

// The same runs of the same page, placed once, drawn straight with QPainter.
void BM_StyledPageRepaint_Direct(benchmark::State& state) {
  QFont font(QString::fromLatin1(kFace));
  font.setPixelSize(13);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::PreferNoShaping);
  const QFontMetrics metrics(font);
  const int lineHeight = TheScene().editor.viewSettings.lineHeight;
  const int textLeft = TheScene().editor.viewSettings.fixedColumnWidth;
  const CSEDocument& doc = LargeDocument();
  std::vector<DirectRun> runs;
  for (int line = 0; line * lineHeight < kHeight; ++line) {
    double x = textLeft;
    const int start = doc.LineStart(line);
    const int end = doc.LineEnd(line);
    for (int at = start; at < end;) {
      const int stop = std::min(end, (at / kRun + 1) * kRun);
      std::string bytes;
      for (int i = at; i < stop; ++i) bytes += doc.CharAt(i);
      const COLORREF colour = kRunColours[(at / kRun) % 4];
      const QString text = QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
      runs.push_back({text, QPointF(x, line * lineHeight + metrics.ascent()),
                      QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour))});
      x += metrics.horizontalAdvance(text);
      at = stop;
    }
  }
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setFont(font);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    painter.fillRect(0, 0, kWidth, kHeight, Qt::white);
    for (const DirectRun& run : runs) {
      painter.setPen(run.colour);
      painter.drawText(run.at, run.text);
    }
    total += Milliseconds(std::chrono::steady_clock::now() - start);
  }
  g_directPageMs = total / static_cast<double>(state.iterations());
  state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_StyledPageRepaint_Direct)->Unit(benchmark::kMillisecond);

void BM_PageStepsThroughTheDocument(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.editor.BindDocument(&LargeDocument());
  std::vector<double> steps;
  std::vector<double> cpuSteps;
  for (auto _ : state) {
    steps.clear();
    cpuSteps.clear();
    scene.editor.ScrollToLine(0, true);
    scene.Paint();
    const int last = scene.editor.MaxFirstRow();
    while (scene.editor.firstRowShown < last) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      scene.editor.ScrollToLine(scene.editor.firstRowShown + scene.editor.PageLines(), true);
      scene.Paint();
      cpuSteps.push_back(ThreadCpuMs() - cpuStart);
      steps.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
      scene.host.Clear();
      scene.editor.invalidated.clear();
    }
  }
  state.counters["steps"] = static_cast<double>(steps.size());
  CountSteps(state, "", steps);
  CountSteps(state, "cpu_", cpuSteps);
}
BENCHMARK(BM_PageStepsThroughTheDocument)->Unit(benchmark::kSecond)->Iterations(1);

void BM_WordWrapInIdleSteps(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.editor.BindDocument(&LargeDocument());
  std::vector<double> steps;
  std::vector<double> cpuSteps;
  for (auto _ : state) {
    steps.clear();
    cpuSteps.clear();
    scene.editor.SetLineWrapping(SE_WRAP_NONE);
    scene.editor.WrapPendingLines(true, -1);
    scene.editor.SetLineWrapping(SE_WRAP_WORD);
    bool more = true;
    while (more) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      more = scene.editor.Idle();
      cpuSteps.push_back(ThreadCpuMs() - cpuStart);
      steps.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    }
    scene.host.Clear();
  }
  double total = 0;
  for (double ms : steps) total += ms;
  state.counters["steps"] = static_cast<double>(steps.size());
  CountSteps(state, "", steps);
  CountSteps(state, "cpu_", cpuSteps);
  state.counters["total_s"] = total / 1000.0;
  scene.editor.SetLineWrapping(SE_WRAP_NONE);
  scene.editor.WrapPendingLines(true, -1);
}
BENCHMARK(BM_WordWrapInIdleSteps)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

void PrintPageRatio() {
  if (g_directPageMs <= 0) return;
  std::printf("Styled page repaint: ours %.3f ms, direct QPainter %.3f ms, ratio %.2f (target within 3)\n",
              g_oursPageMs, g_directPageMs, g_oursPageMs / g_directPageMs);
}

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeScene();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::PrintPageRatio();
  velmora::DropScene();
  return 0;
}
