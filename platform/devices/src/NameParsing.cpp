/*
 * Orders device names by their trailing number and reads hexadecimal fields strictly, for the code
 * that lists devices and parses their names.
 */
#include "NameParsing.h"

#include "platform/numbers.h"

namespace velmora {

namespace devices {

namespace {

// The index where the trailing digits begin, or the length of the name if it has none.
size_t NumberStart(std::string_view name) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  return start;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const size_t aStart = NumberStart(a);
  const size_t bStart = NumberStart(b);
  const std::string_view aText = a.substr(0, aStart);
  const std::string_view bText = b.substr(0, bStart);
  if (aText != bText) return aText < bText;
  const std::string_view aDigits = a.substr(aStart);
  const std::string_view bDigits = b.substr(bStart);
  // Comparing lengths first avoids converting the digits, so no number can overflow: "9" precedes
  // "10" by length, "10" precedes "12" by text.
  if (aDigits.size() != bDigits.size()) return aDigits.size() < bDigits.size();
  return aDigits < bDigits;
}

std::optional<uint32_t> ParseHex(std::string_view text, size_t maxDigits) {
  // Eight digits fill 32 bits; a larger limit is refused.
  if (text.empty() || text.size() > maxDigits || maxDigits > 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace devices

}  // namespace velmora
