// Painting the margin columns: backgrounds, computed fold marks, line numbers, line-state
// bars and markers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/seassert.h"
#include "view/editor.h"

namespace velmora {

namespace {

// These numbers are both marker indexes and bit positions in a line's marker mask, so fold marks
// pass through the same drawing loop as the host's markers.
constexpr int kFoldTail = 25;
constexpr int kFoldMid = 26;
constexpr int kFoldMidTail = 27;
constexpr int kFoldEnd = 28;
constexpr int kFoldSub = 29;
constexpr int kFolder = 30;
constexpr int kFolderOpen = 31;

constexpr unsigned Bit(int marker) { return 1u << marker; }

// The level word combines a number with white and header flags; comparing depths needs the flags
// masked off first.
int LevelNumber(int level) { return level & SE_FOLD_LEVEL_MASK; }
bool IsWhite(int level) { return (level & SE_FOLD_WHITE_FLAG) != 0; }
bool IsHeader(int level) { return (level & SE_FOLD_HEADER_FLAG) != 0; }

}  // namespace

bool CSEEditor::StartsWithWhiteClosure(int line) {
  const CSEDocument& doc = *boundDoc;
  const int level = doc.GetLevel(line);
  if (!IsWhite(level)) return false;
  int back = line - 1;
  while (back >= 0 && IsWhite(doc.GetLevel(back))) --back;
  if (back < 0) return false;
  const int backLevel = doc.GetLevel(back);
  return !IsHeader(backLevel) && LevelNumber(backLevel) > LevelNumber(level);
}

// Picks the fold marks of one row from its line's level and the next line's. The flag carries
// state from row to row, so rows must be asked for from top to bottom, starting with the value
// from StartsWithWhiteClosure.
unsigned CSEEditor::FoldMarksOf(int line, bool firstSubLine, bool& needWhiteClosure) {
  const CSEDocument& doc = *boundDoc;
  const CViewStyle& vs = viewSettings;
  const int level = doc.GetLevel(line);
  const int next = doc.GetLevel(line + 1);
  const int number = LevelNumber(level);
  const int nextNumber = LevelNumber(next);
  // If the middle or tail marker has symbol 5, nested headers use the same markers as headers at
  // level 0.
  const int openMid = vs.markers[kFoldMid].symbol == 5 ? kFolderOpen : kFoldMid;
  const int endMark = vs.markers[kFoldTail].symbol == 5 ? kFolder : kFoldTail;
  if (IsHeader(level)) {
    needWhiteClosure = false;
    // Wrapped continuation rows of a header show the plain connecting line; the fold box belongs
    // to the first row.
    if (!firstSubLine) return Bit(kFoldSub);
    if (rowMap.IsExpanded(line)) return Bit(number == 0 ? kFolderOpen : openMid);
    return Bit(number == 0 ? kFolder : endMark);
  }
  if (IsWhite(level)) {
    if (needWhiteClosure) {
      // The closing corner waits for the last white line of the run, so the line stays unbroken
      // through the blanks.
      if (IsWhite(next)) return Bit(kFoldSub);
      needWhiteClosure = false;
      return Bit(number > 0 ? kFoldMidTail : kFoldEnd);
    }
    if (number > 0) {
      if (nextNumber < number) return Bit(nextNumber > 0 ? kFoldMidTail : kFoldEnd);
      return Bit(kFoldSub);
    }
    return 0;
  }
  if (number > 0) {
    // Text at level 2 followed by level 1 gets the middle corner, and followed by level 0 the end
    // corner. If the next line is white, the corner is put off and the flag is set instead.
    if (nextNumber < number) {
      needWhiteClosure = false;
      if (IsWhite(next)) {
        needWhiteClosure = true;
        return Bit(kFoldSub);
      }
      return Bit(nextNumber > 0 ? kFoldMidTail : kFoldEnd);
    }
    return Bit(kFoldSub);
  }
  return 0;
}

void CSEEditor::PaintMargins(CSEDC& windowSurface, const RECT& area) {
  const CViewStyle& vs = viewSettings;
  CSEDocument& doc = *boundDoc;
  if (vs.fixedColumnWidth == 0 || area.left >= vs.fixedColumnWidth) return;
  // With buffering, everything is painted on the margin surface and copied to the window in one
  // step at the end.
  const bool buffered = offscreenDrawing != 0 && marginSurface.IsReady();
  CSEDC& surface = buffered ? marginSurface : windowSurface;
  const RECT client = ClientRectangle();
  // At least 1, because the row loops advance by this height and would not end with 0.
  const int lineHeight = std::max(vs.lineHeight, 1);
  const CTextStyle& base = *vs.StyleAt(0);
  const CTextStyle& numbers = *vs.StyleAt(1);
  const CTextStyle& lineState = *vs.StyleAt(7);
  const int drawLineStates =
      static_cast<int>(WndProc(EDM_GET_PROPERTY_AS_NUMBER, reinterpret_cast<WPARAM>("linestate.draw"), 1));
  RECT margins[SE_MARGIN_COUNT];
  int x = client.left;
  for (int m = 0; m < SE_MARGIN_COUNT; ++m) {
    // Column edges are worked out left to right first, since the painting loop below runs from
    // right to left; x ends at the right edge of the last column.
    margins[m] = {x, client.top, x + vs.margins[m].width, client.bottom};
    x += vs.margins[m].width;
  }
  for (int m = SE_MARGIN_COUNT - 1; m >= 0; --m) {
    const CMarginColumn& margin = vs.margins[m];
    const RECT column = margins[m];
    if (margin.width <= 0) continue;
    switch (margin.type) {
      case 1:
        surface.FillColour(column, numbers.back);
        if (guideSurface.IsReady()) {
          for (int y = column.top; y < column.bottom; y += lineHeight)
            surface.CopyArea({column.right - 2, y, column.right - 1, y + lineHeight}, {0, 0}, guideSurface);
        }
        break;
      case 3:
        surface.FillColour(column, base.fore);
        break;
      case 4:
        surface.FillPattern(column, patternSurface);
        break;
      default:
        surface.FillColour(column, base.back);
        break;
    }
    const bool foldMargin = static_cast<unsigned>(margin.mask) == SE_FOLD_MARKERS;
    int row = firstRowShown;
    // The flag starts anew for each column, as every fold column walks the rows again from the
    // top.
    bool needWhiteClosure = foldMargin && StartsWithWhiteClosure(rowMap.DocLineOfRow(row));
    for (int y = column.top; y < column.bottom && row < rowMap.DisplayLineCount(); y += lineHeight, ++row) {
      const int line = rowMap.DocLineOfRow(row);
      SE_ASSERT(rowMap.IsShown(line));
      const bool firstSubLine = rowMap.RowOfDocLine(line) == row;
      // Host markers appear on a line's first row only, while fold marks are computed for
      // continuation rows too.
      unsigned marks = firstSubLine ? doc.Buffer().MarkerMaskOfLine(line) : 0;
      if (foldMargin) marks |= FoldMarksOf(line, firstSubLine, needWhiteClosure);
      const RECT cell{column.left, y, column.right, y + lineHeight};
      if (margin.type == 1 && firstSubLine) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", line + 1);
        const int length = static_cast<int>(std::strlen(number));
        const int width = surface.MeasureText(numbers.font, number, length);
        const int left = cell.right - width - 4;
        surface.TextOverlay({left, cell.top, cell.right - 4, cell.bottom}, numbers.font,
                            cell.top + vs.maxAscent, number, length, numbers.fore);
      }
      if (foldMargin && (doc.GetLineState(line) & 3) != 0 && drawLineStates != 0) {
        const int w = cell.right - cell.left - 1;
        // The bar covers a little less than half the column: 14 pixels wide gives w = 13 and a bar
        // of 5, 13 pixels gives w = 12 and a bar of 4.
        const int barWidth = w % 2 == 0 ? w / 2 - 2 : w / 2 - 1;
        // Bit 0 takes precedence: with both bits set the bar has the foreground colour.
        const COLORREF colour = (doc.GetLineState(line) & 1) != 0 ? lineState.fore : lineState.back;
        surface.FillColour({cell.left + 1, cell.top, cell.left + 1 + barWidth, cell.bottom}, colour);
      }
      marks &= static_cast<unsigned>(margin.mask);
      // Markers are drawn in rising order, so a higher number lies over a lower one. Clearing each
      // drawn bit ends the loop as soon as none is left.
      for (int marker = 0; marker < SE_MARKER_COUNT && marks != 0; ++marker) {
        if ((marks & Bit(marker)) == 0) continue;
        vs.markers[marker].Draw(surface, cell, base.font);
        marks &= ~Bit(marker);
      }
    }
  }
  surface.FillColour({x, client.top, x + vs.leftBlank, client.bottom}, base.back);
  if (buffered) {
    windowSurface.CopyArea({client.left, client.top, vs.fixedColumnWidth, client.bottom}, {0, 0},
                           marginSurface);
  }
}

}  // namespace velmora
