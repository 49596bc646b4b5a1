// Typing at the end of a 10,000-byte line of the large script log (64 MiB, 800,000 lines) with
// word wrapping on, in a 1,200 x 800 window painted offscreen into an image: 2,000 characters
// through InsertTypedBytes, each keystroke timed with its insertion, the re-wrap of the line
// and the repaint of the rows it invalidated, in five runs. Anchor: half a 60 Hz frame (goal:
// every keystroke under it, on the thread's CPU clock). The whole text is word-wrapped once
// before, so that only the typed line is wrapped again while typing; that wrap is printed for
// information. After each run, untimed, the line must end in the typed bytes, still wrapped,
// and every keystroke must have asked for a repaint: a run that differs fails. The typed bytes
// then go again, so that each run types at the end of a 10,000-byte line. Release build.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchReport.h"
#include "EditorImage.h"
#include "LargeText.h"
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
constexpr char kTyping[] = "BM_TypingIntoAWrappedLongLine";
constexpr char kKeystroke[] = "keystroke";
constexpr char kWrap[] = "wrap of the whole text";

std::string LongLine() {
  const char* words[] = {"write ", "verify ", "chip ", "0x3A7F ", "program ", "blank ", "check; "};
  std::string line;
  for (size_t i = 0; line.size() < kLongLineBytes; ++i) line += words[i % 7];
  line.resize(kLongLineBytes);
  return line + "\n";
}

struct Scene {
  Scene() : editor(host, kWidth, kHeight), image(kWidth, kHeight) {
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
    bench::TimePass(kWrap, [this] {
      editor.SetLineWrapping(SE_WRAP_WORD);
      return editor.WrapPendingLines(true, -1);
    });
  }
  // False when the keystroke asked for no repaint.
  bool PaintInvalidated() {
    if (editor.invalidated.empty()) return false;
    RECT area = editor.invalidated.front();
    for (const RECT& rect : editor.invalidated) {
      area.left = std::min(area.left, rect.left);
      area.top = std::min(area.top, rect.top);
      area.right = std::max(area.right, rect.right);
      area.bottom = std::max(area.bottom, rect.bottom);
    }
    editor.invalidated.clear();
    image.Paint(editor, area);
    return true;
  }

  CTestHostWindow host;
  CTestEditor editor;
  CEditorImage image;
  int lineEnd = 0;
};

std::unique_ptr<Scene> g_scene;

Scene& TheScene() { return *g_scene; }

// The bytes of a run's keystrokes.
std::string Typed() {
  std::string typed;
  for (int key = 0; key < kKeystrokes; ++key) typed += kTyped[static_cast<size_t>(key) % kTyped.size()];
  return typed;
}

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
    scene.image.Paint(editor, {0, 0, kWidth, kHeight});
    editor.invalidated.clear();
    int unpainted = 0;
    for (int key = 0; key < kKeystrokes; ++key) {
      const char byte = kTyped[static_cast<size_t>(key) % kTyped.size()];
      const bool painted = bench::TimePass(kKeystroke, [&] {
        editor.InsertTypedBytes(&byte, 1, false);
        return scene.PaintInvalidated();
      });
      unpainted += painted ? 0 : 1;
      scene.host.Clear();
    }
    state.PauseTiming();
    CSEDocument& document = *editor.boundDoc;
    std::string tail;
    for (int at = scene.lineEnd; at < scene.lineEnd + kKeystrokes; ++at) tail += document.CharAt(at);
    const bool typed = tail == Typed() && document.CharAt(scene.lineEnd + kKeystrokes) == '\n' &&
                       unpainted == 0 && editor.RowCountOfLine(kLongLine) >= 2;
    // The next run types at the end of a line as long as this one's was.
    document.DeleteChars(scene.lineEnd, kKeystrokes);
    document.Buffer().DiscardUndoHistory();
    state.ResumeTiming();
    if (!typed) {
      state.SkipWithError("the line does not end in the typed bytes, wrapped and repainted after each key");
      return;
    }
  }
}
BENCHMARK(BM_TypingIntoAWrappedLongLine)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

void PrintVerdict() {
  const bench::FIGURES& wrap = bench::RunFigures()[kWrap];
  if (!wrap.wallMs.empty()) {
    std::printf("Wrap of the whole text before typing: %.0f ms [CPU %.0f ms], for information\n",
                wrap.wallMs[0], wrap.cpuMs[0]);
  }
  bench::PrintStepVerdict("Typing into a wrapped 10,000-byte line, every keystroke", "keystrokes",
                          bench::RunFigures()[kKeystroke], 1.0, bench::MediansOf(kTyping).count, kHalfFrameMs,
                          "half a 60 Hz frame", bench::Clock::kCpu);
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
  velmora::PrintVerdict();
  velmora::DropScene();
  return velmora::bench::ExitCode();
}
