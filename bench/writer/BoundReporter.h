// The reporter of the paced transfer benchmarks. A paced run sets the counter kBoundCounter to
// the time its link needs for what the simulator counted (reports or bytes, and the pauses the
// protocol waits): the protocol's bound. Its verdict is a speed ratio, the bound's time over the
// elapsed time, taken as the median of the runs' ratios so that each run meets its own bound.
// Unpaced runs have no bound and are printed for information.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchReport.h"

namespace velmora::bench {

inline constexpr char kBoundCounter[] = "bound_s";

// A goal on the speed ratio: at least the share of the bound's speed.
inline GOAL ShareOfBound(double leastShare) {
  GOAL goal = AtLeast(leastShare, Clock::kNone);
  goal.unit = " of the bound's speed (bound over elapsed, median of the runs)";
  return goal;
}

class CBoundReporter : public CBenchReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
      const auto bound = run.counters.find(kBoundCounter);
      if (bound == run.counters.end() || bound->second.value <= 0) continue;
      const double elapsed = run.real_accumulated_time / static_cast<double>(run.iterations);
      m_ratios[run.run_name.function_name].push_back(bound->second.value / elapsed);
      m_boundsMs[run.run_name.function_name].push_back(bound->second.value * 1000);
    }
    CBenchReporter::ReportRuns(reports);
  }

  // Judged when the run has at least kLeastRepetitions paced runs.
  void PrintBoundVerdict(const char* title, const std::string& name, const char* what,
                         const GOAL& goal) const {
    const MEDIANS medians = MediansOf(name);
    if (medians.count == 0) {
      PrintVerdictLine(title, what, "the protocol's bound", "none", goal.Text(), "not judged: not measured");
      return;
    }
    const std::vector<double> ratios = Find(m_ratios, name);
    char anchor[128];
    std::snprintf(anchor, sizeof anchor,
                  "the protocol's bound for what the simulator counted %.3f ms (median of %zu)",
                  Quantile(Find(m_boundsMs, name), 0.5), ratios.size());
    if (ratios.size() < static_cast<size_t>(kLeastRepetitions)) {
      char why[96];
      std::snprintf(why, sizeof why, "not judged: %zu of the %d paced runs needed", ratios.size(),
                    kLeastRepetitions);
      PrintVerdictLine(title, FigureText(medians, what), anchor, "none", goal.Text(), why);
      return;
    }
    PrintFigureVerdict(title, FigureText(medians, what), Quantile(ratios, 0.5), anchor, 1.0, goal);
  }

  // A transfer's verdict: against its bound when its link was paced, for information when not.
  void PrintTransferVerdict(const char* title, const std::string& name, bool download, bool paced,
                            double leastShare) const {
    const char* what = download ? "download" : "chip read";
    if (paced) {
      PrintBoundVerdict(title, name, what, ShareOfBound(leastShare));
    } else {
      PrintUnpaced(title, name, what);
    }
  }

  static void PrintUnpaced(const char* title, const std::string& name, const char* what) {
    const GOAL none = NoGoal();
    const MEDIANS medians = MediansOf(name);
    PrintVerdictLine(title, medians.count == 0 ? what : FigureText(medians, what),
                     "none: an unpaced link sets no bound", "none", none.Text(),
                     medians.count == 0 ? "not measured" : none.Verdict(0));
  }

 private:
  static std::vector<double> Find(const std::map<std::string, std::vector<double>>& figures,
                                  const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? std::vector<double>{} : found->second;
  }

  std::map<std::string, std::vector<double>> m_ratios;
  std::map<std::string, std::vector<double>> m_boundsMs;
};

}  // namespace velmora::bench
