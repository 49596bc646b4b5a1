// What the HEX record parser and the merge set share: blank-separated tokens and digits, by
// table, as every byte of a program file passes through them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace velmora {

namespace hextokens {

// 1 for the blanks that separate tokens.
inline constexpr std::array<uint8_t, 256> kBlank = [] {
  std::array<uint8_t, 256> table{};
  for (const char c : {' ', '\t', '\r', '\n', '\v', '\f'}) table[static_cast<uint8_t>(c)] = 1;
  return table;
}();

// The value of a hexadecimal digit, -1 for any other byte.
inline constexpr std::array<int8_t, 256> kNibble = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<int8_t>(10 + i);
    table['a' + i] = static_cast<int8_t>(10 + i);
  }
  return table;
}();

}  // namespace hextokens

// The next blank-separated token from at on (record lines hold no blanks; line ends separate
// them); empty at the end of the text.
inline std::string_view NextHexToken(std::span<const uint8_t> text, size_t& at) {
  const uint8_t* bytes = text.data();
  const size_t size = text.size();
  while (at < size && hextokens::kBlank[bytes[at]] != 0) ++at;
  const size_t begin = at;
  // Eight bytes at a time while none of them is below 0x21, where every blank lies.
  constexpr uint64_t kOnes = ~uint64_t{0} / 255;
  for (uint64_t word; at + sizeof word <= size; at += sizeof word) {
    std::memcpy(&word, bytes + at, sizeof word);
    if (((word - kOnes * 0x21) & ~word & kOnes * 0x80) != 0) break;
  }
  while (at < size && hextokens::kBlank[bytes[at]] == 0) ++at;
  return {reinterpret_cast<const char*>(bytes) + begin, at - begin};
}

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
inline int HexNibble(char c) { return hextokens::kNibble[static_cast<uint8_t>(c)]; }

}  // namespace velmora
