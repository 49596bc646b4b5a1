// Searching (a range, from the find anchor, within the target), replacing the target with or
// without group substitution, joining and splitting the target's lines, and the brace pair.
#include <cstring>
#include <string>

#include "view/editor.h"

namespace velmora {

namespace {

// Each option is one bit, so a caller combines them freely: 0x2 | 0x4 = 0x6 asks for whole words
// with matching case.
constexpr int kWholeWord = 0x2;
constexpr int kMatchCase = 0x4;
constexpr int kWordStart = 0x100000;
constexpr int kRegularExpression = 0x200000;

// length goes in as the byte length of the text and comes back as that of the match, so callers
// add it to the answer only after the call. The raw flags are passed along beside the four decoded
// options.
int Search(CSEDocument& doc, int from, int to, const char* text, int flags, int& length) {
  return doc.SearchSpan(from, to, text, (flags & kMatchCase) != 0, (flags & kWholeWord) != 0,
                        (flags & kWordStart) != 0, (flags & kRegularExpression) != 0, flags, length);
}

}  // namespace

int CSEEditor::SearchSpan(int flags, SourceEditorFindRecord& record) {
  if (record.text == nullptr) return -1;
  int length = static_cast<int>(std::strlen(record.text));
  const int found = Search(*boundDoc, record.start, record.end, record.text, flags, length);
  if (found >= 0) {
    record.matchStart = found;
    record.matchEnd = found + length;
  }
  return found;
}

// Any message other than EDM_FIND_NEXT_FROM_ANCHOR searches from the anchor towards position 0. A
// match is selected with the caret at its start and the anchor at its end; findAnchor itself does
// not move.
int CSEEditor::FindFromAnchor(UINT message, int flags, const char* text) {
  if (text == nullptr) return -1;
  int length = static_cast<int>(std::strlen(text));
  const int to = message == EDM_FIND_NEXT_FROM_ANCHOR ? boundDoc->Length() : 0;
  const int found = Search(*boundDoc, findAnchor, to, text, flags, length);
  if (found >= 0) SetSelection(found, found + length);
  return found;
}

// A match shrinks the target to itself, which is what OverwriteTarget then replaces. A miss leaves
// the target as it was, and the flags come from findOptions rather than from the caller.
int CSEEditor::FindWithinTarget(const char* text, int length) {
  if (text == nullptr) return -1;
  const int found = Search(*boundDoc, targetBegin, targetLimit, text, findOptions, length);
  if (found >= 0) {
    targetBegin = found;
    targetLimit = found + length;
  }
  return found;
}

int CSEEditor::OverwriteTarget(bool substitute, const char* text, int length) {
  if (text == nullptr) return 0;
  CSEDocument& doc = *boundDoc;
  doc.BeginUndoGroup();
  if (length == -1) length = static_cast<int>(std::strlen(text));
  if (substitute) {
    text = doc.BuildMatchReplacement(text, length);
    if (text == nullptr) {
      // The undo group is already open here, so this early return has to close it as well.
      doc.EndUndoGroup();
      return 0;
    }
  }
  if (targetLimit > targetBegin) doc.DeleteChars(targetBegin, targetLimit - targetBegin);
  targetLimit = targetBegin;
  doc.InsertString(targetBegin, text, length);
  // A read-only document keeps its text; the answer still advances the host's replace loop,
  // but the target never reaches past the text.
  targetLimit = doc.ClampToDocument(targetBegin + length);
  doc.EndUndoGroup();
  return length;
}

// Replaces each line end with a space unless a space precedes it. For "a\r\nb" with the target 0
// to 4, two bytes go (limit 2), a space comes in (limit 3), and the walk continues at "b" in "a
// b".
void CSEEditor::JoinTargetLines() {
  if (RangeHasProtectedStyle(targetBegin, targetLimit)) return;
  CSEDocument& doc = *boundDoc;
  doc.BeginUndoGroup();
  bool previousNotSpace = true;
  for (int position = targetBegin; position < targetLimit;) {
    const char byte = doc.CharAt(position);
    if (byte != '\r' && byte != '\n') {
      previousNotSpace = byte != ' ';
      ++position;
      continue;
    }
    const int length = doc.IsLineBreakPair(position) ? 2 : 1;
    const int before = doc.Length();
    doc.DeleteChars(position, length);
    // A refused deletion would leave the line end where it is: stop rather than loop.
    if (doc.Length() == before) break;
    targetLimit -= length;
    if (previousNotSpace && doc.InsertChar(position, ' ')) {
      ++targetLimit;
      ++position;
    }
  }
  doc.EndUndoGroup();
}

void CSEEditor::SplitTargetLines(int pixelWidth) {
  if (RangeHasProtectedStyle(targetBegin, targetLimit)) return;
  CSEDocument& doc = *boundDoc;
  if (pixelWidth == 0) pixelWidth = TextWidth();
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return;
  EnsureStyleMetrics();
  const char* lineEnd = LineEndText();
  const int lineEndLength = static_cast<int>(std::strlen(lineEnd));
  doc.BeginUndoGroup();
  // The upper bound is worked out again on each pass, because every insertion moves targetLimit
  // and adds a line.
  for (int line = doc.LineFromPosition(targetBegin); line <= doc.LineFromPosition(targetLimit); ++line) {
    const int lineStart = doc.LineStart(line);
    CLineLayout layout(doc.LineEnd(line) - lineStart + 1);
    BuildLineLayout(line, surface, viewSettings, &layout, pixelWidth);
    int inserted = 0;
    for (int subLine = 1; subLine < layout.subLineCount; ++subLine) {
      // The sub-line starts were measured before any insertion, so the bytes already added to this
      // line are counted in. With a two-byte line end the second break shifts by 2.
      const int at = lineStart + layout.SubLineStart(subLine) + inserted;
      if (!doc.InsertString(at, lineEnd, lineEndLength)) break;
      inserted += lineEndLength;
      targetLimit += lineEndLength;
      // Steps over the line just created, so the outer loop goes on with the next original line
      // instead of laying out the pieces again.
      ++line;
    }
  }
  doc.EndUndoGroup();
}

// An unchanged call does nothing. Otherwise the old and new places of a changed brace are both
// guarded before the new one is stored, and a new style touches both braces even when neither has
// moved.
void CSEEditor::ShowBracePair(int first, int second, int style) {
  if (first == braces[0] && second == braces[1] && style == bracePairStyle) return;
  if (first != braces[0] || style != bracePairStyle) {
    GuardPaintRange(braces[0], braces[0] + 1);
    GuardPaintRange(first, first + 1);
    braces[0] = first;
  }
  if (second != braces[1] || style != bracePairStyle) {
    GuardPaintRange(braces[1], braces[1] + 1);
    GuardPaintRange(second, second + 1);
    braces[1] = second;
  }
  bracePairStyle = style;
  if (paintPhase == SE_PAINT_IDLE) Redraw();
}

}  // namespace velmora
