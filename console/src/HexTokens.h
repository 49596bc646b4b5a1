// What the HEX record parser and the merge set share: blank-separated tokens and digits.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

inline bool IsHexTokenBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The next blank-separated token from at on (record lines hold no blanks; line ends separate
// them); empty at the end of the text.
inline std::string_view NextHexToken(std::span<const uint8_t> text, size_t& at) {
  while (at < text.size() && IsHexTokenBlank(text[at])) ++at;
  const size_t begin = at;
  while (at < text.size() && !IsHexTokenBlank(text[at])) ++at;
  return {reinterpret_cast<const char*>(text.data()) + begin, at - begin};
}

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
inline int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace velmora
