// Laying out document lines, wrapping them, and the measuring queries.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/seassert.h"
#include "model/utilclass.h"
#include "view/editor.h"

namespace velmora {

namespace {

// With 40 whole rows on screen, a partial wrap pass covers at most 140 lines, which bounds the
// work of one idle call.
constexpr int kLinesBeyondScreen = 100;
// BuildLineLayout raises narrower widths to this floor, so a window slimmer than its margins,
// whose text width may even be negative, still wraps at a usable width.
constexpr int kMinimumWrapWidth = 20;

// Widths of control bytes for one layout run: measured once per byte value.
class CControlWidths {
 public:
  // Surface and font are held by reference, so both must outlive the object; MeasureLine keeps all
  // three as locals of one call.
  CControlWidths(CSEDC& surface, const CSEFont& font, int glyph)
      : surface_(surface), font_(font), glyph_(glyph) {}
  // The byte indexes a table of 32 entries, so it must be below 32. A width of 0 means not
  // measured yet. With a glyph of 32 or above, that one character stands for the control byte;
  // otherwise its name is measured and 3 pixels are added.
  int Of(unsigned char byte) {
    if (widths_[byte] == 0) {
      if (glyph_ >= 32) {
        widths_[byte] = surface_.MeasureChar(font_, static_cast<char>(glyph_));
      } else {
        const char* name = ControlCharName(byte);
        widths_[byte] = surface_.MeasureText(font_, name, static_cast<int>(std::strlen(name))) + 3;
      }
    }
    return widths_[byte];
  }

 private:
  CSEDC& surface_;
  const CSEFont& font_;
  int glyph_;
  int widths_[32] = {};
};

}  // namespace

// Unlike its neighbours, this one accepts an editor without a document and answers false.
bool CSEEditor::IsUtf8Document() const { return boundDoc != nullptr && boundDoc->CodePage() == SE_CP_UTF8; }

int CSEEditor::TextWidth() {
  const RECT client = ClientRectangle();
  return client.right - client.left - viewSettings.fixedColumnWidth - viewSettings.rightBlank;
}

// The capacity asked for includes the line-end bytes, since these are laid out too when line ends
// are visible. The style epoch goes along as a key, and the whole rows plus one tell the store how
// many lines a screen can touch.
CLineLayout* CSEEditor::LayoutForLine(int line) {
  const CSEDocument& doc = *boundDoc;
  const int caretLine = doc.LineFromPosition(caretPos);
  const int maxChars = doc.LineStart(line + 1) - doc.LineStart(line);
  return layoutStore.Acquire(line, caretLine, maxChars, doc.StyleEpoch(), CountWholeRows(false) + 1,
                             doc.NumberOfLines());
}

// Decides whether a layout kept across a text change still describes its line. It repeats what
// BuildLineLayout would store, byte by byte, without measuring anything; one difference in text,
// style or indicator bits rejects the layout. Any change to what the build loop stores needs the
// same change here.
bool CSEEditor::RecheckLayout(CLineLayout& layout, int start, int end) const {
  const CSEDocument& doc = *boundDoc;
  const CTextBuffer& buffer = doc.Buffer();
  // Line ends are left out of the stored characters unless they are shown. For "abc\r\n" the span
  // is 5 bytes, the loop below brings it to 3, and 3 is what charCount must equal.
  int expected = end - start;
  if (viewSettings.viewLineEnds == 0) {
    while (expected > 0 && CSEDocument::IsLineEndChar(doc.CharAt(start + expected - 1))) --expected;
  }
  if (expected != layout.charCount) return false;
  for (int i = 0; i < expected; ++i) {
    const int word = buffer.StyleAt(start + i);
    const auto style = static_cast<unsigned char>(word & 0xFF);
    const size_t at = static_cast<size_t>(i);
    if (layout.styles[at] != style || layout.indicators[at] != (word & SE_STYLE_INDICATOR_MASK)) return false;
    const CTextStyle* textStyle = viewSettings.StyleAt(style);
    const int caseForce = textStyle != nullptr ? textStyle->caseForce : 0;
    // The layout holds text after case forcing, so the document byte needs the same conversion
    // before the two can be compared.
    if (layout.chars[at] != ForcedCase(doc.CharAt(start + i), caseForce)) return false;
  }
  // The slot after the last character carries the style of the line's final byte, line end
  // included, or 0 for an empty line. A restyled line end therefore rejects the layout even when
  // the visible text is the same.
  const int lastStyle = end > start ? buffer.StyleAt(end - 1) & 0xFF : 0;
  return layout.styles[static_cast<size_t>(layout.charCount)] == lastStyle;
}

// Brings a layout up to date in stages and does just the work its validity calls for: RECHECK
// becomes MEASURED or INVALID, INVALID is filled and measured again, and MEASURED is wrapped. A
// null layout is ignored, so callers read the layout after this only if they got one.
void CSEEditor::BuildLineLayout(int line, CSEDC& surface, CViewStyle& style, CLineLayout* layout, int width) {
  if (layout == nullptr) return;
  CSEDocument& doc = *boundDoc;
  if (!SE_ASSERT(line >= 0 && line < doc.NumberOfLines()) || !SE_ASSERT(layout->chars != nullptr)) return;
  const int start = doc.LineStart(line);
  int end = doc.LineStart(line + 1);
  // A line longer than the arrays is cut to their capacity; the bytes beyond it are not laid out.
  if (end - start > layout->capacity) end = start + layout->capacity;
  if (layout->validity == SE_LAYOUT_RECHECK)
    layout->validity = RecheckLayout(*layout, start, end) ? SE_LAYOUT_MEASURED : SE_LAYOUT_INVALID;
  if (layout->validity == SE_LAYOUT_INVALID) {
    const CTextBuffer& buffer = doc.Buffer();
    layout->wrapWidth = SE_NO_WRAP;
    layout->subLineCount = 1;
    layout->edgeColumn = style.edgeMode == 2 ? doc.PositionOfColumn(line, longLineColumn) - start : -1;
    layout->styleBitsSeen = 0;
    // Count runs behind position when line-end bytes are skipped, so array indexes are offsets
    // into the stored text, not the document.
    int count = 0;
    int lastStyle = 0;
    for (int position = start; position < end; ++position) {
      const int word = buffer.StyleAt(position);
      // Style bits and the last style are noted before the line-end test, so hidden line ends
      // still contribute to both.
      layout->styleBitsSeen |= word;
      lastStyle = word & 0xFF;
      const char byte = doc.CharAt(position);
      if (CSEDocument::IsLineEndChar(byte) && style.viewLineEnds == 0) continue;
      const size_t at = static_cast<size_t>(count++);
      layout->styles[at] = static_cast<unsigned char>(lastStyle);
      layout->indicators[at] = static_cast<uint16_t>(word & SE_STYLE_INDICATOR_MASK);
      const CTextStyle* textStyle = style.StyleAt(lastStyle);
      layout->chars[at] = ForcedCase(byte, textStyle != nullptr ? textStyle->caseForce : 0);
    }
    // The extra slot past the text gives MeasureLine a defined neighbour when it looks at i + 1
    // for the last byte.
    const size_t at = static_cast<size_t>(count);
    layout->chars[at] = 0;
    layout->styles[at] = static_cast<unsigned char>(lastStyle);
    layout->indicators[at] = 0;
    layout->litGuideX = 0;
    layout->charCount = count;
    // Measuring reads charCount, the characters and the terminator slot, so it has to follow all
    // of the assignments above.
    MeasureLine(surface, style, *layout);
    layout->validity = SE_LAYOUT_MEASURED;
  }
  width = std::max(width, kMinimumWrapWidth);
  // An already wrapped layout is reused if the width is the same. A freshly measured one must go
  // on even then, because its sub-line starts have not been worked out.
  if (layout->validity != SE_LAYOUT_MEASURED && layout->wrapWidth == width) return;
  WrapLayout(style, *layout, start, width);
  layout->validity = SE_LAYOUT_WRAPPED;
}

// Fills positions so that positions[k] is the x of character k and positions[count] the end of the
// line. The text is cut into segments of one style; control bytes, invalid UTF-8 bytes and hidden
// styles get their own treatment, and other segments go through the position cache.
void CSEEditor::MeasureLine(CSEDC& surface, CViewStyle& style, CLineLayout& layout) {
  const int count = layout.charCount;
  const char* chars = layout.chars.get();
  const unsigned char* styles = layout.styles.get();
  int* positions = layout.positions.get();
  positions[0] = 0;
  // A font that measures a space as 0 would make every tab divide by zero.
  const unsigned tabWidth = static_cast<unsigned>(std::max(1, style.spaceWidth * boundDoc->TabColumns()));
  CSEFont none;
  const CTextStyle* controlStyle = style.StyleAt(4);
  const CSEFont& controlFont = controlStyle != nullptr ? controlStyle->font : none;
  CControlWidths controlWidths(surface, controlFont, controlCharGlyph);
  const bool utf8 = IsUtf8Document();
  const auto* bytes = reinterpret_cast<const unsigned char*>(chars);
  // The pending count is carried from one UTF-8 step to the next, so bytes have to be tested once
  // each and in order. That is why the result for the next byte is kept in invalidHere instead of
  // being computed again.
  int pending = 0;
  bool invalidHere = utf8 && count > 0 && IsInvalidUTF8Step(bytes, count, pending);
  bool lastItalic = false;
  int segmentStart = 0;
  for (int i = 0; i < count; ++i) {
    const bool invalidNext =
        utf8 && i + 1 < count && IsInvalidUTF8Step(bytes + i + 1, count - i - 1, pending);
    // A segment ends at byte i if the style changes after it, or if it or its successor needs
    // separate measuring. Looking ahead is what leaves a control or invalid byte alone in its
    // segment.
    const bool closes = styles[i] != styles[i + 1] || IsControlByte(chars[i]) ||
                        IsControlByte(chars[i + 1]) || invalidHere || invalidNext;
    const bool invalidByte = invalidHere;
    invalidHere = invalidNext;
    if (!closes) continue;
    const int s = segmentStart;
    const int startX = positions[s];
    const CTextStyle* textStyle = style.StyleAt(styles[i]);
    if (textStyle == nullptr || textStyle->visible == 0) {
      // Invisible text has no width: each position of the segment repeats its starting x.
      std::fill(positions + s + 1, positions + i + 2, startX);
      lastItalic = false;
    } else if (IsControlByte(chars[i])) {
      int width = 0;
      if (chars[i] == '\t') {
        const auto x = static_cast<unsigned>(startX);
        // The tab goes to the next stop, but to the one after if less than 3 pixels would remain.
        // With stops every 32 pixels, x = 29 gives a width of 3 and ends at 32, while x = 30 gives
        // 34 and ends at 64.
        width = static_cast<int>(((x + 2) / tabWidth + 1) * tabWidth - x);
      } else {
        width = controlWidths.Of(static_cast<unsigned char>(chars[i]));
      }
      positions[i + 1] = startX + width;
      lastItalic = false;
    } else if (invalidByte) {
      char hex[8];
      // An invalid byte is measured as its two hex digits in the control font, plus 3 pixels; byte
      // 0xE9 takes the width of "E9".
      std::snprintf(hex, sizeof hex, "%2X", static_cast<unsigned char>(chars[i]));
      positions[i + 1] =
          startX + surface.MeasureText(controlFont, hex, static_cast<int>(std::strlen(hex))) + 3;
      lastItalic = false;
    } else if (s == i && chars[i] == ' ') {
      // A space that is a segment by itself uses the width already known for the style and needs
      // no measuring call.
      positions[i + 1] = startX + textStyle->spaceWidth;
      lastItalic = false;
    } else {
      positionCache.MeasureSegment(surface, style, styles[i], chars + s, i - s + 1, positions + s + 1);
      // The cache returns offsets from the start of the segment, so the x where the segment begins
      // is added to each.
      for (int k = s + 1; k <= i + 1; ++k) positions[k] += startX;
      lastItalic = textStyle->italic != 0;
    }
    segmentStart = i + 1;
  }
  // Two extra pixels go to the line's end when its last segment was ordinary text in an italic
  // style.
  if (lastItalic && count > 0) positions[count] += 2;
}

// Splits a measured line into rows. In word mode, "aaa bbb ccc" with 10-pixel characters, width 60
// and no indent fits up to p = 5, breaks at 4, later reaches p = 9 and breaks at 8, giving rows
// that start at 0, 4 and 8 and a count of 3.
void CSEEditor::WrapLayout(CViewStyle& style, CLineLayout& layout, int lineStart, int width) {
  // The width is stored before the wrap-sign allowance is taken off, because BuildLineLayout
  // compares it with the full width.
  layout.wrapWidth = width;
  const int count = layout.charCount;
  const int* positions = layout.positions.get();
  if (width == SE_NO_WRAP || width > positions[count]) {
    layout.subLineCount = 1;
    return;
  }
  if ((wrapSigns & SE_WRAP_SIGN_END) != 0) width -= style.averageCharWidth;
  const CSEDocument& doc = *boundDoc;
  // Both helpers turn a line offset into a document position and back, so that a break cannot fall
  // inside a multi-byte character.
  const auto charStart = [&](int p) { return doc.SnapOutOfChar(lineStart + p, -1, true, true) - lineStart; };
  const auto charAfter = [&](int p) {
    return doc.SnapOutOfChar(lineStart + p + 1, 1, true, true) - lineStart;
  };
  const int indent = effectiveContinuationIndent * style.averageCharWidth;
  int lines = 0;
  int lastGoodBreak = 0;
  int lastLineStart = 0;
  int startX = 0;
  int p = 0;
  while (p < count) {
    if (positions[p + 1] - startX >= width) {
      // No break point was found since the row began, so a long word is split before the character
      // that does not fit.
      if (lastGoodBreak == lastLineStart) {
        if (p > 0) lastGoodBreak = charStart(p);
        // Every sub-line holds at least one character.
        if (lastGoodBreak == lastLineStart) lastGoodBreak = std::min(charAfter(lastLineStart), count);
      }
      lastLineStart = lastGoodBreak;
      ++lines;
      layout.SetSubLineStart(lines, lastGoodBreak);
      // Subtracting the indent makes a continuation row appear that much wider, which leaves less
      // room for its text.
      startX = positions[lastGoodBreak] - indent;
      // Scanning resumes one past the break, so the first character of a row is not tested and a
      // wide one cannot stall the loop.
      p = lastGoodBreak + 1;
      continue;
    }
    if (p > 0) {
      if (lineWrapping == SE_WRAP_CHAR) {
        lastGoodBreak = charStart(p);
        p = std::max(charAfter(p), p + 1);
        continue;
      }
      const size_t at = static_cast<size_t>(p);
      // Word mode may break where the style changes or where a blank is followed by a non-blank,
      // so blanks stay at the end of the upper row.
      if (layout.styles[at] != layout.styles[at - 1] ||
          (IsBlankByte(layout.chars[at - 1]) && !IsBlankByte(layout.chars[at]))) {
        lastGoodBreak = p;
      }
    }
    ++p;
  }
  layout.subLineCount = lines + 1;
}

// ---- Wrapping the document

void CSEEditor::MarkLinesForWrap(int first, int last) {
  const int lines = boundDoc->NumberOfLines();
  first = std::clamp(first, 0, lines);
  // An empty range has no last line yet: marking a few lines after a finished wrap re-wraps
  // those lines, not everything after them.
  const bool empty = pendingWrapFirst >= pendingWrapLast || pendingWrapFirst == SE_NO_WRAP;
  if (empty) pendingWrapFirst = SE_NO_WRAP;
  if (first < pendingWrapFirst) {
    pendingWrapFirst = first;
    // Widths do not depend on wrapping, so cached layouts drop back to measured and keep their
    // positions.
    layoutStore.LowerValidity(SE_LAYOUT_MEASURED);
  }
  pendingWrapLast = std::clamp(empty ? last : std::max(pendingWrapLast, last), 0, lines);
  if (lineWrapping != SE_WRAP_NONE && pendingWrapFirst < pendingWrapLast) SetIdleTimer(true);
}

// Stores the line's row count in the row map and passes on whether the map reports a change. A
// line whose layout cannot be leased counts as one row.
bool CSEEditor::WrapDocumentLine(CSEDC& surface, int line) {
  CLineLayoutLease layout = LeaseLayout(line);
  int rows = 1;
  if (layout) {
    BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
    rows = layout->subLineCount;
  }
  return rowMap.SetDisplayLinesOf(line, rows);
}

// Wraps all of the pending range, one batch from its start, or one batch from a priority line, and
// returns whether a row count changed. Without a usable surface the range stays pending for a
// later call.
bool CSEEditor::WrapPendingLines(bool full, int priorityLine) {
  const int linesPerCall = CountWholeRows(false) + kLinesBeyondScreen;
  const bool pending = pendingWrapFirst < pendingWrapLast && pendingWrapFirst != SE_NO_WRAP;
  // If the idle timer cannot be started nobody would finish the rest later, so the whole range is
  // done now.
  if (lineWrapping != SE_WRAP_NONE && pending && !SetIdleTimer(true)) full = true;
  if (!full && priorityLine >= 0 &&
      (priorityLine + linesPerCall < pendingWrapFirst || priorityLine > pendingWrapLast)) {
    return false;
  }
  CSEDocument& doc = *boundDoc;
  const int lineCount = doc.NumberOfLines();
  bool changed = false;
  // The top row is remembered as a document line and an offset within it, before row counts change
  // and row numbers shift.
  const int topLine = rowMap.DocLineOfRow(firstRowShown);
  const int topOffset = firstRowShown - rowMap.RowOfDocLine(topLine);
  if (pendingWrapFirst <= lineCount) {
    if (lineWrapping != SE_WRAP_NONE) {
      pendingWrapLast = std::min(pendingWrapLast, lineCount);
      wrapPixelWidth = TextWidth();
      // Styles select the fonts and thereby the widths, so the text is styled to its end before
      // any line is measured.
      doc.StyleUpTo(doc.Length());
      EnsureStyleMetrics();
      CSEDC surface;
      WindowSurface(surface);
      if (surface.IsReady()) {
        int from = pendingWrapFirst;
        int to = pendingWrapLast;
        if (!full) {
          from = priorityLine >= 0 ? priorityLine : pendingWrapFirst;
          to = std::min(from + linesPerCall, pendingWrapLast);
        }
        from = std::max(from, 0);
        int line = from;
        for (; line < to; ++line) {
          if (WrapDocumentLine(surface, line)) changed = true;
        }
        // A priority pass leaves the range's start alone, since lines before the priority line may
        // still be waiting.
        if (full || priorityLine < 0) pendingWrapFirst = line;
        if (pendingWrapFirst >= pendingWrapLast) {
          pendingWrapFirst = SE_NO_WRAP;
          pendingWrapLast = SE_NO_WRAP;
        }
      }
    } else {
      // The stored width tells whether rows were wrapped before. The loop over the document runs
      // once after wrapping is switched off, not on each call.
      if (wrapPixelWidth != SE_NO_WRAP) {
        wrapPixelWidth = SE_NO_WRAP;
        for (int line = 0; line < lineCount; ++line) rowMap.SetDisplayLinesOf(line, 1);
        changed = true;
      }
      pendingWrapFirst = SE_NO_WRAP;
      pendingWrapLast = SE_NO_WRAP;
    }
  }
  if (changed) {
    const int rows = rowMap.DisplayLinesOf(topLine);
    // The same line stays on top. If it now has fewer rows than the old offset needs, the view
    // starts just past it: offset 3 with 2 rows left shows the next line's first row.
    const int top = rowMap.RowOfDocLine(topLine) + (rows > topOffset ? topOffset : rows);
    ResetScrollBars();
    SetFirstLine(std::clamp(top, 0, MaxFirstRow()));
    SyncVerticalThumb();
  }
  return changed;
}

// Handles one batch per call and answers true while lines remain pending, so the caller knows to
// come again.
bool CSEEditor::Idle() {
  if (lineWrapping == SE_WRAP_NONE) return false;
  WrapPendingLines(false, -1);
  return pendingWrapFirst != SE_NO_WRAP;
}

void CSEEditor::NoteTextChangeForLayout(const CDocChange& change) {
  if ((change.changeFlags & (EDMOD_TEXT_INSERTED | EDMOD_TEXT_DELETED)) == 0) return;
  // Layouts are marked for recheck, not discarded, so lines whose bytes and styles still match
  // avoid a new measurement.
  layoutStore.LowerValidity(SE_LAYOUT_RECHECK);
  if (lineWrapping == SE_WRAP_NONE) return;
  const int line = boundDoc->LineFromPosition(change.position);
  MarkLinesForWrap(line, line + std::max(change.lineCountDelta, 0) + 1);
}

void CSEEditor::ClientSizeChanged(int width, int) {
  ReleaseSurfaces();
  ResetScrollBars();
  if (lineWrapping == SE_WRAP_NONE) return;
  const int textWidth = width - viewSettings.fixedColumnWidth - viewSettings.rightBlank;
  // A change of height alone leaves the wrap width as it is and needs no new wrap. The width
  // formula must agree with TextWidth, whose result is what wrapPixelWidth holds.
  if (textWidth != wrapPixelWidth) {
    MarkLinesForWrap(0, SE_NO_WRAP);
    Redraw();
  }
}

// ---- Measuring queries

int CSEEditor::RowCountOfLine(int line) {
  if (line < 0 || line >= boundDoc->NumberOfLines()) return 1;
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return 1;
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return 1;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  return layout->subLineCount;
}

// Returns the first or last position of the wrapped row that holds the given one, or the position
// unchanged if the line cannot be laid out.
int CSEEditor::DisplayLineEdge(int position, bool start) {
  EnsureStyleMetrics();
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return position;
  const CSEDocument& doc = *boundDoc;
  const int line = doc.LineFromPosition(position);
  CLineLayoutLease layout = LeaseLayout(line);
  if (!layout) return position;
  BuildLineLayout(line, surface, viewSettings, layout.Get(), wrapPixelWidth);
  const int lineStart = doc.LineStart(line);
  const int p = position - lineStart;
  // A position among the hidden line-end bytes lies past the stored text and belongs to no row
  // here.
  if (p > layout->charCount) return position;
  int result = position;
  // A position on a row boundary matches two rows and the later one wins, as the loop runs on.
  // With rows starting at 0, 4 and 8, position 4 gives start 4 and end 7.
  for (int k = 0; k < layout->subLineCount; ++k) {
    if (layout->SubLineStart(k) > p || p > layout->SubLineStart(k + 1)) continue;
    if (start) {
      result = lineStart + layout->SubLineStart(k);
    } else if (k == layout->LastSubLine()) {
      result = lineStart + layout->SubLineStart(k + 1);
    } else {
      // The next row's start would count as that row, so the end of an inner row is one position
      // before it.
      result = lineStart + layout->SubLineStart(k + 1) - 1;
    }
  }
  return result;
}

// A width of 1 stands for each failure as well as for empty text, so callers do not receive 0 on
// those paths.
int CSEEditor::MeasureStyledText(int style, const char* text) {
  if (style < 0 || style >= SE_STYLE_COUNT || text == nullptr || text[0] == 0) return 1;
  const CTextStyle* textStyle = viewSettings.StyleAt(style);
  if (textStyle == nullptr) return 1;
  CSEDC surface;
  WindowSurface(surface);
  if (!surface.IsReady()) return 1;
  EnsureStyleMetrics();
  return surface.MeasureText(textStyle->font, text, static_cast<int>(std::strlen(text)));
}

// ---- Wrap settings

void CSEEditor::SetLineWrapping(int mode) {
  // Unknown modes turn wrapping off.
  lineWrapping = mode == SE_WRAP_WORD ? SE_WRAP_WORD : (mode == SE_WRAP_CHAR ? SE_WRAP_CHAR : SE_WRAP_NONE);
  horizontalShift = 0;
  ResetStylesAndRepaint();
  ScrollBarsChanged();
}

void CSEEditor::SetWrapSigns(int flags) {
  wrapSigns = flags;
  // A start sign needs room in the continuation row, so an indent of 0 becomes 1 average character
  // while that sign is on. SetContinuationIndent applies the same rule, and the host's own setting
  // stays untouched.
  effectiveContinuationIndent =
      continuationIndent == 0 && (flags & SE_WRAP_SIGN_START) != 0 ? 1 : continuationIndent;
  ResetStylesAndRepaint();
  ScrollBarsChanged();
}

void CSEEditor::SetWrapSignPlaces(int flags) {
  wrapSignPlaces = flags;
  ResetStylesAndRepaint();
}

void CSEEditor::SetContinuationIndent(int indent) {
  continuationIndent = indent;
  effectiveContinuationIndent =
      continuationIndent == 0 && (wrapSigns & SE_WRAP_SIGN_START) != 0 ? 1 : continuationIndent;
  ResetStylesAndRepaint();
  ScrollBarsChanged();
}

}  // namespace velmora
