/*
 * Computes CRC-64 and CRC-32 values a byte at a time through 256-entry tables. The fixed tables
 * are built at compile time; the one for a caller's polynomial is rebuilt on each Crc32MsbFirst
 * call. The CRC-64 can also be folded to 24 bits, of which Crc64CheckValue keeps 16.
 */
#include "program/Checksums.h"

#include <array>

namespace velmora {

namespace {

constexpr uint64_t kEcma182 = 0x42F0E1EBA9EA3693ULL;

// Entry 1 moves its bit to the top in seven steps and becomes the polynomial itself in the eighth.
constexpr std::array<uint64_t, 256> MakeCrc64Table() {
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t crc = i << 56;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & (1ULL << 63)) != 0 ? (crc << 1) ^ kEcma182 : crc << 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint64_t, 256> kCrc64Table = MakeCrc64Table();

// The reflected polynomial of the standard CRC-32.
constexpr uint32_t kCrc32Reflected = 0xEDB88320;

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ kCrc32Reflected : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

// For 0x12345678 the halves give 0x1234 ^ 0x5678 = 0x444C, and dropping the low four bits leaves
// 0x444.
uint32_t FoldHalf(uint32_t half) { return (((half >> 16) ^ (half & 0xFFFF)) >> 4) & 0xFFF; }

}  // namespace

uint64_t Crc64Ecma182(const uint8_t* bytes, size_t count) {
  uint64_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = (crc << 8) ^ kCrc64Table[(bytes[i] ^ (crc >> 56)) & 0xFF];
  return crc;
}

void Crc64Ecma(const uint8_t* bytes, size_t count, uint32_t* fold) {
  const uint64_t crc = Crc64Ecma182(bytes, count);
  *fold = FoldHalf(static_cast<uint32_t>(crc >> 32)) << 12 | FoldHalf(static_cast<uint32_t>(crc));
}

// A fold of 0xABCDEF is cut to 0xCDEF, so only four bits of the upper half's fold remain.
uint16_t Crc64CheckValue(const uint8_t* bytes, size_t count) {
  uint32_t fold = 0;
  Crc64Ecma(bytes, count, &fold);
  return static_cast<uint16_t>(fold);
}

void Crc32MsbFirstTable(uint32_t polynomial, uint32_t (&table)[256]) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ polynomial : crc << 1;
    table[i] = crc;
  }
}

// The result is not inverted, so passing it as start for the next block continues the same
// checksum.
uint32_t Crc32MsbFirst(const uint8_t* bytes, size_t count, uint32_t polynomial, uint32_t start) {
  uint32_t table[256];
  Crc32MsbFirstTable(polynomial, table);
  uint32_t crc = start;
  for (size_t i = 0; i < count; ++i) crc = (crc << 8) ^ table[(bytes[i] ^ (crc >> 24)) & 0xFF];
  return crc;
}

// Each call starts from 0xFFFFFFFF, so blocks cannot be chained. Zero bytes give 0xFFFFFFFF here
// and 0 from Crc32.
uint32_t Crc32Update(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ kCrc32Table[(crc ^ bytes[i]) & 0xFF];
  return crc;
}

uint32_t Crc32(const uint8_t* bytes, size_t count) { return ~Crc32Update(bytes, count); }

}  // namespace velmora
