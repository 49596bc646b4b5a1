// The digits and fixed fields of HEX record lines, shared by the HEX readers of this folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "program/HexFile.h"

namespace velmora::hexrecord {

constexpr uint8_t kNotHex = 0xFF;

// What a text may begin with before its first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::array<uint8_t, 256> MakeDigitTable() {
  std::array<uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<uint8_t>(10 + i);
    table['a' + i] = static_cast<uint8_t>(10 + i);
  }
  return table;
}

inline constexpr std::array<uint8_t, 256> kDigitValue = MakeDigitTable();

// The byte of the two digits at text[0..1]: 0 to 255, or -1 when either is not a hex digit.
inline int PairAt(const char* text) {
  const uint8_t high = kDigitValue[static_cast<uint8_t>(text[0])];
  const uint8_t low = kDigitValue[static_cast<uint8_t>(text[1])];
  return high == kNotHex || low == kNotHex ? -1 : (high << 4) | low;
}

// The data byte count that a record of the type must have; -1 for any.
constexpr int FixedCount(uint32_t type) {
  switch (type) {
    case kHexRecordSegmentBase:
    case kHexRecordLinearBase:
      return 2;
    case kHexRecordStartSegment:
    case kHexRecordStartLinear:
      return 4;
    default:
      return -1;
  }
}

// The header ":LLAAAATT", and where a record's data begin.
constexpr size_t kHeaderLength = 9;
constexpr size_t kDataStart = 9;

}  // namespace velmora::hexrecord
