// Searching a 50 MB document for a literal and for an expression that it does not contain,
// forward and backward, so every byte is looked at; PCRE2 (interpreted and JIT) and memmem scan
// the same text for the same pattern in the same run as anchors (forward only: they have no
// backward search). The literal is searched case-sensitively and case-blind (the editor's
// default find flags are 0). Every benchmark repeats 5 times; a verdict line gives each goal from
// the medians of this run, judged on the thread's CPU clock. After each run, untimed, the same
// search must find a literal that the text does hold, where it first (or, backward, last)
// occurs, so that a search that looks at nothing fails.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "BenchReport.h"
#include "model/document.h"

namespace velmora {

namespace {

constexpr int kTextBytes = 50 * 1000 * 1000;
const char kLiteral[] = "zebra_stripes";
const char kExpression[] = "[a-z]+[0-9]";

// Words of lowercase letters, about 80 bytes to a line.
std::string MakeText() {
  std::string text;
  text.reserve(kTextBytes);
  std::mt19937 rng(17);
  int column = 0;
  while (static_cast<int>(text.size()) < kTextBytes - 1) {
    const int word = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < word; ++i) text += static_cast<char>('a' + rng() % 26);
    column += word + 1;
    if (column > 80) {
      text += '\n';
      column = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(kTextBytes);
  return text;
}

struct Corpus {
  Corpus() : text(MakeText()) {
    document.Buffer().SwitchUndoCollection(false);
    document.InsertString(0, text.data(), static_cast<int>(text.size()));
  }
  std::string text;
  CSEDocument document;
};

Corpus& Shared() {
  static Corpus corpus;
  return corpus;
}

void ReportRate(benchmark::State& state) {
  state.counters["MB_per_s"] =
      benchmark::Counter(kTextBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The first whole word of at least four letters.
std::string FirstWord(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of(" \n", at), text.size());
    if (end - at >= 4) return text.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

void SearchDocument(benchmark::State& state, const char* pattern, bool expression, bool caseSensitive,
                    bool backward) {
  CSEDocument& document = Shared().document;
  const int from = backward ? document.Length() : 0;
  const int to = backward ? 0 : document.Length();
  for (auto _ : state) {
    int length = -1;
    const int found = document.SearchSpan(from, to, pattern, caseSensitive, false, false, expression, 0, length);
    if (found >= 0) state.SkipWithError("the pattern must not occur");
    benchmark::DoNotOptimize(found);
  }
  // The text's first word backward, its last word forward: found only by looking at all.
  const std::string& text = Shared().text;
  const std::string present = backward ? FirstWord(text) : FirstWord(std::string(text.rbegin(), text.rend()));
  const std::string word = backward ? present : std::string(present.rbegin(), present.rend());
  int length = -1;
  const size_t expected = backward ? text.rfind(word) : text.find(word);
  if (document.SearchSpan(from, to, word.c_str(), caseSensitive, false, false, expression, 0, length) !=
      static_cast<int>(expected))
    state.SkipWithError("the search does not find what the text holds where it lies");
  ReportRate(state);
}

void SearchPcre2(benchmark::State& state, const char* pattern, bool literal, bool caseless, bool jit) {
  const std::string& text = Shared().text;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   (literal ? PCRE2_LITERAL : 0) | (caseless ? PCRE2_CASELESS : 0), &error, &offset, nullptr);
  if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    const int result =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match, nullptr);
    if (result != PCRE2_ERROR_NOMATCH) state.SkipWithError("the pattern must not occur");
  }
  ReportRate(state);
  pcre2_match_data_free(match);
  pcre2_code_free(code);
}

void SearchMemmem(benchmark::State& state, const char* pattern) {
  const std::string& text = Shared().text;
  for (auto _ : state) {
    const void* found = memmem(text.data(), text.size(), pattern, std::strlen(pattern));
    if (found != nullptr) state.SkipWithError("the pattern must not occur");
    benchmark::DoNotOptimize(found);
  }
  ReportRate(state);
}

constexpr int kRepetitions = 5;

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
}

BENCHMARK_CAPTURE(SearchDocument, Literal_Forward, kLiteral, false, true, false)->Apply(Configure);
BENCHMARK_CAPTURE(SearchDocument, Literal_Backward, kLiteral, false, true, true)->Apply(Configure);
BENCHMARK_CAPTURE(SearchPcre2, Literal, kLiteral, true, false, false)->Apply(Configure);
BENCHMARK_CAPTURE(SearchPcre2, Literal_Jit, kLiteral, true, false, true)->Apply(Configure);
BENCHMARK_CAPTURE(SearchMemmem, Literal, kLiteral)->Apply(Configure);
BENCHMARK_CAPTURE(SearchDocument, Literal_CaseBlind_Forward, kLiteral, false, false, false)->Apply(Configure);
BENCHMARK_CAPTURE(SearchDocument, Literal_CaseBlind_Backward, kLiteral, false, false, true)->Apply(Configure);
BENCHMARK_CAPTURE(SearchPcre2, Literal_Caseless_Jit, kLiteral, true, true, true)->Apply(Configure);
BENCHMARK_CAPTURE(SearchDocument, Expression_Forward, kExpression, true, true, false)->Apply(Configure);
BENCHMARK_CAPTURE(SearchDocument, Expression_Backward, kExpression, true, true, true)->Apply(Configure);
BENCHMARK_CAPTURE(SearchPcre2, Expression, kExpression, false, false, false)->Apply(Configure);
BENCHMARK_CAPTURE(SearchPcre2, Expression_Jit, kExpression, false, false, true)->Apply(Configure);

// One goal: the measure's speed as a share of its anchor's, and optionally a floor on the
// measure's own rate.
struct Goal {
  const char* measure;
  const char* anchor;
  double leastShare;
  double leastGBps;
};

void PrintGoal(const Goal& goal) {
  const std::string title = std::string("Document search ") + goal.measure + " beside " + goal.anchor;
  bench::PrintRatioVerdict(
      title.c_str(), goal.measure, goal.measure, goal.anchor, goal.anchor, bench::Ratio::kSpeed,
      goal.leastShare > 0 ? bench::AtLeast(goal.leastShare, bench::Clock::kCpu) : bench::NoGoal());
  if (goal.leastGBps <= 0) return;
  const bench::MEDIANS ours = bench::MediansOf(goal.measure);
  const double gbps = ours.cpuMs > 0 ? kTextBytes / (ours.cpuMs * 1e6) : 0;
  char measure[160];
  std::snprintf(measure, sizeof measure, "%s %.2f GB/s on the CPU clock (median of %zu)", goal.measure, gbps,
                ours.count);
  bench::GOAL floor = bench::AtLeast(goal.leastGBps, bench::Clock::kCpu);
  floor.unit = " GB/s";
  bench::PrintFigureVerdict((std::string("Document search ") + goal.measure + ", its own rate").c_str(),
                            measure, gbps, "the goal's rate", goal.leastGBps, floor);
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  velmora::bench::Initialize(&argc, argv);
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const velmora::Goal goals[] = {
      {"SearchDocument/Literal_CaseBlind_Forward", "SearchPcre2/Literal_Caseless_Jit", 0.5, 2.0},
      {"SearchDocument/Literal_Forward", "SearchPcre2/Literal_Jit", 0.8, 0},
      {"SearchDocument/Literal_Forward", "SearchMemmem/Literal", 0, 0},
  };
  for (const velmora::Goal& goal : goals) velmora::PrintGoal(goal);
  benchmark::Shutdown();
  return velmora::bench::ExitCode();
}
