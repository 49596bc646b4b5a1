// The editor's view on the large script log (64 MiB, 800,000 lines, a style change every 5
// bytes), in a 1,200 x 800 window painted offscreen into an image, each from five runs:
//   binding the document and painting the first screen (goals: the median under half a 60 Hz
//   frame, 8.3 ms, and under 1 MiB of heap growth);
//   a full repaint of a page with a selection, line numbers and a fold margin, beside bare
//   QPainter drawing of the same runs in the same font (goals: the median under 8.3 ms, within
//   3x of the bare drawing);
//   page steps through the whole document, scroll and repaint (goals: the median step under
//   4 ms, none over a 60 Hz frame, 16.7 ms);
//   word wrapping switched on, in idle steps (goal: no step over 16.7 ms; the total is printed).
// Steps are timed on the wall clock and, apart, on the thread's CPU clock, and judged on the CPU
// clock: on a machine shared with other work the wall clock also counts the time the thread
// waited for a core. Each paint is checked untimed: the image is filled with a colour the
// editor never paints before it, and afterwards no pixel may keep that colour and the text
// must show; after the page steps the last page must be in view, after wrapping no line may
// wait for it. A run that differs fails. Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "EditorImage.h"
#include "LargeText.h"
#include "PaintChecks.h"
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
constexpr double kHalfFrameMs = kFrameMs / 2;
constexpr double kMedianPageStepMs = 4;
constexpr double kWithinDirect = 3;
constexpr double kHeapGrowthKiB = 1024;
constexpr char kBind[] = "BM_BindAndFirstPaint";
constexpr char kOurs[] = "BM_StyledPageRepaint_Ours";
constexpr char kDirect[] = "BM_StyledPageRepaint_Direct";
constexpr char kPageSteps[] = "BM_PageStepsThroughTheDocument";
constexpr char kWordWrap[] = "BM_WordWrapInIdleSteps";
constexpr char kPageStep[] = "page step";
constexpr char kWrapStep[] = "idle wrap step";
constexpr char kHeapGrowth[] = "heap growth of bind and first paint";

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
  Scene() : editor(host, kWidth, kHeight), image(kWidth, kHeight) {
    CViewStyle& vs = editor.viewSettings;
    vs.InternFaceName(0, kFace);
    vs.StyleAt(0)->size = 10;
    vs.ResetAllStyles();
    for (int k = 0; k < 4; ++k) vs.StyleAt(10 + k)->fore = kRunColours[k];
    vs.margins[0] = {1, 56, 0, 0};
    vs.margins[2] = {0, 16, static_cast<int>(SE_FOLD_MARKERS), 1};
    editor.ResetStylesAndRepaint();
    editor.EnsureStyleMetrics();
  }
  void Paint() { image.Paint(editor, {0, 0, kWidth, kHeight}); }
  void Unpaint(const QRect& area = QRect(0, 0, kWidth, kHeight)) { image.Fill(area, kUnpainted); }

  CTestHostWindow host;
  CTestEditor editor;
  CEditorImage image;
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
  bench::Record(kHeapGrowth, (static_cast<double>(after) - static_cast<double>(before)) / 1024.0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    scene.editor.BindDocument(nullptr);
    scene.host.Clear();
    scene.Unpaint();
    state.ResumeTiming();
    scene.editor.BindDocument(&doc);
    scene.Paint();
  }
  if (scene.editor.firstRowShown != 0 || scene.editor.Document().Length() != doc.Length() ||
      !PaintedWithText(scene.image.Image()))
    state.SkipWithError("the first screen of the bound document was not painted");
}
BENCHMARK(BM_BindAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_StyledPageRepaint_Ours(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.editor.BindDocument(&LargeDocument());
  const CSEDocument& doc = scene.editor.Document();
  scene.editor.SetSelection(doc.LineStart(20) + 30, doc.LineStart(12) + 7);
  scene.Paint();
  for (auto _ : state) {
    state.PauseTiming();
    scene.Unpaint();
    state.ResumeTiming();
    scene.Paint();
    state.PauseTiming();
    scene.host.Clear();
    state.ResumeTiming();
  }
  if (!PaintedWithText(scene.image.Image())) state.SkipWithError("the page was not painted whole");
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
  image.fill(kUnpainted);
  QPainter painter(&image);
  painter.setFont(font);
  for (auto _ : state) {
    painter.fillRect(0, 0, kWidth, kHeight, Qt::white);
    for (const DirectRun& run : runs) {
      painter.setPen(run.colour);
      painter.drawText(run.at, run.text);
    }
  }
  painter.end();
  if (!PaintedWithText(image)) state.SkipWithError("the bare drawing painted no text");
  state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_StyledPageRepaint_Direct)->Unit(benchmark::kMillisecond);

void BM_PageStepsThroughTheDocument(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.editor.BindDocument(&LargeDocument());
  // A band of rows in the middle of the page, which every step paints again.
  const QRect band(0, kHeight / 2 - 20, kWidth, 40);
  int unpaintedSteps = 0;
  for (auto _ : state) {
    scene.editor.ScrollToLine(0, true);
    scene.Paint();
    const int last = scene.editor.MaxFirstRow();
    while (scene.editor.firstRowShown < last) {
      scene.Unpaint(band);
      bench::TimePass(kPageStep, [&scene] {
        scene.editor.ScrollToLine(scene.editor.firstRowShown + scene.editor.PageLines(), true);
        scene.Paint();
        return 0;
      });
      unpaintedSteps += LeftUnpainted(scene.image.Image(), band) ? 1 : 0;
      scene.host.Clear();
      scene.editor.invalidated.clear();
    }
  }
  if (unpaintedSteps != 0 || scene.editor.firstRowShown != scene.editor.MaxFirstRow() ||
      !PaintedWithText(scene.image.Image()))
    state.SkipWithError("a page step was not painted, or the steps did not reach the last page");
}
BENCHMARK(BM_PageStepsThroughTheDocument)->Unit(benchmark::kSecond)->Iterations(1);

void BM_WordWrapInIdleSteps(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.editor.BindDocument(&LargeDocument());
  for (auto _ : state) {
    scene.editor.SetLineWrapping(SE_WRAP_NONE);
    scene.editor.WrapPendingLines(true, -1);
    scene.editor.SetLineWrapping(SE_WRAP_WORD);
    bool more = true;
    while (more) more = bench::TimePass(kWrapStep, [&scene] { return scene.editor.Idle(); });
    scene.host.Clear();
  }
  const bool wrapped = scene.editor.pendingWrapFirst == SE_NO_WRAP;
  scene.editor.SetLineWrapping(SE_WRAP_NONE);
  scene.editor.WrapPendingLines(true, -1);
  if (!wrapped) state.SkipWithError("lines still wait to be wrapped after the idle steps");
}
BENCHMARK(BM_WordWrapInIdleSteps)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

void PrintVerdicts() {
  const auto runs = [](const char* name) { return bench::MediansOf(name).count; };
  bench::PrintStepVerdict("Editor bind and first paint of the 64 MiB log, median", "binds and first paints",
                          bench::RunFigures()[kBind], 0.5, runs(kBind), kHalfFrameMs, "half a 60 Hz frame",
                          bench::Clock::kCpu);
  const bench::FIGURES& growth = bench::RunFigures()[kHeapGrowth];
  char measure[96];
  std::snprintf(measure, sizeof measure, "most heap growth of a bind and first paint %.0f KiB, of %zu",
                bench::Quantile(growth.wallMs, 1.0), growth.wallMs.size());
  bench::PrintFigureVerdict("Editor bind and first paint, heap growth", measure,
                            bench::Quantile(growth.wallMs, 1.0), "1 MiB", kHeapGrowthKiB,
                            bench::AtMostFigure(kHeapGrowthKiB, " KiB"));
  bench::PrintStepVerdict("Editor styled page repaint, median", "repaints", bench::RunFigures()[kOurs], 0.5,
                          runs(kOurs), kHalfFrameMs, "half a 60 Hz frame", bench::Clock::kCpu);
  bench::PrintRatioVerdict("Editor styled page repaint beside bare QPainter drawing", kOurs,
                           "the editor's repaint", kDirect, "QPainter drawing the same runs",
                           bench::Ratio::kTime, bench::AtMost(kWithinDirect, bench::Clock::kCpu));
  bench::PrintStepVerdict("Editor page steps through the log, median step", "page steps",
                          bench::RunFigures()[kPageStep], 0.5, runs(kPageSteps), kMedianPageStepMs,
                          "the page step's budget", bench::Clock::kCpu);
  bench::PrintStepVerdict("Editor page steps through the log, every step", "page steps",
                          bench::RunFigures()[kPageStep], 1.0, runs(kPageSteps), kFrameMs, "a 60 Hz frame",
                          bench::Clock::kCpu);
  const bench::FIGURES& wrap = bench::RunFigures()[kWrapStep];
  double total = 0;
  for (const double ms : wrap.wallMs) total += ms;
  std::printf("Word wrap of the log in idle steps: %.1f s in %zu steps over %zu runs, for information\n",
              total / 1000, wrap.wallMs.size(), runs(kWordWrap));
  bench::PrintStepVerdict("Editor word wrap in idle steps, every step", "idle steps", wrap, 1.0,
                          runs(kWordWrap), kFrameMs, "a 60 Hz frame", bench::Clock::kCpu);
}

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velmora::bench::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeScene();
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdicts();
  velmora::DropScene();
  return velmora::bench::ExitCode();
}
