// Printing 100 A4 pages of the large script log (64 MiB, 800,000 lines) into a PDF file through
// EDM_FORMAT_RANGE, with line numbers, page by page as a host prints; pages per second. Anchor:
// the same rows (number and text, in the same font, one row to a line as the log's lines fit
// the page) drawn straight with QPainter into a PDF file in the same run. Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "LargeText.h"
#include "RunMedians.h"
#include "platform/ui/printing.h"
#include "testeditor/TestEditor.h"
#include "testkit/TestHostWindow.h"

namespace velmora {

namespace {

constexpr const char* kFace = "DejaVu Sans Mono";
constexpr int kPoints = 10;
constexpr int kPages = 100;
constexpr double kA4Width = 210;
constexpr double kA4Height = 297;

struct Scene {
  Scene() : editor(host, 1200, 800) {
    CSEDocument* document = LoadLargeDocument(MakeLargeText());
    editor.BindDocument(document);
    document->Release();
    CViewStyle& vs = editor.viewSettings;
    vs.InternFaceName(0, kFace);
    vs.StyleAt(0)->size = kPoints;
    vs.ResetAllStyles();
    vs.margins[0] = {1, 56, 0, 0};
    editor.ResetStylesAndRepaint();
    editor.EnsureStyleMetrics();
  }

  CTestHostWindow host;
  CTestEditor editor;
  QTemporaryDir folder;
};

std::unique_ptr<Scene> g_scene;

Scene& TheScene() { return *g_scene; }

int g_oursLastPosition = 0;
int g_directLines = 0;

void BM_PrintPages_Ours(benchmark::State& state) {
  Scene& scene = TheScene();
  const std::string path = scene.folder.filePath(QStringLiteral("ours.pdf")).toStdString();
  const int length = scene.editor.Document().Length();
  for (auto _ : state) {
    const int printed = TimePass("print ours", [&] {
      auto target = CPrintTarget::ForPdfFile(path, kA4Width, kA4Height);
      QPrinter& printer = target->Printer();
      QPainter painter;
      if (!painter.begin(&printer)) return 0;
      const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
      int position = 0;
      int pages = 0;
      for (; pages < kPages && position < length; ++pages) {
        if (pages > 0) printer.newPage();
        SourceEditorFormatRange record{
            &painter, &painter, {0, 0, area.width(), area.height()}, {0, 0, area.width(), area.height()},
            position, length};
        position = static_cast<int>(
            SendMessage(scene.editor.Handle(), EDM_FORMAT_RANGE, 1, reinterpret_cast<LPARAM>(&record)));
      }
      painter.end();
      g_oursLastPosition = position;
      return pages;
    });
    if (printed != kPages) state.SkipWithError("100 pages must be printed");
  }
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_printed"] = scene.editor.Document().LineFromPosition(g_oursLastPosition);
}
BENCHMARK(BM_PrintPages_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrintPages_Direct(benchmark::State& state) {
  Scene& scene = TheScene();
  const CSEDocument& doc = scene.editor.Document();
  const std::string path = scene.folder.filePath(QStringLiteral("direct.pdf")).toStdString();
  for (auto _ : state) {
    const int printed = TimePass("print direct", [&] {
      auto target = CPrintTarget::ForPdfFile(path, kA4Width, kA4Height);
      QPrinter& printer = target->Printer();
      QPainter painter;
      if (!painter.begin(&printer)) return 0;
      const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
      QFont font(QString::fromLatin1(kFace));
      font.setPointSize(kPoints);
      font.setKerning(false);
      font.setStyleStrategy(QFont::PreferNoShaping);
      painter.setFont(font);
      const QFontMetrics metrics(font, &printer);
      const int lineHeight = metrics.height();
      const int numberWidth = metrics.horizontalAdvance(QStringLiteral("99999   "));
      const int rows = area.height() / lineHeight;
      int line = 0;
      std::string bytes;
      for (int page = 0; page < kPages; ++page) {
        if (page > 0) printer.newPage();
        for (int row = 0; row < rows; ++row, ++line) {
          const int y = row * lineHeight;
          painter.drawText(QRect(0, y, numberWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                           QStringLiteral("%1   ").arg(line + 1));
          const int start = doc.LineStart(line);
          bytes.resize(static_cast<size_t>(doc.LineEnd(line) - start));
          doc.Buffer().CopyByteRange(start, bytes.data(), static_cast<int>(bytes.size()));
          painter.drawText(QPointF(numberWidth, y + metrics.ascent()),
                           QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
      }
      painter.end();
      g_directLines = line;
      return kPages;
    });
    if (printed != kPages) state.SkipWithError("100 pages must be printed");
  }
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_printed"] = g_directLines;
}
BENCHMARK(BM_PrintPages_Direct)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

void PrintSummary() {
  const Medians ours = MediansOf("print ours");
  const Medians direct = MediansOf("print direct");
  if (!ours.valid || !direct.valid) return;
  auto perSecond = [](double ms) { return ms > 0 ? kPages * 1000.0 / ms : 0; };
  std::printf("\n%d pages into a PDF file, medians of this run, wall clock [thread CPU clock]:\n", kPages);
  std::printf(
      "  ours %.1f pages/s [%.1f] (%d lines), direct QPainter %.1f pages/s [%.1f] (%d lines), time ratio "
      "%.2f [%.2f]\n",
      perSecond(ours.wallMs), perSecond(ours.cpuMs),
      TheScene().editor.Document().LineFromPosition(g_oursLastPosition), perSecond(direct.wallMs),
      perSecond(direct.cpuMs), g_directLines, ours.wallMs / direct.wallMs, ours.cpuMs / direct.cpuMs);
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
  velmora::PrintSummary();
  velmora::DropScene();
  return 0;
}
