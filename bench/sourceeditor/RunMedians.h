// Figures a benchmark keeps for the summary its program prints at the end: every timed pass
// on the wall clock and, apart, on the thread's CPU clock (on a machine shared with other work
// the wall clock also counts the time the thread waited for a core). Ratios to an anchor come
// from the medians of the same run.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct PassTimes {
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
};

inline std::map<std::string, PassTimes>& RunFigures() {
  static std::map<std::string, PassTimes> figures;
  return figures;
}

inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the work once and keeps its times under the name; the work's result is passed back.
template <typename Work>
auto TimePass(const std::string& name, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuMs();
  auto result = std::forward<Work>(work)();
  const double cpu = ThreadCpuMs() - cpuStart;
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  PassTimes& times = RunFigures()[name];
  times.wallMs.push_back(wall);
  times.cpuMs.push_back(cpu);
  return result;
}

inline double Quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

struct Medians {
  double wallMs = 0;
  double cpuMs = 0;
  bool valid = false;
};

inline Medians MediansOf(const std::string& name) {
  const auto found = RunFigures().find(name);
  if (found == RunFigures().end() || found->second.wallMs.empty()) return {};
  return {Quantile(found->second.wallMs, 0.5), Quantile(found->second.cpuMs, 0.5), true};
}

}  // namespace velmora
