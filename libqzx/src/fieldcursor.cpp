/*
 * Reads integer fields by index from separated text, keeping its position so that fields asked for
 * one after another need no new scan; it also turns binary digits into a number.
 */
#include "qzx/fieldcursor.h"

#include <cstring>

#include "qzx/addr_t.h"
#include "qzx/utilstr.h"

namespace velmora {

int16_t CFieldCursor::GetField(int32_t index) { return static_cast<int16_t>(GetFieldValue(index)); }

int32_t CFieldCursor::GetFieldValue(int32_t index) {
  if (IsBadText(m_text) || m_separators == nullptr) return 0;
  // Field 1 right after field 0 goes on from m_position; another index counts separators from the
  // start.
  if (index != m_nextIndex) {
    m_position = m_text;
    for (int32_t passed = 0; passed < index && *m_position != '\0'; ++m_position) {
      if (std::strchr(m_separators, *m_position) != nullptr) ++passed;
    }
  }
  int32_t value = 0;
  m_position = NextTokenInt(m_position, m_separators, &value);
  m_nextIndex = index + 1;
  return value;
}

int32_t NextFieldOfSet(CFieldCursor* cursor, int32_t index) {
  return cursor != nullptr ? cursor->GetFieldValue(index) : 0;
}

int32_t BitTextToInt(const char* text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  uint32_t bits = 0;
  for (size_t i = 0; i < length; ++i) {
    // The last character is bit 0, so "101" gives 5; the 33rd from the right lands on bit 0 again.
    if (text[length - 1 - i] != '0') bits |= 1u << (i % 32);
  }
  return static_cast<int32_t>(bits);
}

}  // namespace velmora
