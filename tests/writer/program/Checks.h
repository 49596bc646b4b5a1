// Check values computed bit by bit, independently of the table-driven code under test.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

inline uint64_t BitwiseCrc64Ecma(const std::vector<uint8_t>& bytes) {
  uint64_t crc = 0;
  for (const uint8_t byte : bytes) {
    crc ^= uint64_t{byte} << 56;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 63) != 0 ? (crc << 1) ^ 0x42F0E1EBA9EA3693ULL : crc << 1;
  }
  return crc;
}

// The 16-bit check value stored for a CRC-64: the low 16 bits of its 24-bit fold.
inline uint16_t FoldedCheck(uint64_t crc) {
  const auto fold = [](uint32_t half) { return (((half >> 16) ^ (half & 0xFFFF)) >> 4) & 0xFFF; };
  return static_cast<uint16_t>(
      (fold(static_cast<uint32_t>(crc >> 32)) << 12 | fold(static_cast<uint32_t>(crc))) & 0xFFFF);
}

inline uint32_t BitwiseCrc32(const std::vector<uint8_t>& bytes, uint32_t polynomial, uint32_t start) {
  uint32_t crc = start;
  for (const uint8_t byte : bytes) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 31) != 0 ? (crc << 1) ^ polynomial : crc << 1;
  }
  return crc;
}

}  // namespace velmora
