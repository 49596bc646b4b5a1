// The program checksum of the MCU8 executors: two passes of the MSB-first CRC-64/ECMA-182 over
// a program image, the first giving two 32-bit halves without zero bytes, the second folded
// into a 24-bit value.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::mcu8v0 {

struct PROGRAM_CHECKSUM64 {
  uint32_t value = 0;  // the 24-bit fold of the second pass
  uint32_t upper = 0;  // the first pass's upper half, zero bytes made 0xFF
  uint32_t lower = 0;  // its lower half, likewise
};

// Over `length` units of the data: a word image (wordImage) counts 2 * length - 1 bytes, or
// length - 1 with `exact`; any other image `length` bytes. Bytes beyond the data count as 0xFF.
PROGRAM_CHECKSUM64 ProgramChecksum64(std::span<const uint8_t> data, uint32_t length, bool wordImage,
                                     bool exact);

}  // namespace velmora::mcu8v0
