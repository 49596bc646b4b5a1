// A file's bytes, for the untimed checks of what a benchmark's work wrote: a run whose file
// holds other bytes must report no figure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace velmora::bench {

// Empty when the file cannot be read.
inline std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// False for a missing file too, whatever is expected.
inline bool FileHolds(const std::filesystem::path& file, const std::vector<uint8_t>& expected) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) && FileBytes(file) == expected;
}

}  // namespace velmora::bench
