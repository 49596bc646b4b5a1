// How every benchmark of the project reports. A figure counts only when the project's side and
// its anchor were measured the same way (process against process, call against call) in the
// same run, from medians of at least kLeastRepetitions repetitions: a run with fewer prints no
// ratio. Each verdict line gives the measure, the anchor, the ratio, the goal, whether it was
// met and the machine's load average, at the start of the run and at the verdict.
//
// Figures are kept by name: the reporter adds one per repetition of a benchmark (real and CPU
// time per iteration), TimePass one per timed pass, Record one per figure a benchmark measures
// itself (a child process's own CPU time, say).
//
// Each benchmark checks its result after its timed part and fails the run (SkipWithError) when
// the work was not done as it must be. One failed run fails the program: every verdict line
// then gives the failures in place of its figures, and ExitCode is 1.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::bench {

inline constexpr int kLeastRepetitions = 5;

struct FIGURES {
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
};

inline std::map<std::string, FIGURES>& RunFigures() {
  static std::map<std::string, FIGURES> figures;
  return figures;
}

// Why runs failed, by benchmark, as the reporter saw them.
inline std::map<std::string, std::string>& Failures() {
  static std::map<std::string, std::string> failures;
  return failures;
}

inline int ExitCode() { return Failures().empty() ? 0 : 1; }

inline void Record(const std::string& name, double wallMs, double cpuMs) {
  FIGURES& figures = RunFigures()[name];
  figures.wallMs.push_back(wallMs);
  figures.cpuMs.push_back(cpuMs);
}

inline double ClockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}
inline double ThreadCpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process, the library's own among them.
inline double ProcessCpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }

// Runs the work once and records its wall time and the calling thread's CPU time under the
// name; the work's result is passed back.
template <typename Work>
auto TimePass(const std::string& name, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuMs();
  auto result = std::forward<Work>(work)();
  const double cpu = ThreadCpuMs() - cpuStart;
  Record(name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), cpu);
  return result;
}

inline double Quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

inline size_t CountOver(const std::vector<double>& values, double bound) {
  return static_cast<size_t>(std::count_if(values.begin(), values.end(), [bound](double v) { return v > bound; }));
}

struct MEDIANS {
  double wallMs = 0;
  double cpuMs = 0;
  size_t count = 0;
};

inline MEDIANS MediansOf(const std::string& name) {
  const auto found = RunFigures().find(name);
  if (found == RunFigures().end() || found->second.wallMs.empty()) return {};
  return {Quantile(found->second.wallMs, 0.5), Quantile(found->second.cpuMs, 0.5), found->second.wallMs.size()};
}

struct LOAD {
  double oneMinute = 0;
  long cores = 0;
};

inline LOAD LoadNow() {
  double averages[3] = {};
  if (getloadavg(averages, 3) < 1) averages[0] = -1;
  return {averages[0], sysconf(_SC_NPROCESSORS_ONLN)};
}

inline LOAD& LoadAtStart() {
  static LOAD load = LoadNow();
  return load;
}

inline std::string LoadText() {
  const LOAD now = LoadNow();
  char text[96];
  std::snprintf(text, sizeof text, "load %.1f at the start, %.1f now, %ld cores", LoadAtStart().oneMinute,
                now.oneMinute, now.cores);
  return text;
}

// Whether the machine's load stayed below its core count over the run, which some goals ask.
inline bool LoadBelowCores() {
  const LOAD now = LoadNow();
  return LoadAtStart().oneMinute >= 0 && std::max(LoadAtStart().oneMinute, now.oneMinute) < now.cores;
}

// Google Benchmark's command line with the project's defaults before the caller's own
// arguments (which win): kLeastRepetitions repetitions, interleaved at random so that a measure
// and its anchor meet the same load. argv keeps what Google Benchmark did not take.
inline void Initialize(int* argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static_assert(kLeastRepetitions == 5, "the default repetitions flag says 5");
  LoadAtStart();
  std::vector<char*> args{argv[0], repetitions, interleaving};
  args.insert(args.end(), argv + 1, argv + *argc);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  std::copy(args.begin(), args.begin() + count, argv);
  argv[count] = nullptr;
  *argc = count;
}

// kNone for a goal on a figure that is no time (bytes, say).
enum class Clock { kWall, kCpu, kNone };

// A goal on a ratio or a figure: at most or at least the bound.
struct GOAL {
  bool atMost = true;
  double bound = 0;
  Clock judgedOn = Clock::kWall;
  // False for a figure printed beside an outside anchor for information, with no goal of its own.
  bool set = true;
  // The bound's unit, for a goal on a figure.
  const char* unit = "";

  bool Met(double value) const { return atMost ? value <= bound : value >= bound; }
  std::string Verdict(double value) const {
    if (!set) return "no goal of its own";
    return Met(value) ? "met" : "MISSED";
  }
  std::string Text() const {
    if (!set) return "none";
    char text[96];
    if (judgedOn == Clock::kNone) {
      // Whole figures (a rate) in full, shares to four digits.
      std::snprintf(text, sizeof text, bound >= 1000 ? "%s %.0f%s" : "%s %.4g%s",
                    atMost ? "at most" : "at least", bound, unit);
    } else {
      std::snprintf(text, sizeof text, "%s %g%s (%s clock)", atMost ? "at most" : "at least", bound, unit,
                    judgedOn == Clock::kWall ? "wall" : "CPU");
    }
    return text;
  }
};
inline GOAL AtMost(double bound, Clock clock = Clock::kWall) { return {true, bound, clock}; }
inline GOAL AtLeast(double bound, Clock clock = Clock::kWall) { return {false, bound, clock}; }
inline GOAL NoGoal() { return {true, 0, Clock::kWall, false}; }
// A goal on a figure in the unit (" MB", say), not judged on a clock.
inline GOAL AtMostFigure(double bound, const char* unit) { return {true, bound, Clock::kNone, true, unit}; }

// Milliseconds to three decimals; a figure under a microsecond to three digits.
inline std::string MsText(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, ms != 0 && ms < 0.001 ? "%.3g ms" : "%.3f ms", ms);
  return text;
}

inline std::string FigureText(const MEDIANS& m, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %s [CPU %s] (median of %zu)", what, MsText(m.wallMs).c_str(),
                MsText(m.cpuMs).c_str(), m.count);
  return text;
}

inline void PrintVerdictLine(const char* title, const std::string& measure, const std::string& anchor,
                             const std::string& ratio, const std::string& goal, const std::string& verdict) {
  if (!Failures().empty()) {
    std::string failures;
    for (const auto& [name, why] : Failures()) failures += (failures.empty() ? "" : "; ") + name + ": " + why;
    std::printf("VERDICT %s | FAILED, no figure: %s | goal: %s | %s\n", title, failures.c_str(), goal.c_str(),
                LoadText().c_str());
    std::fflush(stdout);
    return;
  }
  std::printf("VERDICT %s | measure: %s | anchor: %s | ratio: %s | goal: %s | %s | %s\n", title, measure.c_str(),
              anchor.c_str(), ratio.c_str(), goal.c_str(), verdict.c_str(), LoadText().c_str());
  std::fflush(stdout);
}

// How a ratio is formed: time against time (lower is better), or speed against speed (the
// anchor's time over the measure's; higher is better).
enum class Ratio { kTime, kSpeed };

// The verdict on the ratio of two figures of this run; without enough repetitions of either
// side it prints no ratio and judges nothing. False when either side has no figures.
// Figures of steps come from fewer runs than there are figures: runs, when given, is what must
// reach kLeastRepetitions.
inline bool PrintRatioVerdict(const char* title, const std::string& measureName, const char* measureLabel,
                              const std::string& anchorName, const char* anchorLabel, Ratio form,
                              const GOAL& goal, size_t runs = 0) {
  const MEDIANS measure = MediansOf(measureName);
  const MEDIANS anchor = MediansOf(anchorName);
  const std::string goalText =
      goal.set ? std::string(form == Ratio::kTime ? "time ratio " : "speed ratio ") + goal.Text() : goal.Text();
  if (measure.count == 0 || anchor.count == 0) {
    PrintVerdictLine(title, measureLabel, anchorLabel, "none", goalText, "not judged: a side was not measured");
    return false;
  }
  const size_t measureRuns = runs != 0 ? runs : measure.count;
  const size_t anchorRuns = runs != 0 ? runs : anchor.count;
  if (measureRuns < kLeastRepetitions || anchorRuns < kLeastRepetitions) {
    char why[96];
    std::snprintf(why, sizeof why, "not judged: %zu and %zu runs, at least %d needed", measureRuns,
                  anchorRuns, kLeastRepetitions);
    PrintVerdictLine(title, FigureText(measure, measureLabel), FigureText(anchor, anchorLabel), "none", goalText,
                     why);
    return true;
  }
  const auto ratioOf = [form](double ours, double theirs) {
    return form == Ratio::kTime ? ours / theirs : theirs / ours;
  };
  const double wall = ratioOf(measure.wallMs, anchor.wallMs);
  const double cpu = ratioOf(measure.cpuMs, anchor.cpuMs);
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "%.3f [CPU %.3f]", wall, cpu);
  PrintVerdictLine(title, FigureText(measure, measureLabel), FigureText(anchor, anchorLabel), ratio, goalText,
                   goal.Verdict(goal.judgedOn == Clock::kWall ? wall : cpu));
  return true;
}

// The verdict on a figure against a fixed anchor (a frame's budget, a rate), both given in the
// same unit; the ratio is the figure over the anchor.
inline void PrintFigureVerdict(const char* title, const std::string& measure, double value,
                               const std::string& anchor, double anchorValue, const GOAL& goal,
                               const std::string& condition = {}) {
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.3f", anchorValue != 0 ? value / anchorValue : 0.0);
  std::string verdict = goal.Verdict(value);
  if (!condition.empty()) verdict += " (" + condition + ")";
  PrintVerdictLine(title, measure, anchor, ratio, goal.Text(), verdict);
}

// The verdict on steps timed one by one (a frame's work each) against a budget in ms: the step
// at the quantile (0.5 the median, 1 the worst) on the goal's clock, with the median and the
// worst on both clocks beside it. Judged when the steps come from at least kLeastRepetitions
// runs; a goal on the CPU clock is noted when the machine's load was above its core count.
inline void PrintStepVerdict(const char* title, const char* what, const FIGURES& steps, double quantile,
                             size_t runs, double budgetMs, const char* budget, Clock clock) {
  GOAL goal = AtMost(budgetMs, clock);
  goal.unit = " ms";
  char measure[256];
  std::snprintf(measure, sizeof measure,
                "%s: worst %.2f ms [CPU %.2f ms], median %.2f ms [CPU %.2f ms] of %zu in %zu runs", what,
                Quantile(steps.wallMs, 1.0), Quantile(steps.cpuMs, 1.0), Quantile(steps.wallMs, 0.5),
                Quantile(steps.cpuMs, 0.5), steps.wallMs.size(), runs);
  char anchor[96];
  std::snprintf(anchor, sizeof anchor, "%s %.2f ms", budget, budgetMs);
  if (steps.wallMs.empty() || runs < static_cast<size_t>(kLeastRepetitions)) {
    char why[96];
    std::snprintf(why, sizeof why, "not judged: %zu of the %d runs needed", runs, kLeastRepetitions);
    PrintVerdictLine(title, measure, anchor, "none", goal.Text(), why);
    return;
  }
  const double value = Quantile(clock == Clock::kCpu ? steps.cpuMs : steps.wallMs, quantile);
  PrintFigureVerdict(title, measure, value, anchor, budgetMs, goal,
                     clock == Clock::kCpu && !LoadBelowCores() ? "load above the core count" : "");
}

// The console reporter that also keeps each repetition's real and CPU time per iteration, in
// milliseconds, under the benchmark's name.
class CBenchReporter : public benchmark::ConsoleReporter {
 public:
  CBenchReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) Failures()[run.run_name.function_name] = run.error_message;
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
      const double iterations = static_cast<double>(run.iterations);
      Record(run.run_name.function_name, run.real_accumulated_time * 1000.0 / iterations,
             run.cpu_accumulated_time * 1000.0 / iterations);
    }
    ConsoleReporter::ReportRuns(reports);
  }
};

}  // namespace velmora::bench
