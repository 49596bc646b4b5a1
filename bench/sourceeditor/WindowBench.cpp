// The editor window as hosts drive it, through Qt events and the window-message layer, beside
// the same steps on the window's editor called directly; the paint of each step included
// (UpdateWindow, offscreen), in a 1,200 x 800 window:
//   typing, key events at the end of a 10,000-byte wrapped line of the large script log;
//   page-down key events through the whole log;
//   the output pane's pattern: a 100-byte line appended to a read-only 100,000-line window
//   (EDM_APPEND_TEXT), coloured through the flat style pointer, the caret brought into view.
// Target for each step: under half a 60 Hz frame (8.3 ms), and the window's median within
// 1.2x of the direct one. Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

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

struct Steps {
  std::vector<double> window;
  std::vector<double> direct;
};

double Median(std::vector<double> steps) {
  std::sort(steps.begin(), steps.end());
  return steps.empty() ? 0 : steps[steps.size() / 2];
}

void Report(benchmark::State& state, const Steps& steps) {
  const auto worst = [](const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  };
  const auto over = [](const std::vector<double>& v) {
    return static_cast<double>(
        std::count_if(v.begin(), v.end(), [](double ms) { return ms > kHalfFrameMs; }));
  };
  state.counters["steps"] = static_cast<double>(steps.window.size());
  state.counters["paints"] = static_cast<double>(g_paints);
  state.counters["window_median_ms"] = Median(steps.window);
  state.counters["window_max_ms"] = worst(steps.window);
  state.counters["window_over_half_frame"] = over(steps.window);
  state.counters["direct_median_ms"] = Median(steps.direct);
  state.counters["direct_max_ms"] = worst(steps.direct);
  const double direct = Median(steps.direct);
  state.counters["ratio"] = direct > 0 ? Median(steps.window) / direct : 0;
}

double Timed(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

std::unique_ptr<WindowScene> g_scene;

void LoadLargeLog(WindowScene& scene) {
  static const std::string text = MakeLargeText();
  SendMessage(scene.window, EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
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
  Steps steps;
  for (auto _ : state) {
    for (int i = 0; i < kTypedKeys; ++i) {
      steps.window.push_back(Timed([&scene] {
        scene.Key(Qt::Key_X, QStringLiteral("x"));
        scene.Paint();
      }));
      steps.direct.push_back(Timed([&scene] {
        scene.editor->InsertTypedBytes("x", 1, false);
        scene.Paint();
      }));
    }
  }
  Report(state, steps);
  SendMessage(scene.window, EDM_SET_LINE_WRAPPING, SE_WRAP_NONE, 0);
}
BENCHMARK(BM_TypingAtTheEndOfALongWrappedLine)->Unit(benchmark::kSecond)->Iterations(1);

// Pages from the top to the end; each pass asks the host for colours from the top, as a
// freshly loaded log would. Answers the times of the steps.
std::vector<double> PageThroughTheLog(WindowScene& scene, bool viaWindow) {
  SendMessage(scene.window, EDM_BEGIN_STYLING_AT, 0, 0);
  SendMessage(scene.window, EDM_JUMP_TO_POSITION, 0, 0);
  scene.Paint();
  std::vector<double> steps;
  const int length = scene.editor->Document().Length();
  while (scene.editor->caretPos < length) {
    const int before = scene.editor->caretPos;
    steps.push_back(Timed([&scene, viaWindow] {
      if (viaWindow) {
        scene.Key(Qt::Key_PageDown);
      } else {
        scene.editor->ExecuteKeyMessage(EDM_CARET_PAGE_DOWN);
      }
      scene.Paint();
    }));
    if (scene.editor->caretPos == before) break;
  }
  return steps;
}

// The first pass through the log runs slower whichever way it goes (the process warms up):
// an untimed pass first, so the two measured passes meet the same state.
void BM_PageDownThroughTheLog(benchmark::State& state) {
  WindowScene& scene = *g_scene;
  LoadLargeLog(scene);
  static_cast<void>(PageThroughTheLog(scene, false));
  g_paints = 0;
  Steps steps;
  for (auto _ : state) {
    steps.window = PageThroughTheLog(scene, true);
    steps.direct = PageThroughTheLog(scene, false);
  }
  Report(state, steps);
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

void BM_OutputPaneAppend(benchmark::State& state) {
  WindowScene& scene = *g_scene;
  g_paints = 0;
  std::string line(99, 'o');
  line += '\n';
  std::string text;
  text.reserve(static_cast<size_t>(kPaneLines) * line.size());
  for (int i = 0; i < kPaneLines; ++i) text += line;
  SendMessage(scene.window, EDM_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // A pane grown line by line has room for about a sixth of its size before its storage is
  // copied again; the pane loaded at once is given that room.
  SendMessage(scene.window, EDM_RESERVE_BUFFER, text.size() + text.size() / 6, 0);
  SendMessage(scene.window, EDM_SET_READ_ONLY, 1, 0);
  SendMessage(scene.window, EDM_SET_KEEP_UNDO, 0, 0);
  Steps steps;
  for (auto _ : state) {
    for (int i = 0; i < kAppends; ++i) {
      steps.window.push_back(Timed([&] { AppendColouredLine(scene, line, true); }));
      steps.direct.push_back(Timed([&] { AppendColouredLine(scene, line, false); }));
    }
  }
  Report(state, steps);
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

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeWindowScene();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::DropWindowScene();
  return 0;
}
