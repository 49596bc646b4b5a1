// Searching a 50 MB document for a literal and for an expression that it does not contain,
// forward and backward, so every byte is looked at; PCRE2 (interpreted and JIT) and memmem scan
// the same text for the same pattern in the same run as anchors (forward only: they have no
// backward search). The literal is searched case-sensitively and case-blind (the editor's
// default find flags are 0). Every benchmark repeats 5 times; the summary prints each goal
// from the medians of this run beside the machine's load average.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "MedianReporter.h"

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

// One goal: the measure's speed as a share of its anchor's (the inverse of their medians'
// ratio), and optionally a floor on the measure's own rate.
struct Goal {
  const char* measure;
  const char* anchor;
  double leastShare;
  double leastGBps;
};

bool PrintGoal(const CMedianReporter& reporter, const Goal& goal) {
  const std::optional<double> ours = reporter.MedianMs(goal.measure);
  const std::optional<double> anchor = reporter.MedianMs(goal.anchor);
  if (!ours || !anchor || *ours <= 0) return false;
  const double share = *anchor / *ours;
  const double gbps = kTextBytes / (*ours * 1e6);
  const bool met = share >= goal.leastShare && gbps >= goal.leastGBps;
  std::printf("%s: %.2f ms (%.2f GB/s); anchor %s: %.2f ms; ratio %.3f", goal.measure, *ours, gbps, goal.anchor,
              *anchor, share);
  if (goal.leastShare <= 0) {
    std::printf("; no goal\n");
    return true;
  }
  std::printf("; goal at least %.2fx", goal.leastShare);
  if (goal.leastGBps > 0) std::printf(" and %.1f GB/s", goal.leastGBps);
  std::printf(": %s\n", met ? "met" : "MISSED");
  return true;
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const velmora::Goal goals[] = {
      {"SearchDocument/Literal_CaseBlind_Forward", "SearchPcre2/Literal_Caseless_Jit", 0.5, 2.0},
      {"SearchDocument/Literal_Forward", "SearchPcre2/Literal_Jit", 0.8, 0},
      {"SearchDocument/Literal_Forward", "SearchMemmem/Literal", 0, 0},
  };
  bool printed = true;
  for (const velmora::Goal& goal : goals) printed = velmora::PrintGoal(reporter, goal) && printed;
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  benchmark::Shutdown();
  return printed ? 0 : 1;
}
