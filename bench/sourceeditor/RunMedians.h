// Figures a benchmark keeps for the summary its program prints at the end, in the project's one
// store of run figures (BenchReport.h): every timed pass on the wall clock and, apart, on the
// thread's CPU clock (on a machine shared with other work the wall clock also counts the time
// the thread waited for a core). Ratios to an anchor come from the medians of the same run.
#pragma once

#include <string>

#include "BenchReport.h"

namespace velmora {

using PassTimes = bench::FIGURES;
using bench::Quantile;
using bench::RunFigures;
using bench::TimePass;

struct Medians {
  double wallMs = 0;
  double cpuMs = 0;
  bool valid = false;
};

inline Medians MediansOf(const std::string& name) {
  const bench::MEDIANS medians = bench::MediansOf(name);
  return {medians.wallMs, medians.cpuMs, medians.count > 0};
}

}  // namespace velmora
