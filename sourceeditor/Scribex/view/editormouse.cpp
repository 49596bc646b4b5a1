// The mouse: press with its click counts and margins, captured moves with autoscroll, release
// and the drop of a drag from this window; the drop mark, hot spots and margin cursors.
#include <algorithm>

#include "view/editor.h"

namespace velmora {

namespace {

// Gives the sign of the step from one position to another. Callers pass a raw mouse position and
// the caret, so with the mouse at 10 and the caret at 4 the result is -1 and SnapPosition is told
// to move towards the caret.
int Direction(int from, int to) { return to > from ? 1 : (to < from ? -1 : 0); }

int KeyFlags(bool shift, bool ctrl, bool alt) {
  return (shift ? EDN_KEY_SHIFT : 0) | (ctrl ? EDN_KEY_CTRL : 0) | (alt ? EDN_KEY_ALT : 0);
}

}  // namespace

// A position at or past the end of the document is rejected first because there is no style byte
// to read there. The mask keeps the style index within 0 to 255 even if the byte arrives
// sign-extended.
bool CSEEditor::PositionIsHotspot(int position) {
  const CSEDocument& doc = *boundDoc;
  if (position < 0 || position >= doc.Length()) return false;
  const CTextStyle* style = viewSettings.StyleAt(doc.Buffer().StyleAt(position) & 0xFF);
  return style != nullptr && style->hotSpot != 0;
}

// Walks the margins from the left edge, adding up widths; each one covers its left edge but not
// its right. With widths 16, 0 and 20, x = 16 falls in margin 2, since a zero width never matches.
// The result is -1 outside the margins.
int CSEEditor::MarginAt(POINT point) {
  int left = 0;
  for (int m = 0; m < SE_MARGIN_COUNT; ++m) {
    const int width = viewSettings.margins[m].width;
    if (width > 0 && point.x >= left && point.x < left + width) return m;
    left += width;
  }
  return -1;
}

// The cursor foretells what PointerPress will do. In a fold margin a header line gets the arrow,
// because a press there does not select lines, while other lines get the margin cursor.
int CSEEditor::MarginCursor(POINT point) {
  const int margin = MarginAt(point);
  if (margin < 0) return SE_CURSOR_ARROW;
  const CMarginColumn& column = viewSettings.margins[margin];
  if (column.type == 1) return SE_CURSOR_MARGIN;
  if ((static_cast<unsigned>(column.mask) & SE_FOLD_MARKERS) != 0) {
    const int line = LineAtPoint(point);
    const bool header = line >= 0 && line < boundDoc->NumberOfLines() &&
                        (boundDoc->GetLevel(line) & SE_FOLD_HEADER_FLAG) != 0;
    return header ? SE_CURSOR_ARROW : SE_CURSOR_MARGIN;
  }
  return SE_CURSOR_ARROW;
}

// Press and release are paired through a flag kept on the document. A press counts only where an
// indicator covers the position, and the release is reported only if such a press is pending,
// wherever the pointer is by then. The flag changes before Notify, so a handler already sees the
// new state.
void CSEEditor::ReportIndicatorMouse(bool press, int position, bool shift, bool ctrl, bool alt) {
  CSEDocument& doc = *boundDoc;
  SourceEditorNotification notification{};
  notification.position = position;
  if (press) {
    if (position < 0 || position >= doc.Length() || doc.Decorations().IndicatorMaskAt(position) == 0) return;
    notification.code = EDN_MOUSE_DOWN_ON_INDICATOR;
    notification.keyFlags = KeyFlags(shift, ctrl, alt);
    doc.SetIndicatorPressPending(true);
  } else {
    if (!doc.IndicatorPressPending()) return;
    notification.code = EDN_MOUSE_UP_AFTER_INDICATOR;
    doc.SetIndicatorPressPending(false);
  }
  Notify(notification);
}

// A negative position removes the mark and is not snapped. The caret is repainted on both sides of
// the assignment so that the old place is erased as well as the new one drawn.
void CSEEditor::SetDropMark(int position) {
  if (position >= 0) position = SnapPosition(position, 1);
  lastDropMarkPos = position;
  if (position == dropMarkPos) return;
  caret.on = 1;
  SetTickTimer(true);
  RepaintCaret();
  dropMarkPos = position;
  RepaintCaret();
}

// Tracks the highlighted link as a range, with -1 for none. The range is the style run around the
// point, so moving within one link returns early without repainting. The old range must be
// invalidated before it is overwritten.
void CSEEditor::SetActiveHotspot(const POINT* point) {
  if (point == nullptr) {
    if (liveLinkFrom != -1) InvalidatePositions(liveLinkFrom, liveLinkTo);
    liveLinkFrom = -1;
    liveLinkTo = -1;
    return;
  }
  const CSEDocument& doc = *boundDoc;
  const int position = PositionAtPoint(*point);
  const bool singleLine = viewSettings.linksStopAtLineEnd != 0;
  const int from = doc.StyleRunEdge(position, -1, singleLine);
  const int to = doc.StyleRunEdge(position, 1, singleLine);
  if (from == liveLinkFrom && to == liveLinkTo) return;
  if (liveLinkFrom != -1) InvalidatePositions(liveLinkFrom, liveLinkTo);
  liveLinkFrom = from;
  liveLinkTo = to;
  InvalidatePositions(liveLinkFrom, liveLinkTo);
}

// ---- Press

void CSEEditor::PointerPress(POINT point, int time, bool doubleClick, bool shift, bool ctrl, bool alt) {
  CSEDocument& doc = *boundDoc;
  highlightLine2 = -1;
  mouseSeenAt = point;
  const int pressed = PositionAtPoint(point);
  const int newPos = SnapPosition(pressed, Direction(pressed, caretPos));
  extendOnMove = 0;
  dragPhase = 0;
  bool onFoldHeader = false;
  const int margin = ReportMarginPress(point, shift, ctrl, alt);
  if (margin >= 0) {
    const CMarginColumn& column = viewSettings.margins[margin];
    const auto mask = static_cast<unsigned>(column.mask);
    // A margin that shows any non-fold marker takes the whole press: the caret moves, the host is
    // told, and no capture or line selection starts.
    if ((mask & SE_NON_FOLD_MARKERS) != 0) {
      MoveCaretTo(newPos, 0, true);
      SourceEditorNotification notification{};
      notification.code = EDN_MARKER_MARGIN_PRESSED;
      Notify(notification);
      return;
    }
    if ((mask & SE_FOLD_MARKERS) == 0 && column.type != 1) return;
    if ((mask & SE_FOLD_MARKERS) != 0) {
      const int line = LineAtPoint(point);
      onFoldHeader =
          line >= 0 && line < doc.NumberOfLines() && (doc.GetLevel(line) & SE_FOLD_HEADER_FLAG) != 0;
    }
  }
  ReportIndicatorMouse(true, newPos, shift, ctrl, alt);
  // A shifted margin press extends the selection first, because the line selection further down
  // works out its fixed line from the updated caret and anchor.
  if (shift && margin >= 0) MoveCaretKeepAnchor(newPos);
  if (doubleClick && !onFoldHeader) {
    ChangeMouseCapture(true);
    CollapseSelection(newPos);
    // Double clicks toggle the unit: the first after a plain press turns on word selection (1),
    // and the next one goes back to characters (0) with a new origin.
    if (mouseSelectUnit != 0) {
      mouseSelectUnit = 0;
      extendOriginPos = caretPos;
    } else {
      mouseSelectUnit = 1;
    }
    if (mouseSelectUnit == 1) {
      if (caretPos < extendOriginPos) {
        SetSelection(doc.WordRunEdge(caretPos, -1, true), doc.WordRunEdge(extendOriginPos, 1, true));
      } else {
        SetSelection(doc.WordRunEdge(caretPos, 1, true), doc.WordRunEdge(extendOriginPos, -1, true));
      }
    }
    ReportDoubleClick(point, shift, ctrl, alt);
    if (PositionIsHotspot(newPos)) {
      SourceEditorNotification notification{};
      notification.code = EDN_LINK_DOUBLE_CLICK;
      notification.position = newPos;
      notification.keyFlags = KeyFlags(shift, ctrl, alt);
      Notify(notification);
    }
  } else if (!doubleClick) {
    mouseSelectUnit = 0;
    if (margin < 0 || onFoldHeader) {
      if (PositionIsHotspot(newPos)) {
        SourceEditorNotification notification{};
        notification.code = EDN_LINK_CLICK;
        notification.position = newPos;
        notification.keyFlags = KeyFlags(shift, ctrl, alt);
        Notify(notification);
      }
      // Pressing inside the selection only arms a drag and leaves the selection alone. PointerMove
      // starts the drag once the pointer has gone far enough; otherwise PointerRelease collapses
      // the selection as for a plain click.
      if (!shift && !onFoldHeader && !SelectionEmpty() && PointHitsSelection(point)) dragPhase = 1;
      if (!onFoldHeader) ChangeMouseCapture(true);
      if (dragPhase != 1) {
        SetDropMark(-1);
        if (!shift) CollapseSelection(newPos);
        selectionShape = alt ? SE_SEL_RECTANGLE : SE_SEL_STREAM;
        extendOriginPos = caretPos;
        UpdateColumnBounds();
      }
    } else {
      selectionShape = SE_SEL_STREAM;
      if (ctrl) {
        SelectAll();
        lastPressTime = time;
        return;
      }
      mouseSelectUnit = 2;
      if (shift) {
        marginAnchorLine = doc.LineFromPosition(caretPos < anchor ? anchor - 1 : anchor);
        SelectLines(LineAtPoint(point), marginAnchorLine);
      } else {
        marginAnchorLine = LineAtPoint(point);
        // Running to the start of the next line takes in the line end too.
        SetSelection(doc.LineStart(marginAnchorLine + 1), doc.LineStart(marginAnchorLine));
      }
      SetDropMark(-1);
      ChangeMouseCapture(true);
    }
  }
  lastPressTime = time;
  rememberedCaretX = point.x;
  ResetCaretBlink();
}

// ---- Move

void CSEEditor::AutoScroll(POINT point) {
  const RECT client = ClientRectangle();
  const int lineHeight = std::max(viewSettings.lineHeight, 1);
  const int rows = rowMap.DisplayLineCount();
  const auto rowAt = [&](int y) {
    // Division truncates towards zero, so a negative y with a remainder needs one more off: y = -5
    // with 16-pixel rows gives -1, not 0.
    const int quotient = y / lineHeight - (y % lineHeight != 0 && y < 0 ? 1 : 0);
    return std::min(quotient + firstRowShown, std::max(rows - 1, 0));
  };
  if (point.y >= client.bottom) {
    ScrollToLine(rowAt(point.y) - CountWholeRows(false) + 1, true);
    Redraw();
  } else if (point.y < client.top) {
    ScrollToLine(rowAt(point.y) - 1, true);
    Redraw();
  }
}

void CSEEditor::PointerMove(POINT point) {
  CSEDocument& doc = *boundDoc;
  if (point.x != mouseSeenAt.x || point.y != mouseSeenAt.y) RestartDwell(true);
  const int under = PositionAtPoint(point);
  const int pointerPos = SnapPosition(under, Direction(under, caretPos));
  if (dragPhase == 1) {
    // Returning before mouseSeenAt is updated keeps the distance measured from the press point, so
    // slow movement still adds up to a drag.
    if (!BeyondDragDistance(mouseSeenAt, point)) return;
    ChangeMouseCapture(false);
    SetDropMark(pointerPos);
    FillCopyText(drag, false);
    StartTextDrag();
    return;
  }
  mouseSeenAt = point;
  if (IsMouseCaptured()) {
    // Thins out captured moves. A handled move sets the count to 200, so the next one leaves 100
    // and is skipped, and the one after reaches 0 and is handled.
    scrollThrottle[1] -= 100;
    if (scrollThrottle[1] > 0) return;
    scrollThrottle[1] = 200;
    if (dropMarkPos >= 0) {
      SetDropMark(pointerPos);
    } else if (mouseSelectUnit == 0) {
      MoveCaretKeepAnchor(pointerPos);
    } else if (mouseSelectUnit == 1) {
      // Both ends are pushed outwards to word edges, so the word first clicked stays selected
      // whichever way the pointer goes.
      if (pointerPos != extendOriginPos) {
        if (pointerPos < extendOriginPos) {
          SetSelection(doc.WordRunEdge(pointerPos, -1, false), doc.WordRunEdge(extendOriginPos, 1, false));
        } else {
          SetSelection(doc.WordRunEdge(pointerPos, 1, false), doc.WordRunEdge(extendOriginPos, -1, false));
        }
      }
    } else {
      SelectLines(LineAtPoint(point), marginAnchorLine);
    }
    caretColumnX = ColumnX(pointerPos);
    AutoScroll(point);
    BringCaretIntoView(false, false, true);
    if (liveLinkFrom != -1 && !PositionIsHotspot(pointerPos)) SetActiveHotspot(nullptr);
    return;
  }
  if (viewSettings.fixedColumnWidth > 0 && point.x < viewSettings.fixedColumnWidth) {
    // Uncaptured moves only choose the cursor and link highlight. The selection is tested before
    // links because a press there arms a drag.
    ShowMouseCursor(MarginCursor(point));
  } else if (!SelectionEmpty() && PointHitsSelection(point)) {
    ShowMouseCursor(SE_CURSOR_ARROW);
  } else if (PositionIsHotspot(pointerPos)) {
    ShowMouseCursor(SE_CURSOR_HAND);
    SetActiveHotspot(&point);
  } else {
    ShowMouseCursor(SE_CURSOR_TEXT);
    SetActiveHotspot(nullptr);
  }
}

// ---- Release

void CSEEditor::DropOwnDrag(int position, bool copy) {
  CSEDocument& doc = *boundDoc;
  if (!SelectionEmpty() && !drag.Empty()) {
    const int start = SelectionMin();
    const int end = SelectionMax();
    // The stored length counts one byte more than the text to insert.
    const int bytes = drag.length - 1;
    if (!copy && position >= start && position <= end) {
      CollapseSelection(position);
    } else {
      doc.BeginUndoGroup();
      if (!copy) {
        doc.DeleteChars(start, end - start);
        // Deleting first shifts later positions back: moving 5 to 9 and dropping at 12 inserts at
        // 8. A drop before the selection needs no change.
        if (position > end) position -= end - start;
      }
      if (doc.InsertString(position, drag.text.get(), bytes)) SetSelection(position, position + bytes);
      doc.EndUndoGroup();
    }
  }
  drag.Clear();
  mouseSelectUnit = 0;
}

void CSEEditor::PointerRelease(POINT point, int time, bool ctrl) {
  const int under = PositionAtPoint(point);
  const int newPos = SnapPosition(under, Direction(under, caretPos));
  // Still in phase 1, the drag never began, so the collapse put off by PointerPress happens now.
  if (dragPhase == 1) {
    dragPhase = 0;
    CollapseSelection(newPos);
  }
  // Presses that took no capture, such as those on a fold header, end here.
  if (!IsMouseCaptured()) return;
  if (point.x >= viewSettings.fixedColumnWidth) {
    ShowMouseCursor(SE_CURSOR_TEXT);
    SetActiveHotspot(nullptr);
  } else {
    ShowMouseCursor(MarginCursor(point));
  }
  mouseSeenAt = point;
  ChangeMouseCapture(false);
  ReportIndicatorMouse(false, under, false, false, false);
  // Phase 2 completes a drag, with ctrl making it a copy. Otherwise only character selection
  // follows the release point; word and line selections keep the edges already set.
  if (dragPhase == 2) {
    DropOwnDrag(newPos, ctrl);
  } else if (mouseSelectUnit == 0) {
    MoveCaretKeepAnchor(newPos);
  }
  UpdateColumnBounds();
  lastPressTime = time;
  rememberedCaretX = point.x;
  if (selectionShape == SE_SEL_STREAM) RememberCaretX();
  dragPhase = 0;
  BringCaretIntoView(false, true, true);
}

}  // namespace velmora
