#include "model/charclasstable.h"

namespace velmora {

namespace {

// The system code page is UTF-8: no single byte from 0x80 is a letter or digit of its own.
bool IsAsciiAlphaNumeric(int b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

}  // namespace

void CCharClassTable::SetDefault(bool withWords) {
  for (int b = 0; b < 256; ++b) {
    int charClass = kClassPunctuation;
    if (b == '\r' || b == '\n') {
      charClass = kClassLineEnd;
    } else if (b <= ' ') {
      charClass = kClassSpace;
    } else if (withWords && (b >= 0x80 || IsAsciiAlphaNumeric(b) || b == '_')) {
      charClass = kClassWord;
    }
    classes_[b] = static_cast<unsigned char>(charClass);
  }
}

}  // namespace velmora
