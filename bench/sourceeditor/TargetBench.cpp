// Searching and replacing through the target messages, as a host's find and replace-all do,
// on the large script log (64 MiB, 800,000 lines, 10,000 hits of "needle"), with the text's
// gap in the middle as after an edit there. Each beside its anchor in the same run:
//   a plain (literal, case-sensitive) search of the whole text for a literal it does not
//   hold, and finding every hit in turn, beside PCRE2's JIT on the same literal over the same
//   bytes (goal: at least 2 GB/s on the thread's CPU clock);
//   replacing the 10,000 hits through the target, beside the text model's replace-all of the
//   same hits found beforehand (goal: within 3 times on the CPU clock), and beside PCRE2's JIT substitution
//   of every hit over the same bytes into a buffer made beforehand (an outside anchor, with no
//   goal of its own).
// Offscreen, release build.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchReport.h"
#include "LargeText.h"
#include "testeditor/TestEditor.h"
#include "testkit/TestHostWindow.h"

namespace velmora {

namespace {

constexpr WPARAM kMatchCase = 0x4;
const std::string kAbsent = "zebra_stripes";
const std::string kHit = "needle";
// Capitals never occur in the log's random letters, so the word's hits are the replaced ones.
const std::string kOther = "Thorn";
constexpr double kMinimumGBps = 2.0;
constexpr double kReplaceWithin = 3.0;

struct Scene {
  Scene() : text(MakeLargeText()), editor(host, 1200, 800) {
    CSEDocument* document = LoadLargeDocument(text);
    const int middle = document->Length() / 2;
    document->InsertString(middle, "#", 1);
    document->DeleteChars(middle, 1);
    document->Buffer().DiscardUndoHistory();
    editor.BindDocument(document);
    document->Release();
    Send(EDM_SET_FIND_OPTIONS, kMatchCase);
    anchor.Allocate(static_cast<int>(text.size()) + (1 << 20));
    bool startsGroup = false;
    anchor.SwitchUndoCollection(false);
    anchor.InsertString(0, text.data(), static_cast<int>(text.size()), startsGroup);
    anchor.SwitchUndoCollection(true);
  }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(editor.Handle(), message, wParam, lParam);
  }
  LRESULT Send(UINT message, WPARAM wParam, const std::string& text) {
    return Send(message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  int Length() { return static_cast<int>(Send(EDM_GET_LENGTH)); }
  void Target(int begin, int limit) {
    Send(EDM_SET_TARGET_BEGIN, static_cast<WPARAM>(begin));
    Send(EDM_SET_TARGET_LIMIT, static_cast<WPARAM>(limit));
  }

  // The bytes PCRE2 scans, the same text in one piece.
  std::string text;
  CTestHostWindow host;
  CTestEditor editor;
  // The text model's own buffer, for the replace-all anchor.
  CTextBuffer anchor;
};

// Made after the application and gone before it: the editor's window is a widget.
std::unique_ptr<Scene> g_scene;

Scene& TheScene() { return *g_scene; }

void ReportRate(benchmark::State& state) {
  state.counters["GB_per_s"] = benchmark::Counter(static_cast<double>(TheScene().text.size()) / 1e9,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Search

void BM_SearchAbsent_Target(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    const LRESULT found = bench::TimePass("search absent target", [&] {
      scene.Target(0, scene.Length());
      return scene.Send(EDM_FIND_WITHIN_TARGET, kAbsent.size(), kAbsent);
    });
    if (found != -1) state.SkipWithError("the literal must not occur");
  }
  ReportRate(state);
}
BENCHMARK(BM_SearchAbsent_Target)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_SearchEveryHit_Target(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    const int hits = bench::TimePass("search every hit target", [&] {
      int count = 0;
      const int length = scene.Length();
      for (int begin = 0;; ++count) {
        scene.Target(begin, length);
        if (scene.Send(EDM_FIND_WITHIN_TARGET, kHit.size(), kHit) < 0) break;
        begin = static_cast<int>(scene.Send(EDM_GET_TARGET_LIMIT));
      }
      return count;
    });
    if (hits != kLargeTextHits) state.SkipWithError("every hit must be found");
  }
  ReportRate(state);
}
BENCHMARK(BM_SearchEveryHit_Target)->Unit(benchmark::kMillisecond)->Iterations(15);

struct Pcre2Literal {
  explicit Pcre2Literal(const std::string& literal) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(literal.data()), literal.size(), PCRE2_LITERAL, &error,
                         &offset, nullptr);
    if (code != nullptr) jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    if (code != nullptr) match = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~Pcre2Literal() {
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
  Pcre2Literal(const Pcre2Literal&) = delete;
  Pcre2Literal& operator=(const Pcre2Literal&) = delete;
  bool Ready() const { return code != nullptr && match != nullptr && jit; }
  // The match's end from start, or -1.
  long long Find(const std::string& subject, size_t start) {
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                                   0, match, nullptr);
    return result > 0 ? static_cast<long long>(pcre2_get_ovector_pointer(match)[1]) : -1;
  }

  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  bool jit = false;
};

void BM_SearchAbsent_Pcre2Jit(benchmark::State& state) {
  const std::string& text = TheScene().text;
  Pcre2Literal literal(kAbsent);
  if (!literal.Ready()) {
    state.SkipWithError("PCRE2 cannot compile the literal with its JIT");
    return;
  }
  for (auto _ : state) {
    const long long found = bench::TimePass("search absent pcre2", [&] { return literal.Find(text, 0); });
    if (found != -1) state.SkipWithError("the literal must not occur");
  }
  ReportRate(state);
}
BENCHMARK(BM_SearchAbsent_Pcre2Jit)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_SearchEveryHit_Pcre2Jit(benchmark::State& state) {
  const std::string& text = TheScene().text;
  Pcre2Literal literal(kHit);
  if (!literal.Ready()) {
    state.SkipWithError("PCRE2 cannot compile the literal with its JIT");
    return;
  }
  for (auto _ : state) {
    const int hits = bench::TimePass("search every hit pcre2", [&] {
      int count = 0;
      for (long long end = literal.Find(text, 0); end >= 0;
           end = literal.Find(text, static_cast<size_t>(end))) {
        ++count;
      }
      return count;
    });
    if (hits != kLargeTextHits) state.SkipWithError("every hit must be found");
  }
  ReportRate(state);
}
BENCHMARK(BM_SearchEveryHit_Pcre2Jit)->Unit(benchmark::kMillisecond)->Iterations(15);

// ---- Replace all: each pass turns every hit into the other word and the next pass back, so
// the text keeps its hits; both sides collect undo in one group per pass.

void BM_ReplaceAll_Target(benchmark::State& state) {
  Scene& scene = TheScene();
  bool forward = true;
  for (auto _ : state) {
    const std::string& from = forward ? kHit : kOther;
    const std::string& to = forward ? kOther : kHit;
    const int replaced = bench::TimePass("replace all target", [&] {
      int count = 0;
      scene.Send(EDM_BEGIN_UNDO_GROUP);
      for (int begin = 0;; ++count) {
        scene.Target(begin, scene.Length());
        if (scene.Send(EDM_FIND_WITHIN_TARGET, from.size(), from) < 0) break;
        scene.Send(EDM_OVERWRITE_TARGET, to.size(), to);
        begin = static_cast<int>(scene.Send(EDM_GET_TARGET_LIMIT));
      }
      scene.Send(EDM_END_UNDO_GROUP);
      return count;
    });
    if (replaced != kLargeTextHits) {
      state.SkipWithError("every hit must be replaced");
      break;
    }
    forward = !forward;
    state.PauseTiming();
    scene.editor.invalidated.clear();
    scene.host.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLargeTextHits);
}
BENCHMARK(BM_ReplaceAll_Target)->Unit(benchmark::kMillisecond)->Iterations(6);

std::vector<int> FindAll(CTextBuffer& buffer, std::string_view word) {
  const std::string_view text(buffer.ContiguousBytes(), static_cast<size_t>(buffer.Length()));
  std::vector<int> hits;
  for (size_t found = text.find(word); found != std::string_view::npos; found = text.find(word, found + 1)) {
    hits.push_back(static_cast<int>(found));
  }
  return hits;
}

// The text-model benchmark's replace-all: the hits are found before the clock starts.
void BM_ReplaceAll_TextModel(benchmark::State& state) {
  CTextBuffer& buffer = TheScene().anchor;
  bool forward = true;
  for (auto _ : state) {
    const std::string& from = forward ? kHit : kOther;
    const std::string& to = forward ? kOther : kHit;
    state.PauseTiming();
    const std::vector<int> hits = FindAll(buffer, from);
    state.ResumeTiming();
    const int delta = static_cast<int>(to.size()) - static_cast<int>(from.size());
    bench::TimePass("replace all text model", [&] {
      buffer.OpenUndoGroup();
      for (int i = 0; i < static_cast<int>(hits.size()); ++i) {
        const int position = hits[static_cast<size_t>(i)] + i * delta;
        bool startsGroup = false;
        buffer.DeleteChars(position, static_cast<int>(from.size()), startsGroup);
        buffer.InsertString(position, to.data(), static_cast<int>(to.size()), startsGroup);
      }
      buffer.CloseUndoGroup();
      return 0;
    });
    if (static_cast<int>(hits.size()) != kLargeTextHits) state.SkipWithError("every hit must be replaced");
    forward = !forward;
  }
  state.SetItemsProcessed(state.iterations() * kLargeTextHits);
}
BENCHMARK(BM_ReplaceAll_TextModel)->Unit(benchmark::kMillisecond)->Iterations(6);

// PCRE2's global substitution of every hit into a buffer the size of the result, the
// literal compiled with its JIT; each pass turns the hits into the other word and back.
void BM_ReplaceAll_Pcre2Substitute(benchmark::State& state) {
  std::string subject = TheScene().text;
  std::string result(subject.size() + static_cast<size_t>(kLargeTextHits) * 8, '\0');
  Pcre2Literal hit(kHit);
  Pcre2Literal other(kOther);
  if (!hit.Ready() || !other.Ready()) {
    state.SkipWithError("PCRE2 cannot compile the literals with its JIT");
    return;
  }
  bool forward = true;
  for (auto _ : state) {
    Pcre2Literal& from = forward ? hit : other;
    const std::string& to = forward ? kOther : kHit;
    PCRE2_SIZE length = result.size();
    const int replaced = bench::TimePass("replace all pcre2", [&] {
      return pcre2_substitute(from.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL, from.match, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(to.data()), to.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(result.data()), &length);
    });
    if (replaced != kLargeTextHits) {
      state.SkipWithError("every hit must be replaced");
      break;
    }
    state.PauseTiming();
    subject.assign(result.data(), length);
    state.ResumeTiming();
    forward = !forward;
  }
  state.SetItemsProcessed(state.iterations() * kLargeTextHits);
}
BENCHMARK(BM_ReplaceAll_Pcre2Substitute)->Unit(benchmark::kMillisecond)->Iterations(6);

// The search's rate on the CPU clock against the goal's, with PCRE2 JIT's beside it.
void PrintSearch(const char* title, const std::string& ours, const std::string& anchor) {
  const bench::MEDIANS o = bench::MediansOf(ours);
  const bench::MEDIANS a = bench::MediansOf(anchor);
  const double bytes = static_cast<double>(TheScene().text.size());
  const auto gbps = [bytes](double ms) { return ms > 0 ? bytes / 1e6 / ms : 0; };
  char measure[128];
  std::snprintf(measure, sizeof measure, "the target's search %.2f GB/s [wall %.2f GB/s] (median of %zu)",
                gbps(o.cpuMs), gbps(o.wallMs), o.count);
  char anchorText[128];
  std::snprintf(anchorText, sizeof anchorText, "PCRE2 JIT %.2f GB/s [wall %.2f GB/s] (median of %zu)",
                gbps(a.cpuMs), gbps(a.wallMs), a.count);
  bench::GOAL goal = bench::AtLeast(kMinimumGBps, bench::Clock::kCpu);
  goal.unit = " GB/s";
  if (o.count < static_cast<size_t>(bench::kLeastRepetitions) || a.count == 0) {
    bench::PrintVerdictLine(title, measure, anchorText, "none", goal.Text(), "not judged: too few passes");
    return;
  }
  bench::PrintFigureVerdict(title, measure, gbps(o.cpuMs), anchorText, gbps(a.cpuMs), goal);
}

}  // namespace

void MakeScene() { g_scene = std::make_unique<Scene>(); }
void DropScene() { g_scene.reset(); }

void PrintVerdicts() {
  PrintSearch("Target search of the log for an absent literal", "search absent target",
              "search absent pcre2");
  PrintSearch("Target search of the log for every hit in turn", "search every hit target",
              "search every hit pcre2");
  bench::PrintRatioVerdict("Replace all through the target beside the text model", "replace all target",
                           "replace all through the target", "replace all text model",
                           "the text model's replace-all of the same hits", bench::Ratio::kTime,
                           bench::AtMost(kReplaceWithin, bench::Clock::kCpu));
  bench::PrintRatioVerdict("Replace all through the target beside PCRE2", "replace all target",
                           "replace all through the target", "replace all pcre2",
                           "PCRE2 JIT's substitution of every hit", bench::Ratio::kTime, bench::NoGoal());
}

}  // namespace velmora

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velmora::bench::LoadAtStart();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeScene();
  velmora::bench::CBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  velmora::PrintVerdicts();
  velmora::DropScene();
  return velmora::bench::ExitCode();
}
