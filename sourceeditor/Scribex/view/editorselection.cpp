// The selection model and caret movement.
#include <algorithm>

#include "view/editor.h"

namespace velmora {

namespace {

int DirectionOf(int from, int to) { return to > from ? 1 : (to < from ? -1 : 0); }

}  // namespace

// ---- CSelectionLines

CSelectionLines::CSelectionLines(CSEEditor& editor, bool forwards)
    : firstLine(editor.Document().LineFromPosition(editor.SelectionMin())),
      lastLine(editor.Document().LineFromPosition(editor.SelectionMax())),
      editor_(editor),
      forwards_(forwards),
      selStart_(editor.SelectionMin()),
      selEnd_(editor.SelectionMax()),
      leftX_(std::min(editor.anchorColumnX, editor.caretColumnX)),
      rightX_(std::max(editor.anchorColumnX, editor.caretColumnX)) {
  // The lines, positions and x limits are copied at construction, so a walk keeps those bounds
  // even if the selection moves meanwhile. The shape is still read from the editor in SetAt.
  Reset();
}

void CSelectionLines::Reset() { line_ = forwards_ ? firstLine : lastLine; }

// Sets start and end to the selected piece of one line. Both stay -1 for a line outside the
// selection, which is how Iterate knows that the walk is over.
void CSelectionLines::SetAt(int line) {
  start = -1;
  end = -1;
  if (line < firstLine || line > lastLine) return;
  const CSEDocument& doc = editor_.Document();
  switch (editor_.selectionShape) {
    case SE_SEL_RECTANGLE:
      start = editor_.PositionAtX(line, leftX_);
      end = editor_.PositionAtX(line, rightX_);
      break;
    case SE_SEL_LINES:
      start = doc.LineStart(line);
      // The start of the next line is the end here, so the piece includes the line end characters.
      end = doc.LineStart(line + 1);
      break;
    default:
      // Only the outer lines are cut short. With lines starting at 0, 5 and 10, a selection from 3
      // to 12 gives 3 to 5, 5 to 10 and 10 to 12.
      start = line == firstLine ? selStart_ : doc.LineStart(line);
      end = line == lastLine ? selEnd_ : doc.LineStart(line + 1);
      break;
  }
}

// Loads a line and then steps, so it is called before the first piece is read. Once it has
// answered false, Reset is needed for another walk.
bool CSelectionLines::Iterate() {
  SetAt(line_);
  line_ += forwards_ ? 1 : -1;
  return start != -1;
}

// ---- Selection primitives

void CSEEditor::SetSelection(int caret, int anchorPosition) {
  const CSEDocument& doc = *boundDoc;
  caret = doc.ClampToDocument(caret);
  anchorPosition = doc.ClampToDocument(anchorPosition);
  if (caret != caretPos || anchorPosition != anchor) {
    // The repaint compares the new ends with caretPos and anchor, so it must come before they are
    // overwritten.
    RepaintSelectionChange(caret, anchorPosition, true);
    caretPos = caret;
    anchor = anchorPosition;
  }
  UpdateColumnBounds();
  TakeSelectionOwnership();
}

// The anchor stays, so only the text between the old and new caret is repainted, unless the
// selection is rectangular.
void CSEEditor::MoveCaretKeepAnchor(int position) {
  position = boundDoc->ClampToDocument(position);
  if (position != caretPos) {
    RepaintSelectionChange(position, anchor, false);
    caretPos = position;
  }
  UpdateColumnBounds();
  TakeSelectionOwnership();
}

void CSEEditor::CollapseSelection(int position) {
  // The shape is set before SetSelection, so UpdateColumnBounds already sees a stream selection
  // and leaves the column bounds alone.
  selectionShape = SE_SEL_STREAM;
  extendOnMove = 0;
  SetSelection(position, position);
}

void CSEEditor::RepaintSelectionChange(int newCaret, int newAnchor, bool whole) {
  // In a rectangle a caret move can change the piece on every line, so the range between the two
  // carets is not enough.
  if (newAnchor != anchor || selectionShape == SE_SEL_RECTANGLE) whole = true;
  if (whole) {
    InvalidatePositions(std::min({newCaret, caretPos, anchor, newAnchor}),
                        std::max({newCaret + 1, caretPos, anchor, newAnchor}));
  } else {
    // With the caret going from 10 to 14, positions 10 to 15 are invalidated; the added one covers
    // the character at the new caret.
    InvalidatePositions(std::min(caretPos, newCaret), std::max(caretPos, newCaret + 1));
  }
  viewStatePending = 1;
}

// A rectangle is kept as two x values, from which CSelectionLines finds the positions on each
// line.
void CSEEditor::UpdateColumnBounds() {
  if (selectionShape != SE_SEL_RECTANGLE) return;
  anchorColumnX = ColumnX(anchor);
  caretColumnX = ColumnX(caretPos);
}

void CSEEditor::SelectAll() {
  SetSelection(0, boundDoc->Length());
  Redraw();
}

void CSEEditor::SelectLines(int currentLine, int anchorLine) {
  const CSEDocument& doc = *boundDoc;
  if (anchorLine < currentLine) {
    SetSelection(doc.LineStart(currentLine + 1), doc.LineStart(anchorLine));
  } else if (anchorLine > currentLine) {
    SetSelection(doc.LineStart(currentLine), doc.LineStart(anchorLine + 1));
  } else {
    SetSelection(doc.LineStart(currentLine + 1), doc.LineStart(currentLine));
  }
}

// Answers -1 before, 0 inside and 1 after the selection, with both ends counted as inside. Outside
// stream selections, a position between the overall ends can still miss the piece on its own line,
// so that piece decides.
int CSEEditor::CompareWithSelection(int position) {
  position = SnapPosition(position, DirectionOf(position, caretPos));
  if (position < SelectionMin()) return -1;
  if (position > SelectionMax()) return 1;
  if (selectionShape == SE_SEL_STREAM) return 0;
  CSelectionLines pieces(*this);
  pieces.SetAt(boundDoc->LineFromPosition(position));
  if (position < pieces.start) return -1;
  if (position > pieces.end) return 1;
  return 0;
}

bool CSEEditor::PointHitsSelection(POINT point) {
  const int position = PositionAtPoint(point);
  if (CompareWithSelection(position) != 0) return false;
  int start = SelectionMin();
  int end = SelectionMax();
  if (selectionShape != SE_SEL_STREAM) {
    CSelectionLines pieces(*this);
    pieces.SetAt(boundDoc->LineFromPosition(position));
    start = pieces.start;
    end = pieces.end;
  }
  // The end positions compare as inside, so the x coordinate settles on which side of the edge the
  // point lies.
  if (position == start && point.x < ClientPointOf(position).x) return false;
  if (position == end && point.x > ClientPointOf(position).x) return false;
  return true;
}

// The two ends may come in either order, and an empty range has no protected text.
bool CSEEditor::RangeHasProtectedStyle(int a, int b) {
  if (!viewSettings.AnyStyleProtected()) return false;
  const CTextBuffer& buffer = boundDoc->Buffer();
  for (int position = std::min(a, b); position < std::max(a, b); ++position) {
    const CTextStyle* style = viewSettings.StyleAt(buffer.StyleAt(position) & 0xFF);
    if (style != nullptr && style->IsProtected()) return true;
  }
  return false;
}

bool CSEEditor::SelectionHasProtectedStyle() {
  if (selectionShape == SE_SEL_STREAM) return RangeHasProtectedStyle(SelectionMin(), SelectionMax());
  // Goes piece by piece, so protected text lying between the pieces of a rectangle does not count.
  CSelectionLines pieces(*this);
  while (pieces.Iterate()) {
    if (RangeHasProtectedStyle(pieces.start, pieces.end)) return true;
  }
  return false;
}

// ---- Caret movement

int CSEEditor::SnapPosition(int position, int direction, bool checkLineEnd) {
  const CSEDocument& doc = *boundDoc;
  position = doc.SnapOutOfChar(position, direction, checkLineEnd, true);
  // Direction 0 only moves the position out of the middle of a character; protected runs are
  // skipped only with a direction.
  if (direction == 0 || !viewSettings.AnyStyleProtected()) return position;
  const CTextBuffer& buffer = doc.Buffer();
  const auto isProtected = [&](int at) {
    const CTextStyle* style = viewSettings.StyleAt(buffer.StyleAt(at) & 0xFF);
    return style != nullptr && style->IsProtected();
  };
  // A position at the near edge of a run stays put. With bytes 5 to 8 protected, moving forwards 5
  // stays and 6 becomes 9; moving backwards 9 stays and 7 becomes 5.
  if (direction > 0) {
    if (position > 0 && isProtected(position - 1)) {
      while (position < doc.Length() && isProtected(position)) ++position;
    }
  } else if (position < doc.Length() && isProtected(position)) {
    while (position > 0 && isProtected(position - 1)) --position;
  }
  return position;
}

// A position on a hidden line goes to a displayed one: to the start of its line when moving
// forwards, otherwise to the end.
int CSEEditor::VisiblePosition(int position, int direction) {
  const CSEDocument& doc = *boundDoc;
  position = SnapPosition(doc.ClampToDocument(position), direction);
  const int line = doc.LineFromPosition(position);
  if (rowMap.IsShown(line)) return position;
  int row = rowMap.RowOfDocLine(line);
  if (direction < 0) --row;
  // The step back can give -1 and a row can lie past the last one; the inner max keeps the range
  // valid when no rows are displayed.
  row = std::clamp(row, 0, std::max(rowMap.DisplayLineCount() - 1, 0));
  const int shown = rowMap.DocLineOfRow(row);
  return direction > 0 ? doc.LineStart(shown) : doc.LineEnd(shown);
}

// Mode 0 collapses the selection unless extendOnMove is set, 1 extends as a stream and 2 as a
// rectangle. The shape is set before the caret moves, because the repaint and the column bounds
// depend on it. The notification is sent even if the caret ends where it was.
void CSEEditor::MoveCaretTo(int position, int mode, bool makeVisible) {
  position = boundDoc->ClampToDocument(position);
  position = SnapPosition(position, DirectionOf(caretPos, position));
  if (mode == 1) selectionShape = SE_SEL_STREAM;
  if (mode == 2) selectionShape = SE_SEL_RECTANGLE;
  if (mode != 0 || extendOnMove != 0) {
    MoveCaretKeepAnchor(position);
  } else {
    CollapseSelection(position);
  }
  ResetCaretBlink();
  if (makeVisible) BringCaretIntoView(true, true, true);
  SourceEditorNotification notification{};
  notification.code = EDN_CARET_MOVED;
  notification.position = caretPos;
  Notify(notification);
}

// The vertical moves aim at this x and do not store it again, so the caret regains its column
// after crossing a shorter line.
void CSEEditor::RememberCaretX() { rememberedCaretX = ClientPointOf(caretPos).x; }

void CSEEditor::MoveVertically(int direction, int mode) {
  const POINT point = ClientPointOf(caretPos);
  int target = PositionAtPoint({rememberedCaretX, point.y + direction * viewSettings.lineHeight});
  // The point one row up can still resolve to a position on the caret's own row, so the target
  // steps back until its y differs or it reaches 0.
  if (direction < 0) {
    while (target > 0 && ClientPointOf(target).y == point.y) target = SnapPosition(target - 1, -1);
  }
  MoveCaretTo(target, mode, true);
}

void CSEEditor::CaretPageStep(int direction, int mode, bool stuttered) {
  const int lineHeight = viewSettings.lineHeight;
  const int lines = CountWholeRows(false);
  // One row of the old page stays in view: 20 whole rows scroll by 19. A view of one row or less
  // still moves by 1.
  const int linesToScroll = lines >= 2 ? lines - 1 : 1;
  const int caretRow = RowOfPosition(caretPos);
  const int pageTopStop = firstRowShown + caretZoneY;
  const int pageBottomStop =
      RowOfPosition(PositionAtPoint({rememberedCaretX, direction * lineHeight * linesToScroll})) -
      caretZoneY - 1;
  int newTop = firstRowShown;
  int target = 0;
  // A stuttered step first takes the caret to the edge of the current page; once it is there, the
  // next step scrolls.
  if (stuttered && direction < 0 && caretRow > pageTopStop) {
    target = PositionAtPoint({rememberedCaretX, lineHeight * caretZoneY});
  } else if (stuttered && direction > 0 && caretRow < pageBottomStop) {
    target = PositionAtPoint({rememberedCaretX, lineHeight * (linesToScroll - caretZoneY)});
  } else {
    newTop = std::clamp(firstRowShown + direction * linesToScroll, 0, MaxFirstRow());
    // Client coordinates depend on the first row shown, so the target is found before SetFirstLine
    // changes it.
    target = PositionAtPoint(
        {rememberedCaretX, ClientPointOf(caretPos).y + direction * lineHeight * linesToScroll});
  }
  if (newTop == firstRowShown) {
    MoveCaretTo(target, mode, true);
    return;
  }
  SetFirstLine(newTop);
  MoveCaretTo(target, mode, true);
  Redraw();
  SyncVerticalThumb();
}

void CSEEditor::MoveParagraph(int direction, int mode) {
  CSEDocument& doc = *boundDoc;
  const int startLine = doc.LineFromPosition(caretPos);
  do {
    const int target = direction <= 0 ? doc.PreviousParagraph(caretPos) : doc.NextParagraph(caretPos);
    MoveCaretTo(target, mode, true);
    // At the end of the text on a hidden line no further paragraph can end the loop. A plain move
    // goes back to the end of the starting line, while an extending one leaves the caret at the
    // end.
    if (direction > 0 && caretPos == doc.Length() && !rowMap.IsShown(doc.LineFromPosition(caretPos))) {
      if (mode == 0) MoveCaretTo(doc.LineEnd(startLine), 0, true);
      return;
    }
  } while (!rowMap.IsShown(doc.LineFromPosition(caretPos)));
}

void CSEEditor::KeepCaretInView(bool makeVisible) {
  const RECT text = TextAreaRect();
  const POINT point = ClientPointOf(caretPos);
  const int lineHeight = viewSettings.lineHeight;
  if (point.y < text.top) {
    MoveCaretTo(PositionAtPoint({rememberedCaretX, text.top}), 0, makeVisible);
  } else if (point.y + lineHeight - 1 >= text.bottom) {
    // Top of the last row that fits entirely: 20 rows of 16 pixels from top 0 give 304.
    const int lastWhole = text.top + (CountWholeRows(false) - 1) * lineHeight;
    MoveCaretTo(PositionAtPoint({rememberedCaretX, lastWhole}), 0, makeVisible);
  }
}

void CSEEditor::GoToLine(int line, bool centre) {
  CSEDocument& doc = *boundDoc;
  line = std::clamp(line, 0, doc.NumberOfLines());
  if (!centre) {
    CollapseSelection(doc.LineStart(line));
    ResetCaretBlink();
    BringCaretIntoView(true, true, true);
    return;
  }
  RevealLine(line, false);
  const int lines = CountWholeRows(false);
  const int row = rowMap.RowOfDocLine(line);
  int first = line;
  if (row >= firstRowShown + lines) {
    first = std::min(line + lines / 2, doc.NumberOfLines());
  } else if (row < firstRowShown) {
    first = std::max(line - lines / 2, 0);
  }
  CollapseSelection(doc.LineStart(first));
  ResetCaretBlink();
  BringCaretIntoView(true, true, true);
  CollapseSelection(doc.LineStart(line));
}

}  // namespace velmora
