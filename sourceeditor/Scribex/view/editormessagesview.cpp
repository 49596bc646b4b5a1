// The message set's handlers of document settings, view settings and scrolling, markers,
// margins, styles, indicators, folding, hover, wrapping, the long-line edge and hot spots.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "view/editormessages.h"

namespace velmora {

namespace {

using E = CSEEditor;

// Setters of a flag or value that then restyle, repaint or refresh the margins.
void Restyle(E& e) { e.ResetStylesAndRepaint(); }
// Marker symbol, colour and icon changes go through here, while marker translucency and the margin
// settings use Restyle. The metrics are dropped before the margins are repainted, so the repaint
// does not start from sizes measured for the old marker.
void Margins(E& e) {
  e.ResetStyleMetrics();
  e.RepaintMargins(-1);
}

// WPARAM is unsigned, so this one comparison also turns away negative numbers: -1 arrives as the
// largest WPARAM value and fails. Handlers that index the markers array with wParam call this
// first, because the array access itself has no check.
bool IsMarker(WPARAM w) { return w < SE_MARKER_COUNT; }
// Takes the full pointer-sized value and tests it before IntOf narrows it. In a 64-bit process
// 0x100000001 is refused here, whereas IntOf alone would cut it down to indicator 1.
bool IsIndicator(uintptr_t value) { return value < SE_INDICATOR_COUNT; }
// Margin setters leave everything as it is when this fails, and margin getters answer 0, which a
// host cannot tell apart from a stored 0.
bool IsMargin(WPARAM w) { return w < SE_MARGIN_COUNT; }

// The style a message names, created when it does not exist yet; null outside 0..255.
CTextStyle* StyleOf(E& e, WPARAM w) {
  // The test runs on the unsigned wParam before the cast to int, so a negative or oversized number
  // never reaches GrowStylesFor and cannot make the style table grow.
  if (w >= SE_STYLE_COUNT) return nullptr;
  // Growing comes before the lookup so that StyleAt is asked for a style that exists. Getters come
  // through here too, so merely reading a style's attribute can create that style.
  e.viewSettings.GrowStylesFor(static_cast<int>(w));
  return e.viewSettings.StyleAt(static_cast<int>(w));
}

// A style attribute's setter (stores lParam, restyles) and getter.
template <int CTextStyle::*Field, bool IsFlag = false>
LRESULT SetStyleField(E& e, WPARAM w, LPARAM l) {
  CTextStyle* style = StyleOf(e, w);
  if (style == nullptr) return 0;
  // With IsFlag set, any nonzero lParam is stored as 1, so 4 becomes 1 and the getter answers 1.
  // Without it, the low 32 bits are stored as they are, as for a point size or a character set.
  style->*Field = IsFlag ? Flag(l != 0) : IntOf(l);
  // Fonts and sizes may depend on the field just written, so the restyle has to follow the store.
  // An unknown style returned earlier and costs no repaint.
  Restyle(e);
  return 0;
}
// Reads the field through the same StyleOf path as the setter but does not restyle. Answering 0
// covers both a number outside the style range and a field that holds 0.
template <int CTextStyle::*Field>
LRESULT GetStyleField(E& e, WPARAM w, LPARAM) {
  const CTextStyle* style = StyleOf(e, w);
  return style == nullptr ? 0 : style->*Field;
}
// Colours have their own setter because COLORREF is an unsigned 32-bit type and the int member
// pointers of SetStyleField cannot name such a field.
template <COLORREF CTextStyle::*Field>
LRESULT SetStyleColour(E& e, WPARAM w, LPARAM l) {
  CTextStyle* style = StyleOf(e, w);
  if (style == nullptr) return 0;
  // The cast keeps the low 32 bits of lParam, which is the whole of a COLORREF. The upper half of
  // a 64-bit lParam is dropped.
  style->*Field = static_cast<COLORREF>(l);
  Restyle(e);
  return 0;
}
// The counterpart of SetStyleColour. Since 0 is also black as a COLORREF, an answer of 0 does not
// tell a host whether the style number was valid.
template <COLORREF CTextStyle::*Field>
LRESULT GetStyleColour(E& e, WPARAM w, LPARAM) {
  const CTextStyle* style = StyleOf(e, w);
  return style == nullptr ? 0 : static_cast<LRESULT>(style->*Field);
}

// A view-style colour with its use flag (wParam the flag, lParam the colour).
template <int CViewStyle::*Use, COLORREF CViewStyle::*Colour>
LRESULT SetUsedColour(E& e, WPARAM w, LPARAM l) {
  // Flag and colour are written together on every call. Switching the use off with wParam 0
  // therefore still replaces the stored colour, and a host that switches it on again has to send
  // the colour it wants along with the flag.
  e.viewSettings.*Use = Flag(w != 0);
  e.viewSettings.*Colour = static_cast<COLORREF>(l);
  Restyle(e);
  return 0;
}

// Answers the length of the face name without its terminator and copies the name when lParam holds
// a buffer. A host can call with a null lParam to learn the length, allocate one byte more, and
// call again.
LRESULT GetStyleFaceName(E& e, WPARAM w, LPARAM l) {
  const CTextStyle* style = StyleOf(e, w);
  if (style == nullptr || style->fontName == nullptr) {
    // A style number out of range and a style with no face name both give an empty string, so a
    // host's buffer holds a terminated string whichever path is taken.
    if (char* buffer = PointerOf<char>(l)) buffer[0] = '\0';
    return 0;
  }
  const int length = static_cast<int>(std::strlen(style->fontName));
  // The message carries no buffer size, so the buffer must have room for the name and its
  // terminator: for "Arial" the answer is 5 and six bytes are written.
  if (char* buffer = PointerOf<char>(l))
    std::memcpy(buffer, style->fontName, static_cast<size_t>(length) + 1);
  return length;
}

LRESULT NextMarkedLine(E& e, WPARAM w, LPARAM l, int direction) {
  const CSEDocument& doc = e.Document();
  // A line matches when it shares at least one bit with the mask, so several markers can be looked
  // for in one pass. A mask of 0 matches no line and leads to -1.
  const auto mask = static_cast<unsigned int>(l);
  const int last = doc.NumberOfLines() - 1;
  for (int line = IntOf(w); line >= 0 && line <= last; line += direction) {
    if ((doc.Buffer().MarkerMaskOfLine(line) & mask) != 0) return line;
  }
  return -1;
}

// Lambdas without captures and the template functions above all convert to plain MessageHandler
// pointers, which lets the table be constexpr. Handlers keep no state of their own and work on the
// editor passed in. Where a handler is written as "return call, 0", the comma runs the call,
// discards its result and answers 0.
constexpr MessageEntry kView[] = {
    // ---- Document settings, styling and character classes
    {EDM_UNIFY_LINE_BREAKS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.Document().RewriteLineEnds(IntOf(w));
       // Rewriting line ends can change the length of the text, for example when CR LF pairs
       // become single characters. The caret and anchor are therefore put through SetSelection
       // again after the rewrite, not before it.
       e.SetSelection(e.caretPos, e.anchor);
       return 0;
     }},
    {EDM_SET_LINE_BREAK_KIND, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().SetLineEndMode(IntOf(w)), 0; }},
    {EDM_GET_LINE_BREAK_KIND, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().LineEndMode(); }},
    {EDM_BEGIN_STYLING_AT,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().BeginStylingAt(PositionOf(e, IntOf(w))), 0; }},
    {EDM_APPLY_STYLE_RUN,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       CSEDocument& doc = e.Document();
       // The part of the text that is still unstyled. The max keeps this upper bound from falling
       // below the lower bound of 0 that is used on the next line.
       const int rest = std::max(doc.Length() - doc.StyledEnd(), 0);
       // A length beyond the unstyled rest is brought to one step past it, so it stays
       // recognisable as too long without being huge. With 100 characters styled up to 60, rest is
       // 40 and a length of 500 arrives as 41.
       return doc.StyleNextRun(JustOutside(IntOf(w), 0, rest), IntOf(l)), 0;
     }},
    {EDM_SET_DOCUMENT_ENCODING,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // A code page the editor does not accept leaves the document untouched. The answer is 0 in
       // either case, so a host that needs to know reads the encoding back with
       // EDM_GET_DOCUMENT_ENCODING.
       if (!e.AcceptsCodePage(IntOf(w))) return 0;
       e.Document().SetCodePage(IntOf(w));
       // The same bytes can stand for different characters under another code page, so the view is
       // restyled once the document has switched.
       Restyle(e);
       return 0;
     }},
    {EDM_GET_DOCUMENT_ENCODING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().CodePage(); }},
    {EDM_APPLY_STYLE_ARRAY,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const int* styles = PointerOf<const int>(l);
       // A null array is answered with 0 before the document is asked, the same answer a host gets
       // when StyleNextFromArray reports false.
       return styles == nullptr ? 0 : Flag(e.Document().StyleNextFromArray(IntOf(w), styles));
     }},
    {EDM_CLASSIFY_AS_WORD,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       // The reset comes first, so the characters are laid over freshly reset classes and do not
       // add to the list sent before. A host that also sends a blank list must send it after this
       // message, or this reset undoes it.
       e.Document().ResetCharClasses(false);
       e.Document().AssignCharClass(PointerOf<const char>(l), kClassWord);
       return 0;
     }},
    {EDM_CLASSIFY_AS_BLANK,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       // Unlike the word list, this one does not reset the classes first: it reassigns the listed
       // characters and leaves the others in the class they have.
       e.Document().AssignCharClass(PointerOf<const char>(l), kClassSpace);
       return 0;
     }},
    {EDM_RESTORE_CHAR_CLASSES, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().ResetCharClasses(true), 0; }},
    {EDM_SET_PER_LINE_VALUE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       CSEDocument& doc = e.Document();
       if (int64_t{IntOf(w)} >= int64_t{doc.NumberOfLines()} + kHostLineValuesAhead) return 0;
       return doc.SetLineState(IntOf(w), IntOf(l));
     }},
    {EDM_GET_PER_LINE_VALUE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().GetLineState(IntOf(w)); }},
    {EDM_SET_INDENT_STEP,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       CSEDocument& doc = e.Document();
       const int indent = HostColumns(IntOf(w));
       doc.SetIndentSetting(indent);
       // An indent of 0 means "follow the tab width". The 0 is kept as the setting, so the getter
       // answers 0, while the effective indent takes the tab columns: with tabs of 8, a setting of
       // 0 indents by 8 and a setting of 4 by 4.
       doc.SetEffectiveIndent(indent != 0 ? indent : doc.TabColumns());
       Restyle(e);
       return 0;
     }},
    {EDM_GET_INDENT_STEP, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().IndentSetting(); }},
    {EDM_SET_INDENT_WITH_TABS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.Document().SetUseTabs(w != 0);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_INDENT_WITH_TABS, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.Document().UseTabs()); }},
    {EDM_SET_LINE_INDENT_WIDTH,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       return e.Document().SetLineIndentWidth(IntOf(w), HostColumns(IntOf(l))), 0;
     }},
    {EDM_GET_LINE_INDENT_WIDTH, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().LineIndentWidth(IntOf(w)); }},
    {EDM_GET_INDENT_END_POSITION, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().IndentEndOf(IntOf(w)); }},
    {EDM_SET_TAB_COLUMNS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       CSEDocument& doc = e.Document();
       const int width = HostColumns(IntOf(w));
       // A width below 1 leaves the old tab width in place. The restyle further down still runs in
       // that case.
       if (width >= 1) {
         doc.SetTabColumns(width);
         // Keeps the rule that an indent setting of 0 follows the tab width. Going from tabs of 8
         // to 4 also moves the effective indent to 4, but with an indent setting of 3 it stays at
         // 3.
         if (doc.IndentSetting() == 0) doc.SetEffectiveIndent(width);
       }
       Restyle(e);
       return 0;
     }},
    {EDM_GET_TAB_COLUMNS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().TabColumns(); }},
    {EDM_SET_BACKSPACE_REMOVES_INDENT,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().SetBackspaceKeyUnindents(w != 0), 0; }},
    {EDM_GET_BACKSPACE_REMOVES_INDENT,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.Document().BackspaceKeyUnindents()); }},
    {EDM_SET_TAB_ADDS_INDENT, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().SetTabKeyIndents(w != 0), 0; }},
    {EDM_GET_TAB_ADDS_INDENT, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.Document().TabKeyIndents()); }},
    {EDM_STORE_LENGTH_HINT, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.lengthHint = IntOf(w), 0; }},
    {EDM_GET_STYLED_LIMIT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().StyledEnd(); }},

    // ---- View settings, scrolling and caret policies
    {EDM_SET_BLANK_MARKING,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.viewBlanks = IntOf(w);
       // Asks for a repaint without resetting the styles, unlike the line-break marking setter,
       // which goes through Restyle.
       e.Redraw();
       return 0;
     }},
    {EDM_GET_BLANK_MARKING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.viewBlanks; }},
    {EDM_SET_PALETTE_MODE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.palette.SetUsed(w != 0);
       // The palette mode is switched before this call so that the styles are set up again under
       // the new mode.
       Restyle(e);
       return 0;
     }},
    {EDM_GET_PALETTE_MODE, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.palette.IsUsed()); }},
    {EDM_SET_SELECTION_TEXT_COLOUR, SetUsedColour<&CViewStyle::selectionTextUse, &CViewStyle::selectionText>},
    {EDM_SET_SELECTION_FILL_COLOUR, SetUsedColour<&CViewStyle::selectionFillUse, &CViewStyle::selectionFill>},
    {EDM_SET_SELECTION_TRANSLUCENCY,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.selectionAlpha = IntOf(w);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_SELECTION_TRANSLUCENCY, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.selectionAlpha; }},
    {EDM_SET_SELECTION_FILLS_BREAK,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.selectionFillsLineEnd = Flag(w != 0);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_SELECTION_FILLS_BREAK,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.selectionFillsLineEnd; }},
    {EDM_SET_CARET_COLOUR,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetCaretColour(static_cast<COLORREF>(w)), 0; }},
    {EDM_GET_CARET_COLOUR, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.caretColour; }},
    {EDM_SET_CURRENT_LINE_HIGHLIGHT, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetCaretLineShown(w != 0), 0; }},
    {EDM_GET_CURRENT_LINE_HIGHLIGHT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.caretLineShown; }},
    {EDM_SET_CURRENT_LINE_COLOUR,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetCaretLineColour(static_cast<COLORREF>(w)), 0; }},
    {EDM_GET_CURRENT_LINE_COLOUR, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.caretLineFill; }},
    {EDM_SET_CURRENT_LINE_TRANSLUCENCY,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetCaretLineAlpha(IntOf(w)), 0; }},
    {EDM_GET_CURRENT_LINE_TRANSLUCENCY, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.caretLineAlpha; }},
    {EDM_SET_BACKGROUNDS_FIRST, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetBackgroundsFirst(w != 0), 0; }},
    {EDM_GET_BACKGROUNDS_FIRST, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.backgroundsFirst; }},
    {EDM_SET_LINE_BREAK_MARKING,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.viewLineEnds = Flag(w != 0);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_LINE_BREAK_MARKING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.viewLineEnds; }},
    {EDM_SET_BLANK_MARK_COLOUR, SetUsedColour<&CViewStyle::blankTextUse, &CViewStyle::blankText>},
    {EDM_SET_BLANK_FILL_COLOUR, SetUsedColour<&CViewStyle::blankFillUse, &CViewStyle::blankFill>},
    {EDM_SET_HORIZONTAL_BAR_SHOWN, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetHorizontalBarShown(w != 0), 0; }},
    {EDM_GET_HORIZONTAL_BAR_SHOWN, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.horizontalBarShown; }},
    {EDM_SET_INDENT_GUIDE_MODE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.viewIndentGuides = IntOf(w);
       e.Redraw();
       return 0;
     }},
    {EDM_GET_INDENT_GUIDE_MODE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.viewIndentGuides; }},
    {EDM_SET_LIT_GUIDE_COLUMN,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const int column = HostColumns(IntOf(w));
       // Skips the repaint when no guide was lit and none is to be lit, as when 0 is sent twice.
       // Going from 8 to 0 still redraws, which removes the lit guide, and sending an unchanged 8
       // redraws as well.
       if (column == e.litGuideColumn && column <= 0) return 0;
       e.litGuideColumn = column;
       e.Redraw();
       return 0;
     }},
    {EDM_GET_LIT_GUIDE_COLUMN, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.litGuideColumn; }},
    {EDM_SET_PRINT_ZOOM, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.printZoom = HostPoints(IntOf(w)), 0; }},
    {EDM_GET_PRINT_ZOOM, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.printZoom; }},
    {EDM_SET_PRINT_WRAPPING, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.printWrapping = IntOf(w), 0; }},
    {EDM_GET_PRINT_WRAPPING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.printWrapping; }},
    {EDM_SET_PRINT_COLOUR_HANDLING,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.printColourHandling = IntOf(w), 0; }},
    {EDM_GET_PRINT_COLOUR_HANDLING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.printColourHandling; }},
    {EDM_FORMAT_RANGE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const auto* record = PointerOf<const SourceEditorFormatRange>(l);
       if (record == nullptr) return 0;
       // Works on a copy, so bounding the rectangle below does not alter the host's record. The
       // copy lives on the stack and is valid for the length of the RenderPrintRange call.
       SourceEditorFormatRange within = *record;
       SourceEditorRect& area = within.printArea;
       // Each side goes through HostPixels by way of its address, so the four fields of the copy
       // are rewritten in place before any drawing arithmetic uses them.
       for (int32_t* side : {&area.left, &area.top, &area.right, &area.bottom}) *side = HostPixels(*side);
       return e.RenderPrintRange(w != 0, &within);
     }},
    {EDM_GET_FIRST_VISIBLE_LINE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.firstRowShown; }},
    {EDM_LINE_SCROLL,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // No scroll needs to cover more rows than the document displays, so the distance is held to
       // that many either way. With 50 rows, 1000000 becomes 50 and -1000000 becomes -50, which
       // keeps later sums with the current row small.
       const int rows = e.rowMap.DisplayLineCount();
       // wParam carries the columns and lParam the rows. The handler answers 1, unlike the
       // neighbouring setters, which answer 0.
       return e.LineScroll(HostColumns(IntOf(w)), std::clamp(IntOf(l), -rows, rows)), 1;
     }},
    {EDM_SCROLL_CARET, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.BringCaretIntoView(true, true, true), 0; }},
    {EDM_SET_OVERWRITE_MODE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.overtype = Flag(w != 0), 0; }},
    {EDM_GET_OVERWRITE_MODE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.overtype; }},
    {EDM_SET_CARET_THICKNESS, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetCaretThickness(IntOf(w)), 0; }},
    {EDM_GET_CARET_THICKNESS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.caretWidth; }},
    {EDM_REVEAL_LINE_BY_RULE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.RevealLine(LineOf(e, IntOf(w)), true), 0; }},
    {EDM_SET_LAYOUT_KEEP_LEVEL,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.layoutStore.ChangeLevel(IntOf(w)), 0; }},
    {EDM_GET_LAYOUT_KEEP_LEVEL, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.layoutStore.Level(); }},
    {EDM_SET_SCROLLABLE_WIDTH,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetScrollableWidth(HostPixels(IntOf(w))), 0; }},
    {EDM_GET_SCROLLABLE_WIDTH, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.scrollableWidth; }},
    {EDM_SET_SCROLLABLE_WIDTH_GROWS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.scrollableWidthGrows = Flag(w != 0), 0; }},
    {EDM_GET_SCROLLABLE_WIDTH_GROWS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.scrollableWidthGrows; }},
    {EDM_MEASURE_TEXT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const char* text = PointerOf<const char>(l);
       // A null text measures as 0 and is not handed on to the editor.
       return text == nullptr ? 0 : e.MeasureStyledText(IntOf(w), text);
     }},
    {EDM_SET_STOP_AT_LAST_LINE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetStopAtLastLine(w != 0), 0; }},
    {EDM_GET_STOP_AT_LAST_LINE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.stopAtLastLine; }},
    {EDM_GET_ROW_HEIGHT,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       // The line height is part of the style metrics, which style and marker changes reset.
       // Without this call a host asking right after such a change, before a repaint, could read
       // an outdated height.
       e.EnsureStyleMetrics();
       return e.viewSettings.lineHeight;
     }},
    {EDM_SET_VERTICAL_BAR_SHOWN, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetVerticalBarShown(w != 0), 0; }},
    {EDM_GET_VERTICAL_BAR_SHOWN, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.verticalBarShown; }},
    {EDM_ROWS_IN_VIEW, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.CountWholeRows(w != 0); }},
    {EDM_SET_ZOOM, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetZoom(HostPoints(IntOf(w))), 0; }},
    {EDM_GET_ZOOM, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.zoom; }},
    {EDM_SET_FOCUS_FLAG, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetFocusFlag(w != 0), 0; }},
    {EDM_GET_FOCUS_FLAG, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.hasFocus; }},
    {EDM_SET_STATUS_CODE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.status = IntOf(w), 0; }},
    {EDM_GET_STATUS_CODE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.status; }},
    {EDM_SET_PRESS_CAPTURES_MOUSE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.pressCapturesMouse = Flag(w != 0), 0; }},
    {EDM_GET_PRESS_CAPTURES_MOUSE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.pressCapturesMouse; }},
    {EDM_SET_POINTER_SHAPE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.pointerShape = IntOf(w);
       // Called after the new shape is stored, so that it already runs with that shape in place
       // and the host need not wait for the mouse to move.
       e.ShowMouseCursor(SE_CURSOR_TEXT);
       return 0;
     }},
    {EDM_GET_POINTER_SHAPE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.pointerShape; }},
    {EDM_SET_CONTROL_CHAR_GLYPH, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.controlCharGlyph = IntOf(w), 0; }},
    {EDM_GET_CONTROL_CHAR_GLYPH, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.controlCharGlyph; }},
    {EDM_SET_REVEAL_SCROLL_RULE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // Rule and zone are just stored: nothing scrolls or repaints until a later reveal uses
       // them. The zone is a pixel distance and so passes through HostPixels.
       e.revealRule = IntOf(w);
       e.revealZone = HostPixels(IntOf(l));
       return 0;
     }},
    {EDM_SET_HORIZONTAL_SHIFT,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetHorizontalShift(HostPixels(IntOf(w))), 0; }},
    {EDM_GET_HORIZONTAL_SHIFT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.horizontalShift; }},
    {EDM_SET_CARET_SCROLL_RULE_X,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // Changes the horizontal rule and zone and leaves the vertical pair alone. Like the other
       // scroll rules, it does not move the view by itself.
       e.caretRuleX = IntOf(w);
       e.caretZoneX = HostPixels(IntOf(l));
       return 0;
     }},
    {EDM_SET_CARET_SCROLL_RULE_Y,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       e.caretRuleY = IntOf(w);
       e.caretZoneY = HostPixels(IntOf(l));
       return 0;
     }},
    {EDM_SET_CARET_SCROLL_RULES,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // Gives both axes the same rule and zone, overwriting what the separate X and Y messages
       // stored. A host that wants the axes to differ sends this one first and the single-axis
       // message after it.
       e.caretRuleX = e.caretRuleY = IntOf(w);
       e.caretZoneX = e.caretZoneY = HostPixels(IntOf(l));
       return 0;
     }},
    {EDM_SET_CARET_SHAPE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetCaretShape(IntOf(w)), 0; }},
    {EDM_GET_CARET_SHAPE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.caretShape; }},
    {EDM_SET_WIDTH_CACHE_SLOTS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // Caps the host's number at kHostWidthCacheSlots so that one message cannot ask for an
       // unbounded cache. EDM_GET_WIDTH_CACHE_SLOTS can therefore answer fewer slots than were
       // requested.
       return e.positionCache.Resize(std::min(IntOf(w), kHostWidthCacheSlots)), 0;
     }},
    {EDM_GET_WIDTH_CACHE_SLOTS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.positionCache.SlotCount(); }},
    {EDM_IS_PAINTING, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.paintPhase == SE_PAINT_RUNNING); }},
    {EDM_GET_OFFSCREEN_DRAWING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.offscreenDrawing; }},
    {EDM_SET_OFFSCREEN_DRAWING, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.offscreenDrawing = Flag(w != 0), 0; }},
    {EDM_GET_CARET_BLINK_INTERVAL, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.caret.period; }},
    {EDM_SET_CARET_BLINK_INTERVAL, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.caret.period = IntOf(w), 0; }},

    // ---- Markers
    {EDM_SET_MARKER_SYMBOL,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMarker(w)) return 0;
       e.viewSettings.markers[w].symbol = IntOf(l);
       Margins(e);
       return 0;
     }},
    {EDM_SET_MARKER_INK,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMarker(w)) return 0;
       e.viewSettings.markers[w].fore = static_cast<COLORREF>(l);
       Margins(e);
       return 0;
     }},
    {EDM_SET_MARKER_FILL,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMarker(w)) return 0;
       e.viewSettings.markers[w].back = static_cast<COLORREF>(l);
       Margins(e);
       return 0;
     }},
    {EDM_PLACE_MARKER,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const int handle = e.Document().PlaceMarker(IntOf(w), IntOf(l));
       // The document holds the marker, and this tells the editor about it afterwards. The handle
       // is taken beforehand because it is the answer the host needs for EDM_LINE_OF_MARKER_HANDLE
       // and EDM_REMOVE_MARKER_BY_HANDLE.
       e.NoteMarkerPlaced(IntOf(w), IntOf(l));
       return handle;
     }},
    {EDM_CLEAR_MARKER,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       e.Document().ClearMarker(IntOf(w), IntOf(l));
       // Follows the same order as placing a marker: the document changes first, so the editor
       // reacts to a state in which the marker is already cleared.
       e.NoteMarkerCleared(IntOf(w), IntOf(l));
       return 0;
     }},
    {EDM_CLEAR_MARKER_EVERYWHERE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.Document().ClearMarkerEverywhere(IntOf(w));
       e.NoteMarkerClearedEverywhere(IntOf(w));
       return 0;
     }},
    {EDM_GET_LINE_MARKER_BITS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // These are the same bits that NextMarkedLine tests, so a host can pass the answer back as
       // the mask of EDM_NEXT_MARKED_LINE to find a line sharing a marker with this one.
       return static_cast<LRESULT>(e.Document().Buffer().MarkerMaskOfLine(IntOf(w)));
     }},
    {EDM_NEXT_MARKED_LINE, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return NextMarkedLine(e, w, l, 1); }},
    {EDM_PREV_MARKED_LINE, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return NextMarkedLine(e, w, l, -1); }},
    {EDM_SET_MARKER_ICON,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMarker(w)) return 0;
       // Passes on the handle the host supplied. Whether icons are copied is switched by
       // EDM_SET_MARKER_ICONS_COPIED, whose handler ignores its editor argument, so that switch is
       // not set for each editor separately.
       e.viewSettings.markers[w].SetIcon(PointerOf<HICON__>(l));
       Margins(e);
       return 0;
     }},
    {EDM_PLACE_MARKER_MASK,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // An empty mask names no marker, so the document is not called at all.
       if (l != 0) e.Document().PlaceMarkerMask(IntOf(w), static_cast<unsigned int>(l));
       return 0;
     }},
    {EDM_SET_MARKER_TRANSLUCENCY,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMarker(w)) return 0;
       e.viewSettings.markers[w].alpha = IntOf(l);
       // Restyles the whole view, where the other marker look setters refresh just the margins.
       Restyle(e);
       return 0;
     }},
    {EDM_LINE_OF_MARKER_HANDLE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().Buffer().LineOfMarkerHandle(IntOf(w)); }},
    {EDM_REMOVE_MARKER_BY_HANDLE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().ClearMarkerHandle(IntOf(w)), 0; }},
    {EDM_SET_MARKER_ICONS_COPIED, [](E&, WPARAM w, LPARAM) -> LRESULT { return Flag(SetMarkerIconsCopied(w != 0)); }},

    // ---- Margins
    {EDM_SET_MARGIN_KIND,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMargin(w)) return 0;
       e.viewSettings.margins[w].type = IntOf(l);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_MARGIN_KIND,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IsMargin(w) ? e.viewSettings.margins[w].type : 0; }},
    {EDM_SET_MARGIN_PIXELS,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const int width = HostPixels(IntOf(l));
       // Compares with the width after HostPixels, the same form in which it is stored. A host
       // that keeps sending an unchanged width, say 16 over 16, thus causes no restyle. The test
       // for a valid margin stands first because the comparison indexes the array.
       if (!IsMargin(w) || e.viewSettings.margins[w].width == width) return 0;
       e.viewSettings.margins[w].width = width;
       Restyle(e);
       return 0;
     }},
    {EDM_GET_MARGIN_PIXELS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IsMargin(w) ? e.viewSettings.margins[w].width : 0; }},
    {EDM_SET_MARGIN_MARKER_MASK,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMargin(w)) return 0;
       // IntOf keeps the low 32 bits, so a mask with its top bit set is handed over as a negative
       // int with the same bits.
       e.viewSettings.margins[w].mask = IntOf(l);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_MARGIN_MARKER_MASK,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IsMargin(w) ? e.viewSettings.margins[w].mask : 0; }},
    {EDM_SET_MARGIN_CLICKABLE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsMargin(w)) return 0;
       // Stored as 0 or 1 whatever nonzero value the host sent.
       e.viewSettings.margins[w].sensitive = Flag(l != 0);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_MARGIN_CLICKABLE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IsMargin(w) ? e.viewSettings.margins[w].sensitive : 0; }},
    {EDM_SET_TEXT_INSET_LEFT,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       // Both text insets take their pixels from lParam and ignore wParam, so a host that puts the
       // width in wParam sets an inset from whatever lParam holds.
       e.viewSettings.leftBlank = HostPixels(IntOf(l));
       Restyle(e);
       return 0;
     }},
    {EDM_GET_TEXT_INSET_LEFT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.leftBlank; }},
    {EDM_SET_TEXT_INSET_RIGHT,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       e.viewSettings.rightBlank = HostPixels(IntOf(l));
       Restyle(e);
       return 0;
     }},
    {EDM_GET_TEXT_INSET_RIGHT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.rightBlank; }},
    {EDM_SET_FOLD_STRIP_COLOUR, SetUsedColour<&CViewStyle::foldStripUse, &CViewStyle::foldStrip>},
    {EDM_SET_FOLD_STRIP_LIGHT_COLOUR, SetUsedColour<&CViewStyle::foldStripLightUse, &CViewStyle::foldStripLight>},

    // ---- Styles
    {EDM_SET_STYLE_TEXT_COLOUR, SetStyleColour<&CTextStyle::fore>},
    {EDM_GET_STYLE_TEXT_COLOUR, GetStyleColour<&CTextStyle::fore>},
    {EDM_SET_STYLE_FILL_COLOUR, SetStyleColour<&CTextStyle::back>},
    {EDM_GET_STYLE_FILL_COLOUR, GetStyleColour<&CTextStyle::back>},
    {EDM_SET_STYLE_IS_BOLD, SetStyleField<&CTextStyle::bold, true>},
    {EDM_GET_STYLE_IS_BOLD, GetStyleField<&CTextStyle::bold>},
    {EDM_SET_STYLE_IS_ITALIC, SetStyleField<&CTextStyle::italic, true>},
    {EDM_GET_STYLE_IS_ITALIC, GetStyleField<&CTextStyle::italic>},
    {EDM_SET_STYLE_POINT_SIZE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return SetStyleField<&CTextStyle::size>(e, w, HostPoints(IntOf(l))); }},
    {EDM_GET_STYLE_POINT_SIZE, GetStyleField<&CTextStyle::size>},
    {EDM_SET_STYLE_FACE_NAME,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // Besides refusing a bad number, this call creates the style when needed, because
       // InternFaceName is given the style's number and not a pointer to it.
       if (StyleOf(e, w) == nullptr) return 0;
       // A null name keeps the face the style already has. The restyle below runs either way.
       if (l != 0) e.viewSettings.InternFaceName(static_cast<int>(w), PointerOf<const char>(l));
       Restyle(e);
       return 0;
     }},
    {EDM_GET_STYLE_FACE_NAME, GetStyleFaceName},
    {EDM_SET_STYLE_FILLS_TO_EDGE, SetStyleField<&CTextStyle::eolFilled, true>},
    {EDM_GET_STYLE_FILLS_TO_EDGE, GetStyleField<&CTextStyle::eolFilled>},
    {EDM_SET_STYLE_IS_UNDERLINED, SetStyleField<&CTextStyle::underline, true>},
    {EDM_GET_STYLE_IS_UNDERLINED, GetStyleField<&CTextStyle::underline>},
    {EDM_SET_STYLE_CASE_FORCING, SetStyleField<&CTextStyle::caseForce>},
    {EDM_GET_STYLE_CASE_FORCING, GetStyleField<&CTextStyle::caseForce>},
    {EDM_SET_STYLE_CHARSET, SetStyleField<&CTextStyle::characterSet>},
    {EDM_GET_STYLE_CHARSET, GetStyleField<&CTextStyle::characterSet>},
    {EDM_SET_STYLE_IS_LINK, SetStyleField<&CTextStyle::hotSpot, true>},
    {EDM_GET_STYLE_IS_LINK, GetStyleField<&CTextStyle::hotSpot>},
    {EDM_SET_STYLE_IS_SHOWN, SetStyleField<&CTextStyle::visible, true>},
    {EDM_GET_STYLE_IS_SHOWN, GetStyleField<&CTextStyle::visible>},
    {EDM_SET_STYLE_IS_EDITABLE, SetStyleField<&CTextStyle::changeable, true>},
    {EDM_GET_STYLE_IS_EDITABLE, GetStyleField<&CTextStyle::changeable>},
    {EDM_COPY_DEFAULT_TO_ALL_STYLES,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       // Resets the styles in one step with a single restyle after it. Attributes a host wants for
       // particular styles have to be set after this message, since earlier ones are overwritten.
       e.viewSettings.ResetAllStyles();
       Restyle(e);
       return 0;
     }},
    {EDM_RESTORE_DEFAULT_STYLE,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       e.viewSettings.ReinitDefaultStyle();
       Restyle(e);
       return 0;
     }},

    // ---- Indicators
    {EDM_SET_INDICATOR_LOOK,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsIndicator(w)) return 0;
       // The look of an indicator lives in this editor's view settings, while the spans painted
       // with it live in the document's decorations. Changing the look therefore leaves the
       // painted spans alone.
       e.viewSettings.indicators[w].style = IntOf(l);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_INDICATOR_LOOK,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IsIndicator(w) ? e.viewSettings.indicators[w].style : 0; }},
    {EDM_SET_INDICATOR_COLOUR,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsIndicator(w)) return 0;
       e.viewSettings.indicators[w].fore = static_cast<COLORREF>(l);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_INDICATOR_COLOUR,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       return IsIndicator(w) ? static_cast<LRESULT>(e.viewSettings.indicators[w].fore) : 0;
     }},
    {EDM_SET_INDICATOR_BEHIND_TEXT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       if (!IsIndicator(w)) return 0;
       e.viewSettings.indicators[w].under = Flag(l != 0);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_INDICATOR_BEHIND_TEXT,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IsIndicator(w) ? e.viewSettings.indicators[w].under : 0; }},
    {EDM_PAINT_INDICATOR_SPAN,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       CSEDocument& doc = e.Document();
       // No indicator number is passed: the fill works with the one chosen by
       // EDM_SET_ACTIVE_INDICATOR and the value chosen by EDM_SET_INDICATOR_PAINT_VALUE. Both host
       // numbers are held to the text or one step outside it, so in a text of 100 characters 5000
       // arrives as 101.
       doc.FillIndicatorRange(PositionOf(e, IntOf(w)), doc.Decorations().ActiveValue(), PositionOf(e, IntOf(l)));
       return 0;
     }},
    {EDM_ERASE_INDICATOR_SPAN,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // Erasing is a fill with value 0. The paint value the host selected is not changed, so
       // painting can go on afterwards without setting it again.
       return e.Document().FillIndicatorRange(PositionOf(e, IntOf(w)), 0, PositionOf(e, IntOf(l))), 0;
     }},
    {EDM_INDICATORS_AT_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       return static_cast<LRESULT>(e.Document().Decorations().IndicatorMaskAt(IntOf(w)));
     }},
    {EDM_READ_INDICATOR_AT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // An indicator out of range answers 0, the same value that erased text holds, so a host
       // sees it as not painted.
       return IsIndicator(w) ? e.Document().Decorations().ValueAt(IntOf(w), IntOf(l)) : 0;
     }},
    {EDM_INDICATOR_RUN_BEGIN,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       return IsIndicator(w) ? e.Document().Decorations().RunBeginOf(IntOf(w), IntOf(l)) : 0;
     }},
    {EDM_INDICATOR_RUN_LIMIT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       return IsIndicator(w) ? e.Document().Decorations().RunLimitOf(IntOf(w), IntOf(l)) : 0;
     }},
    {EDM_SET_ACTIVE_INDICATOR,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // A number out of range keeps the previous selection. The choice stays in the document's
       // decorations between messages, so a host that paints several indicators selects each one
       // before painting or erasing its spans.
       if (IsIndicator(w)) e.Document().Decorations().SelectIndicator(IntOf(w));
       return 0;
     }},
    {EDM_GET_ACTIVE_INDICATOR,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().Decorations().ActiveIndicator(); }},
    {EDM_SET_INDICATOR_PAINT_VALUE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().Decorations().SelectFillValue(IntOf(w)), 0; }},
    {EDM_GET_INDICATOR_PAINT_VALUE,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().Decorations().ActiveValue(); }},

    // ---- Folding
    {EDM_STORE_FOLD_LEVEL,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.StoreFoldLevel(IntOf(w), IntOf(l)); }},
    {EDM_READ_FOLD_LEVEL, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().GetLevel(IntOf(w)); }},
    {EDM_FOLD_LAST_LINE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.Document().FoldBlockEnd(LineOf(e, IntOf(w)), IntOf(l)); }},
    {EDM_ENCLOSING_FOLD_HEADER,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().FoldHeaderOf(LineOf(e, IntOf(w))); }},
    {EDM_UNHIDE_LINE_RANGE,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.UnhideLineRange(IntOf(w), IntOf(l)), 0; }},
    {EDM_HIDE_LINE_RANGE, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.HideLineRange(IntOf(w), IntOf(l)), 0; }},
    {EDM_SET_FOLD_OPEN, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.SetFoldOpen(IntOf(w), l != 0), 0; }},
    {EDM_GET_FOLD_OPEN, [](E& e, WPARAM w, LPARAM) -> LRESULT { return Flag(e.rowMap.IsExpanded(IntOf(w))); }},
    {EDM_FLIP_FOLD, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.FlipFold(LineOf(e, IntOf(w))), 0; }},
    {EDM_IS_LINE_SHOWN, [](E& e, WPARAM w, LPARAM) -> LRESULT { return Flag(e.rowMap.IsShown(IntOf(w))); }},
    {EDM_REVEAL_LINE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.RevealLine(LineOf(e, IntOf(w)), false), 0; }},
    {EDM_ROW_OF_DOC_LINE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.rowMap.RowOfDocLine(IntOf(w)); }},
    {EDM_DOC_LINE_OF_ROW, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.rowMap.DocLineOfRow(IntOf(w)); }},

    // ---- Hover, wrapping, long-line edge and hot spots
    {EDM_SET_HOVER_DELAY,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // The countdown restarts together with the delay, so a new delay counts from now and not
       // from what was left of the old one. Going from 1000 with 300 left to 500 leaves 500 to
       // run.
       e.hoverDelay = e.hoverCountdown = IntOf(w);
       // A delay of SE_HOVER_NEVER or more also ends a hover that is active now. Shorter delays
       // leave an active hover as it is.
       if (e.hoverDelay >= SE_HOVER_NEVER) e.hoverActive = 0;
       return 0;
     }},
    {EDM_GET_HOVER_DELAY, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.hoverDelay; }},
    {EDM_SET_LINE_WRAPPING, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetLineWrapping(IntOf(w)), 0; }},
    {EDM_GET_LINE_WRAPPING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.lineWrapping; }},
    {EDM_SET_WRAP_SIGNS, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetWrapSigns(IntOf(w)), 0; }},
    {EDM_GET_WRAP_SIGNS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.wrapSigns; }},
    {EDM_SET_WRAP_SIGN_PLACES, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetWrapSignPlaces(IntOf(w)), 0; }},
    {EDM_GET_WRAP_SIGN_PLACES, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.wrapSignPlaces; }},
    {EDM_SET_CONTINUATION_INDENT,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetContinuationIndent(HostColumns(IntOf(w))), 0; }},
    {EDM_GET_CONTINUATION_INDENT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.continuationIndent; }},
    {EDM_SET_LONG_LINE_COLUMN,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetLongLineColumn(HostColumns(IntOf(w))), 0; }},
    {EDM_GET_LONG_LINE_COLUMN, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.longLineColumn; }},
    {EDM_SET_LONG_LINE_MARKING, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetLongLineMode(IntOf(w)), 0; }},
    {EDM_GET_LONG_LINE_MARKING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.edgeMode; }},
    {EDM_SET_LONG_LINE_COLOUR,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetLongLineColour(static_cast<COLORREF>(w)), 0; }},
    {EDM_GET_LONG_LINE_COLOUR, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.edgeColour; }},
    {EDM_SET_LIVE_LINK_TEXT_COLOUR, SetUsedColour<&CViewStyle::liveLinkTextUse, &CViewStyle::liveLinkText>},
    {EDM_GET_LIVE_LINK_TEXT_COLOUR, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.liveLinkText; }},
    {EDM_SET_LIVE_LINK_FILL_COLOUR, SetUsedColour<&CViewStyle::liveLinkFillUse, &CViewStyle::liveLinkFill>},
    {EDM_GET_LIVE_LINK_FILL_COLOUR, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.liveLinkFill; }},
    {EDM_SET_LIVE_LINK_UNDERLINED,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.liveLinkUnderlined = Flag(w != 0);
       Restyle(e);
       return 0;
     }},
    {EDM_GET_LIVE_LINK_UNDERLINED, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.liveLinkUnderlined; }},
    {EDM_SET_LINKS_STOP_AT_LINE_END,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       e.viewSettings.linksStopAtLineEnd = Flag(w != 0);
       // The new value can change how far a link reaches, so the restyle follows the store.
       Restyle(e);
       return 0;
     }},
    {EDM_GET_LINKS_STOP_AT_LINE_END,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return e.viewSettings.linksStopAtLineEnd; }},
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program. Its length
// comes from the array type, so an entry added to the table is included without a count to update.
std::span<const MessageEntry> ViewMessageEntries() { return kView; }

}  // namespace velmora
