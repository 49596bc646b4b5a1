// The editing operations: typed input, line ends, deletion, Tab, clearing, copy records, undo,
// line duplication and transposition, case, column insertion and dropped text. Every change
// goes through the document, whose change notices move the selection; each operation then
// places the caret.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "view/editor.h"

namespace velmora {

namespace {

// Carries out edits on the bound document and keeps caret, selection, undo groups and view in step
// with them. Typed and line-end input first runs ClearSelection, which leaves the caret at the
// start of what was removed, then inserts at caretPos and moves the caret only when the document
// accepted the text. Changes made of several steps are bracketed by BeginUndoGroup and
// EndUndoGroup so that they belong together. The copy operations gather text through Bytes and
// pass it on in a CCopyText. DropText removes its own dragged text before inserting and hands
// rectangular text to InsertColumnText.
int Direction(int from, int to) { return to > from ? 1 : (to < from ? -1 : 0); }

bool IsLineEndByte(char byte) { return byte == '\r' || byte == '\n'; }

// The character EDN_CHAR_TYPED reports for the typed bytes.
int TypedCharacter(const char* bytes, int length, bool doubleByteChar) {
  // Where char is signed, a byte such as 0xC3 would be negative; the cast keeps the range tests
  // and products below in 0 to 255.
  const auto byte = [bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
  // The index is tested first, so a sequence cut short is not read beyond length.
  const auto continuation = [&](int i) { return i < length && byte(i) >= 0x80 && byte(i) <= 0xBF; };
  // Lead byte times 256 plus trail byte: 0x82 0xA0 gives 0x82A0, which is 33440.
  if (doubleByteChar && length >= 2) return byte(0) * 256 + byte(1);
  const int first = byte(0);
  // A single byte stands for itself, so a lone 0xE9 reports 233.
  if (first < 0xC0 || length <= 1) return first;
  // Two-byte UTF-8: for C3 A9, 0xC3 * 64 is 0x30C0, the mask leaves 0xC0, and the tail bits 0x29
  // make 0xE9.
  if (first < 0xE0 && continuation(1)) return ((first * 64) & 0x7FF) | (byte(1) & 0x3F);
  // Three-byte UTF-8: E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is 0x20AC.
  if (first < 0xF0 && continuation(1) && continuation(2))
    return ((first & 0x0F) * 4096) | ((byte(1) & 0x3F) * 64) | (byte(2) & 0x3F);
  return first;
}

// Copies the bytes from start up to but not including end. An empty or reversed range gives an
// empty string; positions are not clamped here, so callers pass ones that lie inside the document.
std::string Bytes(const CSEDocument& doc, int start, int end) {
  std::string text;
  if (end <= start) return text;
  text.resize(static_cast<size_t>(end - start));
  doc.Buffer().CopyByteRange(start, text.data(), end - start);
  return text;
}

}  // namespace

// The result points to a string literal, so it stays valid after the call and nobody frees it. A
// mode other than CRLF or CR gives a lone LF.
const char* CSEEditor::LineEndText() const {
  switch (boundDoc->LineEndMode()) {
    case SE_EOL_CRLF:
      return "\r\n";
    case SE_EOL_CR:
      return "\r";
    default:
      return "\n";
  }
}

// ---- Typing

void CSEEditor::InsertTypedBytes(const char* bytes, int length, bool doubleByteChar) {
  if (bytes == nullptr || length <= 0) return;
  CSEDocument& doc = *boundDoc;
  // Must be read before ClearSelection collapses the selection: typing over a selection replaces
  // just that text and does not also overtype the next character.
  const bool hadSelection = !SelectionEmpty();
  ClearSelection();
  bool grouped = false;
  // Overtyping stops at the document's end, at protected text and at a line end, so typing at the
  // end of a line lengthens it instead of joining the next one. The length test comes before
  // CharAt reads the byte.
  if (overtype != 0 && !hadSelection && !RangeHasProtectedStyle(caretPos, caretPos + 1) &&
      caretPos < doc.Length() && !IsLineEndByte(doc.CharAt(caretPos))) {
    // Deletion and insertion share one group, so a single undo brings the overtyped character
    // back.
    doc.BeginUndoGroup();
    grouped = true;
    doc.DeleteCharAt(caretPos);
  }
  if (doc.InsertString(caretPos, bytes, length)) SetSelection(caretPos + length, caretPos + length);
  if (grouped) doc.EndUndoGroup();
  // New text can change how many rows the line takes. Just the caret's line is wrapped again, and
  // the window is redrawn when that reports a change.
  if (lineWrapping != SE_WRAP_NONE) {
    CSEDC surface;
    WindowSurface(surface);
    if (surface.IsReady() && WrapDocumentLine(surface, doc.LineFromPosition(caretPos))) Redraw();
    ResetScrollBars();
  }
  BringCaretIntoView(true, true, true);
  ResetCaretBlink();
  if (keepCaretX == 0) RememberCaretX();
  doc.StyleUpTo(caretPos + length - 1);
  // The notification goes out last, so a host that handles it finds the caret already placed.
  SourceEditorNotification notification{};
  notification.code = EDN_CHAR_TYPED;
  notification.typedChar = TypedCharacter(bytes, length, doubleByteChar);
  Notify(notification);
}

// Taking the address of the parameter is fine because the bytes are used only during the call. The
// byte goes through the whole typing path, overtype included.
void CSEEditor::InsertTypedChar(char byte) { InsertTypedBytes(&byte, 1, false); }

// Unlike typing, this never looks at overtype: a line end is inserted and does not replace a
// character. It also remembers the caret's x whatever keepCaretX says.
void CSEEditor::InsertLineEnd() {
  CSEDocument& doc = *boundDoc;
  ClearSelection();
  const char* lineEnd = LineEndText();
  const int length = static_cast<int>(std::strlen(lineEnd));
  if (doc.InsertString(caretPos, lineEnd, length)) {
    SetSelection(caretPos + length, caretPos + length);
    doc.StyleUpTo(caretPos + length - 1);
    // One notification per byte: CR LF reports 13 and then 10, both with the caret already behind
    // the pair.
    for (int i = 0; i < length; ++i) {
      SourceEditorNotification notification{};
      notification.code = EDN_CHAR_TYPED;
      notification.typedChar = static_cast<unsigned char>(lineEnd[i]);
      Notify(notification);
    }
  }
  RememberCaretX();
  ResetScrollBars();
  BringCaretIntoView(true, true, true);
  ResetCaretBlink();
}

// ---- Deleting

void CSEEditor::DeleteBack(bool mayDeleteLineEnd) {
  CSEDocument& doc = *boundDoc;
  // A selection is removed as a whole and no further character goes. If protected text keeps it in
  // place, the selection still collapses to the caret.
  if (!SelectionEmpty()) {
    ClearSelection();
    SetSelection(caretPos, caretPos);
  } else if (!RangeHasProtectedStyle(caretPos - 1, caretPos)) {
    const int line = doc.LineFromPosition(caretPos);
    const int column = doc.ColumnOfPosition(caretPos);
    const int indentation = doc.LineIndentWidth(line);
    // With mayDeleteLineEnd false, the caret at a line start deletes nothing, so lines are not
    // joined.
    if (!mayDeleteLineEnd && caretPos == doc.LineStart(line)) {
      // Nothing before the caret on this line.
    } else if (doc.BackspaceKeyUnindents() && column > 0 && column <= indentation) {
      const int size = std::max(doc.IndentSize(), 1);
      // Unindenting goes back to the previous multiple of size. With size 4, an indentation of 6
      // has remainder 2 and becomes 4; 8 has remainder 0 and loses a full 4. As indentation is
      // above 0 here, the result cannot be negative.
      const int remainder = indentation % size;
      doc.BeginUndoGroup();
      doc.SetLineIndentWidth(line, indentation - (remainder != 0 ? remainder : size));
      doc.EndUndoGroup();
      // The caret lands behind the new indentation, even if it stood in the middle of the old one.
      const int end = doc.IndentEndOf(line);
      SetSelection(end, end);
    } else {
      doc.DeleteCharBefore(caretPos);
    }
  }
  ResetCaretBlink();
}

// Works at the caret and ignores any selection; Clear calls it only when the selection is empty.
void CSEEditor::DeleteForward() {
  if (!RangeHasProtectedStyle(caretPos, caretPos + 1)) boundDoc->DeleteCharAt(caretPos);
  ResetCaretBlink();
}

void CSEEditor::Clear() {
  if (!SelectionEmpty()) {
    ClearSelection();
  } else if (!RangeHasProtectedStyle(caretPos, caretPos + 1)) {
    DeleteForward();
  }
  // Collapses the selection to the caret even when protected text prevented the deletion.
  SetSelection(caretPos, caretPos);
}

// Leaves an empty stream selection at the old selection's start. If the selection holds protected
// text, it returns with text, selection and shape untouched, so a caller cannot take an empty
// selection for granted.
void CSEEditor::ClearSelection() {
  if (SelectionHasProtectedStyle()) return;
  CSEDocument& doc = *boundDoc;
  // Taken before deleting, because the document's change notices move the selection.
  const int start = SelectionMin();
  if (selectionShape == SE_SEL_STREAM) {
    if (!SelectionEmpty()) {
      doc.BeginUndoGroup();
      doc.DeleteChars(start, SelectionMax() - start);
      doc.EndUndoGroup();
    }
  } else {
    CSelectionLines pieces(*this, false);
    doc.BeginUndoGroup();
    while (pieces.Iterate()) {
      // A piece can be empty, for example where a line is too short to reach into the rectangle.
      if (pieces.end > pieces.start) doc.DeleteChars(pieces.start, pieces.end - pieces.start);
    }
    doc.EndUndoGroup();
    // The shape changes only after the walk, since the pieces are taken from this editor's
    // selection.
    selectionShape = SE_SEL_STREAM;
  }
  SetSelection(start, start);
}

void CSEEditor::ClearAll() {
  CSEDocument& doc = *boundDoc;
  doc.BeginUndoGroup();
  if (doc.Length() > 0) doc.DeleteChars(0, doc.Length());
  // A read-only buffer has kept its lines, so the row map must keep them too. Otherwise the map is
  // rebuilt for the lines now present.
  if (!doc.Buffer().IsReadOnly()) {
    rowMap.FreeRunLists();
    rowMap.AddLines(1, doc.NumberOfLines() - 1);
  }
  doc.EndUndoGroup();
  anchor = 0;
  caretPos = 0;
  SetFirstLine(0);
  SyncVerticalThumb();
  ResetStylesAndRepaint();
}

// Resets indicators, style bytes, hidden lines and fold levels over the whole document.
void CSEEditor::WipeStyling() {
  CSEDocument& doc = *boundDoc;
  CDecorationList& decorations = doc.Decorations();
  // The loop below selects other indicators in order to fill them, so the active one and its value
  // are saved here and put back afterwards.
  const int active = decorations.ActiveIndicator();
  const int value = decorations.ActiveValue();
  for (int indicator = 0; indicator < 9; ++indicator) {
    if (decorations.Find(indicator) == nullptr) continue;
    decorations.SelectIndicator(indicator);
    doc.FillIndicatorRange(0, 0, doc.Length());
  }
  decorations.SelectIndicator(active);
  decorations.SelectFillValue(value);
  doc.BeginStylingAt(0);
  doc.StyleNextRun(doc.Length(), 0);
  // Lines are shown and marked expanded along with the loss of the fold levels: a block left
  // hidden would have no header through which FlipFold could open it.
  rowMap.ShowEverything();
  for (int line = 0; line < doc.NumberOfLines(); ++line) rowMap.MarkExpanded(line, true);
  doc.Buffer().ResetFoldLevels();
  ResetScrollBars();
  Redraw();
}

// ---- Tab

void CSEEditor::TabIndent(bool forwards) {
  CSEDocument& doc = *boundDoc;
  const int caretLine = doc.LineFromPosition(caretPos);
  const int anchorLine = doc.LineFromPosition(anchor);
  // Across several lines Tab shifts whole lines; within one line it works at the caret.
  if (caretLine != anchorLine) {
    const int upper = std::min(caretLine, anchorLine);
    int lower = std::max(caretLine, anchorLine);
    if (SelectionMax() == doc.LineStart(lower)) --lower;
    doc.BeginUndoGroup();
    doc.Indent(forwards, lower, upper);
    doc.EndUndoGroup();
    // Widens a selection edge to whole lines. An edge at a line start stays, the earlier edge goes
    // back to its line start, and the later one goes on to the start of the next line.
    const auto wholeLineEdge = [&doc](int position, int other) {
      const int line = doc.LineFromPosition(position);
      const int start = doc.LineStart(line);
      return position != start && position > other ? doc.LineStart(line + 1) : start;
    };
    // Both edges are computed before SetSelection, because each depends on the current caretPos
    // and anchor.
    const int newCaret = wholeLineEdge(caretPos, anchor);
    const int newAnchor = wholeLineEdge(anchor, caretPos);
    SetSelection(newCaret, newAnchor);
    return;
  }
  // Backwards within one line only moves the caret; no text is deleted.
  if (!forwards) {
    const int lineStart = doc.LineStart(caretLine);
    const int column = doc.ColumnOfPosition(caretPos);
    const int width = std::max(doc.TabColumns(), 1);
    // The nearest tab stop left of the caret: with width 4, column 8 gives 7 / 4 * 4 = 4, and
    // column 6 also gives 4. Column 0 with width 1 would give -1, hence the lower bound.
    const int stop = std::max((column - 1) / width * width, 0);
    int position = caretPos;
    // Steps by whole characters, and a tab may carry the position past the stop in one step.
    while (position > lineStart && doc.ColumnOfPosition(position) > stop)
      position = doc.SnapOutOfChar(position - 1, -1, true, true);
    MoveCaretTo(position, 0, true);
    return;
  }
  doc.BeginUndoGroup();
  ClearSelection();
  const int line = doc.LineFromPosition(caretPos);
  const int column = doc.ColumnOfPosition(caretPos);
  if (column > doc.LineIndentWidth(line) || !doc.TabKeyIndents()) {
    // When tabs are in use and a space precedes the caret, the run of spaces is replaced by tabs;
    // otherwise a tab is simply inserted.
    if (!doc.UseTabs() || column == 0 || doc.CharAt(caretPos - 1) != ' ') {
      if (doc.InsertChar(caretPos, '\t')) SetSelection(caretPos + 1, caretPos + 1);
    } else {
      const int lineStart = doc.LineStart(line);
      int spaces = 0;
      while (caretPos - spaces > lineStart && doc.CharAt(caretPos - spaces - 1) == ' ') ++spaces;
      const int width = std::max(doc.TabColumns(), 1);
      // Spaces left once those since the last tab stop are taken off. With width 4, "abc" and 4
      // spaces end at column 7: rest is 4 - 3 = 1, so tabs is 0 + 1 + 1 = 2, reaching columns 4
      // and 8. With a single space at column 7, rest is -2 and one tab remains.
      const int rest = spaces - column % width;
      int tabs = rest / width + 1 + (rest % width > 0 ? 1 : 0);
      tabs = std::clamp(tabs, 1, 999);
      // Computed before DeleteChars, which moves caretPos.
      const int start = caretPos - spaces;
      doc.DeleteChars(start, spaces);
      const std::string text(static_cast<size_t>(tabs), '\t');
      if (doc.InsertString(start, text.data(), tabs)) SetSelection(start + tabs, start + tabs);
    }
  } else if (doc.InsertChar(caretPos, '\t')) {
    SetSelection(caretPos + 1, caretPos + 1);
  }
  doc.EndUndoGroup();
}

// ---- Clipboard records

void CSEEditor::Cut() {
  CSEDocument& doc = *boundDoc;
  // The warning comes before the test, so an attempt on a read-only document is still reported.
  // After a refusal nothing is copied either.
  doc.WarnIfReadOnly();
  if (doc.Buffer().IsReadOnly() || SelectionHasProtectedStyle()) return;
  CopySelectionToClipboard();
  ClearSelection();
}

void CSEEditor::FillCopyText(CCopyText& record, bool caretLineWhenEmpty) {
  const CSEDocument& doc = *boundDoc;
  std::string text;
  bool lines = false;
  if (selectionShape == SE_SEL_STREAM) {
    if (caretLineWhenEmpty && SelectionEmpty()) {
      const int line = doc.LineFromPosition(caretPos);
      // The line end is added from the document's mode, so the last line, which has none of its
      // own, is copied as a full line too.
      text = Bytes(doc, doc.LineStart(line), doc.LineEnd(line)) + LineEndText();
      lines = true;
    } else {
      text = Bytes(doc, SelectionMin(), SelectionMax());
    }
  } else {
    CSelectionLines pieces(*this);
    while (pieces.Iterate()) {
      text += Bytes(doc, pieces.start, pieces.end);
      // Rectangle pieces stop short of the line ends, so each row gets one to keep the rows apart.
      if (selectionShape == SE_SEL_RECTANGLE) text += LineEndText();
    }
    lines = selectionShape == SE_SEL_LINES;
  }
  const CTextStyle* base = viewSettings.StyleAt(0);
  // The length handed over counts the closing NUL. Without a style 0 the character set is 0.
  record.Set(text.c_str(), static_cast<int>(text.size()) + 1, doc.CodePage(),
             base != nullptr ? base->characterSet : 0, selectionShape == SE_SEL_RECTANGLE, lines);
}

void CSEEditor::CopyLineOrSelection() {
  CCopyText record;
  FillCopyText(record, true);
  PutTextOnClipboard(record);
}

void CSEEditor::CopySpanToClipboard(int start, int end) {
  const CSEDocument& doc = *boundDoc;
  // Out-of-range positions are brought into the document first, as Bytes does not check them. The
  // selection plays no part here.
  start = doc.ClampToDocument(start);
  end = doc.ClampToDocument(end);
  const std::string text = Bytes(doc, start, end);
  const CTextStyle* base = viewSettings.StyleAt(0);
  CCopyText record;
  record.Set(text.c_str(), static_cast<int>(text.size()) + 1, doc.CodePage(),
             base != nullptr ? base->characterSet : 0, false, false);
  PutTextOnClipboard(record);
}

void CSEEditor::CopyGivenText(int length, const char* text) {
  // INT_MAX is refused because length + 1 below would overflow. A length of 0 is accepted and
  // gives an empty record.
  if (text == nullptr || length < 0 || length == INT_MAX) return;
  // The record ends with a NUL of its own: of the host's buffer only the length bytes are read.
  const std::string given(text, static_cast<size_t>(length));
  const CTextStyle* base = viewSettings.StyleAt(0);
  CCopyText record;
  record.Set(given.c_str(), length + 1, boundDoc->CodePage(), base != nullptr ? base->characterSet : 0, false,
             false);
  PutTextOnClipboard(record);
}

// ---- Undo

void CSEEditor::Undo() {
  CSEDocument& doc = *boundDoc;
  if (!doc.Buffer().CanUndo()) return;
  RepaintCaret();
  const int position = doc.Undo();
  // A negative result carries no position, so the selection stays where the change notices left
  // it.
  if (position >= 0) SetSelection(position, position);
  BringCaretIntoView(true, true, true);
}

void CSEEditor::Redo() {
  CSEDocument& doc = *boundDoc;
  if (!doc.Buffer().CanRedo()) return;
  const int position = doc.Redo();
  // As in Undo, a negative position leaves the selection alone.
  if (position >= 0) SetSelection(position, position);
  BringCaretIntoView(true, true, true);
}

// ---- Lines and case

void CSEEditor::DuplicateSelection(bool wholeCaretLine) {
  CSEDocument& doc = *boundDoc;
  if (SelectionEmpty() || wholeCaretLine) {
    const int line = doc.LineFromPosition(caretPos);
    const int end = doc.LineEnd(line);
    const std::string text = Bytes(doc, doc.LineStart(line), end);
    const char* lineEnd = LineEndText();
    const int lineEndLength = static_cast<int>(std::strlen(lineEnd));
    // The line end goes in before the copy, which also works on a last line without one: "ab" with
    // CR LF gets the pair at 2 and the copy at 4. If the first insertion is refused, the second
    // position would be wrong, so it is skipped.
    if (doc.InsertString(end, lineEnd, lineEndLength))
      doc.InsertString(end + lineEndLength, text.data(), static_cast<int>(text.size()));
    return;
  }
  const std::string text = Bytes(doc, SelectionMin(), SelectionMax());
  doc.InsertString(SelectionMax(), text.data(), static_cast<int>(text.size()));
}

void CSEEditor::SwapWithPreviousLine() {
  CSEDocument& doc = *boundDoc;
  const int line = doc.LineFromPosition(caretPos);
  if (line == 0) return;
  const int upperStart = doc.LineStart(line - 1);
  const int upperEnd = doc.LineEnd(line - 1);
  const int lowerStart = doc.LineStart(line);
  const std::string upper = Bytes(doc, upperStart, upperEnd);
  const std::string lower = Bytes(doc, lowerStart, doc.LineEnd(line));
  const int lineEndLength = lowerStart - upperEnd;
  doc.BeginUndoGroup();
  // The lower text goes first, so the upper line's positions still hold. The line end between the
  // two is never touched.
  doc.DeleteChars(lowerStart, static_cast<int>(lower.size()));
  doc.DeleteChars(upperStart, static_cast<int>(upper.size()));
  doc.InsertString(upperStart, lower.data(), static_cast<int>(lower.size()));
  // For "ab" LF "cde", deleting leaves the LF; "cde" goes in at 0 and "ab" at 0 + 3 + 1 = 4,
  // behind the LF.
  doc.InsertString(upperStart + static_cast<int>(lower.size()) + lineEndLength, upper.data(),
                   static_cast<int>(upper.size()));
  doc.EndUndoGroup();
  MoveCaretTo(doc.LineStart(line), 0, true);
}

void CSEEditor::ConvertSelectedTextCase(bool upper) {
  CSEDocument& doc = *boundDoc;
  doc.BeginUndoGroup();
  if (selectionShape == SE_SEL_STREAM) {
    // Saved because changing the text moves the selection; a stream selection is put back, while
    // the other shapes collapse to the old caret.
    const int oldCaret = caretPos;
    const int oldAnchor = anchor;
    doc.ChangeCase(SelectionMin(), SelectionMax(), upper);
    SetSelection(oldCaret, oldAnchor);
  } else {
    const int oldCaret = caretPos;
    CSelectionLines pieces(*this);
    while (pieces.Iterate()) doc.ChangeCase(pieces.start, pieces.end, upper);
    CollapseSelection(oldCaret);
  }
  doc.EndUndoGroup();
}

// ---- Column insertion and drops

void CSEEditor::InsertColumnText(int position, const char* text, int length) {
  CSEDocument& doc = *boundDoc;
  if (text == nullptr || doc.Buffer().IsReadOnly() || SelectionHasProtectedStyle()) return;
  doc.BeginUndoGroup();
  // Measured before anything is inserted: each later row starts at this same x.
  const int x = ColumnX(position);
  int line = doc.LineFromPosition(position);
  int caret = position;
  bool previousWasCr = false;
  for (int i = 0; i < length; ++i) {
    const char byte = text[i];
    if (!IsLineEndByte(byte)) {
      if (doc.InsertString(caret, &byte, 1)) ++caret;
      previousWasCr = false;
      continue;
    }
    // The LF of a CR LF pair is skipped, so the pair moves down one line and not two.
    const bool pairTail = byte == '\n' && previousWasCr;
    previousWasCr = byte == '\r';
    if (pairTail) continue;
    ++line;
    // Text with more rows than the document has lines below adds lines at the end.
    if (line >= doc.NumberOfLines()) {
      const char* lineEnd = LineEndText();
      doc.InsertString(doc.Length(), lineEnd, static_cast<int>(std::strlen(lineEnd)));
    }
    caret = PositionAtX(line, x);
    // Padding is for text still to come: the LF that ends a CR LF pair brings none.
    const int rest = byte == '\r' && i + 1 < length && text[i + 1] == '\n' ? i + 2 : i + 1;
    // A space of an invisible style measures nothing: padding would never reach x.
    while (rest < length && ColumnX(caret) < x) {
      const int before = ColumnX(caret);
      // A refused insertion would leave the caret's x unchanged and the loop without an end.
      if (!doc.InsertChar(caret, ' ')) break;
      ++caret;
      if (ColumnX(caret) <= before) break;
    }
  }
  doc.EndUndoGroup();
  SetSelection(position, position);
}

void CSEEditor::DropText(int position, const char* text, bool moving, bool rectangular) {
  if (text == nullptr) return;
  CSEDocument& doc = *boundDoc;
  const bool ownDrag = dragPhase == 2;
  if (ownDrag) dragLeftWindow = 0;
  const bool onEdge = position == SelectionMin() || position == SelectionMax();
  // Dropping dragged text inside its own selection changes nothing but the selection. Copying to
  // one of its edges is the exception, since that duplicates the text.
  if (ownDrag && CompareWithSelection(position) == 0 && !(onEdge && !moving)) {
    CollapseSelection(position);
    return;
  }
  doc.BeginUndoGroup();
  if (ownDrag && moving) {
    int before = 0;
    if (rectangular || selectionShape == SE_SEL_LINES) {
      CSelectionLines pieces(*this);
      while (pieces.Iterate()) {
        // Counts the selected bytes in front of the drop position; a piece that spans it counts
        // only up to it.
        if (pieces.start < position) before += std::min(pieces.end, position) - pieces.start;
      }
    } else if (SelectionMin() < position) {
      before = SelectionMax() - SelectionMin();
    }
    // Protected or read-only text stays: the position moves only by what went.
    const int length = doc.Length();
    ClearSelection();
    // Dragging 10 to 15 onto 20 removes 5 bytes, so the drop moves to 15. If ClearSelection
    // removed nothing, the difference is 0 and the position stays.
    position -= std::clamp(length - doc.Length(), 0, before);
  }
  position = SnapPosition(position, Direction(position, caretPos));
  const int length = static_cast<int>(std::strlen(text));
  if (rectangular) {
    InsertColumnText(position, text, length);
  } else if (doc.InsertString(position, text, length)) {
    // Caret behind the text and anchor before it: the dropped text ends up selected.
    SetSelection(position + length, position);
  }
  doc.EndUndoGroup();
}

}  // namespace velmora
