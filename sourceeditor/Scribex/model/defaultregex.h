// Regular-expression search of a document, line by line, and the replacement text built from
// the groups of the last match.
#pragma once

#include <memory>

#include "model/research.h"

namespace velmora {

class CSEDocument;

class CRegexSearch {
 public:
  virtual ~CRegexSearch() = default;
  virtual int SearchSpan(CSEDocument* document, int rangeFrom, int rangeTo, const char* text,
                         bool caseSensitive, bool wholeWord, bool wordStart, int flags, int& length) = 0;
  virtual const char* BuildMatchReplacement(CSEDocument* document, const char* text, int& length) = 0;
};

class CDefaultRegex : public CRegexSearch {
 public:
  explicit CDefaultRegex(const CCharClassTable* classes);

  // No match crosses a line end; backwards, the last match on the first line that has one.
  // wholeWord and wordStart do not apply to expressions.
  int SearchSpan(CSEDocument* document, int rangeFrom, int rangeTo, const char* text, bool caseSensitive,
                 bool wholeWord, bool wordStart, int flags, int& length) override;
  // \1 to \9 insert groups and \a \b \f \n \r \t \v control bytes; valid until the next call.
  const char* BuildMatchReplacement(CSEDocument* document, const char* text, int& length) override;

 private:
  // The document's bytes below end, 0 elsewhere.
  class CDocumentIndexer : public CCharacterIndexer {
   public:
    CDocumentIndexer(const CSEDocument* document, int end) : document_(document), end_(end) {}
    char CharAt(int index) const override;

   private:
    const CSEDocument* document_;
    int end_;
  };

  int GroupLength(int group) const;
  bool SearchLine(const CDocumentIndexer& indexer, int lineStart, int from, int end, bool backwards,
                  int rangeFrom);

  std::unique_ptr<CRegexEngine> engine_;
  std::unique_ptr<char[]> substituted_;
};

std::unique_ptr<CDefaultRegex> CreateDefaultRegex(const CCharClassTable* classes);

}  // namespace velmora
