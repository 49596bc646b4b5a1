// Geometry, position and point conversions, scrolling and the caret policies.
#include <algorithm>
#include <cstdlib>

#include "model/seassert.h"
#include "view/editor.h"

namespace velmora {

namespace {

// Integer division that rounds toward minus infinity, where C++ rounds toward zero. With a divisor
// of 16, -1 gives quotient 0 and remainder -1, and as the signs differ the result is -1; -16
// divides exactly and stays -1.
int FloorDivide(int value, int divisor) {
  const int quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

// Client area less the fixed columns on the left and the blank strip on the right; top and bottom
// are the client's own.
RECT CSEEditor::TextAreaRect() {
  RECT rect = ClientRectangle();
  rect.left += viewSettings.fixedColumnWidth;
  rect.right -= viewSettings.rightBlank;
  return rect;
}

// With partial set, a cut-off last row counts too. A height of 100 and rows of 16 give 99 / 16 + 1
// = 7, against 6 whole rows. The fallback of 12 keeps the division valid while no line height is
// known.
int CSEEditor::CountWholeRows(bool partial) {
  const int lineHeight = viewSettings.lineHeight > 0 ? viewSettings.lineHeight : 12;
  const RECT client = ClientRectangle();
  const int height = client.bottom - client.top;
  return partial ? (height - 1) / lineHeight + 1 : height / lineHeight;
}

// One row less than fits, so a page move keeps a row of context, and at least 1 so that paging
// still moves in a tiny window.
int CSEEditor::PageLines() {
  const int lines = CountWholeRows(false);
  return lines < 2 ? 1 : lines - 1;
}

// Largest row allowed at the top. With 100 display rows and 30 whole rows in view it is 70 when
// scrolling stops at the last line, else 99, which lets the last row reach the top. A short
// document gives 0.
int CSEEditor::MaxFirstRow() {
  const int rows = rowMap.DisplayLineCount();
  return std::max(0, stopAtLastLine != 0 ? rows - CountWholeRows(false) : rows - 1);
}

// Keeps firstRowPos in step with firstRowShown, so change the top row through here. The row is not
// clamped and nothing is repainted; callers do both. For a continuation row the position is still
// the start of its document line.
void CSEEditor::SetFirstLine(int row) {
  firstRowShown = row;
  firstRowPos = boundDoc->LineStart(rowMap.DocLineOfRow(row));
}

void CSEEditor::ScrollToLine(int row, bool moveThumb) {
  row = std::clamp(row, 0, MaxFirstRow());
  if (row == firstRowShown) return;
  // Positive when the view moves toward the start of the document, which shifts the content down.
  const int lines = firstRowShown - row;
  SetFirstLine(row);
  ResetCaretBlink();
  // Moving existing pixels only pays for short distances, and it is avoided while a paint is in
  // progress; both cases repaint everything.
  if (std::abs(lines) > 10 || paintPhase != SE_PAINT_IDLE) {
    Redraw();
  } else {
    ScrollClientArea(lines);
  }
  if (moveThumb) SyncVerticalThumb();
}

// Does nothing while wrapping is on. Only the lower bound is enforced here, so x may exceed the
// scrollable width.
void CSEEditor::ScrollToX(int x) {
  x = std::max(x, 0);
  if (lineWrapping != SE_WRAP_NONE || x == horizontalShift) return;
  horizontalShift = x;
  SyncHorizontalThumb();
  InvalidateClientRect(ClientRectangle());
}

void CSEEditor::ResetScrollBars() {
  EnsureStyleMetrics();
  const int lines = CountWholeRows(false);
  // The maximum passed is the last row that can be in view: with 100 rows, 30 in view and stopping
  // at the last line, 70 + 29 = 99.
  const bool changed = UpdateScrollBars(MaxFirstRow() + lines - 1, lines);
  if (changed) RestartDwell(true);
  // Computed after the bars are updated, so it uses the client height as it is now. Fewer rows or
  // a taller window can leave the old top row beyond the limit, and it is then pulled back.
  const int last = MaxFirstRow();
  if (firstRowShown > last) {
    SetFirstLine(std::clamp(firstRowShown, 0, last));
    SyncVerticalThumb();
    Redraw();
  }
  if (changed && !GiveUpPaint()) Redraw();
}

// ---- Positions and points

POINT CSEEditor::ClientPointOf(int position) {
  EnsureStyleMetrics();
  POINT point{0, 0};
  if (position == -1) return point;
  const CSEDocument& doc = *boundDoc;
  position = doc.ClampToDocument(position);
  const int line = doc.LineFromPosition(position);
  const int row = rowMap.RowOfDocLine(line);
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return point;
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return point;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  const int lineHeight = viewSettings.lineHeight;
  // Starts one row too high because the loop adds a line height for each subline begun at or
  // before the offset, the first included. With row 12, top row 10 and height 16, y starts at 16;
  // an offset in the second subline adds 32, giving 48, which is row 13.
  point.y = (row - firstRowShown - 1) * lineHeight;
  const int offset = std::min(position - doc.LineStart(line), layout->charCount);
  for (int k = 0; k < layout->subLineCount; ++k) {
    const int start = layout->SubLineStart(k);
    // Both ends are inclusive so that the end of the line gets an x. An offset on a wrap boundary
    // matches two sublines, and the later one overwrites x, placing it at the start of the
    // continuation row.
    if (start <= offset && offset <= layout->SubLineStart(k + 1)) {
      point.x =
          layout->positions[static_cast<size_t>(offset)] - layout->positions[static_cast<size_t>(start)];
      if (k > 0) point.x += effectiveContinuationIndent * viewSettings.averageCharWidth;
    }
    if (offset >= start) point.y += lineHeight;
  }
  // Turns the x within the text into a client x; ColumnX reverses exactly this step.
  point.x += viewSettings.fixedColumnWidth - horizontalShift;
  return point;
}

// Display row of a position, with the same boundary rule as ClientPointOf: an offset at a wrap
// point belongs to the row that starts there. Without a surface or layout it falls back to the
// first row of the line.
int CSEEditor::RowOfPosition(int position) {
  const CSEDocument& doc = *boundDoc;
  position = doc.ClampToDocument(position);
  const int line = doc.LineFromPosition(position);
  const int row = rowMap.RowOfDocLine(line);
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return row;
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return row;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  const int offset = position - doc.LineStart(line);
  int subLines = 0;
  for (int k = 0; k < layout->subLineCount; ++k) {
    if (layout->SubLineStart(k) <= offset) ++subLines;
  }
  return row - 1 + subLines;
}

int CSEEditor::LineAtPoint(POINT point) {
  const int lineHeight = viewSettings.lineHeight > 0 ? viewSettings.lineHeight : 1;
  return rowMap.DocLineOfRow(point.y / lineHeight + firstRowShown);
}

// Lenient hit test that gives a position for any point: below the last line it is the document
// end, right of the text the end of that row. Use PositionAtPointStrict when a miss must be
// detectable.
int CSEEditor::PositionAtPoint(POINT point) {
  EnsureStyleMetrics();
  const CSEDocument& doc = *boundDoc;
  const int lineHeight = std::max(viewSettings.lineHeight, 1);
  int x = point.x - viewSettings.fixedColumnWidth + horizontalShift;
  // Floor division makes a point above the window reach earlier rows: with height 16 and top row
  // 10, y = -1 gives row 9. Truncation would give row 10.
  const int row = std::max(0, FloorDivide(point.y, lineHeight) + firstRowShown);
  const int line = rowMap.DocLineOfRow(row);
  if (line >= doc.NumberOfLines()) return doc.Length();
  const int lineStart = doc.LineStart(line);
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return lineStart;
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return lineStart;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  const int subLine = row - rowMap.RowOfDocLine(line);
  if (subLine >= layout->subLineCount) return lineStart + layout->charCount;
  if (subLine > 0) x -= effectiveContinuationIndent * viewSettings.averageCharWidth;
  const int start = layout->SubLineStart(subLine);
  const int visibleEnd = layout->SubLineVisibleEnd(subLine);
  const int* positions = layout->positions.get();
  // Layout positions run on across the sublines of a line, so x is rebased to where this subline
  // starts: x = 30 in a subline starting at 400 becomes 430.
  const int target = x + positions[start];
  // Left of the text (the margins) is its first character, not its end.
  if (target < positions[start]) return lineStart + start;
  // Picks the character whose cell contains the target, so a hit on its right half still gives
  // that character. PositionAtX rounds to the nearer edge instead.
  for (int i = layout->CharIndexLeftOf(target, start, visibleEnd); i < visibleEnd; ++i) {
    if (target >= positions[i] && target < positions[i + 1])
      return doc.SnapOutOfChar(lineStart + i, 1, true, true);
  }
  return lineStart + visibleEnd;
}

// Returns -1 for a point in the margins, outside the text area, below the last line or right of a
// row's text.
int CSEEditor::PositionAtPointStrict(POINT point) {
  EnsureStyleMetrics();
  const CSEDocument& doc = *boundDoc;
  const RECT text = TextAreaRect();
  if (point.x < viewSettings.fixedColumnWidth || point.x >= text.right || point.y < 0 ||
      point.y >= text.bottom)
    return -1;
  const int lineHeight = std::max(viewSettings.lineHeight, 1);
  int x = point.x - viewSettings.fixedColumnWidth + horizontalShift;
  // Plain division is enough, as negative y was rejected above.
  const int row = point.y / lineHeight + firstRowShown;
  const int line = rowMap.DocLineOfRow(row);
  if (line < 0 || line >= doc.NumberOfLines()) return -1;
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return -1;
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return -1;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  const int subLine = row - rowMap.RowOfDocLine(line);
  if (subLine < 0 || subLine >= layout->subLineCount) return -1;
  if (subLine > 0) x -= effectiveContinuationIndent * viewSettings.averageCharWidth;
  const int lineStart = doc.LineStart(line);
  const int start = layout->SubLineStart(subLine);
  const int visibleEnd = layout->SubLineVisibleEnd(subLine);
  const int* positions = layout->positions.get();
  const int target = x + positions[start];
  if (target >= positions[visibleEnd]) return -1;
  for (int i = layout->CharIndexLeftOf(target, start, visibleEnd); i < visibleEnd; ++i) {
    if (target >= positions[i] && target < positions[i + 1])
      return doc.SnapOutOfChar(lineStart + i, 1, true, true);
  }
  return doc.SnapOutOfChar(lineStart + visibleEnd, 1, true, true);
}

// X measured from the left edge of the text, so it does not change with horizontal scrolling. On a
// continuation row it includes the indent.
int CSEEditor::ColumnX(int position) {
  return ClientPointOf(position).x + horizontalShift - viewSettings.fixedColumnWidth;
}

// Position in the first subline of a line whose edge is nearest to x, where x is in text
// coordinates as ColumnX gives them for that subline. A line out of range gives the document end.
int CSEEditor::PositionAtX(int line, int x) {
  const CSEDocument& doc = *boundDoc;
  if (line < 0 || line >= doc.NumberOfLines()) return doc.Length();
  const int lineStart = doc.LineStart(line);
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return lineStart;
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return lineStart;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  const int end = layout->SubLineVisibleEnd(0);
  const int* positions = layout->positions.get();
  const auto boundary = [&](int i) {
    return std::min(doc.SnapOutOfChar(lineStart + i, 1, true, true) - lineStart, end);
  };
  const int left = boundary(layout->CharIndexLeftOf(x, 0, end));
  const int right = left < end ? boundary(left + 1) : end;
  // A tie goes left: between edges 20 and 30, x = 25 picks the left one and 26 the right.
  return lineStart + (x - positions[left] <= positions[right] - x ? left : right);
}

// ---- Making the caret and lines visible

void CSEEditor::BringCaretIntoView(bool useMargins, bool vertical, bool horizontal) {
  const RECT text = TextAreaRect();
  // A pending drop mark takes precedence over the caret.
  const int position = dropMarkPos >= 0 ? dropMarkPos : caretPos;
  const POINT pt = ClientPointOf(position);
  const int lineHeight = viewSettings.lineHeight;
  const int ptBottom = pt.y + lineHeight - 1;
  const int caretLine = RowOfPosition(position);
  const bool zone = (caretRuleY & SE_POLICY_ZONE) != 0;
  // Without the strict flag the vertical policy only acts once the row is not fully inside the
  // text area; with it, the policy is checked on each call.
  if (vertical && (pt.y < text.top || ptBottom >= text.bottom || (caretRuleY & SE_POLICY_STRICT) != 0)) {
    const int lines = CountWholeRows(false);
    // At least 1, which keeps the lower bound of the clamps below from exceeding the upper one.
    const int half = std::max(lines - 1, 2) / 2;
    const bool strict = (caretRuleY & SE_POLICY_STRICT) != 0;
    const bool jump = (caretRuleY & SE_POLICY_JUMP) != 0;
    const bool even = (caretRuleY & SE_POLICY_EVEN) != 0;
    const int top = firstRowShown;
    int newTop = top;
    // Strict zone: the caret is kept away from both edges. With 30 rows, zone 5, even set and top
    // 100, caret row 103 is above 105 and gives top 98. Without even, zoneBottom is 24 and both
    // limits meet at row 105, pinning the caret five rows below the top.
    if (zone && strict) {
      int zoneTop = 0;
      int zoneBottom = 0;
      if (useMargins) {
        zoneTop = std::clamp(caretZoneY, 1, half);
        zoneBottom = even ? zoneTop : lines - zoneTop - 1;
      }
      const int stepTop = even && jump ? std::clamp(3 * caretZoneY, 1, half) : zoneTop;
      const int stepBottom = even ? stepTop : lines - zoneTop - 1;
      if (caretLine < top + zoneTop) {
        newTop = caretLine - stepTop;
      } else if (caretLine > top + lines - 1 - zoneBottom) {
        newTop = caretLine - lines + 1 + stepBottom;
      }
    } else if (zone) {
      const int stepTop = std::clamp(jump ? 3 * caretZoneY : caretZoneY, 1, half);
      const int stepBottom = even ? stepTop : lines - stepTop - 1;
      if (caretLine < top) {
        newTop = caretLine - stepTop;
      } else if (caretLine > top + lines - 1) {
        newTop = caretLine - lines + 1 + stepBottom;
      }
    } else if (!strict && !jump) {
      if (caretLine < top) {
        newTop = caretLine;
      } else if (caretLine > top + lines - 1) {
        newTop = even ? caretLine - lines + 1 : caretLine;
      }
    } else {
      // Strict or jump without a zone: even centres the caret row, otherwise it goes to the top.
      newTop = even ? caretLine - half : caretLine;
    }
    newTop = std::clamp(newTop, 0, MaxFirstRow());
    if (newTop != top) {
      Redraw();
      SetFirstLine(newTop);
      SyncVerticalThumb();
    }
  }
  if (horizontal && lineWrapping == SE_WRAP_NONE) {
    const int width = text.right - text.left;
    const int half = std::max(width - 4, 4) / 2;
    const bool hZone = (caretRuleX & SE_POLICY_ZONE) != 0;
    const bool strict = (caretRuleX & SE_POLICY_STRICT) != 0;
    const bool jump = (caretRuleX & SE_POLICY_JUMP) != 0;
    const bool even = (caretRuleX & SE_POLICY_EVEN) != 0;
    const bool outside = pt.x < text.left || pt.x >= text.right;
    const int offset = horizontalShift;
    int newOffset = offset;
    if (hZone && strict) {
      int leftZone = 2;
      int rightZone = 2;
      if (useMargins) {
        const int m = std::clamp(caretZoneX, 2, half);
        rightZone = m;
        // Without even, only a band of 4 pixels is left between the zones. At width 600 and m = 50
        // the left zone is 546 wide and the right one starts at 550, which holds the caret near
        // the right edge.
        leftZone = even ? m : width - m - 4;
      }
      const int jumpBy = std::clamp(3 * caretZoneX, 1, half);
      if (pt.x < text.left + leftZone) {
        newOffset -= jump && even ? jumpBy : text.left + leftZone - pt.x;
      } else if (pt.x >= text.right - rightZone) {
        newOffset += jump && even ? jumpBy : pt.x - (text.right - rightZone) + 1;
      }
    } else if (hZone) {
      const int m = std::clamp(jump ? 3 * caretZoneX : caretZoneX, 1, half);
      const int rightStep = m;
      const int leftStep = even ? m : width - m - 4;
      if (pt.x < text.left) {
        newOffset -= leftStep;
      } else if (pt.x >= text.right) {
        newOffset += rightStep;
      }
    } else if (strict || (jump && outside)) {
      newOffset += even ? pt.x - text.left - half : pt.x - text.right + 1;
    } else if (pt.x < text.left) {
      newOffset += even ? -(text.left - pt.x) : pt.x - text.right + 1;
    } else if (pt.x >= text.right) {
      newOffset += pt.x - text.right + 1;
    }
    // pt.x + offset is the caret's x independent of scrolling. If the policy step still leaves it
    // outside, align it with the nearer edge: text 40 to 640, offset 200, pt.x 900 and a step to
    // 250 end at 1100 - 640 + 1 = 461, putting the caret at 639, the last visible pixel.
    if (pt.x + offset < text.left + newOffset) {
      newOffset = pt.x + offset - text.left;
    } else if (pt.x + offset >= text.right + newOffset) {
      newOffset = pt.x + offset - text.right + 1;
      if (viewSettings.caretShape == 2) newOffset += viewSettings.averageCharWidth;
    }
    newOffset = std::max(newOffset, 0);
    if (newOffset != offset) {
      horizontalShift = newOffset;
      // The scroll range has to cover the new shift plus one window width, or the thumb could not
      // represent it.
      if (newOffset > 0 && horizontalBarShown != 0 && width + newOffset > scrollableWidth) {
        scrollableWidth = width + newOffset;
        ResetScrollBars();
      }
      SyncHorizontalThumb();
      Redraw();
    }
  }
  PlaceCaret();
}

// Unfolds whatever hides the line, then scrolls by the reveal policy if enforcePolicy is set.
// Pending wrapping is done first because the row numbers used below depend on it.
void CSEEditor::RevealLine(int line, bool enforcePolicy) {
  WrapPendingLines(true, -1);
  CSEDocument& doc = *boundDoc;
  if (!rowMap.IsShown(line)) {
    const int parent = doc.FoldHeaderOf(line);
    if (parent >= 0) {
      // Outer folds open first: a header may itself be hidden in another fold, so the recursion
      // climbs to a visible one before this level expands.
      if (parent != line) RevealLine(parent, enforcePolicy);
      if (!rowMap.IsExpanded(parent)) {
        rowMap.MarkExpanded(parent, true);
        int walk = parent;
        ExpandChildren(walk, true);
      }
    }
    ResetScrollBars();
    Redraw();
  }
  if (!enforcePolicy) return;
  const int row = rowMap.RowOfDocLine(line);
  const int lines = CountWholeRows(false);
  const int top = firstRowShown;
  const bool strict = (revealRule & SE_POLICY_STRICT) != 0;
  int newTop = top;
  if ((revealRule & SE_POLICY_ZONE) == 0) {
    if (row >= top && row <= top + lines - 1 && !strict) return;
    // Puts the row near the middle: row 200 with 30 rows in view gives top 186.
    newTop = row - lines / 2 + 1;
  } else if (row < top || (strict && row < top + revealZone)) {
    newTop = row - revealZone;
  } else {
    if (row <= top + lines - 1 && (!strict || row <= top + lines - revealZone - 1)) return;
    // Leaves revealZone rows below the line: row 140, zone 5 and 30 rows give top 116, whose last
    // row is 145.
    newTop = row + revealZone - lines + 1;
  }
  // The clamp is needed as SetFirstLine does none; near either end of the document it overrides
  // the distance chosen above.
  SetFirstLine(std::clamp(newTop, 0, MaxFirstRow()));
  SyncVerticalThumb();
  Redraw();
}

// ---- Scroll settings

int CSEEditor::LineScroll(int columns, int lines) {
  if (lines != 0) ScrollToLine(firstRowShown + lines, true);
  if (columns != 0) ScrollToX(columns * viewSettings.spaceWidth + horizontalShift);
  return 1;
}

// Stores x as given; the lower bound and the wrapping check are in ScrollToX.
void CSEEditor::SetHorizontalShift(int x) {
  horizontalShift = x;
  SyncHorizontalThumb();
  Redraw();
}

void CSEEditor::SetScrollableWidth(int width) {
  if (!SE_ASSERT(width > 0)) return;
  if (width == scrollableWidth) return;
  // The recorded widest line belongs to the old width, so measuring starts afresh.
  widestLineDrawn = 0;
  scrollableWidth = width;
  ResetScrollBars();
}

void CSEEditor::SetStopAtLastLine(bool stop) {
  if ((stopAtLastLine != 0) == stop) return;
  stopAtLastLine = stop ? 1 : 0;
  // The flag changes MaxFirstRow, so the top row may have to move: with 100 rows, 30 in view and
  // top 90, turning it on pulls the top back to 70.
  ResetScrollBars();
}

void CSEEditor::SetHorizontalBarShown(bool shown) {
  if ((horizontalBarShown != 0) == shown) return;
  horizontalBarShown = shown ? 1 : 0;
  ResetScrollBars();
  ScrollBarsChanged();
}

void CSEEditor::SetVerticalBarShown(bool shown) {
  if ((verticalBarShown != 0) == shown) return;
  verticalBarShown = shown ? 1 : 0;
  ResetScrollBars();
  ScrollBarsChanged();
}

void CSEEditor::SetZoom(int points) {
  viewSettings.zoom = points;
  ResetStylesAndRepaint();
  // Sent last, so a handler finds the new zoom already applied to the styles.
  Notify(EDN_ZOOM_CHANGED);
}

}  // namespace velmora
