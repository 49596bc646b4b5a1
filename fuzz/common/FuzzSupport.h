// What the fuzz targets share: a check that stops the run, and a scratch file for the
// readers that take a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora {

// A broken promise of the code under test: stop, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// The scratch file of this process, removed when the process ends.
inline const char* FuzzFilePath() {
  static const std::string* const path = [] {
    const char* folder = std::getenv("TMPDIR");
    auto* name = new std::string(std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                                 "/velmora-fuzz-" + std::to_string(getpid()));
    std::atexit([] { unlink(FuzzFilePath()); });
    return name;
  }();
  return path->c_str();
}

// Writes the input over the scratch file and answers its path.
inline const char* WriteFuzzFile(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(FuzzFilePath(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
  return FuzzFilePath();
}

}  // namespace velmora
