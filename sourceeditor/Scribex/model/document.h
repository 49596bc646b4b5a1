// The editor's text document: the text buffer with its line data and undo history, the
// indicator values and the character classes, shared by the editors that watch it. Every
// change is announced to the watchers before and after it is made.
#pragma once

#include <memory>
#include <vector>

#include "model/charclasstable.h"
#include "model/decorationlist.h"
#include "model/textbuffer.h"

namespace velmora {

// What a change did and who made it.
constexpr int EDMOD_TEXT_INSERTED = 0x1;
constexpr int EDMOD_TEXT_DELETED = 0x2;
constexpr int EDMOD_STYLE_CHANGED = 0x4;
constexpr int EDMOD_FOLD_CHANGED = 0x8;
constexpr int EDMOD_BY_USER = 0x10;
constexpr int EDMOD_BY_UNDO = 0x20;
constexpr int EDMOD_BY_REDO = 0x40;
constexpr int EDMOD_MULTI_STEP = 0x80;
constexpr int EDMOD_LAST_STEP = 0x100;
constexpr int EDMOD_MARKER_CHANGED = 0x200;
constexpr int EDMOD_BEFORE_INSERT = 0x400;
constexpr int EDMOD_BEFORE_DELETE = 0x800;
constexpr int EDMOD_LINES_CHANGED = 0x1000;
constexpr int EDMOD_GROUP_START = 0x2000;
constexpr int EDMOD_INDICATOR_CHANGED = 0x4000;
constexpr int EDMOD_LINE_STATE_CHANGED = 0x8000;

// Line ends the editor inserts.
constexpr int SE_EOL_CRLF = 0;
constexpr int SE_EOL_CR = 1;
constexpr int SE_EOL_LF = 2;

// Search flags as the editor passes them on.
constexpr int SE_FIND_PLAIN_PARENTHESES = 0x400000;

// One change, as every watcher sees it.
struct CDocChange {
  CDocChange(int type, int position, int length, int lineCountDelta, const char* text, int line = 0)
      : changeFlags(type),
        position(position),
        length(length),
        lineCountDelta(lineCountDelta),
        text(text),
        line(line) {}
  static CDocChange FromAction(int type, const CUndoAction& action, int lineCountDelta);

  int changeFlags;
  int position;
  int length;
  int lineCountDelta;
  // The inserted or deleted bytes (length of them, no NUL), or null.
  const char* text;
  // For marker, fold and line-state changes; -1 for any line.
  int line;
  int newFoldLevel = 0;
  int oldFoldLevel = 0;
};

class CSEDocument;

class CSEDocWatcher {
 public:
  virtual ~CSEDocWatcher() = default;
  virtual void ReadOnlyEditAttempted(CSEDocument* document, int userValue) = 0;
  virtual void SavePointChanged(CSEDocument* document, int userValue, bool reachedSavePoint) = 0;
  virtual void DocumentChanged(CSEDocument* document, CDocChange change, int userValue) = 0;
  virtual void DocumentDeleting(CSEDocument* document, int userValue) = 0;
  virtual void StylingNeeded(CSEDocument* document, int userValue, int position) = 0;
};

class CRegexSearch;

class CSEDocument {
 public:
  CSEDocument();
  virtual ~CSEDocument();
  CSEDocument(const CSEDocument&) = delete;
  CSEDocument& operator=(const CSEDocument&) = delete;

  // ---- Lifetime and watchers
  // Returns the count before the increment.
  int AddRef() { return refCount_++; }
  // The last release deletes the document; returns the new count.
  int Release();
  bool AddWatcher(CSEDocWatcher* watcher, int userValue);
  bool RemoveWatcher(CSEDocWatcher* watcher, int userValue);

  // ---- Settings the editor keeps here
  int LineEndMode() const { return lineEndMode_; }
  void SetLineEndMode(int mode) { lineEndMode_ = mode; }
  int CodePage() const { return codePage_; }
  void SetCodePage(int codePage) { codePage_ = codePage; }
  int TabColumns() const { return tabColumns_; }
  // Tab stops need a positive width; other values are refused.
  void SetTabColumns(int columns) {
    if (columns > 0) tabColumns_ = columns;
  }
  int IndentSetting() const { return indentSetting_; }
  void SetIndentSetting(int indent) { indentSetting_ = indent; }
  void SetEffectiveIndent(int indent) { effectiveIndent_ = indent; }
  bool UseTabs() const { return useTabs_ != 0; }
  void SetUseTabs(bool useTabs) { useTabs_ = useTabs ? 1 : 0; }
  bool TabKeyIndents() const { return tabKeyIndents_ != 0; }
  void SetTabKeyIndents(bool indents) { tabKeyIndents_ = indents ? 1 : 0; }
  bool BackspaceKeyUnindents() const { return backspaceKeyUnindents_ != 0; }
  void SetBackspaceKeyUnindents(bool unindents) { backspaceKeyUnindents_ = unindents ? 1 : 0; }
  CTextBuffer& Buffer() { return buffer_; }
  const CTextBuffer& Buffer() const { return buffer_; }
  CDecorationList& Decorations() { return decorations_; }

  // ---- Positions, lines and characters (byte offsets)
  int Length() const { return buffer_.Length(); }
  char CharAt(int position) const { return buffer_.CharAt(position); }
  int NumberOfLines() const { return buffer_.LineCount(); }
  int LineStart(int line) const { return buffer_.LineStart(line); }
  int LineFromPosition(int position) const { return buffer_.LineFromPosition(position); }
  // The position of the line's terminator; Length() on the last line.
  int LineEnd(int line) const;
  int EndOfLineAt(int position) const { return LineEnd(LineFromPosition(position)); }
  int ClampToDocument(int position) const;
  bool IsLineBreakPair(int position) const;
  // Bytes of the character at the position: 2 for CR LF, the sequence in UTF-8 (a byte
  // that starts no well-formed sequence counts alone), 2 for a lead byte of a double-byte
  // code page.
  int CharByteCount(int position) const;
  // Moves a position that falls inside a character (or a CR LF pair) to its edge.
  int SnapOutOfChar(int position, int direction, bool respectCrLf, bool fromLineStart) const;

  // ---- Editing
  bool InsertString(int position, const char* bytes, int length);
  bool InsertNulTerminated(int position, const char* text);
  bool InsertChar(int position, char byte) { return InsertString(position, &byte, 1); }
  bool DeleteChars(int position, int length);
  void DeleteCharAt(int position) { DeleteChars(position, CharByteCount(position)); }
  void DeleteCharBefore(int position);
  void ReplaceByteAt(int position, char byte);
  void ChangeCase(int start, int end, bool toUpper);
  void RewriteLineEnds(int mode);
  // Pasted text with every line end made the mode's; the caller owns the result.
  static std::unique_ptr<char[]> ConvertedLineEnds(int& outLength, const char* bytes, int length, int mode);
  void BeginUndoGroup() { buffer_.OpenUndoGroup(); }
  void EndUndoGroup() { buffer_.CloseUndoGroup(); }
  // The caret position after the step; -1 when nothing was done.
  int Undo();
  int Redo();
  void SetSavePoint();
  void WarnIfReadOnly();
  void LowerStyledEnd(int position);

  // ---- Markers, line states and indicators
  int PlaceMarker(int line, int marker);
  void PlaceMarkerMask(int line, unsigned int mask);
  void ClearMarker(int line, int marker);
  void ClearMarkerHandle(int handle);
  void ClearMarkerEverywhere(int marker);
  int SetLineState(int line, int state);
  int GetLineState(int line) const { return buffer_.GetLineState(line); }
  void FillIndicatorRange(int position, int value, int length);
  // A mouse press on an indicator waits for its release, whichever editor sees it.
  bool IndicatorPressPending() const { return indicatorPressPending_ != 0; }
  void SetIndicatorPressPending(bool pending) { indicatorPressPending_ = pending ? 1 : 0; }

  // ---- Character classes and words
  int ClassForWordScan(unsigned char byte) const;
  void ResetCharClasses(bool withWords) { charClasses_.SetDefault(withWords); }
  // The listed bytes below 0x80 become the whole membership of the class.
  void AssignCharClass(const char* bytes, int newClass);
  const CCharClassTable& CharClasses() const { return charClasses_; }
  static bool IsLineEndChar(char byte) { return byte == '\r' || byte == '\n'; }
  int WordRunEdge(int position, int direction, bool wordBytesOnly) const;
  int WordStartFrom(int position, int direction) const;
  int WordEndFrom(int position, int direction) const;
  bool StartsWord(int position) const;
  bool EndsWord(int position) const;
  bool IsWholeWord(int start, int end) const { return StartsWord(start) && EndsWord(end); }
  bool IsSubwordBreak(char byte) const;
  int PreviousSubword(int position) const;
  int NextSubword(int position) const;

  // ---- Lines and paragraphs
  bool IsBlankLine(int line) const;
  int NextParagraph(int position) const;
  int PreviousParagraph(int position) const;
  int HomeSmartPosition(int position) const;

  // ---- Columns and indentation
  int ColumnOfPosition(int position) const;
  int PositionOfColumn(int line, int column) const;
  int LineIndentWidth(int line) const;
  int IndentEndOf(int line) const;
  int IndentSize() const { return effectiveIndent_; }
  void SetLineIndentWidth(int line, int columns);
  void Indent(bool forwards, int lastLineOfRange, int firstLineOfRange);

  // ---- Styling: the low 8 bits of each byte's style
  void BeginStylingAt(int position) { styledEnd_ = position; }
  int StyledEnd() const { return styledEnd_; }
  int StyleEpoch() const { return styleEpoch_; }
  bool StyleNextRun(int length, int style);
  bool StyleNextFromArray(int length, const int* styles);
  // Asks the watchers to style up to the position.
  void StyleUpTo(int position);
  // Tells every watcher of a change the document did not make itself (the editor announces
  // the styles a host wrote).
  void AnnounceChange(const CDocChange& change) { NotifyChanged(change); }
  void AdvanceStyleEpoch();
  int StyleRunEdge(int position, int direction, bool singleLine) const;

  // ---- Fold levels
  int GetLevel(int line) const { return buffer_.GetLevel(line); }
  int SetLevel(int line, int level);
  int FoldHeaderOf(int line) const;
  int FoldBlockEnd(int lineParent, int level);

  // ---- Search
  // The first match between rangeFrom and rangeTo, backwards when rangeTo < rangeFrom; -1
  // when there is none. length: in the pattern's (-1 up to its NUL), out the match's
  // (regular expressions only).
  int SearchSpan(int rangeFrom, int rangeTo, const char* text, bool caseSensitive, bool wholeWord,
                 bool wordStart, bool regularExpression, int flags, int& length);
  // The replacement for the last regular-expression match, owned by the searcher; null
  // before the first such search.
  const char* BuildMatchReplacement(const char* text, int& length);

 private:
  struct Watcher {
    CSEDocWatcher* watcher;
    int userValue;
  };

  void NotifyChanged(const CDocChange& change);
  void NotifyReadOnlyEditAttempted();
  void NotifySavePointChanged(bool reachedSavePoint);
  [[nodiscard]] bool BeginModification();
  int ReplayStep(bool undo);
  int SearchPlain(int rangeFrom, int rangeTo, const char* text, int patternLength, bool caseSensitive,
                  bool wholeWord, bool wordStart) const;
  // A plain pattern as the block scan takes it; caseBlind folds ASCII letters only.
  struct ExactPattern {
    const char* text;
    int length;
    bool caseBlind;
    bool wholeWord;
    bool wordStart;
  };
  int SearchExact(int from, int to, bool forward, const ExactPattern& pattern) const;
  bool AcceptsMatch(int position, int patternLength, bool wholeWord, bool wordStart) const;
  bool MatchesBytes(int position, const ExactPattern& pattern) const;
  bool StartsCharacter(int position) const;
  int Utf8CharEdge(int position, int direction) const;
  int DoubleByteCharEdge(int position, int direction, bool fromLineStart) const;
  int SkipClass(int position, int direction, int charClass) const;
  int ClassBefore(int position) const {
    return ClassForWordScan(static_cast<unsigned char>(CharAt(position - 1)));
  }
  int ClassAt(int position) const { return ClassForWordScan(static_cast<unsigned char>(CharAt(position))); }
  int NextTabStop(int column) const { return tabColumns_ * (column / tabColumns_ + 1); }
  // One character of a walk along a line: position moves past it and column to after it;
  // false at the line's end.
  bool StepColumn(int& position, int& column) const;

  int lineEndMode_ = SE_EOL_CRLF;
  int codePage_;
  int tabColumns_ = 4;
  int indentSetting_ = 0;
  int effectiveIndent_ = 4;
  int useTabs_ = 1;
  int tabKeyIndents_ = 1;
  int backspaceKeyUnindents_ = 0;
  CDecorationList decorations_;
  int refCount_ = 0;
  int styledEnd_ = 0;
  int styleEpoch_ = 0;
  int modifyDepth_ = 0;
  int stylingDepth_ = 0;
  int readOnlyAlertDepth_ = 0;
  int indicatorPressPending_ = 0;
  CTextBuffer buffer_;
  CCharClassTable charClasses_;
  std::vector<Watcher> watchers_;
  std::unique_ptr<CRegexSearch> regex_;
};

}  // namespace velmora
