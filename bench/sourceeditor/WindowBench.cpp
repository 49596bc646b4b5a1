// The editor window as hosts drive it, through Qt events and the window-message layer, beside
// the same steps on the window's editor called directly; the paint of each step included
// (UpdateWindow, offscreen), in a 1,200 x 800 window:
//   typing, key events at the end of a 10,000-byte wrapped line of the large script log;
//   page-down key events through the whole log;
//   the output pane's pattern: a 100-byte line appended to a read-only 100,000-line window
//   (EDM_APPEND_TEXT), coloured through the flat style pointer, the caret brought into view.
// Goals for each kind, on the thread's CPU clock, from five runs: every step through the window
// under half a 60 Hz frame (8.3 ms), and the window's median step within 1.2x of the direct one.
// After each run, untimed, the text must hold what the steps typed or appended (with the
// appended line's colours), the page steps must have reached the end, and every step must have
// painted: a run that differs fails. Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "LargeText.h"
#include "platform/ui/msg/window.h"
#include "platform/ui/uiplatform.h"
#include "window/sourceeditorwnd.h"

namespace velmora {

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr double kHalfFrameMs = 1000.0 / 120.0;
constexpr int kTypedKeys = 300;
constexpr int kLongLine = 10000;
constexpr int kPaneLines = 100000;
constexpr int kAppends = 2000;
constexpr double kWithinDirect = 1.2;

// The figures of one kind of step, taken through the window and on its editor directly.
struct KIND {
  const char* benchmark;
  const char* title;
  const char* window;
  const char* direct;
};

constexpr KIND kTyping{"BM_TypingAtTheEndOfALongWrappedLine",
                       "Editor window, typing at the end of a wrapped line", "typed key through the window",
                       "typed key on the editor"};
constexpr KIND kPaging{"BM_PageDownThroughTheLog", "Editor window, page down through the log",
                       "page down through the window", "page down on the editor"};
constexpr KIND kAppending{"BM_OutputPaneAppend", "Editor window, the output pane's append",
                          "append through the window", "append on the editor"};

// Paints the window reported, to show that every step painted.
int g_paints = 0;

LRESULT CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == EDN_PAINT_FINISHED) ++g_paints;
  return DefWindowProc(window, message, wParam, lParam);
}

// One editor window in a shown top-level widget, exposed before any step.
struct WindowScene {
  WindowScene() : host(&top, &CountPaints) {
    top.resize(kWidth, kHeight);
    window = CreateWindowEx(0, SOURCE_EDITOR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0,
                            kWidth, kHeight, host.Handle(), nullptr, nullptr, nullptr);
    top.show();
    const auto shown = std::chrono::steady_clock::now();
    while (!Widget()->testAttribute(Qt::WA_Mapped) &&
           std::chrono::steady_clock::now() - shown < std::chrono::seconds(5)) {
      QApplication::processEvents();
    }
    editor = reinterpret_cast<CSourceEditorWnd*>(SendMessage(window, EDM_GET_FAST_CALL_OBJECT, 0, 0));
    SendMessage(window, EDM_SET_STYLE_FACE_NAME, 0, reinterpret_cast<LPARAM>("DejaVu Sans Mono"));
    SendMessage(window, EDM_SET_MARGIN_KIND, 0, 1);
    SendMessage(window, EDM_SET_MARGIN_PIXELS, 0, 56);
  }
  ~WindowScene() { DestroyWindow(window); }
  QWidget* Widget() const { return WidgetOfWindow(window); }
  void Key(int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(Widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(Widget(), &release);
  }
  void Paint() const { UpdateWindow(window); }

  QWidget top;
  CHostWindow host;
  HWND window = nullptr;
  CSourceEditorWnd* editor = nullptr;
};

template <typename Step>
void Timed(const char* name, Step step) {
  bench::TimePass(name, [&step] {
    step();
    return 0;
  });
}

// Every step of the run sent a paint.
bool PaintedEveryStep(int steps) { return g_paints >= steps; }

std::unique_ptr<WindowScene> g_scene;

// The window takes a new text whatever an earlier benchmark left: the runs of the benchmarks
// come in any order, and a read-only window refuses a new text.
void SetText(WindowScene& scene, const std::string& text) {
  SendMessage(scene.window, EDM_SET_READ_ONLY, 0, 0);
  SendMessage(scene.window, EDM_SET_KEEP_UNDO, 1, 0);
  SendMessage(scene.window, EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void LoadLargeLog(WindowScene& scene) {
  static const std::string text = MakeLargeText();
  SetText(scene, text);
  // Room to type into, as a host reserves after loading a large file: the storage of a 64 MiB
  // text is not copied again while the steps run.
  SendMessage(scene.window, EDM_RESERVE_BUFFER, text.size() + (1 << 20), 0);
  SendMessage(scene.window, EDM_EMPTY_UNDO_BUFFER, 0, 0);
}

void BM_TypingAtTheEndOfALongWrappedLine(benchmark::State& state) {
  WindowScene& scene = *g_scene;
  g_paints = 0;
  LoadLargeLog(scene);
  const std::string longLine(kLongLine, 'w');
  const int lineStart = static_cast<int>(SendMessage(scene.window, EDM_POSITION_OF_LINE, 1000, 0));
  SendMessage(scene.window, EDM_JUMP_TO_POSITION, static_cast<WPARAM>(lineStart), 0);
  SendMessage(scene.window, EDM_REPLACE_SEL, 0, reinterpret_cast<LPARAM>(longLine.c_str()));
  SendMessage(scene.window, EDM_SET_LINE_WRAPPING, SE_WRAP_WORD, 0);
  scene.Paint();
  g_paints = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTypedKeys; ++i) {
      Timed(kTyping.window, [&scene] {
        scene.Key(Qt::Key_X, QStringLiteral("x"));
        scene.Paint();
      });
      Timed(kTyping.direct, [&scene] {
        scene.editor->InsertTypedBytes("x", 1, false);
        scene.Paint();
      });
    }
  }
  const CSEDocument& document = scene.editor->Document();
  std::string typed;
  for (int at = lineStart + kLongLine; at < lineStart + kLongLine + 2 * kTypedKeys; ++at)
    typed += document.CharAt(at);
  if (typed != std::string(2 * kTypedKeys, 'x') || !PaintedEveryStep(2 * kTypedKeys))
    state.SkipWithError("the long line does not end in the typed keys, or a key was not painted");
  SendMessage(scene.window, EDM_SET_LINE_WRAPPING, SE_WRAP_NONE, 0);
}
BENCHMARK(BM_TypingAtTheEndOfALongWrappedLine)->Unit(benchmark::kSecond)->Iterations(1);

// Pages from the top to the end, each step timed under the name; each pass asks the host for
// colours from the top, as a freshly loaded log would. Answers the steps, or -1 when a step
// did not move the caret before the end.
int PageThroughTheLog(WindowScene& scene, bool viaWindow, const char* name) {
  SendMessage(scene.window, EDM_BEGIN_STYLING_AT, 0, 0);
  SendMessage(scene.window, EDM_JUMP_TO_POSITION, 0, 0);
  scene.Paint();
  int steps = 0;
  const int length = scene.editor->Document().Length();
  while (scene.editor->caretPos < length) {
    const int before = scene.editor->caretPos;
    const auto step = [&scene, viaWindow] {
      if (viaWindow) {
        scene.Key(Qt::Key_PageDown);
      } else {
        scene.editor->ExecuteKeyMessage(EDM_CARET_PAGE_DOWN);
      }
      scene.Paint();
    };
    if (name != nullptr) {
      Timed(name, step);
    } else {
      step();
    }
    ++steps;
    if (scene.editor->caretPos == before) return -1;
  }
  return steps;
}

// The first pass through the log runs slower whichever way it goes (the process warms up):
// an untimed pass first, so the two measured passes meet the same state.
void BM_PageDownThroughTheLog(benchmark::State& state) {
  WindowScene& scene = *g_scene;
  LoadLargeLog(scene);
  static_cast<void>(PageThroughTheLog(scene, false, nullptr));
  g_paints = 0;
  int window = 0;
  int direct = 0;
  for (auto _ : state) {
    window = PageThroughTheLog(scene, true, kPaging.window);
    direct = PageThroughTheLog(scene, false, kPaging.direct);
  }
  if (window < 0 || direct < 0 || !PaintedEveryStep(window + direct))
    state.SkipWithError("a page step stopped before the end, or was not painted");
}
BENCHMARK(BM_PageDownThroughTheLog)->Unit(benchmark::kSecond)->Iterations(1);

// The output pane's step: append, colour the new line, bring the caret into view, paint.
void AppendColouredLine(WindowScene& scene, const std::string& line, bool viaWindow) {
  const auto send = [&scene, viaWindow](UINT message, WPARAM wParam, LPARAM lParam) {
    return viaWindow ? SendMessage(scene.window, message, wParam, lParam)
                     : scene.editor->WndProc(message, wParam, lParam);
  };
  const int start = static_cast<int>(send(EDM_GET_LENGTH, 0, 0));
  send(EDM_SET_READ_ONLY, 0, 0);
  send(EDM_APPEND_TEXT, line.size(), reinterpret_cast<LPARAM>(line.c_str()));
  send(EDM_SET_READ_ONLY, 1, 0);
  auto* styles = reinterpret_cast<int*>(send(EDM_GET_FLAT_STYLE_POINTER, 0, 0));
  for (size_t i = 0; i < line.size(); ++i) styles[start + static_cast<int>(i)] = i < 10 ? 11 : 10;
  send(EDM_JUMP_TO_POSITION, static_cast<WPARAM>(start + static_cast<int>(line.size())), 0);
  send(EDM_SCROLL_CARET, 0, 0);
  scene.Paint();
}

// The pane holds its lines and every appended one, the last with its colours, and shows the end.
bool HoldsTheAppendedLines(WindowScene& scene, size_t loaded, const std::string& line) {
  const CSEDocument& document = scene.editor->Document();
  const int length = document.Length();
  if (static_cast<size_t>(length) != loaded + 2 * kAppends * line.size()) return false;
  const int start = length - static_cast<int>(line.size());
  const auto* styles =
      reinterpret_cast<const int*>(SendMessage(scene.window, EDM_GET_FLAT_STYLE_POINTER, 0, 0));
  for (size_t i = 0; i < line.size(); ++i) {
    const int at = start + static_cast<int>(i);
    if (document.CharAt(at) != line[i] || styles[at] != (i < 10 ? 11 : 10)) return false;
  }
  const auto last = static_cast<int>(SendMessage(scene.window, EDM_GET_LINE_COUNT, 0, 0)) - 1;
  const auto first = static_cast<int>(SendMessage(scene.window, EDM_GET_FIRST_VISIBLE_LINE, 0, 0));
  return scene.editor->caretPos == length && last >= first &&
         last < first + static_cast<int>(SendMessage(scene.window, EDM_ROWS_IN_VIEW, 1, 0));
}

void BM_OutputPaneAppend(benchmark::State& state) {
  WindowScene& scene = *g_scene;
  g_paints = 0;
  std::string line(99, 'o');
  line += '\n';
  std::string text;
  text.reserve(static_cast<size_t>(kPaneLines) * line.size());
  for (int i = 0; i < kPaneLines; ++i) text += line;
  SetText(scene, text);
  // A pane grown line by line has room for about a sixth of its size before its storage is
  // copied again; the pane loaded at once is given that room.
  SendMessage(scene.window, EDM_RESERVE_BUFFER, text.size() + text.size() / 6, 0);
  SendMessage(scene.window, EDM_SET_READ_ONLY, 1, 0);
  SendMessage(scene.window, EDM_SET_KEEP_UNDO, 0, 0);
  g_paints = 0;
  for (auto _ : state) {
    for (int i = 0; i < kAppends; ++i) {
      Timed(kAppending.window, [&] { AppendColouredLine(scene, line, true); });
      Timed(kAppending.direct, [&] { AppendColouredLine(scene, line, false); });
    }
  }
  if (!HoldsTheAppendedLines(scene, text.size(), line) || !PaintedEveryStep(2 * kAppends))
    state.SkipWithError(
        "the pane does not end in the appended lines with their colours, or a line was not painted");
}
BENCHMARK(BM_OutputPaneAppend)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

void MakeWindowScene() {
  StartUiPlatform();
  CSEEditorApp::InitInstance();
  g_scene = std::make_unique<WindowScene>();
}

void DropWindowScene() {
  g_scene.reset();
  CSEEditorApp::ExitInstance();
}

void PrintVerdicts() {
  for (const KIND& kind : {kTyping, kPaging, kAppending}) {
    const size_t runs = bench::MediansOf(kind.benchmark).count;
    bench::PrintStepVerdict((std::string(kind.title) + ", every step through the window").c_str(),
                            "steps through the window", bench::RunFigures()[kind.window], 1.0, runs,
                            kHalfFrameMs, "half a 60 Hz frame", bench::Clock::kCpu);
    bench::PrintRatioVerdict(
        (std::string(kind.title) + ", the window beside the editor called directly").c_str(), kind.window,
        "median step through the window", kind.direct, "median step on the editor called directly",
        bench::Ratio::kTime, bench::AtMost(kWithinDirect, bench::Clock::kCpu), runs);
  }
}

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velmora::bench::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeWindowScene();
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdicts();
  velmora::DropWindowScene();
  return velmora::bench::ExitCode();
}
