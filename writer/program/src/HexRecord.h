// The lines of a HEX text and the fixed fields of a record line, shared by the HEX readers of
// this folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

// The number of the four digits at text[0..3], or -1.
inline int32_t WordAt(const char* text) {
  const int high = PairAt(text);
  const int low = PairAt(text + 2);
  return high < 0 || low < 0 ? -1 : (high << 8) | low;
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

// ":LLAAAATT" of a line that begins with ':'.
struct HexRecord {
  uint32_t count = 0;   // LL, data bytes
  uint32_t offset = 0;  // AAAA
  uint32_t type = 0;    // TT
};

constexpr size_t kHeaderLength = 9;
constexpr size_t kDataStart = 9;

// False when the line is shorter than the header or a header digit is not hexadecimal.
[[nodiscard]] inline bool ParseHeader(std::string_view line, HexRecord& record) {
  if (line.size() < kHeaderLength) return false;
  const int count = PairAt(line.data() + 1);
  const int32_t offset = WordAt(line.data() + 3);
  const int type = PairAt(line.data() + 7);
  if (count < 0 || offset < 0 || type < 0) return false;
  record.count = static_cast<uint32_t>(count);
  record.offset = static_cast<uint32_t>(offset);
  record.type = static_cast<uint32_t>(type);
  return true;
}

// Whether the line holds all the data digits its count announces.
inline bool HasData(std::string_view line, const HexRecord& record) {
  return line.size() >= kDataStart + 2 * size_t{record.count};
}

// Walks the lines of a text buffer. Next answers false at the end and for an overlong line;
// Overlong tells the two apart.
class LineCursor {
 public:
  explicit LineCursor(std::span<const uint8_t> text) : text_(text) {}

  [[nodiscard]] bool Next(std::string_view& line) {
    const size_t next = ReadBufferLine(text_.data(), offset_, buffer_, text_.size());
    if (next == 0) {
      overlong_ = offset_ < text_.size();
      return false;
    }
    offset_ = next;
    line = std::string_view(buffer_);
    return true;
  }
  bool Overlong() const { return overlong_; }

 private:
  std::span<const uint8_t> text_;
  size_t offset_ = 0;
  bool overlong_ = false;
  char buffer_[kHexMaxLineLength + 1];
};

}  // namespace velmora::hexrecord
