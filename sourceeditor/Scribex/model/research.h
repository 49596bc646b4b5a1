// The component's own regular expressions: a byte-code compiler with tagged groups \1 to \9
// and a backtracking matcher that reads through an indexer, so the document's gap buffer is
// never copied for a search.
#pragma once

#include <memory>

#include "model/charclasstable.h"

namespace velmora {

// Where the matcher reads its bytes: 0 outside the searched range.
class CCharacterIndexer {
 public:
  virtual ~CCharacterIndexer() = default;
  virtual char CharAt(int index) const = 0;
};

class CRegexEngine {
 public:
  static constexpr int kGroups = 10;
  static constexpr int kProgramSize = 2048;

  // The word test reads the classes of bytes below 0x80.
  explicit CRegexEngine(const CCharClassTable* classes);

  // Null when the pattern compiled, else the error text. A null or empty pattern reuses the
  // program compiled before.
  [[nodiscard]] const char* Compile(const char* pattern, int length, bool caseSensitive,
                                    bool plainParentheses);
  // The first match in [start, end); the line-start anchor holds only at start.
  bool Search(const CCharacterIndexer& indexer, int start, int end) {
    return SearchFrom(indexer, start, start, end);
  }
  // The same with the anchor at anchor and the first attempt at from, so that matches after
  // the start of a line keep their line and word tests.
  bool SearchFrom(const CCharacterIndexer& indexer, int anchor, int from, int end);
  // Copies of the matched groups, NUL-terminated; false when memory runs out.
  [[nodiscard]] bool CopyGroups(const CCharacterIndexer& indexer);

  int GroupStart(int group) const { return groupStart_[group]; }
  int GroupEnd(int group) const { return groupEnd_[group]; }
  const char* GroupText(int group) const { return groupText_[group].get(); }
  bool Failed() const { return failed_ != 0; }

 private:
  class Compiler;

  void ResetGroups();
  int MatchAt(const CCharacterIndexer& indexer, int position, int end, const unsigned char* code);
  int MatchRepeat(const CCharacterIndexer& indexer, int position, int end, const unsigned char* code);
  bool IsWordByte(char byte) const;

  int groupStart_[kGroups];
  int groupEnd_[kGroups];
  std::unique_ptr<char[]> groupText_[kGroups];
  int searchStart_ = 0;
  unsigned char program_[kProgramSize] = {};
  int compiled_ = 0;
  int failed_ = 0;
  const CCharClassTable* classes_;
};

}  // namespace velmora
