/*
 * Searches a document for a regular expression one line at a time and expands replacement
 * templates from the groups of the last match. A search compiles the expression, cuts the range
 * into parts of lines and runs the engine on each until one matches. The engine keeps that match's
 * groups, so a replacement has to be built before the next search.
 */
#include "model/defaultregex.h"

#include <cstring>

#include "model/document.h"
#include "platform/codepage.h"

namespace velmora {

namespace {

// Bounds the repeated searches on one line, so a long line with many matches cannot hold up a
// backward search.
constexpr int kMaxBackwardRepeats = 1000;

bool IsGroupDigit(char c) { return c >= '1' && c <= '9'; }

}  // namespace

// Positions outside the part read as NUL, which keeps the engine from seeing text past the range's
// end.
char CDefaultRegex::CDocumentIndexer::CharAt(int index) const {
  return index < 0 || index >= end_ ? '\0' : document_->CharAt(index);
}

CDefaultRegex::CDefaultRegex(const CCharClassTable* classes)
    : engine_(std::make_unique<CRegexEngine>(classes)) {}

std::unique_ptr<CDefaultRegex> CreateDefaultRegex(const CCharClassTable* classes) {
  return std::make_unique<CDefaultRegex>(classes);
}

// Matches keep the line start as their anchor even when the searched part begins later, so
// ^ and \< hold only where they truly do. Backwards, later matches on the line are taken
// while they end within the range, and the accepted one is matched again so that its groups
// are the ones a replacement reads.
bool CDefaultRegex::SearchLine(const CDocumentIndexer& indexer, int lineStart, int from, int end,
                               bool backwards, int rangeFrom) {
  if (!engine_->SearchFrom(indexer, lineStart, from, end)) return false;
  if (!backwards) return true;
  int found = engine_->GroupStart(0);
  bool groupsCurrent = true;
  for (int repeat = 0; repeat < kMaxBackwardRepeats; ++repeat) {
    groupsCurrent = false;
    if (!engine_->SearchFrom(indexer, lineStart, found + 1, end) || engine_->GroupEnd(0) > rangeFrom) break;
    found = engine_->GroupStart(0);
    groupsCurrent = true;
  }
  // The attempt that ended the loop overwrote the groups. In "ab ab ab", searching "ab" from 5
  // back to 0 finds 0, then 3, then nothing, so the search is run again from 3.
  if (!groupsCurrent) engine_->SearchFrom(indexer, lineStart, found, end);
  return true;
}

int CDefaultRegex::SearchSpan(CSEDocument* document, int rangeFrom, int rangeTo, const char* text,
                              bool caseSensitive, bool /*wholeWord*/, bool /*wordStart*/, int flags,
                              int& length) {
  // The incoming length is read before it is reset below, as the same variable returns the match
  // length; -1 means that the text ends at its NUL.
  const int patternLength = text == nullptr ? 0 : length == -1 ? static_cast<int>(std::strlen(text)) : length;
  length = 0;
  const bool backwards = rangeTo < rangeFrom;
  int startPos = document->SnapOutOfChar(rangeFrom, 1, false, true);
  const int endPos = document->SnapOutOfChar(rangeTo, 1, false, true);
  if (engine_->Compile(text, patternLength, caseSensitive, (flags & SE_FIND_PLAIN_PARENTHESES) != 0) !=
      nullptr) {
    // An expression that does not compile gives the same result as no match.
    return -1;
  }
  int lineFirst = document->LineFromPosition(startPos);
  const int lineLast = document->LineFromPosition(endPos);
  // A forward search that starts at a line's end moves on to the next line in the range. With
  // "ab\r\n" at position 0, a start of 2 becomes 4, so an empty match is not found at the old
  // line's end.
  if (!backwards && startPos >= document->LineEnd(lineFirst) && lineFirst < lineLast) {
    startPos = document->LineStart(++lineFirst);
  }
  const bool anchoredStart = patternLength > 0 && text[0] == '^';
  const bool anchoredEnd = patternLength > 0 && text[patternLength - 1] == '$';
  // The part's start is cut on the line of the range's lower end, its end on the other.
  const int lowEnd = backwards ? endPos : startPos;
  const int highEnd = backwards ? startPos : endPos;
  const int lowLine = backwards ? lineLast : lineFirst;
  const int highLine = backwards ? lineFirst : lineLast;
  const int step = backwards ? -1 : 1;
  for (int line = lineFirst; backwards ? line >= lineLast : line <= lineLast; line += step) {
    const int lineStart = document->LineStart(line);
    const int lineEnd = document->LineEnd(line);
    const int from = line == lowLine ? lowEnd : lineStart;
    const int end = line == highLine ? highEnd : lineEnd;
    // A part that begins after its line's start cannot satisfy a leading ^, nor one that is cut
    // short a closing $.
    if ((anchoredStart && from != lineStart) || (anchoredEnd && end != lineEnd)) continue;
    const CDocumentIndexer indexer(document, end);
    if (SearchLine(indexer, lineStart, from, end, backwards, rangeFrom)) {
      length = engine_->GroupEnd(0) - engine_->GroupStart(0);
      return engine_->GroupStart(0);
    }
  }
  return -1;
}

// Groups may hold NUL bytes: their length comes from their bounds.
int CDefaultRegex::GroupLength(int group) const {
  return engine_->GroupText(group) != nullptr ? engine_->GroupEnd(group) - engine_->GroupStart(group) : 0;
}

// Works in two passes, one to measure and one to write, and both must take the same branches or
// the buffer would not fit. With "abc" in group 1, the template \1-\t needs 3 + 1 + 1 = 5 bytes
// and a NUL.
const char* CDefaultRegex::BuildMatchReplacement(CSEDocument* document, const char* text, int& length) {
  substituted_.reset();
  const CDocumentIndexer indexer(document, document->Length());
  // The groups are read through the document, so this has to run while the matched text is still
  // in place.
  if (!engine_->CopyGroups(indexer)) return nullptr;
  const int templateLength = text == nullptr ? 0
                             : length == -1  ? static_cast<int>(std::strlen(text))
                                             : length;
  int resultLength = 0;
  for (int i = 0; i < templateLength; ++i) {
    if (text[i] == '\\' && i + 1 < templateLength && IsGroupDigit(text[i + 1])) {
      resultLength += GroupLength(text[++i] - '0');
    } else if (text[i] == '\\' && i + 1 < templateLength && ControlEscapeValue(text[i + 1]) >= 0) {
      ++i;
      ++resultLength;
    } else {
      // A backslash at the end, or before a character that is no known escape, is copied as it
      // stands.
      ++resultLength;
    }
  }
  substituted_.reset(new (std::nothrow) char[resultLength + 1]);
  if (substituted_ == nullptr) return nullptr;
  char* out = substituted_.get();
  for (int i = 0; i < templateLength; ++i) {
    if (text[i] == '\\' && i + 1 < templateLength && IsGroupDigit(text[i + 1])) {
      const int group = text[++i] - '0';
      if (GroupLength(group) > 0) std::memcpy(out, engine_->GroupText(group), GroupLength(group));
      out += GroupLength(group);
    } else if (text[i] == '\\' && i + 1 < templateLength && ControlEscapeValue(text[i + 1]) >= 0) {
      *out++ = static_cast<char>(ControlEscapeValue(text[++i]));
    } else {
      *out++ = text[i];
    }
  }
  *out = '\0';
  // Set on success alone; a null result leaves the caller's length as it was.
  length = resultLength;
  return substituted_.get();
}

}  // namespace velmora
