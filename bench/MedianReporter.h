// A console reporter that also keeps each benchmark's median real time in ms, so a benchmark
// can print its ratio to its anchor from the medians of the same run: the "median" aggregate
// when repetitions ran, else the median of the single runs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CMedianReporter : public benchmark::ConsoleReporter {
 public:
  CMedianReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medianMs_[name] = run.GetAdjustedRealTime();
      } else if (run.iterations > 0) {
        samplesMs_[name].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  std::optional<double> MedianMs(const std::string& name) const {
    if (const auto median = medianMs_.find(name); median != medianMs_.end()) return median->second;
    const auto samples = samplesMs_.find(name);
    if (samples == samplesMs_.end() || samples->second.empty()) return std::nullopt;
    std::vector<double> sorted = samples->second;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    return sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }

  // Prints "<label> a ms, <anchor label> b ms (medians), ratio a/b (target at most t): met" (or
  // MISSED); false when either median is missing.
  bool PrintRatioAtMost(const std::string& name, const char* label, const std::string& anchorName,
                        const char* anchorLabel, double target) const {
    const std::optional<double> value = MedianMs(name);
    const std::optional<double> anchor = MedianMs(anchorName);
    if (!value || !anchor) return false;
    const double ratio = *value / *anchor;
    std::printf("%s %.1f ms, %s %.1f ms (medians), ratio %.3f (target at most %g): %s\n", label, *value,
                anchorLabel, *anchor, ratio, target, ratio <= target ? "met" : "MISSED");
    return true;
  }

 private:
  std::map<std::string, double> medianMs_;
  std::map<std::string, std::vector<double>> samplesMs_;
};
