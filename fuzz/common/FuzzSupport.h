// What the fuzz targets share: a check that stops the run.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velmora {

// A broken promise of the code under test: stop, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

}  // namespace velmora
