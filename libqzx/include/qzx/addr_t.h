// An unsigned 64-bit address stored as two 32-bit halves, low half first, with conversions,
// parsing, a range test, radix 2..36 formatting, and token readers for separated numbers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace velmora {

// Longest text FormatAddrText writes: width 120, "0x" and the terminator.
constexpr int32_t kAddrTextSize = 123;

struct addr_t {
  uint32_t low = 0;
  uint32_t high = 0;

  static constexpr uint64_t kDefault = 0;
  static constexpr uint64_t kMinimum = 0;
  // Inclusive upper end of the valid range: 4 GiB.
  static constexpr uint64_t kMaximum = 0x100000000ull;

  addr_t& Init();
  uint64_t GetValue() const;

  // Signed values are sign-extended, unsigned ones zero-extended.
  addr_t& FromInt8(const int8_t& value);
  addr_t& FromInt16(const int16_t& value);
  addr_t& FromInt32(const int32_t& value);
  addr_t& FromLong(const LONG& value);
  addr_t& FromUInt8(const uint8_t& value);
  addr_t& FromUInt16(const uint16_t& value);
  addr_t& FromUInt32(const uint32_t& value);
  addr_t& FromULong(const ULONG& value);
  addr_t& FromInt64(const int64_t& value);
  addr_t& FromUInt64(const uint64_t& value);
  addr_t& Assign(const addr_t& other);

  // Decimal or "0x" hexadecimal; a leading '-' keeps only the low 32 bits ("-1" is
  // 0xFFFFFFFF); null or empty gives 0.
  addr_t& Parse(const char* text);
  addr_t& FromText(const char* text);

  // 1 when lowBound <= value <= highBound.
  int IsInRange(const addr_t& lowBound, const addr_t& highBound) const;

  std::string& FormatToString(std::string& out, int32_t width, int32_t radix) const;
  // The main program's form: natural-width hexadecimal with "0x".
  std::string& FormatToString(std::string& out) const;

 private:
  addr_t& Set(uint64_t value);
};
static_assert(sizeof(addr_t) == 8);

// An address followed by its own text buffer.
struct ADDR_TEXT {
  addr_t address;
  char text[128];
};

addr_t ParseAddr(const char* text);

// Writes the address in the radix (2..36, else 16) with lower-case digits. A width (1..120)
// keeps only the last digits or pads on the left: '0' for radix 16, blanks otherwise. Radix
// 16 gets "0x" in front. Returns the buffer, which holds at least kAddrTextSize bytes.
char* FormatAddrText(const addr_t* address, char* buffer, int32_t width, int32_t radix);
// The main program's form: always hexadecimal.
char* FormatAddrText(const addr_t* address, char* buffer, int32_t width);
char* FormatToBuffer(ADDR_TEXT& record, int32_t width, int32_t radix);

// Read the next token of text up to a character of the separator set. Return the text
// behind that separator (or the terminator), null when nothing is left; an empty token is 0.
const char* NextTokenInt(const char* text, const char* separators, int32_t* value);
const char* NextTokenDouble(const char* text, const char* separators, double* value);
const char* NextTokenInt64(const char* text, const char* separators, int64_t* value);

}  // namespace velmora
