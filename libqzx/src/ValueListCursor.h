// Reads the items of a value list: one text, items separated by any character of a set.
#pragma once

#include <cstdint>

namespace velmora {

class CValueListCursor {
 public:
  CValueListCursor(const char* text, const char* separators) : m_text(text), m_separators(separators) {}

  // The separators in the text, plus one when it is not empty and does not end in one (so a
  // trailing separator adds no empty item).
  int32_t GetCount();
  // The item's first character, blanks in front skipped; null outside the list. Items read
  // in increasing order continue where the last one began; any other order starts afresh.
  const char* GetItem(int32_t index);

 private:
  bool IsSeparator(char c) const;

  const char* m_text;
  const char* m_separators;
  const char* m_position = nullptr;
  int32_t m_index = -1;
  int32_t m_count = -1;
};

}  // namespace velmora
