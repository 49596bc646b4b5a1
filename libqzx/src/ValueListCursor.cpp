/*
 * Counts and finds the items of a separated text without copying it, remembering the count and the
 * last position.
 */
#include "ValueListCursor.h"

#include <cstring>

namespace velmora {

// strchr also finds the terminating zero, so that is ruled out first.
bool CValueListCursor::IsSeparator(char c) const {
  return c != '\0' && std::strchr(m_separators, c) != nullptr;
}

int32_t CValueListCursor::GetCount() {
  if (m_count >= 0) return m_count;
  int32_t count = 0;
  const char* p = m_text;
  for (; *p != '\0'; ++p) {
    if (IsSeparator(*p)) ++count;
  }
  if (p != m_text && !IsSeparator(p[-1])) ++count;
  m_count = count;
  return count;
}

const char* CValueListCursor::GetItem(int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  if (m_index < 0 || index < m_index) {
    m_position = m_text;
    m_index = 0;
  }
  // The index is below the count, so a separator lies ahead for each step.
  for (; m_index < index; ++m_index) {
    while (!IsSeparator(*m_position)) ++m_position;
    ++m_position;
  }
  while (*m_position == ' ' || *m_position == '\t') ++m_position;
  return m_position;
}

}  // namespace velmora
