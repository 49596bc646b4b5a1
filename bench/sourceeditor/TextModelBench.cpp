// The editor's text model on a large script log: 64 MiB in 800,000 lines. Typing at a moving
// caret, a replace-all of 10,000 hits and position-to-line look-ups, from five runs each. The
// text model's specification sets no figure for them and there is no outside model to set
// beside them: each verdict line gives the figure, for information. After each run, untimed, the
// text must hold every typed byte and line, the replaced word must be gone, and a line's start
// must map back to its line: a run that differs fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "BenchReport.h"
#include "LargeText.h"
#include "model/textbuffer.h"

namespace velmora {

namespace {

constexpr int kTextBytes = kLargeTextBytes;
constexpr int kHits = kLargeTextHits;
constexpr int kKeystrokes = 100000;

struct LargeText {
  LargeText() {
    const std::string text = MakeLargeText();
    buffer.Allocate(kTextBytes + (1 << 20));
    buffer.SwitchUndoCollection(false);
    bool startsGroup = false;
    buffer.InsertString(0, text.data(), static_cast<int>(text.size()), startsGroup);
    buffer.SwitchUndoCollection(true);
  }
  CTextBuffer buffer;
};

LargeText& Shared() {
  static LargeText text;
  return text;
}

void Insert(CTextBuffer& buffer, int position, const char* bytes, int length) {
  bool startsGroup = false;
  buffer.InsertString(position, bytes, length, startsGroup);
}

// Keystrokes go in at the caret, and every 40 keys the caret moves a few lines up or down.
void BM_TypingSession(benchmark::State& state) {
  CTextBuffer& buffer = Shared().buffer;
  std::mt19937 rng(11);
  int caret = buffer.Length() / 2;
  const int length = buffer.Length();
  const int lines = buffer.LineCount();
  for (auto _ : state) {
    for (int key = 0; key < kKeystrokes; ++key) {
      if (key % 40 == 39) {
        const int line = buffer.LineFromPosition(caret) + static_cast<int>(rng() % 7) - 3;
        caret = std::min(buffer.LineStart(line) + 5, buffer.Length());
      }
      Insert(buffer, caret, key % 60 == 59 ? "\n" : "x", 1);
      ++caret;
    }
  }
  const auto runs = static_cast<int>(state.iterations());
  if (buffer.Length() != length + runs * kKeystrokes ||
      buffer.LineCount() != lines + runs * (kKeystrokes / 60))
    state.SkipWithError("the text does not hold every typed byte and line");
  state.SetItemsProcessed(state.iterations() * kKeystrokes);
  state.counters["sec_per_key"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kKeystrokes),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_TypingSession)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first keystroke after the caret jumps to anywhere in the text: the gaps of the bytes
// and the styles move there, and a pending line-start step may be applied to the end.
void BM_KeystrokeAfterJump(benchmark::State& state) {
  CTextBuffer& buffer = Shared().buffer;
  std::mt19937 rng(13);
  const int length = buffer.Length();
  for (auto _ : state) Insert(buffer, static_cast<int>(rng() % buffer.Length()), "x", 1);
  if (buffer.Length() != length + static_cast<int>(state.iterations()))
    state.SkipWithError("the text does not hold every typed byte");
}
BENCHMARK(BM_KeystrokeAfterJump)->Unit(benchmark::kMicrosecond)->Iterations(50);

// Each pass replaces every hit in one undo group, front to back, and the next pass turns the
// words back, so the text keeps its hits.
std::vector<int> FindAll(CTextBuffer& buffer, std::string_view word) {
  const std::string_view text(buffer.ContiguousBytes(), buffer.Length());
  std::vector<int> hits;
  for (size_t found = text.find(word); found != std::string_view::npos; found = text.find(word, found + 1)) {
    hits.push_back(static_cast<int>(found));
  }
  return hits;
}

void BM_ReplaceAll(benchmark::State& state) {
  CTextBuffer& buffer = Shared().buffer;
  bool forward = true;
  for (auto _ : state) {
    const std::string from = forward ? "needle" : "thorn";
    const std::string to = forward ? "thorn" : "needle";
    state.PauseTiming();
    const std::vector<int> hits = FindAll(buffer, from);
    state.ResumeTiming();
    const int delta = static_cast<int>(to.size()) - static_cast<int>(from.size());
    buffer.OpenUndoGroup();
    for (int i = 0; i < static_cast<int>(hits.size()); ++i) {
      const int position = hits[i] + i * delta;
      bool startsGroup = false;
      buffer.DeleteChars(position, static_cast<int>(from.size()), startsGroup);
      Insert(buffer, position, to.data(), static_cast<int>(to.size()));
    }
    buffer.CloseUndoGroup();
    state.PauseTiming();
    const bool replaced = FindAll(buffer, from).empty();
    state.ResumeTiming();
    if (!replaced) {
      state.SkipWithError("the replaced word is still in the text");
      break;
    }
    forward = !forward;
  }
  state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(4);

// Look-ups at random positions, with a step still pending from an edit in the middle.
void BM_LineFromPosition(benchmark::State& state) {
  CTextBuffer& buffer = Shared().buffer;
  Insert(buffer, buffer.Length() / 2, "y", 1);
  std::mt19937 rng(5);
  std::vector<int> positions(1 << 16);
  for (int& position : positions) position = static_cast<int>(rng() % buffer.Length());
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.LineFromPosition(positions[next]));
    next = (next + 1) & (positions.size() - 1);
  }
  for (int line = 0; line < buffer.LineCount(); line += 997) {
    if (buffer.LineFromPosition(buffer.LineStart(line)) != line) {
      state.SkipWithError("a line's start does not map back to its line");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineFromPosition);

void PrintVerdicts() {
  for (const char* name :
       {"BM_TypingSession", "BM_KeystrokeAfterJump", "BM_ReplaceAll", "BM_LineFromPosition"}) {
    const bench::MEDIANS medians = bench::MediansOf(name);
    bench::PrintVerdictLine(
        (std::string("Text model, ") + name).c_str(), bench::FigureText(medians, "a pass of the benchmark"),
        "none: no outside text model does the same", "none", bench::NoGoal().Text(),
        medians.count < static_cast<size_t>(bench::kLeastRepetitions) ? "not measured in enough runs"
                                                                      : bench::NoGoal().Verdict(0));
  }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  velmora::bench::Initialize(&argc, argv);
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdicts();
  return velmora::bench::ExitCode();
}
