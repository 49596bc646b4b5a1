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

namespace hextokens {

inline constexpr uint64_t kOnes = ~uint64_t{0} / 255;

// Whether one of the eight bytes lies below 0x21, where every blank lies.
inline bool AnyBelowBang(uint64_t word) { return ((word - kOnes * 0x21) & ~word & kOnes * 0x80) != 0; }

inline uint64_t WordAt(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline constexpr size_t kRecordFrame = 11;  // colon, count, address, type and checksum

// Whether a record of the length starts at begin: a colon, a count of data bytes that gives the
// length, no blank, and a blank or the end after it. The length is at least kRecordFrame.
inline bool IsRecordOfLength(const uint8_t* bytes, size_t begin, size_t size, size_t length) {
  if (size - begin < length || bytes[begin] != ':') return false;
  if (size - begin > length && kBlank[bytes[begin + length]] == 0) return false;
  const int high = kNibble[bytes[begin + 1]];
  const int low = kNibble[bytes[begin + 2]];
  if ((high | low) < 0 || kRecordFrame + 2 * static_cast<size_t>(high << 4 | low) != length) return false;
  // Whole words, then the last eight bytes again.
  bool blank = AnyBelowBang(WordAt(bytes + begin + length - 8));
  for (size_t at = begin; at + 8 <= begin + length; at += 8) blank |= AnyBelowBang(WordAt(bytes + at));
  return !blank;
}

// The length of the record starting at begin as its count states it, when IsRecordOfLength
// holds for it; 0 for any other.
inline size_t StatedRecordLength(const uint8_t* bytes, size_t begin, size_t size) {
  if (size - begin < kRecordFrame) return 0;
  const int high = kNibble[bytes[begin + 1]];
  const int low = kNibble[bytes[begin + 2]];
  if ((high | low) < 0) return 0;
  const size_t length = kRecordFrame + 2 * static_cast<size_t>(high << 4 | low);
  return IsRecordOfLength(bytes, begin, size, length) ? length : 0;
}

inline std::string_view TokenAt(const uint8_t* bytes, size_t begin, size_t length) {
  return {reinterpret_cast<const char*>(bytes) + begin, length};
}

// The token from begin on, ending at a blank or the end.
inline std::string_view TokenFrom(std::span<const uint8_t> text, size_t begin, size_t& at) {
  const uint8_t* bytes = text.data();
  const size_t size = text.size();
  at = begin;
  for (; at + sizeof(uint64_t) <= size && !AnyBelowBang(WordAt(bytes + at)); at += sizeof(uint64_t)) {
  }
  while (at < size && kBlank[bytes[at]] == 0) ++at;
  return TokenAt(bytes, begin, at - begin);
}

// From at on, past blanks; at the start of a text, past its byte order mark too.
inline size_t SkipBlanks(std::span<const uint8_t> text, size_t at) {
  if (at == 0 && text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) at = 3;
  while (at < text.size() && kBlank[text[at]] != 0) ++at;
  return at;
}

}  // namespace hextokens

// The next blank-separated token from at on (record lines hold no blanks; line ends separate
// them); empty at the end of the text.
inline std::string_view NextHexToken(std::span<const uint8_t> text, size_t& at) {
  const size_t begin = hextokens::SkipBlanks(text, at);
  // A well-formed record is as long as it says.
  if (const size_t stated = hextokens::StatedRecordLength(text.data(), begin, text.size()); stated != 0) {
    at = begin + stated;
    return hextokens::TokenAt(text.data(), begin, stated);
  }
  return hextokens::TokenFrom(text, begin, at);
}

// The same, trying first the length of the record it gave last (0: none), as a file's records
// mostly share one: where the record ends is then known before its count has been read, so
// reading one record need not wait for the one before.
inline std::string_view NextHexToken(std::span<const uint8_t> text, size_t& at, size_t& lastRecordLength) {
  const size_t begin = hextokens::SkipBlanks(text, at);
  if (lastRecordLength == 0 ||
      !hextokens::IsRecordOfLength(text.data(), begin, text.size(), lastRecordLength))
    lastRecordLength = hextokens::StatedRecordLength(text.data(), begin, text.size());
  if (lastRecordLength != 0) {
    at = begin + lastRecordLength;
    return hextokens::TokenAt(text.data(), begin, lastRecordLength);
  }
  return hextokens::TokenFrom(text, begin, at);
}

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
inline int HexNibble(char c) { return hextokens::kNibble[static_cast<uint8_t>(c)]; }

}  // namespace velmora
