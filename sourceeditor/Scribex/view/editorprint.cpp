// Printing a range of the text onto a caller's painters, one page per call, on a private copy
// of the view style so that the screen keeps its own.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "view/editor.h"

namespace velmora {

namespace {

constexpr int kPrintLayoutCapacity = 8000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;
// The line-number column fits five digits and the gap after them.
constexpr const char* kNumberColumnSample = "99999   ";

// The copy's screen-only features off, the margins down to the line-number one; the index of
// that margin, -1 without one.
int PrepareCopy(CViewStyle& vs, int zoom, int colourMode) {
  // Stays at the last margin of type 1 that has a width, because the loop doesn't stop at the
  // first match.
  int numberMargin = -1;
  for (int m = 0; m < SE_MARGIN_COUNT; ++m) {
    if (vs.margins[m].type == 1 && vs.margins[m].width > 0) numberMargin = m;
  }
  for (int m = 0; m < SE_MARGIN_COUNT; ++m) {
    if (m != numberMargin) vs.margins[m].width = 0;
  }
  vs.fixedColumnWidth = 0;
  vs.zoom = zoom;
  vs.viewIndentGuides = 0;
  vs.caretLineShown = 0;
  vs.selectionTextUse = 0;
  vs.selectionFillUse = 0;
  // 256 means opaque, so DrawRow skips its translucent selection step.
  vs.selectionAlpha = 256;
  vs.blankTextUse = 0;
  vs.blankFillUse = 0;
  for (int i = 0; i < vs.StyleCount(); ++i) {
    CTextStyle& style = *vs.StyleAt(i);
    // Mode 1 flips lightness, 2 prints black on white, 3 whitens the backgrounds and 4 whitens
    // that of style 0 alone. Other values keep the screen colours.
    switch (colourMode) {
      case 1:
        style.fore = FlipLightness(style.fore);
        style.back = FlipLightness(style.back);
        break;
      case 2:
        style.fore = kBlack;
        style.back = kWhite;
        break;
      case 3:
        style.back = kWhite;
        break;
      case 4:
        if (i == 0) style.back = kWhite;
        break;
      default:
        break;
    }
  }
  // Style 1 draws the line numbers, and they get a white ground in any mode.
  if (vs.StyleCount() > 1) vs.StyleAt(1)->back = kWhite;
  return numberMargin;
}

}  // namespace

// Scales the channels by (255 - L) / L, with L their mean, so the hue roughly stays. For 30, 60,
// 90 L is 60 and the result 97, 195, 255, the last capped from 292. Black has L = 0 and is
// answered first, which avoids dividing by zero.
COLORREF FlipLightness(COLORREF colour) {
  const int r = GetRValue(colour);
  const int g = GetGValue(colour);
  const int b = GetBValue(colour);
  const int lightness = (r + g + b) / 3;
  if (lightness == 0) return kWhite;
  const auto flip = [lightness](int c) { return std::min(c * (255 - lightness) / lightness, 255); };
  return RGB(flip(r), flip(g), flip(b));
}

// Returns the position where the next page starts. With draw false the same layout and page breaks
// are worked out without output. A null record or a context that isn't ready gives 0.
int CSEEditor::RenderPrintRange(bool draw, const SourceEditorFormatRange* record) {
  if (record == nullptr) return 0;
  CSEDC surface(record->drawContext);
  CSEDC measure(record->measureContext);
  if (!surface.IsReady() || !measure.IsReady()) return 0;
  CSEDocument& doc = *boundDoc;
  for (CSEDC* dc : {&surface, &measure}) {
    dc->SetUtf8Input(IsUtf8Document());
    dc->SetCodePage(doc.CodePage());
  }
  // Cached screen widths must not be used for the printer's fonts; the flush at the end keeps
  // print widths from the screen in turn.
  positionCache.Flush();

  CViewStyle vs(viewSettings);
  const int numberMargin = PrepareCopy(vs, printZoom, printColourHandling);
  // The first Refresh prepares the fonts needed to measure the number sample, the second takes in
  // the width found.
  vs.Refresh(measure);
  const CTextStyle& numbers = *vs.StyleAt(1);
  if (numberMargin >= 0) {
    vs.margins[numberMargin].width = measure.MeasureText(numbers.font, kNumberColumnSample,
                                                         static_cast<int>(std::strlen(kNumberColumnSample)));
    vs.Refresh(measure);
  }
  vs.EnterColours(palette, true);
  vs.EnterColours(palette, false);

  const SourceEditorRect& area = record->printArea;
  const int lineHeight = std::max(vs.lineHeight, 1);
  const int firstLine = doc.LineFromPosition(doc.ClampToDocument(record->firstPosition));
  const int lastLine = std::min(std::max(firstLine + (area.bottom - area.top) / lineHeight - 1, firstLine),
                                doc.LineFromPosition(doc.ClampToDocument(record->lastPosition)));
  doc.StyleUpTo(doc.LineStart(lastLine + 1));

  const int numberWidth = numberMargin >= 0 ? vs.margins[numberMargin].width : 0;
  const int xStart = vs.fixedColumnWidth + area.left;
  const int printWidth =
      printWrapping == 1 ? area.right - area.left - vs.fixedColumnWidth : static_cast<int>(SE_NO_WRAP);
  int y = area.top;
  // Comes back unchanged when not even one row fits.
  int printPosition = doc.ClampToDocument(record->firstPosition);
  int counter = 0;
  bool pageFull = false;
  for (int line = firstLine; line <= lastLine && y < area.bottom && !pageFull; ++line) {
    measure.ForgetSelections();
    // A private layout for each line leaves the ones the screen leases untouched.
    CLineLayout layout(kPrintLayoutCapacity);
    BuildLineLayout(line, measure, vs, &layout, printWidth);
    layout.selStart = -1;
    layout.selEnd = -1;
    layout.containsCaret = 0;
    layout.hotSpotStart = -1;
    layout.hotSpotEnd = -1;
    const int lineStart = doc.LineStart(line);
    if (counter == 0) {
      // A page may start inside a wrapped line. With rows starting at 0, 60 and 120 and an offset
      // of 120, counter becomes -2, so two rows are passed over and the third is printed.
      const int offset = printPosition - lineStart;
      for (int sub = layout.subLineCount - 1; sub > 0; --sub) {
        if (offset >= layout.SubLineStart(sub)) {
          counter = -sub;
          break;
        }
      }
    }
    // A line continued from the previous page has a negative counter and gets no second number.
    if (draw && numberMargin >= 0 && y + lineHeight <= area.bottom && counter >= 0) {
      char number[24];
      std::snprintf(number, sizeof number, "%d   ", line + 1);
      const int length = static_cast<int>(std::strlen(number));
      const int width = measure.MeasureText(numbers.font, number, length);
      const RECT cell{area.left, y, area.left + numberWidth, y + lineHeight};
      surface.FillColour(cell, numbers.back);
      surface.TextOpaque({cell.right - width, cell.top, cell.right, cell.bottom}, numbers.font,
                         y + vs.maxAscent, number, length, numbers.fore, numbers.back);
    }
    for (int sub = 0; sub < layout.subLineCount; ++sub) {
      // Rows are printed whole or left for the next page.
      if (y + lineHeight > area.bottom) {
        pageFull = true;
        break;
      }
      if (counter >= 0) {
        if (draw) {
          const RECT rowRect{area.left, y, area.right - 1, y + lineHeight};
          DrawRow(surface, vs, line, counter, xStart, rowRect, layout, sub);
        }
        // Advances without drawing too, so that measuring and printing break the page at the same
        // row.
        y += lineHeight;
      }
      ++counter;
      // After each row this holds the start of the next one, where a following call can resume.
      // Lines are printed whole, so it can lie beyond lastPosition.
      printPosition =
          sub == layout.subLineCount - 1 ? doc.LineStart(line + 1) : lineStart + layout.SubLineStart(sub + 1);
    }
  }
  positionCache.Flush();
  return printPosition;
}

}  // namespace velmora
