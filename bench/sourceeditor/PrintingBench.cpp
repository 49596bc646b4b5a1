// Printing 100 A4 pages of the large script log (64 MiB, 800,000 lines) into a PDF file through
// EDM_FORMAT_RANGE, with line numbers, page by page as a host prints; pages per second. Anchor:
// the same rows (number and text, in the same font, one row to a line as the log's lines fit
// the page) drawn straight with QPainter into a PDF file in the same run. No goal is set for
// printing: the ratio is printed for information. After each run, untimed, the PDF file must
// hold the 100 pages, and the editor's pages the log's lines from the first on: a run that
// differs fails. Release build.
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
#include <string_view>
#include <vector>

#include "BenchReport.h"
#include "FileBytes.h"
#include "LargeText.h"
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

// The editor is built on the host, so host must stay declared before editor: members are
// constructed in this order and destroyed in the reverse one.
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

// Holds a widget, so it is made after the QApplication and dropped before it. TheScene()
// dereferences it unchecked, which makes it usable only between MakeScene() and DropScene().
std::unique_ptr<Scene> g_scene;

Scene& TheScene() { return *g_scene; }

int g_oursLastPosition = 0;

// The pages of a PDF file: its page objects, not its page trees.
int PdfPages(const std::string& path) {
  const std::vector<uint8_t> bytes = bench::FileBytes(path);
  // The view points into bytes, which must outlive it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  constexpr std::string_view kPage = "/Type /Page";
  int pages = 0;
  // A page tree's "/Type /Pages" matches as well, so the byte after the match decides: 's' adds 0,
  // anything else 1. A match at the very end of the file counts as a page.
  for (size_t at = text.find(kPage); at != std::string_view::npos; at = text.find(kPage, at + 1))
    pages += at + kPage.size() < text.size() && text[at + kPage.size()] == 's' ? 0 : 1;
  return pages;
}
int g_directLines = 0;

void BM_PrintPages_Ours(benchmark::State& state) {
  Scene& scene = TheScene();
  const std::string path = scene.folder.filePath(QStringLiteral("ours.pdf")).toStdString();
  const int length = scene.editor.Document().Length();
  for (auto _ : state) {
    // TimePass hands back the lambda's result and files the time under this name, which
    // PrintVerdict() must repeat exactly.
    const int printed = bench::TimePass("print ours", [&] {
      auto target = CPrintTarget::ForPdfFile(path, kA4Width, kA4Height);
      QPrinter& printer = target->Printer();
      // Declared after target, so on every return the painter goes before the printer it paints
      // on.
      QPainter painter;
      if (!painter.begin(&printer)) return 0;
      const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
      int position = 0;
      int pages = 0;
      // A text that ends early stops the loop with fewer than kPages, which the check after the
      // pass reports as an error.
      for (; pages < kPages && position < length; ++pages) {
        // begin() has already opened the first page, so 100 pages take 99 calls; one more would
        // add a page to the file.
        if (pages > 0) printer.newPage();
        SourceEditorFormatRange record{
            &painter, &painter, {0, 0, area.width(), area.height()}, {0, 0, area.width(), area.height()},
            position, length};
        // The result is where the next page starts, and it becomes the next record's first
        // position.
        position = static_cast<int>(
            SendMessage(scene.editor.Handle(), EDM_FORMAT_RANGE, 1, reinterpret_cast<LPARAM>(&record)));
      }
      // Finishes the PDF file, so its writing counts in the pass and PdfPages() can read it whole
      // afterwards.
      painter.end();
      g_oursLastPosition = position;
      return pages;
    });
    if (printed != kPages || PdfPages(path) != kPages || g_oursLastPosition <= 0)
      state.SkipWithError("the PDF file does not hold the 100 printed pages");
  }
  // The rate multiplies kPages by the iterations: five passes in 10 s would give 500 / 10 = 50
  // pages per second.
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_printed"] = scene.editor.Document().LineFromPosition(g_oursLastPosition);
}
BENCHMARK(BM_PrintPages_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrintPages_Direct(benchmark::State& state) {
  Scene& scene = TheScene();
  const CSEDocument& doc = scene.editor.Document();
  const std::string path = scene.folder.filePath(QStringLiteral("direct.pdf")).toStdString();
  for (auto _ : state) {
    const int printed = bench::TimePass("print direct", [&] {
      auto target = CPrintTarget::ForPdfFile(path, kA4Width, kA4Height);
      QPrinter& printer = target->Printer();
      QPainter painter;
      if (!painter.begin(&printer)) return 0;
      const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
      QFont font(QString::fromLatin1(kFace));
      font.setPointSize(kPoints);
      // Kerning and shaping are turned off to keep the anchor's text drawing plain.
      font.setKerning(false);
      font.setStyleStrategy(QFont::PreferNoShaping);
      painter.setFont(font);
      // Measured for the printer, because the row height must be in the same pixels as area;
      // screen metrics would give a wrong number of rows.
      const QFontMetrics metrics(font, &printer);
      const int lineHeight = metrics.height();
      // Room for five digits and the gap, enough for 100 pages of up to 999 rows (99,900 lines).
      const int numberWidth = metrics.horizontalAdvance(QStringLiteral("99999   "));
      // Division drops a partial row: a height of 3400 with rows of 48 gives 70 rows and leaves 40
      // pixels blank.
      const int rows = area.height() / lineHeight;
      int line = 0;
      std::string bytes;
      for (int page = 0; page < kPages; ++page) {
        if (page > 0) printer.newPage();
        // row restarts on each page while line runs on through all of them. Nothing checks line
        // against the document's end, so the log must have at least kPages * rows lines.
        for (int row = 0; row < rows; ++row, ++line) {
          const int y = row * lineHeight;
          painter.drawText(QRect(0, y, numberWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                           QStringLiteral("%1   ").arg(line + 1));
          const int start = doc.LineStart(line);
          bytes.resize(static_cast<size_t>(doc.LineEnd(line) - start));
          doc.Buffer().CopyByteRange(start, bytes.data(), static_cast<int>(bytes.size()));
          // Drawing at a point sets the baseline, not the top, hence the added ascent; it brings
          // the text level with its number.
          painter.drawText(QPointF(numberWidth, y + metrics.ascent()),
                           QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
      }
      painter.end();
      g_directLines = line;
      // This loop cannot stop early, so the count of pages in the file is the check that tells.
      return kPages;
    });
    if (printed != kPages || PdfPages(path) != kPages)
      state.SkipWithError("the PDF file does not hold the 100 drawn pages");
  }
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_printed"] = g_directLines;
}
BENCHMARK(BM_PrintPages_Direct)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

// Needs the scene still alive to turn the last position into a line, so it runs before
// DropScene().
void PrintVerdict() {
  char measure[96];
  std::snprintf(measure, sizeof measure, "the editor's %d pages (%d lines)", kPages,
                TheScene().editor.Document().LineFromPosition(g_oursLastPosition));
  char anchor[96];
  std::snprintf(anchor, sizeof anchor, "QPainter drawing %d pages (%d lines)", kPages, g_directLines);
  bench::PrintRatioVerdict("Printing 100 pages of the log into a PDF file", "print ours", measure,
                           "print direct", anchor, bench::Ratio::kTime, bench::NoGoal());
}

}  // namespace velmora

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt takes its own options out of argv first, so the check for unrecognized arguments does not
  // trip over them.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeScene();
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdict();
  velmora::DropScene();
  return velmora::bench::ExitCode();
}
