// The editor's drawing surface beside the same work done straight on Qt, in one run:
// positions of a 100,000-byte UTF-8 line (Latin and Chinese) and of 2,000 runs of 40 bytes
// (direct: one QTextLayout of the UTF-16 text, cursorToX at every character boundary), and a
// 1,200 x 800 page of 3,000 runs drawn with TextOpaque (direct: QPainter::drawText of the
// same runs). Goal: within 1.25 times the direct figure, from the medians of five runs on the
// thread's CPU clock. After each run, untimed, the last positions measured must rise and end
// within 2 % of the text's width as Qt's font metrics give it, and the page must show text (ours,
// drawn opaque, covering every pixel): a run that differs fails. Offscreen, release build.
#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "PaintChecks.h"
#include "view/gdiclass.h"

namespace velmora {

namespace {

constexpr const char* kFace = "DejaVu Sans Mono";
constexpr int kPixels = 13;

// The font both sides use: the surface's own settings.
QFont DirectFont() {
  QFont font(QString::fromLatin1(kFace));
  font.setPixelSize(kPixels);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

std::string LatinLine(size_t bytes) {
  std::string text;
  const char* words[] = {"write ", "verify ", "chip ", "0x3A7F ", "program ", "blank ", "check; "};
  for (size_t i = 0; text.size() < bytes; ++i) text += words[i % 7];
  text.resize(bytes);
  return text;
}

std::string ChineseLine(size_t bytes) {
  std::string text;
  const char* words[] = {"烧录", "校验", "芯片", " ok ", "程序", "空白检查", "，"};
  for (size_t i = 0; text.size() + 12 < bytes; ++i) text += words[i % 7];
  while (text.size() < bytes) text += 'x';
  return text;
}

// A page covered with a colour: by default one no drawing leaves, so that a pixel left undrawn
// shows.
struct Page {
  QImage image{1200, 800, QImage::Format_ARGB32_Premultiplied};
  QPainter painter;
  explicit Page(QRgb colour = kUnpainted) {
    image.fill(colour);
    painter.begin(&image);
  }
};

// Positions that rise and end at the text's width within 2 %; the width as Qt's metrics give it
// in the same font.
bool MeasuredTheText(const std::string& text, const std::vector<int>& positions, size_t count) {
  const double width =
      QFontMetricsF(DirectFont())
          .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return count > 0 &&
         std::is_sorted(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count)) &&
         std::abs(positions[count - 1] - width) <= 0.02 * width;
}

// ---- Positions

void OursPositions(benchmark::State& state, const std::string& text) {
  Page page;
  CSEDC dc(&page.painter);
  dc.SetUtf8Input(true);
  CSEFont font;
  if (font.Create(kFace, 0, kPixels, false, false, false) == 0) {
    state.SkipWithError("the face cannot be made");
    return;
  }
  std::vector<int> positions(text.size());
  for (auto _ : state) {
    dc.MeasurePositions(font, text.data(), static_cast<int>(text.size()), positions.data());
    benchmark::DoNotOptimize(positions.data());
  }
  if (!MeasuredTheText(text, positions, positions.size()))
    state.SkipWithError("the positions do not measure the line");
}

void DirectPositions(benchmark::State& state, const std::string& text) {
  const QString units = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFont font = DirectFont();
  std::vector<int> positions(static_cast<size_t>(units.size()));
  for (auto _ : state) {
    QTextLayout layout(units, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    for (qsizetype i = 0; i < units.size(); ++i) {
      if (units[i].isLowSurrogate()) continue;
      positions[static_cast<size_t>(i)] = static_cast<int>(line.cursorToX(static_cast<int>(i + 1)));
    }
    benchmark::DoNotOptimize(positions.data());
  }
  if (!MeasuredTheText(text, positions, positions.size()))
    state.SkipWithError("the positions do not measure the line");
}

void BM_PositionsLatinLine_Ours(benchmark::State& state) { OursPositions(state, LatinLine(100000)); }
void BM_PositionsLatinLine_Direct(benchmark::State& state) { DirectPositions(state, LatinLine(100000)); }
void BM_PositionsChineseLine_Ours(benchmark::State& state) { OursPositions(state, ChineseLine(100000)); }
void BM_PositionsChineseLine_Direct(benchmark::State& state) { DirectPositions(state, ChineseLine(100000)); }

std::vector<std::string> Runs(size_t count, size_t bytes) {
  std::vector<std::string> runs;
  const std::string latin = LatinLine(bytes * count / 2 + bytes);
  const std::string chinese = ChineseLine(bytes * count / 2 + bytes);
  // Back to the first byte of the character a byte lies in.
  const auto characterStart = [](const std::string& text, size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  for (size_t i = 0; i < count; ++i) {
    const std::string& source = i % 2 == 0 ? latin : chinese;
    // Runs start and end on whole characters.
    const size_t start = characterStart(source, i / 2 * bytes);
    runs.push_back(source.substr(start, characterStart(source, start + bytes) - start));
  }
  return runs;
}

void BM_Positions2000Runs_Ours(benchmark::State& state) {
  const std::vector<std::string> runs = Runs(2000, 40);
  Page page;
  CSEDC dc(&page.painter);
  dc.SetUtf8Input(true);
  CSEFont font;
  if (font.Create(kFace, 0, kPixels, false, false, false) == 0) {
    state.SkipWithError("the face cannot be made");
    return;
  }
  std::vector<int> positions(64);
  for (auto _ : state) {
    for (const std::string& run : runs) {
      dc.MeasurePositions(font, run.data(), static_cast<int>(run.size()), positions.data());
    }
    benchmark::DoNotOptimize(positions.data());
  }
  if (!MeasuredTheText(runs.back(), positions, runs.back().size()))
    state.SkipWithError("the positions do not measure the runs");
}

void BM_Positions2000Runs_Direct(benchmark::State& state) {
  const std::vector<std::string> bytes = Runs(2000, 40);
  std::vector<QString> runs;
  for (const std::string& run : bytes) runs.push_back(QString::fromUtf8(run.data(), run.size()));
  const QFont font = DirectFont();
  std::vector<int> positions(64);
  for (auto _ : state) {
    for (const QString& run : runs) {
      QTextLayout layout(run, font);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      layout.endLayout();
      for (qsizetype i = 0; i < run.size(); ++i) {
        positions[static_cast<size_t>(i)] = static_cast<int>(line.cursorToX(static_cast<int>(i + 1)));
      }
    }
    benchmark::DoNotOptimize(positions.data());
  }
  if (!MeasuredTheText(bytes.back(), positions, static_cast<size_t>(runs.back().size())))
    state.SkipWithError("the positions do not measure the runs");
}

// ---- A page of runs

struct PlacedRun {
  std::string bytes;
  QString text;
  int x;
  int y;
};

// 3,000 runs of ten characters, 60 to a line of 16 pixels.
std::vector<PlacedRun> PageRuns() {
  std::vector<PlacedRun> runs;
  const std::string latin = LatinLine(20000);
  const std::string chinese = ChineseLine(30000);
  for (int i = 0; i < 3000; ++i) {
    const int line = i / 60;
    const int column = i % 60;
    const std::string bytes = column % 3 == 2 ? chinese.substr(static_cast<size_t>(i) * 30 % 29970, 30)
                                              : latin.substr(static_cast<size_t>(i) * 10 % 19990, 10);
    runs.push_back({bytes, QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), column * 20,
                    line * 16});
  }
  return runs;
}

void BM_PageOf3000Runs_Ours(benchmark::State& state) {
  const std::vector<PlacedRun> runs = PageRuns();
  Page page;
  CSEDC dc(&page.painter);
  dc.SetUtf8Input(true);
  CSEFont font;
  if (font.Create(kFace, 0, kPixels, false, false, false) == 0) {
    state.SkipWithError("the face cannot be made");
    return;
  }
  for (auto _ : state) {
    int i = 0;
    for (const PlacedRun& run : runs) {
      const RECT cell{run.x, run.y, run.x + 20, run.y + 16};
      dc.TextOpaque(cell, font, run.y + 12, run.bytes.data(), static_cast<int>(run.bytes.size()),
                    i % 2 == 0 ? RGB(0, 0, 0) : RGB(0, 0, 160),
                    i % 5 == 0 ? RGB(255, 255, 200) : RGB(255, 255, 255));
      ++i;
    }
  }
  if (!PaintedWithText(page.image)) state.SkipWithError("the runs do not cover the page with text");
}

void BM_PageOf3000Runs_Direct(benchmark::State& state) {
  const std::vector<PlacedRun> runs = PageRuns();
  Page page(qRgb(255, 255, 255));
  page.painter.setFont(DirectFont());
  for (auto _ : state) {
    int i = 0;
    for (const PlacedRun& run : runs) {
      page.painter.setPen(i % 2 == 0 ? QColor(0, 0, 0) : QColor(0, 0, 160));
      page.painter.drawText(QPoint(run.x, run.y + 12), run.text);
      ++i;
    }
  }
  if (!ShowsText(page.image)) state.SkipWithError("the page shows no text");
}

BENCHMARK(BM_PositionsLatinLine_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionsLatinLine_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionsChineseLine_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionsChineseLine_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Positions2000Runs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Positions2000Runs_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOf3000Runs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOf3000Runs_Direct)->Unit(benchmark::kMillisecond);

void PrintVerdicts() {
  constexpr double kWithinDirect = 1.25;
  for (const char* work :
       {"PositionsLatinLine", "PositionsChineseLine", "Positions2000Runs", "PageOf3000Runs"}) {
    const std::string ours = std::string("BM_") + work + "_Ours";
    const std::string direct = std::string("BM_") + work + "_Direct";
    bench::PrintRatioVerdict((std::string("Drawing surface, ") + work).c_str(), ours, "the editor's surface",
                             direct, "the same work straight on Qt", bench::Ratio::kTime,
                             bench::AtMost(kWithinDirect, bench::Clock::kCpu));
  }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  velmora::bench::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdicts();
  return velmora::bench::ExitCode();
}
