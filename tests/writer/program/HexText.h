// Intel HEX lines with correct checksums, for building test files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora {

inline std::string HexRecordLine(uint32_t type, uint32_t offset, const std::vector<uint8_t>& data) {
  char field[16];
  std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size() & 0xFF),
                offset & 0xFFFF, type);
  std::string line = field;
  uint32_t sum = static_cast<uint32_t>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  for (const uint8_t byte : data) {
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
    sum += byte;
  }
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

inline std::string DataLine(uint32_t offset, const std::vector<uint8_t>& data) {
  return HexRecordLine(0x00, offset, data);
}
inline std::string LinearBaseLine(uint32_t upper) {
  return HexRecordLine(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}
inline std::string SegmentBaseLine(uint32_t segment) {
  return HexRecordLine(0x02, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
}
inline const std::string kEndLine = ":00000001FF";

// count bytes counting up from first.
inline std::vector<uint8_t> Counting(size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// The lines joined with line feeds, ending with one.
inline std::string HexText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The lines as the bytes of a file, each ended with end.
inline std::vector<uint8_t> HexBytes(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace velmora
