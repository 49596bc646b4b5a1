// The editor's text model on a large script log: 64 MiB in 800,000 lines. Typing at a moving
// caret, a replace-all of 10,000 hits and position-to-line look-ups.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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
  for (auto _ : state) Insert(buffer, static_cast<int>(rng() % buffer.Length()), "x", 1);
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
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineFromPosition);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
