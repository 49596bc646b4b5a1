// Numbered fields of a text of numbers separated by any character of a set.
#pragma once

#include <cstdint>

namespace velmora {

class CFieldCursor {
 public:
  CFieldCursor(const char* text, const char* separators)
      : m_text(text), m_position(text), m_separators(separators) {}

  // The field as a 16-bit number (its low 16 bits); 0 for a missing or empty field.
  int16_t GetField(int32_t index);
  // The same as a 32-bit number. Reading field n then n + 1 continues where n ended; any
  // other index counts separators from the start (two in a row make an empty field).
  int32_t GetFieldValue(int32_t index);

 private:
  const char* m_text;
  const char* m_position;
  const char* m_separators;
  int32_t m_nextIndex = -1;
};

int32_t NextFieldOfSet(CFieldCursor* cursor, int32_t index);

// Bit i is set when the i-th character from the end is not '0' (positions modulo 32).
int32_t BitTextToInt(const char* text);

}  // namespace velmora
