// Searching a 50 MB document for a literal and for an expression that it does not contain,
// forward and backward, so every byte is looked at; PCRE2 scans the same text for the same
// pattern in the same run for comparison (forward only: it has no backward search).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <random>
#include <string>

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

void SearchDocument(benchmark::State& state, const char* pattern, bool expression, bool backward) {
  CSEDocument& document = Shared().document;
  const int from = backward ? document.Length() : 0;
  const int to = backward ? 0 : document.Length();
  for (auto _ : state) {
    int length = -1;
    const int found = document.SearchSpan(from, to, pattern, true, false, false, expression, 0, length);
    if (found >= 0) state.SkipWithError("the pattern must not occur");
    benchmark::DoNotOptimize(found);
  }
  ReportRate(state);
}

void SearchPcre2(benchmark::State& state, const char* pattern, bool literal, bool jit) {
  const std::string& text = Shared().text;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   literal ? PCRE2_LITERAL : 0, &error, &offset, nullptr);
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

BENCHMARK_CAPTURE(SearchDocument, Literal_Forward, kLiteral, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchDocument, Literal_Backward, kLiteral, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPcre2, Literal, kLiteral, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPcre2, Literal_Jit, kLiteral, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchDocument, Expression_Forward, kExpression, true, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchDocument, Expression_Backward, kExpression, true, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPcre2, Expression, kExpression, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchPcre2, Expression_Jit, kExpression, false, true)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
