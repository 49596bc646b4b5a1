// Checks of the bytes a transfer moved, made after its timed part: a run whose data differ must
// report no figure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BenchWriter.h"
#include "FileBytes.h"
#include "writersim/SimChip.h"

namespace velmora::bench {

// A chip that holds a pattern, not blank bytes, so that a read must bring each byte over.
inline writersim::CSimChip PatternedChip(size_t size) {
  std::vector<uint8_t> pattern(size);
  for (size_t i = 0; i < size; ++i) pattern[i] = static_cast<uint8_t>(i * 13 + (i >> 8) + 0x21);
  writersim::CSimChip chip(size);
  static_cast<void>(chip.Program(pattern));
  return chip;
}

// The first count bytes; fewer when there are fewer.
inline std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t count) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size()))};
}

// The first count bytes of the first chip's buffer as the library's memory viewer shows them:
// what the last chip read brought, bytes it did not bring shown as filler.
inline std::vector<uint8_t> ChipReadBack(BENCH_WRITER& writer, size_t count) {
  IMemoryAccess* memory = writer.host.Commander()->GetMemoryAccess(writer.id);
  std::vector<uint8_t> shown(count);
  if (memory == nullptr || memory->ReadMemory(testhost::kFirstChipBuffer, 0, shown.data(),
                                              static_cast<uint32_t>(count)) != static_cast<int>(count)) {
    return {};
  }
  return shown;
}

}  // namespace velmora::bench
