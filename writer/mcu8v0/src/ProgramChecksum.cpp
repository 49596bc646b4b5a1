/*
 * Runs two CRC-64 passes over a program image in one loop, using a table built at compile time.
 * The first takes the bytes as they are and yields the two 32-bit halves; the second may see
 * masked bytes and is folded into a 24-bit value. Positions beyond the data count as 0xFF, so a
 * short image sums like one padded with 0xFF.
 */
#include "mcu8v0/ProgramChecksum.h"

#include <array>

namespace velmora::mcu8v0 {

namespace {

constexpr uint64_t kEcma182 = 0x42F0E1EBA9EA3693ULL;

constexpr std::array<uint64_t, 256> MakeTable() {
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t crc = i << 56;
    // The top bit decides before the shift, so entry 1 ends up as the polynomial itself.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & (1ULL << 63)) != 0 ? crc << 1 ^ kEcma182 : crc << 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint64_t, 256> kTable = MakeTable();

uint64_t Update(uint64_t crc, uint8_t byte) { return crc << 8 ^ kTable[(byte ^ crc >> 56) & 0xFF]; }

// Zero bytes become 0xFF: 0x12003400 gives 0x12FF34FF.
uint32_t NoZeroBytes(uint32_t half) {
  for (int shift = 0; shift < 32; shift += 8) {
    if ((half >> shift & 0xFF) == 0) half |= 0xFFu << shift;
  }
  return half;
}

// Keeps 12 bits: 0x12345678 gives 0x444C after the XOR, then 0x444.
uint32_t Fold(uint32_t half) { return ((half >> 16 ^ (half & 0xFFFF)) >> 4) & 0xFFF; }

}  // namespace

PROGRAM_CHECKSUM64 ProgramChecksum64(std::span<const uint8_t> data, uint32_t length, bool wordImage,
                                     bool exact) {
  const int64_t units = length;
  // Length 4096 counts 4096 plain bytes, 4095 exact or 8191 for another word image. Signed 64-bit
  // arithmetic lets length 0 reach -1, which becomes 0 below.
  const int64_t counted = !wordImage ? units : exact ? units - 1 : 2 * units - 1;
  const uint64_t count = counted > 0 ? static_cast<uint64_t>(counted) : 0;
  const auto byteAt = [&](uint64_t at) -> uint8_t { return at < data.size() ? data[at] : 0xFF; };

  uint64_t first = 0;
  uint64_t second = 0;
  for (uint64_t at = 0; at < count; ++at) {
    const uint8_t byte = byteAt(at);
    first = Update(first, byte);
    // The word image's second pass does not see the block at 4096 (unless exact), and marks
    // the end of an 8192-unit image.
    uint8_t seen = byte;
    if (wordImage && !exact && at >= 4096 && at < 8192) seen = 0xFF;
    if (wordImage && length == 8192 && at >= 8184 && at < 8192) seen |= 0xAA;
    second = Update(second, seen);
  }
  PROGRAM_CHECKSUM64 result;
  result.upper = NoZeroBytes(static_cast<uint32_t>(first >> 32));
  result.lower = NoZeroBytes(static_cast<uint32_t>(first));
  result.value = Fold(static_cast<uint32_t>(second >> 32)) << 12 | Fold(static_cast<uint32_t>(second));
  return result;
}

}  // namespace velmora::mcu8v0
