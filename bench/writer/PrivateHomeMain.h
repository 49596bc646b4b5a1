// The main of the benchmarks that drive the loaded writer library: each run gets a folder of its
// own for HOME, the XDG folders and TMPDIR, so the library's settings and write log never touch
// the user's, and the library is taken from the build's binary folder. The benchmarks run with
// the project's defaults and report through the bound reporter, whose verdicts are printed
// after them.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "BoundReporter.h"

inline std::filesystem::path MakeBenchHome() {
  std::string pattern = "/tmp/velmora-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::exit(2);
  const std::filesystem::path home = pattern;
  for (const auto& [name, folder] : {std::pair{"HOME", ""},
                                     {"XDG_CONFIG_HOME", ".config"},
                                     {"XDG_STATE_HOME", ".local/state"},
                                     {"XDG_DATA_HOME", ".local/share"},
                                     {"XDG_CACHE_HOME", ".cache"},
                                     {"TMPDIR", "tmp"}}) {
    std::filesystem::create_directories(home / folder);
    setenv(name, (home / folder).c_str(), 1);
  }
  return home;
}

inline int RunBenchmarksInPrivateHome(
    int argc, char** argv, const char* libraryFolder,
    const std::function<void(const velmora::bench::CBoundReporter&)>& verdicts) {
  const std::filesystem::path home = MakeBenchHome();
  setenv("TAVISTO_LIBDIR", libraryFolder, 0);
  velmora::bench::Initialize(&argc, argv);
  velmora::bench::CBoundReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  verdicts(reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return velmora::bench::ExitCode();
}
