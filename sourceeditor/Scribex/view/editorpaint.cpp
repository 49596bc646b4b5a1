// Painting: the paint entry, the caret, the off-screen surfaces, style metrics and
// invalidation.
#include <algorithm>

#include "model/seassert.h"
#include "platform/ui/msg/window.h"
#include "view/editor.h"

namespace velmora {

namespace {

// Limit in pixels for the vertical edges RowsRectOfRange returns, so a range far from the window
// can't give extreme coordinates.
constexpr int kClamp = 32000;

// Edges are half-open, so rectangles that merely touch don't overlap. Paint relies on this when
// rightBlank is 0: the strip at the client's right edge then has no width and isn't filled.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Text has to be measured in the document's own encoding, so the UTF-8 flag and the code page are
// set after attaching.
void CSEEditor::WindowSurface(CSEDC& surface) {
  AttachWindowSurface(surface);
  surface.SetUtf8Input(IsUtf8Document());
  surface.SetCodePage(boundDoc->CodePage());
}

// Does its work once per reset, guarded by styleMetricsFresh. If the window surface isn't ready
// the flag stays 0, and the next call tries again.
void CSEEditor::EnsureStyleMetrics() {
  if (styleMetricsFresh != 0) return;
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return;
  // Set first: resetting the scroll bars asks for the metrics again.
  styleMetricsFresh = 1;
  viewSettings.Refresh(surface);
  EnterPaletteColours(palette, true);
  palette.Allocate();
  EnterPaletteColours(palette, false);
  ResetScrollBars();
}

// Drops what was computed from the old styles and rebuilds none of the surfaces; the next paint
// does that. The column bounds come last, when stale layouts and cached positions are already out
// of the way.
void CSEEditor::ResetStyleMetrics() {
  styleMetricsFresh = 0;
  ReleaseSurfaces();
  palette.Clear();
  layoutStore.LowerValidity(SE_LAYOUT_INVALID);
  positionCache.Flush();
  if (selectionShape == SE_SEL_RECTANGLE) UpdateColumnBounds();
}

void CSEEditor::ResetStylesAndRepaint() {
  MarkLinesForWrap(0, SE_NO_WRAP);
  ResetStyleMetrics();
  Redraw();
}

void CSEEditor::ReleaseSurfaces() {
  lineSurface.ReleaseAll();
  marginSurface.ReleaseAll();
  patternSurface.ReleaseAll();
  guideSurface.ReleaseAll();
  litGuideSurface.ReleaseAll();
}

// Creates only surfaces that aren't ready, so repeated calls are cheap, and new colours or heights
// show only after ReleaseSurfaces. Metrics must be fresh first, since sizes and colours come from
// viewSettings.
void CSEEditor::PreparePatternSurfaces(CSEDC& windowSurface) {
  CViewStyle& vs = viewSettings;
  if (!patternSurface.IsReady()) {
    patternSurface.CreateOffscreen(8, 8, windowSurface);
    // The last test that holds wins: the fold strip colour over a margin highlight that differs
    // from the system's, and that over the plain margin face.
    COLORREF fill = vs.marginFace;
    if (vs.marginHighlight != GetSysColor(COLOR_BTNHIGHLIGHT)) fill = vs.marginHighlight;
    if (vs.foldStripUse != 0) fill = vs.foldStrip;
    COLORREF stripes = vs.marginHighlight;
    if (vs.foldStripLightUse != 0) stripes = vs.foldStripLight;
    patternSurface.FillColour({0, 0, 8, 8}, fill);
    patternSurface.UsePen(stripes);
    // Each line covers the pixels where x + y = 2k. With k from 0 to 7 the sums 0 to 14 are all
    // met, which leaves a one-pixel checkerboard that tiles without a seam.
    for (int k = 0; k < 8; ++k) {
      patternSurface.MoveTo(0, 2 * k);
      patternSurface.LineTo(8, 2 * k - 8);
    }
  }
  if (!guideSurface.IsReady()) {
    // One pixel taller than a row, because DrawGuideSegment starts copying at y = 1 on some rows
    // and still needs a full row's height.
    const int height = vs.lineHeight + 1;
    const auto dotted = [&](CSEDC& surface, int style) {
      surface.CreateOffscreen(1, height, windowSurface);
      const CTextStyle& colours = *vs.StyleAt(style);
      surface.FillColour({0, 0, 1, height}, colours.back);
      surface.UsePen(colours.fore);
      for (int y = 1; y < height; y += 2) {
        surface.MoveTo(0, y);
        surface.LineTo(2, y);
      }
    };
    dotted(guideSurface, 5);
    dotted(litGuideSurface, 2);
  }
  if (offscreenDrawing != 0 && !lineSurface.IsReady()) {
    // The state of lineSurface stands for both surfaces here. Paint releases it at the start, so
    // both are sized again from the current client area.
    const RECT client = ClientRectangle();
    const int width = client.right - client.left;
    lineSurface.CreateOffscreen(width, vs.lineHeight, windowSurface);
    // Margins wider than the window draw only what the window shows.
    marginSurface.CreateOffscreen(std::min(vs.fixedColumnWidth, width), client.bottom - client.top,
                                  windowSurface);
  }
}

// ---- Invalidation

void CSEEditor::Redraw() {
  // A running paint that covers the text will show the change anyway, so asking for another would
  // only repeat the work.
  if (paintPhase != SE_PAINT_IDLE && paintCoversText != 0) return;
  InvalidateWindowArea(ClientRectangle());
}

// Accepts the ends in either order and returns whole rows, from the first row of one line to the
// last wrapped row of the other. With height 16 and firstRowShown 10, rows 12 to 14 give 32 to 80.
// A range above the window gives a bottom at or above the top, which InvalidateClientRect drops.
RECT CSEEditor::RowsRectOfRange(int start, int end) {
  const CSEDocument& doc = *boundDoc;
  const int lineHeight = viewSettings.lineHeight;
  const int first = rowMap.RowOfDocLine(doc.LineFromPosition(std::min(start, end)));
  const int lastLine = doc.LineFromPosition(std::max(start, end));
  const int last = rowMap.RowOfDocLine(lastLine) + rowMap.DisplayLinesOf(lastLine) - 1;
  const RECT text = TextAreaRect();
  RECT rect{viewSettings.fixedColumnWidth, std::max(0, (first - firstRowShown) * lineHeight), text.right,
            (last - firstRowShown + 1) * lineHeight};
  rect.top = std::clamp(static_cast<int>(rect.top), -kClamp, kClamp);
  rect.bottom = std::clamp(static_cast<int>(rect.bottom), -kClamp, kClamp);
  return rect;
}

void CSEEditor::InvalidateClientRect(const RECT& rect) {
  const RECT client = ClientRectangle();
  const RECT clipped{std::max(rect.left, client.left), std::max(rect.top, client.top),
                     std::min(rect.right, client.right), std::min(rect.bottom, client.bottom)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return;
  // What the current paint already covers needs no new request; the rest does, even in the middle
  // of a paint.
  if (paintPhase != SE_PAINT_IDLE && PaintCovers(clipped)) return;
  InvalidateWindowArea(clipped);
}

// Whole rows are invalidated, so an end that is the start of a line takes in that line too.
void CSEEditor::InvalidatePositions(int start, int end) { InvalidateClientRect(RowsRectOfRange(start, end)); }

// A negative line means the full height of the margins. A partial paint is given up first, and
// once abandoned it needs no smaller request.
void CSEEditor::RepaintMargins(int line) {
  if (GiveUpPaint()) return;
  if (viewSettings.markersInText != 0) {
    Redraw();
    return;
  }
  const RECT client = ClientRectangle();
  RECT rect{client.left, client.top, viewSettings.fixedColumnWidth, client.bottom};
  if (line >= 0) {
    const int start = boundDoc->LineStart(line);
    // An empty range is enough: RowsRectOfRange extends it over all wrapped rows of the line.
    const RECT rows = RowsRectOfRange(start, start);
    rect.top = rows.top;
    rect.bottom = rows.bottom;
  }
  InvalidateClientRect(rect);
}

// Only a running paint that doesn't cover all the text can be abandoned. The result tells the
// caller whether to stop, and stays true on repeated calls for the same paint.
bool CSEEditor::GiveUpPaint() {
  if (paintPhase == SE_PAINT_RUNNING && paintCoversText == 0) paintPhase = SE_PAINT_ABANDONED;
  return paintPhase == SE_PAINT_ABANDONED;
}

// Abandons a partial paint when the rows of the range reach beyond what it covers. Rows outside
// the text area aren't visible and so are cut off before the test; invalid ranges are ignored.
void CSEEditor::GuardPaintRange(int start, int end) {
  if (paintPhase != SE_PAINT_RUNNING || paintCoversText != 0 || start < 0 || end < start) return;
  if (end > boundDoc->Length()) return;
  const RECT text = TextAreaRect();
  RECT rect = RowsRectOfRange(start, end);
  rect.top = std::max(rect.top, text.top);
  rect.bottom = std::min(rect.bottom, text.bottom);
  if (!PaintCovers(rect)) GiveUpPaint();
}

bool CSEEditor::MarginPaintCovered() {
  if (paintPhase == SE_PAINT_IDLE) return false;
  const RECT client = ClientRectangle();
  return PaintCovers({client.left, client.top, viewSettings.fixedColumnWidth, client.bottom});
}

// ---- Caret

void CSEEditor::ResetCaretBlink() {
  // With focus, the blink restarts in its visible phase, so the caret shows at once after a move.
  // RepaintCaret follows in both cases, to draw it or to remove it.
  if (hasFocus != 0) {
    caret.active = 1;
    caret.on = 1;
    SetTickTimer(true);
  } else {
    caret.active = 0;
    caret.on = 0;
  }
  RepaintCaret();
}

void CSEEditor::StopCaret() {
  caret.active = 0;
  RepaintCaret();
}

void CSEEditor::RepaintCaret() {
  // The drop mark stands in for the caret while it is set. Paint chooses in the same way, so the
  // rows invalidated are the rows it draws on.
  const int position = dropMarkPos >= 0 ? dropMarkPos : caretPos;
  InvalidatePositions(position, position + 1);
  PlaceCaret();
}

// ---- Settings

void CSEEditor::SetBackgroundsFirst(bool first) {
  backgroundsFirst = first ? 1 : 0;
  ResetStylesAndRepaint();
}

void CSEEditor::SetCaretThickness(int width) {
  // Widths end up in 0 to 3: -4 becomes 0, which makes DrawCaret draw nothing, and 7 becomes 3.
  viewSettings.caretWidth = width < 1 ? 0 : (width > 2 ? 3 : width);
  ResetStylesAndRepaint();
}

void CSEEditor::SetCaretShape(int shape) {
  // The cast turns negative values into large ones, so -1 and 3 both become 1. In DrawCaret 0
  // draws nothing and 2 selects the block.
  viewSettings.caretShape = static_cast<unsigned>(shape) > 2 ? 1 : shape;
  ResetStylesAndRepaint();
}

void CSEEditor::SetCaretColour(COLORREF colour) {
  viewSettings.caretColour = colour;
  ResetStylesAndRepaint();
}

void CSEEditor::SetCaretLineShown(bool shown) {
  viewSettings.caretLineShown = shown ? 1 : 0;
  ResetStylesAndRepaint();
}

void CSEEditor::SetCaretLineColour(COLORREF colour) {
  viewSettings.caretLineFill = colour;
  ResetStylesAndRepaint();
}

void CSEEditor::SetCaretLineAlpha(int alpha) {
  // 256 means opaque: DrawRow then uses the colour as the row's background instead of blending it
  // over the text.
  viewSettings.caretLineAlpha = alpha;
  ResetStylesAndRepaint();
}

void CSEEditor::SetLongLineColumn(int column) {
  // A column, not pixels: the drawing code multiplies it by the space width in use.
  longLineColumn = column;
  ResetStylesAndRepaint();
}

void CSEEditor::SetLongLineMode(int mode) {
  viewSettings.edgeMode = mode;
  ResetStylesAndRepaint();
}

void CSEEditor::SetLongLineColour(COLORREF colour) {
  viewSettings.edgeColour = colour;
  ResetStylesAndRepaint();
}

void CSEEditor::HideSelection(bool hide) {
  // No metrics depend on this, so a repaint is enough. Paint then hands the layouts an empty
  // selection and also turns off the caret line.
  concealSelection = hide ? 1 : 0;
  Redraw();
}

COLORREF CSEEditor::SelectionColour() const {
  return usePrimarySelColour != 0 ? viewSettings.selectionFill : viewSettings.selectionFill2;
}

// ---- Paint

void CSEEditor::Paint(CSEDC& surface, const RECT& area) {
  CSEDocument& doc = *boundDoc;
  // The line buffer depends on the window width, so it is made anew for each paint. Metrics come
  // next because the surfaces take their heights and colours from them.
  lineSurface.ReleaseAll();
  EnsureStyleMetrics();
  PreparePatternSurfaces(surface);
  const CViewStyle& vs = viewSettings;
  const int lineHeight = std::max(vs.lineHeight, 1);
  const int firstScreenLine = area.top / lineHeight;
  // One past the last row touched. With height 16, firstRowShown 100 and an area from 30 to 65,
  // firstScreenLine is 1 and lastRow is 100 + 4 + 1 = 105.
  const int lastRow = firstRowShown + (area.bottom - 1) / lineHeight + 1;
  int endOfPainting = doc.Length();
  if (lastRow < rowMap.DisplayLineCount()) endOfPainting = doc.LineStart(rowMap.DocLineOfRow(lastRow) + 1);
  doc.StyleUpTo(endOfPainting);
  // Styling can abandon the paint by changing text outside the area. The cause is kept because
  // only this case marks lines for wrapping below.
  const bool abandonedByStyling = paintPhase == SE_PAINT_ABANDONED;
  if (viewStatePending != 0) {
    // Cleared before the call, so a request raised by the handler stays pending. The handler may
    // change styles, hence the second round of metrics and surfaces.
    viewStatePending = 0;
    Notify(EDN_VIEW_STATE_CHANGED);
    EnsureStyleMetrics();
    PreparePatternSurfaces(surface);
  }
  const int wrapFrom = rowMap.DocLineOfRow(firstRowShown) - 5;
  if (WrapPendingLines(false, wrapFrom < 0 ? -1 : wrapFrom)) {
    if (GiveUpPaint()) return;
    PreparePatternSurfaces(surface);
  }
  PaintMargins(surface, area);
  const RECT client = ClientRectangle();
  const RECT rightStrip{client.right - vs.rightBlank, client.top, client.right, client.bottom};
  if (Intersects(area, rightStrip)) surface.FillColour(rightStrip, vs.StyleAt(0)->back);
  // Margins and right strip are drawn even for an abandoned paint, the text isn't. New styles can
  // change widths, so lines from the first shown on are wrapped again.
  if (paintPhase == SE_PAINT_ABANDONED) {
    if (lineWrapping != SE_WRAP_NONE && abandonedByStyling)
      MarkLinesForWrap(rowMap.DocLineOfRow(firstRowShown), SE_NO_WRAP);
    return;
  }
  if (area.right <= vs.fixedColumnWidth) return;
  // Without a ready line buffer the rows are drawn straight onto the window surface.
  const bool buffered = offscreenDrawing != 0 && SE_ASSERT(lineSurface.IsReady());
  CSEDC& target = buffered ? lineSurface : surface;
  target.SetUtf8Input(IsUtf8Document());
  target.SetCodePage(doc.CodePage());
  const int caretPosition = dropMarkPos >= 0 ? dropMarkPos : caretPos;
  const int caretLine = doc.LineFromPosition(caretPosition);
  surface.ClipTo({vs.fixedColumnWidth, client.top, client.right - vs.rightBlank, client.bottom});
  const int xStart = vs.fixedColumnWidth - horizontalShift;
  int screenY = firstScreenLine * lineHeight;
  CLineLayoutLease layout;
  int previousLine = -1;
  int selStart = -1;
  int selEnd = -1;
  for (int row = firstRowShown + firstScreenLine; row < rowMap.DisplayLineCount() && screenY < area.bottom;
       ++row, screenY += lineHeight) {
    const int line = rowMap.DocLineOfRow(row);
    SE_ASSERT(rowMap.IsShown(line));
    const int subLine = row - rowMap.RowOfDocLine(line);
    if (line != previousLine) {
      // The layout is kept for all wrapped rows of a line, and given back before the next line's
      // selection and layout are requested.
      layout.Reset();
      // The selection's piece first: a rectangle's needs the layouts of the line itself.
      if (selectionShape == SE_SEL_STREAM) {
        selStart = SelectionMin();
        selEnd = SelectionMax();
      } else {
        CSelectionLines pieces(*this);
        pieces.SetAt(line);
        selStart = pieces.start;
        selEnd = pieces.end;
      }
      layout = LeaseLayout(line);
      if (layout) BuildLineLayout(line, target, viewSettings, layout.Get(), wrapPixelWidth);
      previousLine = line;
    }
    if (!layout) continue;
    const int lineStart = doc.LineStart(line);
    // The layout is leased and may hold values from an earlier use, so these fields are written
    // for each row. Equal ends of -1 mean no selection.
    layout->selStart = concealSelection != 0 ? -1 : selStart;
    layout->selEnd = concealSelection != 0 ? -1 : selEnd;
    layout->containsCaret = concealSelection == 0 && line == caretLine ? 1 : 0;
    layout->hotSpotStart = liveLinkFrom;
    layout->hotSpotEnd = liveLinkTo;
    const RECT rowRect{client.left, buffered ? 0 : screenY, client.right,
                       (buffered ? 0 : screenY) + lineHeight};
    // The brace styles are in the layout only while DrawRow runs; restoring them keeps the layout
    // true to the document's own styles.
    layout->ApplyBraceStyles(lineStart, doc.LineStart(line + 1), braces, bracePairStyle,
                             litGuideColumn * vs.spaceWidth);
    DrawRow(target, viewSettings, line, row, xStart, rowRect, *layout, subLine);
    layout->RestoreBraceStyles(lineStart, doc.LineStart(line + 1), braces);
    if (line == caretLine) {
      // The cap keeps the index inside the layout's arrays. Of a wrapped line's rows, only the one
      // holding the offset gets the caret.
      const int offset = std::min(caretPosition - lineStart, layout->capacity);
      if (layout->IsOnSubLine(offset, subLine))
        DrawCaret(target, *layout, subLine, offset, caretPosition, xStart, rowRect);
    }
    // The caret is already in the buffer, so the finished row reaches the window in one copy.
    if (buffered) {
      surface.CopyArea({vs.fixedColumnWidth, screenY, client.right, screenY + lineHeight},
                       {vs.fixedColumnWidth, 0}, lineSurface);
    }
    widestLineDrawn = std::max(widestLineDrawn, layout->Width());
  }
  // Given back before the notification, so that its handler doesn't meet a layout still on lease.
  layout.Reset();
  PaintBelowLastLine(surface, client, xStart);
  Notify(EDN_PAINT_FINISHED);
}

void CSEEditor::PaintBelowLastLine(CSEDC& surface, const RECT& client, int xStart) {
  const CViewStyle& vs = viewSettings;
  // With 3 rows in all, the first at the top and height 16, filling starts at 48. The edge line
  // continues here so that it doesn't stop at the last row.
  const RECT below{vs.fixedColumnWidth, (rowMap.DisplayLineCount() - firstRowShown) * vs.lineHeight,
                   client.right, client.bottom};
  if (below.top >= below.bottom) return;
  surface.FillColour(below, vs.StyleAt(0)->back);
  if (vs.edgeMode == 1) {
    const int x = longLineColumn * vs.spaceWidth + xStart;
    surface.FillColour({x, below.top, x + 1, below.bottom}, vs.edgeColour);
  }
}

void CSEEditor::DrawCaret(CSEDC& surface, CLineLayout& layout, int subLine, int offset, int caretPosition,
                          int xStart, const RECT& rowRect) {
  const CViewStyle& vs = viewSettings;
  const CSEDocument& doc = *boundDoc;
  const int subStart = layout.SubLineStart(subLine);
  const int* positions = layout.positions.get();
  // Positions run along the whole document line, so the wrapped row's start is subtracted: 900 -
  // 800 with xStart 40 puts the caret at 140.
  int x = positions[offset] + xStart - positions[subStart];
  if (subLine > 0) x += effectiveContinuationIndent * vs.averageCharWidth;
  const bool dropMark = dropMarkPos >= 0;
  if (x < 0 || vs.caretWidth <= 0 || vs.caretShape == 0) return;
  // The drop mark ignores blinking, but a caret width or shape of 0 hides it too, by the test
  // above.
  if (!dropMark && (caret.active == 0 || caret.on == 0)) return;
  const char atCaret = offset < layout.charCount ? layout.chars[static_cast<size_t>(offset)] : 0;
  const bool atEnd =
      caretPosition >= doc.Length() || offset >= layout.charCount || atCaret == '\r' || atCaret == '\n';
  int cellWidth = vs.averageCharWidth;
  if (!atEnd) {
    // Finds the index after the whole character, so multi-byte text gets a full cell. With caret
    // 20, offset 5 and three bytes: 23 - 15 = 8.
    const int next = doc.SnapOutOfChar(caretPosition + 1, 1, true, true) - (caretPosition - offset);
    cellWidth = positions[std::min(next, layout.charCount)] - positions[offset];
  }
  cellWidth = std::max(cellWidth, 3);
  // The line caret sits one pixel to the left, between two characters, except at the start of a
  // row where that would leave the text column.
  const int shift = offset != subStart ? 1 : 0;
  if (dropMark || (overtype == 0 && vs.caretShape != 2)) {
    surface.InvertArea({x - shift, rowRect.top, x - shift + vs.caretWidth, rowRect.bottom});
  } else if (overtype != 0) {
    surface.InvertArea({x + 1, rowRect.bottom - 2, x + cellWidth, rowRect.bottom});
  } else if (!atEnd && atCaret != '\t' && !IsControlByte(atCaret)) {
    DrawBlockCaretChars(surface, layout, subLine, offset, caretPosition, xStart, rowRect);
  } else {
    surface.InvertArea({x, rowRect.top, x + vs.averageCharWidth, rowRect.bottom});
  }
}

}  // namespace velmora
