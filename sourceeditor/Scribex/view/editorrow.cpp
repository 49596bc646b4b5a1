// Drawing one display line: backgrounds, text, whitespace, control characters, guides,
// indicators, the line end and the translucent overlays; and the small drawings they use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/ui/msg/window.h"
#include "view/breakfinder.h"
#include "view/editor.h"

namespace velmora {

namespace {

// How many lines DrawBlankStretchGuides walks at most in each direction, which bounds the cost of
// long blank stretches.
constexpr int kGuideLookLines = 20;

// What applies to one line while it is drawn.
struct RowLook {
  // A background that replaces the styles' own for the row. It comes from the opaque caret line or
  // from a marker; only a marker also forces the text colour.
  bool hasOverride = false;
  COLORREF override = 0;
  bool forcesFore = false;
  COLORREF forcedFore = 0;
  bool highlighted = false;
};

}  // namespace

// The first rule that applies wins: opaque selection, text beyond the edge column, hotspot, row
// override, then the style. A translucent selection is left out because DrawRow blends it over the
// finished row.
COLORREF CSEEditor::SegmentBackground(const CLineLayout& layout, bool inSelection, bool inHotspot, int style,
                                      int index, bool hasOverride, COLORREF override) const {
  const CViewStyle& vs = RowStyle();
  if (inSelection && vs.selectionFillUse != 0 && vs.selectionAlpha == 256) return SelectionColour();
  // Mode 2 colours the text from the edge column on, but not the line-end characters; a negative
  // edgeColumn means the line doesn't reach it.
  if (vs.edgeMode == 2 && layout.edgeColumn >= 0 && index >= layout.edgeColumn &&
      !CSEDocument::IsLineEndChar(layout.chars[static_cast<size_t>(index)])) {
    return vs.edgeColour;
  }
  if (inHotspot && vs.liveLinkFillUse != 0) return vs.liveLinkFill;
  // Styles 2 and 3 keep their own background, so they stay visible on a row with an override.
  if (hasOverride && style != 2 && style != 3) return override;
  const CTextStyle* textStyle = vs.StyleAt(style);
  return textStyle != nullptr ? textStyle->back : vs.StyleAt(0)->back;
}

void CSEEditor::FillTranslucentRect(CSEDC& surface, const RECT& rect, COLORREF colour, int alpha) {
  // 256 stands for opaque, and opaque fills are done with the backgrounds; blending here would
  // cover the text.
  if (alpha == 256) return;
  surface.BlendedBox(rect, 0, colour, alpha, colour, alpha, 0);
}

void CSEEditor::DrawTabMark(CSEDC& surface, const RECT& rect, int y) {
  // Both head strokes run at 45 degrees. In a tab too narrow for them they are shortened to its
  // width: with width 5 and height 16, half goes from 8 to 5 and head to left - 1.
  int half = (rect.bottom - rect.top) / 2;
  int head = rect.right - 1 - half;
  if (head <= rect.left) {
    head = rect.left - 1;
    half = rect.right - rect.left;
  }
  // The shaft starts two pixels in, but not beyond the tip when the tab is very narrow.
  surface.MoveTo(std::min(rect.left + 2, static_cast<int>(rect.right) - 1), y);
  surface.LineTo(rect.right - 1, y);
  surface.LineTo(head, y - half);
  surface.MoveTo(rect.right - 1, y);
  surface.LineTo(head, y + half);
}

// Shows a name in inverted colours: the box takes the text colour and the letters the background.
void CSEEditor::DrawControlCharBox(CSEDC& surface, const RECT& rect, const char* text, COLORREF background,
                                   COLORREF foreground, bool twoPhase) {
  const CViewStyle& vs = RowStyle();
  // With two phases the background has already been filled in the first pass.
  if (!twoPhase) surface.FillColour(rect, background);
  const CTextStyle& control = *vs.StyleAt(4);
  // Ascent less internal leading is the height of the capitals, so the box fits them and rests on
  // the row's baseline. With maxAscent 14, ascent 12 and leading 3, it starts 5 pixels below the
  // top.
  const int normalHeight = surface.AscentOf(control.font) - surface.InternalLeadingOf(control.font);
  const int top = rect.top + vs.maxAscent - normalHeight;
  surface.FillColour({rect.left + 1, top + 1, rect.right, rect.top + vs.maxAscent}, foreground);
  surface.TextOpaqueClipped({rect.left + 2, top, rect.right - 1, rect.top + vs.maxAscent + 1}, control.font,
                            rect.top + vs.maxAscent, text, static_cast<int>(std::strlen(text)), background,
                            foreground);
}

void CSEEditor::DrawWrapArrow(CSEDC& surface, const RECT& cell, bool endArrow, COLORREF colour) {
  const int w = cell.right - cell.left - 2;
  const int d = (cell.bottom - cell.top) / 5;
  const int y = (cell.bottom - cell.top) / 2 + d;
  // The arrow is laid out once for the row's end; for the start of a row x is counted from the
  // right edge, which mirrors it.
  const auto X = [&](int x) { return endArrow ? cell.left + x : cell.right - 1 - x; };
  const auto Y = [&](int relative) { return cell.top + relative; };
  surface.UsePen(colour);
  // In a cell of 8 by 20, w is 6, d is 4 and y is 14: the tip is at (1, 14), the head reaches (5,
  // 10) and (5, 18), and the tail goes up to 6 and back to the left.
  surface.MoveTo(X(1), Y(y));
  surface.LineTo(X(w * 2 / 3 + 1), Y(y - d));
  surface.MoveTo(X(1), Y(y));
  surface.LineTo(X(w * 2 / 3 + 1), Y(y + d));
  surface.MoveTo(X(1), Y(y));
  surface.LineTo(X(w + 1), Y(y));
  surface.LineTo(X(w + 1), Y(y - 2 * d));
  surface.LineTo(X(0), Y(y - 2 * d));
}

void CSEEditor::DrawFoldEllipsis(CSEDC& surface, const RECT& cell, COLORREF background, bool twoPhase) {
  const CViewStyle& vs = RowStyle();
  // In a single phase nothing has filled the ground behind the box yet.
  if (!twoPhase) surface.FillColour(cell, background);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const CTextStyle& base = *vs.StyleAt(0);
  surface.RectangleShape({cell.left, cell.top + 1, cell.right, cell.bottom - 1}, grey, base.back);
  surface.TextOverlay({cell.left + 4, cell.top, cell.right - 4, cell.bottom}, base.font,
                      cell.top - 1 + vs.maxAscent, "...", 3, grey);
}

void CSEEditor::DrawGuideSegment(CSEDC& surface, int row, int lineHeight, int x, const RECT& rect,
                                 bool highlight) {
  // Keeps the dots two pixels apart across rows. The surface has dots at odd y. With height 17,
  // row 0 shows them up to 15; row 1 copies from y = 1, so its first dot lands on 17. An even
  // height needs no shift.
  const int from = (row & 1) != 0 && (lineHeight & 1) != 0 ? 1 : 0;
  surface.CopyArea({x + 1, rect.top, x + 2, rect.bottom}, {0, from},
                   highlight ? litGuideSurface : guideSurface);
}

// Redraws the character under a block caret with the caret colour as ground and the style's
// background as text colour. Positions are relative to the line, and the wrapped row's start and
// indent are taken into account.
void CSEEditor::DrawBlockCaretChars(CSEDC& surface, CLineLayout& layout, int subLine, int offset,
                                    int caretPosition, int xStart, const RECT& rowRect) {
  const int lineStart = caretPosition - offset;
  const int subStart = layout.SubLineStart(subLine);
  const int subEnd = layout.SubLineStart(subLine + 1);
  const int* positions = layout.positions.get();
  const auto previous = [&](int at) { return SnapPosition(lineStart + at - 1, -1) - lineStart; };
  // Steps go by whole characters, through SnapPosition, and never past the end of the wrapped row.
  const auto next = [&](int at) { return std::min(SnapPosition(lineStart + at + 1, 1) - lineStart, subEnd); };
  int first = offset;
  // At least one byte is taken, even if the step forward gains nothing.
  int last = std::max(next(offset), offset + 1);
  // Characters drawn in the same space (zero-width marks) go with the one under the caret.
  while (first > subStart && positions[last] == positions[first]) first = std::max(previous(first), subStart);
  while (last < subEnd && positions[next(last)] == positions[last] && next(last) > last) last = next(last);
  const int subStartX = positions[subStart];
  int indent = 0;
  if (subLine > 0) indent = effectiveContinuationIndent * viewSettings.averageCharWidth;
  const RECT cell{xStart + positions[first] - subStartX + indent, rowRect.top,
                  xStart + positions[last] - subStartX + indent, rowRect.bottom};
  // The whole group is drawn in the style of its first character, or in style 0 if that one has no
  // entry.
  const int style = layout.styles[static_cast<size_t>(first)];
  const CTextStyle* textStyle = viewSettings.StyleAt(style);
  if (textStyle == nullptr) textStyle = viewSettings.StyleAt(0);
  surface.TextOpaqueClipped(cell, textStyle->font, rowRect.top + viewSettings.maxAscent,
                            layout.chars.get() + first, last - first, textStyle->back,
                            viewSettings.caretColour);
}

// Fills the row to the right of its text in two parts: a cell of average width that stands for the
// line end, and the rest up to the row's edge. DrawRow calls it before the text with two phases,
// after it otherwise.
void CSEEditor::DrawLineEnd(CSEDC& surface, CLineLayout& layout, int line, int subLine, int xStart,
                            const RECT& rowRect, bool hasOverride, COLORREF override) {
  const CViewStyle& vs = RowStyle();
  const CSEDocument& doc = *boundDoc;
  const int subStart = layout.SubLineStart(subLine);
  const int subEnd = layout.SubLineStart(subLine + 1);
  const int* positions = layout.positions.get();
  const int textEnd = xStart + positions[subEnd] - positions[subStart];
  const RECT cell{textEnd, rowRect.top, textEnd + vs.averageCharWidth, rowRect.bottom};
  const int nextLineStart = doc.LineStart(line + 1);
  // The line end counts as selected only if the selection reaches the next line's start. With that
  // start at 30, a selection of 25 to 30 includes it and 25 to 29 doesn't. The last line of the
  // document has no line end to select.
  const bool endSelected = subLine == layout.LastSubLine() && layout.selStart != layout.selEnd &&
                           layout.selStart < nextLineStart && nextLineStart <= layout.selEnd &&
                           vs.selectionFillUse != 0 && line < doc.NumberOfLines() - 1;
  const CTextStyle* last = vs.StyleAt(layout.styles[static_cast<size_t>(layout.charCount)]);
  if (last == nullptr) last = vs.StyleAt(0);
  const COLORREF selection = SelectionColour();
  const auto selectedFill = [&](const RECT& rect, COLORREF plain) {
    if (vs.selectionAlpha == 256) {
      surface.FillColour(rect, selection);
    } else {
      // The plain colour goes first, because a translucent selection has to blend with something.
      surface.FillColour(rect, plain);
      FillTranslucentRect(surface, rect, selection, vs.selectionAlpha);
    }
  };
  const COLORREF cellPlain = hasOverride ? override : last->back;
  if (endSelected) {
    selectedFill(cell, cellPlain);
  } else {
    surface.FillColour(cell, cellPlain);
  }
  const RECT rest{cell.right, rowRect.top, rowRect.right, rowRect.bottom};
  if (rest.left < rest.right) {
    // An override comes first; then the last style's background if it is marked to fill to the
    // edge, otherwise that of style 0.
    const COLORREF restPlain =
        hasOverride ? override : (last->eolFilled != 0 ? last->back : vs.StyleAt(0)->back);
    // Without selectionFillsLineEnd the selection stops after the line-end cell.
    if (endSelected && vs.selectionFillsLineEnd != 0) {
      selectedFill(rest, restPlain);
    } else {
      surface.FillColour(rest, restPlain);
    }
  }
  // A sign marks rows that continue below, so the last wrapped row has none. It stands right after
  // the text or at the right edge, depending on wrapSignPlaces.
  if ((wrapSigns & SE_WRAP_SIGN_END) != 0 && subLine < layout.LastSubLine()) {
    const int left = (wrapSignPlaces & SE_WRAP_SIGN_END) != 0
                         ? textEnd
                         : rowRect.right - vs.rightBlank - vs.averageCharWidth;
    const COLORREF colour = vs.blankTextUse != 0 ? vs.blankText : vs.StyleAt(0)->fore;
    DrawWrapArrow(surface, {left, rowRect.top, left + vs.averageCharWidth, rowRect.bottom}, true, colour);
  }
}

// Called twice for a row, before the text with under set and after it without. Indicators kept in
// the style bits belong to the second call; decorations follow their own under setting.
void CSEEditor::DrawLineIndicators(CSEDC& surface, CLineLayout& layout, int line, int subLine, int xStart,
                                   const RECT& rowRect, bool under) {
  const CViewStyle& vs = RowStyle();
  CSEDocument& doc = *boundDoc;
  const int subStart = layout.SubLineStart(subLine);
  const int subEnd = layout.SubLineStart(subLine + 1);
  const int* positions = layout.positions.get();
  const int subStartX = positions[subStart];
  const auto draw = [&](int indicator, int from, int to) {
    // The strip is three pixels high from the baseline down; the row's rectangle goes along for
    // shapes that need more room.
    const RECT rect{xStart + positions[from] - subStartX, rowRect.top + vs.maxAscent,
                    xStart + positions[to] - subStartX, rowRect.top + vs.maxAscent + 3};
    vs.indicators[indicator].Draw(surface, rect, rowRect);
  };
  if (!under) {
    for (int k = 0; k < 5; ++k) {
      const int bit = 0x100 << k;
      // styleBitsSeen spares the scan of the row when no character of the line carries this bit.
      if ((layout.styleBitsSeen & bit) == 0) continue;
      for (int i = subStart; i < subEnd;) {
        if ((layout.indicators[static_cast<size_t>(i)] & bit) == 0) {
          ++i;
          continue;
        }
        // Neighbouring characters with the bit are joined, so one shape is drawn for the run
        // instead of one per character.
        int end = i + 1;
        while (end < subEnd && (layout.indicators[static_cast<size_t>(end)] & bit) != 0) ++end;
        draw(k, i, end);
        i = end;
      }
    }
  }
  const int lineStart = doc.LineStart(line);
  const int from = lineStart + subStart;
  const int to = lineStart + subEnd;
  for (int indicator = 0; indicator < SE_INDICATOR_COUNT; ++indicator) {
    if ((vs.indicators[indicator].under != 0) != under) continue;
    const CDecoration* decoration = doc.Decorations().Find(indicator);
    if (decoration == nullptr) continue;
    for (int position = from; position < to;) {
      // The edge is limited to the wrapped row, so a decoration that spans several rows is drawn
      // piece by piece.
      const int edge = std::min(decoration->values.NextValueEdge(position, to), to);
      if (decoration->values.ValueAt(position) != 0) draw(indicator, position - lineStart, edge - lineStart);
      // Moves on by at least one position, so the loop ends even if the edge isn't ahead.
      position = std::max(edge, position + 1);
    }
  }
}

// Draws guides through blank lines by borrowing the indentation of the nearest text above and
// below. A line that has text stops both walks at once and uses its own indentation.
void CSEEditor::DrawBlankStretchGuides(CSEDC& surface, CLineLayout& layout, int line, int row, int xStart,
                                       const RECT& rowRect) {
  const CViewStyle& vs = RowStyle();
  CSEDocument& doc = *boundDoc;
  const int indentSize = doc.IndentSize();
  // A step of 0 would keep the column loop below from ending.
  if (indentSize <= 0) return;
  int indent = doc.LineIndentWidth(line);
  // On a line with text the guides stay in its indentation.
  const int textStartX = doc.IsBlankLine(line)
                             ? std::numeric_limits<int>::max()
                             : layout.positions[static_cast<size_t>(
                                   std::min(doc.IndentEndOf(line) - doc.LineStart(line), layout.charCount))];
  const auto isHeader = [&](int l) { return (doc.GetLevel(l) & SE_FOLD_HEADER_FLAG) != 0; };
  int before = line;
  while (before > std::max(line - kGuideLookLines, 0) && doc.IsBlankLine(before)) --before;
  if (before < line) {
    int upper = doc.LineIndentWidth(before);
    // Text under a fold header sits one level deeper, so the header counts with an extra indent.
    if (isHeader(before)) upper += indentSize;
    // Mode 3 lets any line above extend the guides, the other modes only a fold header. With size
    // 4 and a header at 4, upper is 8, so a blank line below it gets a guide at column 4.
    if (vs.viewIndentGuides == 3 || isHeader(before)) indent = std::max(indent, upper);
  }
  int after = line;
  const int lastLine = doc.NumberOfLines() - 1;
  while (after < std::min(line + kGuideLookLines, lastLine) && doc.IsBlankLine(after)) ++after;
  if (after > line) indent = std::max(indent, doc.LineIndentWidth(after));
  // Column 0 gets no guide, nor does the indent itself: an indent of 8 with size 4 gives only
  // column 4.
  for (int column = indentSize; column < indent; column += indentSize) {
    const int x = column * vs.spaceWidth;
    if (x >= textStartX) break;
    DrawGuideSegment(surface, row, vs.lineHeight, x + xStart, rowRect, x == layout.litGuideX);
  }
}

// Builds the row in layers: backgrounds, indicators under the text, edge line, text with its
// guides and marks, indicators over it, then the translucent fills. With a single phase,
// backgrounds are drawn together with the text. The layout must be built with the same style that
// is passed in.
void CSEEditor::DrawRow(CSEDC& surface, CViewStyle& vs, int line, int row, int xStart, const RECT& rowRect,
                        CLineLayout& layout, int subLine) {
  // The row's helpers draw with the style given here: printing passes its own copy.
  struct StyleInUse {
    // Restoring in the destructor puts the former style back however the function is left.
    const CViewStyle*& slot;
    const CViewStyle* previous;
    ~StyleInUse() { slot = previous; }
  } inUse{rowStyle_, rowStyle_};
  rowStyle_ = &vs;
  CSEDocument& doc = *boundDoc;
  const int lineStart = doc.LineStart(line);
  const bool twoPhase = backgroundsFirst != 0;
  const bool utf8 = IsUtf8Document();
  RowLook look;
  look.highlighted = line == highlightLine1 || line == highlightLine2;
  // An opaque caret line outranks the markers, so these are looked at only when it doesn't apply.
  if (caret.active != 0 && vs.caretLineShown != 0 && vs.caretLineAlpha == 256 && layout.containsCaret != 0) {
    look.hasOverride = true;
    look.override = vs.caretLineFill;
  } else {
    const unsigned marks = doc.Buffer().MarkerMaskOfLine(line);
    for (int m = 0; m < SE_MARKER_COUNT; ++m) {
      const CMarkerStyle& marker = vs.markers[m];
      if ((marks & (1u << m)) != 0 && marker.symbol == 22 && marker.alpha == 256) {
        // The loop goes on after a match, so of several markers the one with the highest number
        // decides.
        look = {true, marker.back, true, marker.fore, look.highlighted};
      }
    }
    const unsigned inText = static_cast<unsigned>(vs.markersInText);
    // Markers shown in the text count only if no symbol 22 marker has set the background.
    if (!look.hasOverride && inText != 0) {
      for (int m = 0; m < SE_MARKER_COUNT; ++m) {
        const CMarkerStyle& marker = vs.markers[m];
        if ((marks & inText & (1u << m)) != 0 && marker.symbol != 5 && marker.alpha == 256) {
          look = {true, marker.back, true, marker.fore, look.highlighted};
        }
      }
    }
  }
  // Whitespace gets its own background only where no caret line or marker colours the row.
  const bool whitespaceBackgrounds = vs.viewBlanks != 0 && !look.hasOverride && vs.blankFillUse != 0;
  const int indentWidth = doc.IndentSize() * vs.spaceWidth;
  const int subStart = layout.SubLineStart(subLine);
  const int subEnd = layout.SubLineStart(subLine + 1);
  const int* positions = layout.positions.get();
  const int subStartX = positions[subStart];
  const COLORREF wrapColour = vs.blankTextUse != 0 ? vs.blankText : vs.StyleAt(0)->fore;
  const CTextStyle& base = *vs.StyleAt(0);

  if (effectiveContinuationIndent != 0 && subLine > 0) {
    // The strip left of an indented continuation row belongs to no segment, so the whole row is
    // filled first.
    surface.FillColour(rowRect, look.hasOverride ? look.override : base.back);
    const int indentPixels = effectiveContinuationIndent * vs.averageCharWidth;
    if ((wrapSigns & SE_WRAP_SIGN_START) != 0) {
      const int left =
          (wrapSignPlaces & SE_WRAP_SIGN_START) != 0 ? xStart + indentPixels - vs.averageCharWidth : xStart;
      DrawWrapArrow(surface, {left, rowRect.top, left + vs.averageCharWidth, rowRect.bottom}, false,
                    wrapColour);
    }
    // From here on xStart includes the indent, and what is drawn later moves with it.
    xStart += indentPixels;
  }

  const auto segmentRect = [&](int from, int to) {
    return RECT{xStart + positions[from] - subStartX, rowRect.top, xStart + positions[to] - subStartX,
                rowRect.bottom};
  };
  // A control byte of the default style draws in the control-character style; a tab is
  // whitespace, not a control character to show.
  const auto styleOf = [&](int index) {
    const int style = layout.styles[static_cast<size_t>(index)];
    const char byte = layout.chars[static_cast<size_t>(index)];
    return style == 0 && IsControlByte(byte) && byte != '\t' ? 4 : style;
  };
  const auto inSelection = [&](int position) {
    return position >= layout.selStart && position < layout.selEnd;
  };
  const auto inHotspot = [&](int position) {
    return position >= layout.hotSpotStart && position < layout.hotSpotEnd;
  };
  const auto background = [&](int index) {
    const int position = lineStart + index;
    // A highlighted line outranks even the selection.
    if (look.highlighted) return SE_HIGHLIGHT_LINE_FILL;
    return SegmentBackground(layout, inSelection(position), inHotspot(position), styleOf(index), index,
                             look.hasOverride, look.override);
  };
  const auto blankBackground = [&](bool inIndentation, COLORREF plain) {
    // viewBlanks 1 includes the indentation; other non-zero values show whitespace only after it.
    return whitespaceBackgrounds && (!inIndentation || vs.viewBlanks == 1) ? vs.blankFill : plain;
  };
  // The layout x that falls on the surface's left edge. With subStartX 0 and xStart -60 it is 60,
  // which tells the break finder how much is scrolled off.
  const int leftX = subStartX - xStart;

  if (twoPhase) {
    bool inIndentation = subLine == 0;
    CBreakFinder breaks(layout, subStart, subEnd, lineStart, utf8, leftX);
    for (int i = breaks.FirstBreak(), next = breaks.NextBreak(); i < subEnd;
         i = next, next = breaks.NextBreak()) {
      RECT segment = segmentRect(i, next);
      // Segments run from left to right, so the first one beyond the edge ends the pass, while one
      // to the left is merely skipped.
      if (segment.left > rowRect.right) break;
      if (segment.right <= rowRect.left) continue;
      segment.left = std::max(segment.left, rowRect.left);
      segment.right = std::min(segment.right, rowRect.right);
      const char first = layout.chars[static_cast<size_t>(i)];
      // The segment's last character decides its colours, here and in the text pass, so the two
      // agree.
      COLORREF back = background(next - 1);
      if (first == '\t') {
        back = blankBackground(inIndentation, back);
        surface.FillColour(segment, back);
        continue;
      }
      if (IsControlByte(first)) {
        inIndentation = false;
        surface.FillColour(segment, back);
        continue;
      }
      surface.FillColour(segment, back);
      if (vs.viewBlanks != 0 || (inIndentation && vs.viewIndentGuides == 1)) {
        for (int c = i; c < next; ++c) {
          if (layout.chars[static_cast<size_t>(c)] != ' ') {
            inIndentation = false;
            continue;
          }
          const COLORREF spaceBack = blankBackground(inIndentation, back);
          // Spaces are filled again only where their colour differs from the segment's.
          if (spaceBack != back) surface.FillColour(segmentRect(c, c + 1), spaceBack);
        }
      }
    }
    // Done before the text, so that letters reaching past their cell aren't cut off by the
    // line-end fill.
    DrawLineEnd(surface, layout, line, subLine, xStart, rowRect, look.hasOverride || look.highlighted,
                look.highlighted ? SE_HIGHLIGHT_LINE_FILL : look.override);
  }

  DrawLineIndicators(surface, layout, line, subLine, xStart, rowRect, true);

  if (vs.edgeMode == 1) {
    const int x = longLineColumn * vs.spaceWidth + xStart;
    surface.FillColour({x, rowRect.top, x + 1, rowRect.bottom}, vs.edgeColour);
  }

  bool inIndentation = subLine == 0;
  const CTextStyle* controlStyle = vs.StyleAt(4);
  // A second finder with the same arguments makes the text pass follow the same segments as the
  // background pass.
  CBreakFinder breaks(layout, subStart, subEnd, lineStart, utf8, leftX);
  for (int i = breaks.FirstBreak(), next = breaks.NextBreak(); i < subEnd;
       i = next, next = breaks.NextBreak()) {
    const RECT segment = segmentRect(i, next);
    if (segment.left > rowRect.right) break;
    if (segment.right <= rowRect.left) continue;
    const int last = next - 1;
    const int position = lineStart + last;
    const int style = styleOf(last);
    const CTextStyle* textStyle = vs.StyleAt(style);
    if (textStyle == nullptr) textStyle = &base;
    // Later settings win: style colour, marker colour, hotspot, then selection.
    COLORREF fore = look.forcesFore ? look.forcedFore : textStyle->fore;
    if (vs.liveLinkTextUse != 0 && position >= layout.hotSpotStart && position < liveLinkTo)
      fore = vs.liveLinkText;
    if (vs.selectionTextUse != 0 && inSelection(position)) fore = vs.selectionText;
    const COLORREF back = background(last);
    const char first = layout.chars[static_cast<size_t>(i)];
    if (first == '\t') {
      if (!twoPhase) surface.FillColour(segment, blankBackground(inIndentation, back));
      const COLORREF pen = vs.blankTextUse != 0 ? vs.blankText : fore;
      if (vs.viewBlanks != 0 || (inIndentation && vs.viewIndentGuides != 0)) surface.UsePen(pen);
      if (inIndentation && vs.viewIndentGuides == 1 && indentWidth > 0) {
        // Guides fall on multiples of the indent width that lie within the tab. With width 32 and
        // a tab from 0 to 64, only 32 is drawn; 64 belongs to what follows.
        for (int x = indentWidth; x < positions[next]; x += indentWidth) {
          if (x < positions[i]) continue;
          DrawGuideSegment(surface, row, vs.lineHeight, x + xStart - subStartX, segment,
                           x == layout.litGuideX);
        }
      }
      if (vs.viewBlanks != 0 && (!inIndentation || vs.viewBlanks == 1)) {
        surface.UsePen(pen);
        const RECT mark{segment.left + 1, segment.top + 4, segment.right - 1, segment.bottom - vs.maxDescent};
        DrawTabMark(surface, mark, segment.top + vs.lineHeight / 2);
      }
    } else if (IsControlByte(first)) {
      inIndentation = false;
      const CSEFont& controlFont = controlStyle != nullptr ? controlStyle->font : base.font;
      // A setting of 32 or more is shown as the character itself for all control bytes; below
      // that, each appears by name in a box.
      if (controlCharGlyph >= 32) {
        const char glyph = static_cast<char>(controlCharGlyph);
        surface.TextOpaque(segment, controlFont, segment.top + vs.maxAscent, &glyph, 1, back, fore);
      } else {
        DrawControlCharBox(surface, segment, ControlCharName(static_cast<unsigned char>(first)), back, fore,
                           twoPhase);
      }
    } else if (next == i + 1 && utf8 && static_cast<unsigned char>(first) >= 0x80) {
      // In UTF-8 a character from 0x80 up takes at least two bytes, so a single such byte is
      // invalid and shown as hex: 0xE9 becomes "E9".
      char hex[8];
      std::snprintf(hex, sizeof hex, "%2X", static_cast<unsigned char>(first));
      DrawControlCharBox(surface, segment, hex, back, fore, twoPhase);
    } else {
      if (textStyle->visible != 0) {
        const char* text = layout.chars.get() + i;
        // Overlaid text keeps the backgrounds of the first pass; in a single phase the text brings
        // its own.
        if (twoPhase) {
          surface.TextOverlay(segment, textStyle->font, segment.top + vs.maxAscent, text, next - i, fore);
        } else {
          surface.TextOpaque(segment, textStyle->font, segment.top + vs.maxAscent, text, next - i, fore,
                             back);
        }
      }
      if (vs.viewBlanks != 0 || (inIndentation && vs.viewIndentGuides == 1)) {
        for (int c = i; c < next; ++c) {
          if (layout.chars[static_cast<size_t>(c)] != ' ') {
            inIndentation = false;
            continue;
          }
          const RECT cell = segmentRect(c, c + 1);
          if (vs.viewBlanks != 0 && (!inIndentation || vs.viewBlanks == 1)) {
            if (!twoPhase && whitespaceBackgrounds) surface.FillColour(cell, vs.blankFill);
            // A space is marked with one pixel in its middle: a cell from 40 to 48 gets it at 44.
            const int middle = (cell.left + cell.right) / 2;
            const int y = cell.top + vs.lineHeight / 2;
            surface.FillColour({middle, y, middle + 1, y + 1}, vs.blankTextUse != 0 ? vs.blankText : fore);
          }
          // Measured from the start of the document line, so guides in spaces line up with those
          // in tabs.
          const int x = positions[c];
          if (inIndentation && vs.viewIndentGuides == 1 && indentWidth > 0 && x > 0 && x % indentWidth == 0)
            DrawGuideSegment(surface, row, vs.lineHeight, x + xStart - subStartX, segment,
                             x == layout.litGuideX);
        }
      }
    }
    const bool hot = inHotspot(position);
    const int underlineY = segment.top + vs.maxAscent + 1;
    // A hotspot's underline takes the place of the style's, so the two aren't drawn on top of each
    // other.
    if (hot && vs.liveLinkUnderlined != 0) {
      surface.FillColour({segment.left, underlineY, segment.right, underlineY + 1},
                         vs.liveLinkTextUse != 0 ? vs.liveLinkText : fore);
    } else if (textStyle->underline != 0) {
      surface.FillColour({segment.left, underlineY, segment.right, underlineY + 1}, fore);
    }
  }
  if (subLine == layout.LastSubLine() && (doc.GetLevel(line) & SE_FOLD_HEADER_FLAG) != 0 &&
      !rowMap.IsExpanded(line)) {
    // A collapsed header shows its ellipsis after the last wrapped row, one average character past
    // the text to leave the line-end cell free.
    const int left = xStart + positions[subEnd] - subStartX + vs.averageCharWidth;
    const int width = surface.MeasureText(base.font, "...", 3) + 6;
    DrawFoldEllipsis(surface, {left, rowRect.top, left + width, rowRect.bottom},
                     look.hasOverride ? look.override : base.back, twoPhase);
  }

  // Mode 1 is handled in the text loop above; the higher modes also need guides where a line has
  // no characters.
  if (vs.viewIndentGuides >= 2 && subLine == 0)
    DrawBlankStretchGuides(surface, layout, line, row, xStart, rowRect);

  DrawLineIndicators(surface, layout, line, subLine, xStart, rowRect, false);

  if (!twoPhase)
    DrawLineEnd(surface, layout, line, subLine, xStart, rowRect, look.hasOverride, look.override);

  const RECT whole{xStart, rowRect.top, rowRect.right - 1, rowRect.bottom};
  if (vs.selectionAlpha != 256 && layout.selStart != layout.selEnd) {
    // The selection is cut to this wrapped row. With the line at 100, a row of 0 to 40 and a
    // selection from 120 to 180, offsets 20 to 40 are blended.
    const int from = std::max(layout.selStart - lineStart, subStart);
    const int to = std::min(layout.selEnd - lineStart, subEnd);
    if (from < to) {
      RECT selected = segmentRect(from, to);
      selected.left = std::max(selected.left, rowRect.left);
      selected.right = std::min(selected.right, rowRect.right);
      FillTranslucentRect(surface, selected, SelectionColour(), vs.selectionAlpha);
    }
  }
  // With an alpha of 256 the fill returns at once, as the colour is already the row's background.
  if (caret.active != 0 && vs.caretLineShown != 0 && layout.containsCaret != 0)
    FillTranslucentRect(surface, whole, vs.caretLineFill, vs.caretLineAlpha);
  const unsigned marks = doc.Buffer().MarkerMaskOfLine(line);
  const unsigned inText = static_cast<unsigned>(vs.markersInText);
  // Each translucent marker is blended in turn, so several add up, unlike the opaque ones where a
  // single marker decides.
  for (int m = 0; m < SE_MARKER_COUNT; ++m) {
    const CMarkerStyle& marker = vs.markers[m];
    if ((marks & (1u << m)) == 0) continue;
    if (marker.symbol == 22 || ((inText & (1u << m)) != 0 && marker.symbol != 5))
      FillTranslucentRect(surface, whole, marker.back, marker.alpha);
  }
}

}  // namespace velmora
