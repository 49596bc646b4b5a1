// The character classes that words and searches go by, one per byte value. The document owns
// the table; the regular-expression engine reads it for its word tests.
#pragma once

namespace velmora {

constexpr int kClassNone = 0;
constexpr int kClassSpace = 1;
constexpr int kClassLineEnd = 2;
constexpr int kClassWord = 3;
constexpr int kClassPunctuation = 4;

class CCharClassTable {
 public:
  // CR and LF line ends, other bytes up to 32 spaces, the rest punctuation; with words,
  // bytes from 0x80, letters, digits and the underscore are word bytes.
  void SetDefault(bool withWords);
  // The entry of a byte below 0x80; 0 for the others.
  int ClassOf(unsigned char byte) const { return byte < 0x80 ? classes_[byte] : kClassNone; }
  int Entry(unsigned char byte) const { return classes_[byte]; }
  void SetClass(unsigned char byte, int charClass) { classes_[byte] = static_cast<unsigned char>(charClass); }

 private:
  unsigned char classes_[256] = {};
};

}  // namespace velmora
