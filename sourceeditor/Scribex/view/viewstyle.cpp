/*
 * Holds the look of the editor's text and draws its margin markers and text indicators. A style
 * table keeps colours, sizes and face names, and the names point into a pool that belongs to the
 * same view style, so the pool must outlive the table. Changing a style drops its font. Refresh
 * then makes the fonts on a surface, base style 0 first because others may borrow its handle, and
 * derives the line height and margin totals from them. Marker and indicator drawing only reads the
 * stored settings and picks its shape by number. One process-wide flag decides whether markers own
 * copies of their icons or just keep the caller's handles.
 */
#include "view/viewstyle.h"

#include <algorithm>
#include <cstring>

#include "model/seassert.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"

namespace velmora {

namespace {

// Read both when an icon is stored and when it is let go, so it must not change while a marker
// holds one: a borrowed handle would be destroyed, or an own copy would be left behind.
bool g_copyIcons = true;

constexpr const char* kDefaultFace = "Fixedsys";

}  // namespace

// Returns the previous setting so that a caller can put it back afterwards.
bool SetMarkerIconsCopied(bool copied) {
  const bool previous = g_copyIcons;
  g_copyIcons = copied;
  return previous;
}

bool MarkerIconsCopied() { return g_copyIcons; }

// ---- CTextStyle

CTextStyle::CTextStyle() {
  Clear(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW), 8, nullptr, GetSystemCharSet(), false,
        false, false, false, 0, true, true, false);
}

// The face name is left null because it points into a pool the copy may outlive. Until a name is
// set, PrepareFont lets such a style borrow the base style's font.
CTextStyle::CTextStyle(const CTextStyle& source) {
  Clear(source.fore, source.back, source.size, nullptr, source.characterSet, source.bold != 0,
        source.italic != 0, source.eolFilled != 0, source.underline != 0, source.caseForce,
        source.visible != 0, source.changeable != 0, source.hotSpot != 0);
}

CTextStyle& CTextStyle::operator=(const CTextStyle& source) {
  // Clear below is given a null face and drops the font, so assigning a style to itself would lose
  // both without this check.
  if (this == &source) return *this;
  Clear(source.fore, source.back, source.size, nullptr, source.characterSet, source.bold != 0,
        source.italic != 0, source.eolFilled != 0, source.underline != 0, source.caseForce,
        source.visible != 0, source.changeable != 0, false);
  return *this;
}

CTextStyle::~CTextStyle() { DropFont(); }

// Leaves sharesBaseFont as it was. Callers change the flag only after this call, since it must
// still describe the handle being dropped.
void CTextStyle::DropFont() {
  // A borrowed handle belongs to the base style.
  if (sharesBaseFont != 0) font.SetHandle(nullptr);
  font.Release();
}

// Sets every attribute at once and leaves the style without a font. The metrics keep their old
// values until PrepareFont runs again.
void CTextStyle::Clear(COLORREF foreColour, COLORREF backColour, int pointSize, const char* face, int charSet,
                       bool isBold, bool isItalic, bool fillsLineEnd, bool isUnderlined, int forcedCase,
                       bool isVisible, bool isChangeable, bool isHotSpot) {
  fore = foreColour;
  back = backColour;
  size = pointSize;
  fontName = face;
  characterSet = charSet;
  bold = isBold ? 1 : 0;
  italic = isItalic ? 1 : 0;
  eolFilled = fillsLineEnd ? 1 : 0;
  underline = isUnderlined ? 1 : 0;
  caseForce = forcedCase;
  visible = isVisible ? 1 : 0;
  changeable = isChangeable ? 1 : 0;
  hotSpot = isHotSpot ? 1 : 0;
  // Must come before the flag is reset: with sharesBaseFont already 0, a borrowed handle would be
  // released here as if it were the style's own, and the base style would lose its font.
  DropFont();
  sharesBaseFont = 0;
}

// Unlike assignment, this takes the face pointer over as it is, so both styles must draw their
// names from the same pool. The font is not taken along and has to be prepared again.
void CTextStyle::CopyAttributesFrom(const CTextStyle& source) {
  Clear(source.fore, source.back, source.size, source.fontName, source.characterSet, source.bold != 0,
        source.italic != 0, source.eolFilled != 0, source.underline != 0, source.caseForce,
        source.visible != 0, source.changeable != 0, source.hotSpot != 0);
}

// Underline is not compared because PrepareFont never puts it into the font. Names interned in one
// pool normally match by pointer and the string comparison covers the rest. It is case-sensitive,
// so two spellings of one face count as different fonts. A null name equals only another null
// name.
bool CTextStyle::SameFontAs(const CTextStyle& other) const {
  if (bold != other.bold || italic != other.italic || size != other.size ||
      characterSet != other.characterSet) {
    return false;
  }
  if (fontName == other.fontName) return true;
  return fontName != nullptr && other.fontName != nullptr && std::strcmp(fontName, other.fontName) == 0;
}

// The base, when given, must already be prepared on the same surface, because its handle may be
// borrowed here. The base style itself is prepared with a null base.
void CTextStyle::PrepareFont(CSEDC& surface, int zoom, const CTextStyle* base) {
  sizeZoomed = size + zoom;
  // A strong negative zoom cannot bring the size to zero or below: size 8 with zoom -10 gives -2,
  // which becomes 2 points.
  if (sizeZoomed <= 2) sizeZoomed = 2;
  DropFont();
  const int deviceHeight = surface.PointsToPixels(sizeZoomed);
  // Borrowing applies when the font would come out the same or when no face is set. Without a base
  // and without a face no font is made, and the metrics below are those the surface gives for an
  // empty font.
  sharesBaseFont = base != nullptr && (SameFontAs(*base) || fontName == nullptr) ? 1 : 0;
  if (sharesBaseFont != 0) {
    font.SetHandle(base->font.GetHandle());
  } else if (fontName != nullptr) {
    // Underlines are the painter's: the font has none. A face that cannot be made leaves the
    // surface's own font, whose metrics follow.
    static_cast<void>(font.Create(fontName, characterSet, deviceHeight, bold != 0, italic != 0, false));
  }
  ascent = surface.AscentOf(font);
  descent = surface.DescentOf(font);
  externalLeading = surface.ExternalLeadingOf(font);
  height = surface.HeightOf(font);
  averageCharWidth = surface.AverageCharWidthOf(font);
  spaceWidth = surface.MeasureChar(font, ' ');
}

// ---- CMarkerStyle

CMarkerStyle::CMarkerStyle() : fore(GetSysColor(COLOR_WINDOWTEXT)), back(GetSysColor(COLOR_WINDOW)) {}

CMarkerStyle::~CMarkerStyle() {
  // With copying off the handle is the caller's and is left alone.
  if (g_copyIcons && icon != nullptr) DestroyIcon(icon);
}

// Switches the marker to symbol 25 even for a null icon. Draw then paints nothing for it, not even
// the background, and the same holds when CopyIcon fails.
void CMarkerStyle::SetIcon(HICON newIcon) {
  if (g_copyIcons && icon != nullptr) DestroyIcon(icon);
  icon = nullptr;
  if (newIcon != nullptr) icon = g_copyIcons ? CopyIcon(newIcon) : newIcon;
  symbol = 25;
}

void CMarkerStyle::Draw(CSEDC& surface, const RECT& cell, const CSEFont& font) const {
  // One pixel row is kept free at the top and bottom for the shapes. For a cell from (0,0) to
  // (16,16) this gives rows 1 to 15, so width 16, height 14, size 12, half 6, quarter 3, blob 5
  // and arm 4.
  RECT r{cell.left, cell.top + 1, cell.right, cell.bottom - 1};
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const int size = std::min(width, height) - 2;
  const int half = size / 2;
  const int quarter = size / 4;
  const int blob = half - 1;
  const int arm = half - 2;
  // In a cell more than twice as wide as high the shape sits at the left edge instead of the
  // middle. The 16 by 16 cell gives cx = 7; one 40 wide and 16 high would centre at 19 but also
  // gets 6 + 1 = 7.
  const int cx = width > 2 * height ? r.left + half + 1 : (r.left + r.right) / 2 - 1;
  const int cy = (r.top + r.bottom) / 2;
  // The far edges get one more pixel so that the box has a true middle pixel: with cx 7, cy 8 and
  // blob 5 it runs from (2,3) to (13,14), 11 pixels each way.
  const RECT box{cx - blob, cy - blob, cx + blob + 1, cy + blob + 1};

  const auto polygon = [&](std::initializer_list<POINT> points) {
    surface.PolygonShape(points.begin(), static_cast<int>(points.size()), fore, back);
  };
  const auto path = [&](std::initializer_list<POINT> points) {
    surface.UsePen(fore);
    const POINT* p = points.begin();
    surface.MoveTo(p->x, p->y);
    for (++p; p != points.end(); ++p) surface.LineTo(p->x, p->y);
  };
  const auto drawBox = [&] { surface.RectangleShape(box, fore, back); };
  const auto circle = [&] { surface.EllipseShape(box, back, fore); };
  // Stays two pixels inside the box on either side: for the box from 2 to 13 the bar covers
  // columns 4 to 10, centred on column 7.
  const auto minusBar = [&] { surface.FillColour({cx - blob + 2, cy, cx + blob - 1, cy + 1}, fore); };
  const auto plusBars = [&] {
    surface.FillColour({cx, cy - blob + 2, cx + 1, cy + blob - 1}, fore);
    minusBar();
  };
  // The connecting lines run to the edges of the cell, not of the inset r, so that those of
  // neighbouring rows meet without a gap.
  const auto lineBelow = [&] { path({{cx, cy + blob}, {cx, cell.bottom}}); };
  const auto lineAbove = [&] { path({{cx, cell.top}, {cx, cy - blob}}); };

  switch (symbol) {
    case 0:
      surface.EllipseShape({cx - half, cy - half, cx + half, cy + half}, fore, back);
      return;
    case 1:
      surface.RoundedBox({r.left + 1, r.top, r.right - 1, r.bottom}, fore, back);
      return;
    case 2:
      polygon({{cx - quarter, cy - half}, {cx - quarter, cy + half}, {cx + half - quarter, cy}});
      return;
    case 3:
      surface.RectangleShape({r.left + 1, r.top + 2, r.right - 1, r.bottom - 2}, fore, back);
      return;
    case 4:
      polygon({{cx, cy + half},
               {cx + half, cy},
               {cx, cy - half},
               {cx, cy - quarter},
               {cx - quarter, cy - quarter},
               {cx - quarter, cy + quarter},
               {cx, cy + quarter},
               {cx, cy + half}});
      return;
    case 5:
    // Draws nothing at all, whereas an unlisted number reaches the background fill at the end.
    case 22:
      return;
    case 6:
      polygon({{cx - half, cy - quarter}, {cx + half, cy - quarter}, {cx, cy + half - quarter}});
      return;
    case 7:
      polygon({{cx - arm, cy - 1}, {cx + arm, cy - 1}, {cx + arm, cy + 1}, {cx - arm, cy + 1}});
      return;
    case 8:
      polygon({{cx - arm, cy - 1},
               {cx - 1, cy - 1},
               {cx - 1, cy - arm},
               {cx + 1, cy - arm},
               {cx + 1, cy - 1},
               {cx + arm, cy - 1},
               {cx + arm, cy + 1},
               {cx + 1, cy + 1},
               {cx + 1, cy + arm},
               {cx - 1, cy + arm},
               {cx - 1, cy + 1},
               {cx - arm, cy + 1}});
      return;
    case 9:
      path({{cx, cell.top}, {cx, cell.bottom}});
      return;
    case 10:
      path({{cx, cell.top}, {cx, r.top + half}, {r.right - 2, r.top + half}});
      return;
    case 11:
      path({{cx, cell.top}, {cx, cell.bottom}});
      path({{cx, r.top + half}, {r.right - 2, r.top + half}});
      return;
    case 12:
    case 13:
      surface.UsePen(fore);
      drawBox();
      plusBars();
      if (symbol == 13) {
        lineBelow();
        lineAbove();
      }
      return;
    case 14:
    case 15:
      surface.UsePen(fore);
      drawBox();
      minusBar();
      lineBelow();
      if (symbol == 15) lineAbove();
      return;
    case 16:
      // The corner is cut by a three-pixel diagonal, which makes it look rounded next to the
      // square one of symbol 10.
      path({{cx, cell.top}, {cx, r.top + half - 3}, {cx + 3, r.top + half}, {r.right - 1, r.top + half}});
      return;
    case 17:
      path({{cx, cell.top}, {cx, cell.bottom}});
      path({{cx, r.top + half - 3}, {cx + 3, r.top + half}, {r.right - 1, r.top + half}});
      return;
    case 18:
    case 19:
      circle();
      surface.UsePen(fore);
      plusBars();
      if (symbol == 19) {
        lineBelow();
        lineAbove();
      }
      return;
    case 20:
    case 21:
      circle();
      surface.UsePen(fore);
      minusBar();
      lineBelow();
      if (symbol == 21) lineAbove();
      return;
    case 23:
      // Three dots of 2 by 2 pixels, five apart, near the bottom: with cx = 7 they start at
      // columns 1, 6 and 11.
      for (int i = 0; i < 3; ++i) {
        const int x = cx - 6 + 5 * i;
        surface.FillColour({x, r.bottom - 4, x + 2, r.bottom - 2}, fore);
      }
      return;
    case 24:
      surface.UsePen(fore);
      // Three chevrons pointing right, four pixels apart, with their tips at cx - 2, cx + 2 and cx
      // + 6.
      for (int i = 0; i < 3; ++i) {
        const int x = cx - 2 + 4 * i;
        path({{x - 4, cy - 4}, {x, cy}, {x - 5, cy + 5}});
      }
      return;
    case 25:
      // The icon is drawn at a fixed 16 by 16 around the centre, whatever the size of the cell.
      if (icon != nullptr) surface.DrawIcon(cx - 8, cy - 8, icon, 16, 16);
      return;
    case 27:
      surface.FillColour({cell.left, cell.top, cell.left + 4, cell.bottom}, back);
      return;
    default:
      break;
  }
  // Numbers from 10000 up stand for a character, whose byte is the low eight bits of the rest:
  // 10065 gives 65, the letter A. It is centred by its measured width, so a width of 8 in a 16
  // pixel cell starts 4 pixels in.
  if (symbol >= 10000) {
    const char byte = static_cast<char>((symbol - 10000) & 0xFF);
    const int w = surface.MeasureText(font, &byte, 1);
    RECT text = r;
    text.left = r.left + (width - w) / 2;
    text.right = text.left + w;
    surface.TextOpaqueClipped(text, font, text.bottom - 2, &byte, 1, fore, back);
    return;
  }
  // Reached by numbers below 10000 that have no case above: the marker shows as a plain
  // background, over the full cell and not the inset one.
  surface.FillColour(cell, back);
}

// ---- CIndicatorStyle

CIndicatorStyle::CIndicatorStyle() : fore(GetSysColor(COLOR_WINDOWTEXT)) {}

// The strip r is where underlines go, and line is the whole text line. Styles that frame or fill
// the text take their height from line and only their left and right ends from r.
void CIndicatorStyle::Draw(CSEDC& surface, const RECT& r, const RECT& line) const {
  const int mid = (r.top + r.bottom) / 2;
  const RECT band{r.left, line.top + 1, r.right, line.bottom};
  switch (style) {
    case 1: {
      surface.UsePen(fore);
      surface.MoveTo(r.left, r.top);
      int x = r.left + 2;
      int dy = 2;
      // A zigzag two pixels high that turns every two pixels. For r from 0 to 7 with top 10 it
      // goes (0,10), (2,12), (4,10), (6,12), and the last stroke after the loop ends at (7,10), so
      // the right end is met exactly.
      while (x < r.right) {
        surface.LineTo(x, r.top + dy);
        x += 2;
        dy = 2 - dy;
      }
      surface.LineTo(r.right, r.top + dy);
      return;
    }
    case 2: {
      surface.UsePen(fore);
      surface.MoveTo(r.left, mid);
      int x = r.left + 5;
      // Each round draws a five-pixel dash with a two-pixel tick hanging from it, then skips one
      // pixel: from left 0 the dash runs to 5 with its tick at 2, and the next starts at 6.
      while (x < r.right) {
        surface.LineTo(x, mid);
        surface.MoveTo(x - 3, mid);
        surface.LineTo(x - 3, mid + 2);
        x += 1;
        surface.MoveTo(x, mid);
        x += 5;
      }
      surface.LineTo(r.right, mid);
      // The last dash may be cut short, and its tick is drawn only if it still falls inside. From
      // left 0, a right end of 9 leaves x at 11 and a tick at 8; with a right end of 7 the tick is
      // left out.
      if (x - 3 <= r.right) {
        surface.MoveTo(x - 3, mid);
        surface.LineTo(x - 3, mid + 2);
      }
      return;
    }
    case 3: {
      surface.UsePen(fore);
      for (int x = r.left; x < r.right; x += 4) {
        surface.MoveTo(x, r.top + 2);
        // A slanted stroke that would pass the right end is cut there but keeps its slope. With
        // right 9 and x = 8 it goes from (8, top + 2) to (9, top + 1) instead of on to (11, top -
        // 1).
        if (x + 3 > r.right) {
          surface.LineTo(r.right, r.top - 1 + (x + 3 - r.right));
        } else {
          surface.LineTo(x + 3, r.top - 1);
        }
      }
      return;
    }
    case 4:
      surface.UsePen(fore);
      surface.MoveTo(r.left, r.top - 4);
      surface.LineTo(r.right, r.top - 4);
      return;
    case 5:
      return;
    case 6:
      surface.UsePen(fore);
      surface.MoveTo(r.left, mid + 1);
      surface.LineTo(r.right, mid + 1);
      surface.LineTo(r.right, line.top + 1);
      surface.LineTo(r.left, line.top + 1);
      surface.LineTo(r.left, mid + 1);
      return;
    case 7:
      surface.BlendedBox(band, 1, fore, 30, fore, 50, 0);
      return;
    case 8:
      surface.FocusFrame(band);
      return;
    // Style 0 and unknown numbers both give a plain line through the middle of the strip.
    default:
      surface.UsePen(fore);
      surface.MoveTo(r.left, mid);
      surface.LineTo(r.right, mid);
      return;
  }
}

// ---- CViewStyle

CViewStyle::CViewStyle() { Init(SE_STYLE_COUNT); }

// Fonts and line metrics are not carried over: the copy holds the starting values from Init until
// Refresh is called on it with a surface.
CViewStyle::CViewStyle(const CViewStyle& source) {
  Init(source.styleCount_);
  // Each face is interned again in the copy's own pool, because the source's names vanish with the
  // source. Assignment has left the name null, so it must be set after it.
  for (int i = 0; i < styleCount_; ++i) {
    styles_[i] = source.styles_[i];
    styles_[i].fontName = faces_.Intern(source.styles_[i].fontName, true, true);
  }
  for (int i = 0; i < SE_INDICATOR_COUNT; ++i) {
    indicators[i].style = source.indicators[i].style;
    indicators[i].under = source.indicators[i].under;
    indicators[i].fore = source.indicators[i].fore;
  }
  for (int i = 0; i < SE_MARGIN_COUNT; ++i) margins[i] = source.margins[i];
  selectionTextUse = source.selectionTextUse;
  selectionText = source.selectionText;
  selectionFillUse = source.selectionFillUse;
  selectionFill = source.selectionFill;
  selectionFill2 = source.selectionFill2;
  selectionAlpha = source.selectionAlpha;
  selectionFillsLineEnd = source.selectionFillsLineEnd;
  blankTextUse = source.blankTextUse;
  blankText = source.blankText;
  blankFillUse = source.blankFillUse;
  blankFill = source.blankFill;
  marginFace = source.marginFace;
  marginHighlight = source.marginHighlight;
  foldStripUse = source.foldStripUse;
  foldStrip = source.foldStrip;
  foldStripLightUse = source.foldStripLightUse;
  foldStripLight = source.foldStripLight;
  liveLinkTextUse = source.liveLinkTextUse;
  liveLinkText = source.liveLinkText;
  liveLinkFillUse = source.liveLinkFillUse;
  liveLinkFill = source.liveLinkFill;
  liveLinkUnderlined = source.liveLinkUnderlined;
  linksStopAtLineEnd = source.linksStopAtLineEnd;
  leftBlank = source.leftBlank;
  rightBlank = source.rightBlank;
  symbolMargin = source.symbolMargin;
  markersInText = source.markersInText;
  fixedColumnWidth = source.fixedColumnWidth;
  zoom = source.zoom;
  viewBlanks = source.viewBlanks;
  viewIndentGuides = source.viewIndentGuides;
  viewLineEnds = source.viewLineEnds;
  caretColour = source.caretColour;
  caretLineShown = source.caretLineShown;
  caretLineFill = source.caretLineFill;
  caretLineAlpha = source.caretLineAlpha;
  edgeColour = source.edgeColour;
  edgeMode = source.edgeMode;
  caretShape = source.caretShape;
  caretWidth = source.caretWidth;
}

CViewStyle::~CViewStyle() {
  // The styles go before the pool their faces point into.
  styles_.reset();
}

// The order matters. The old table goes before the pool its names point into, and the zero count
// makes ResizeStyleTable build default entries instead of copying old ones. The margin totals come
// last because they read the margins that SetDefaults fills.
void CViewStyle::Init(int styleCount) {
  styles_.reset();
  styleCount_ = 0;
  faces_.Free();
  ResizeStyleTable(styleCount);
  ReinitDefaultStyle();
  SetDefaults();
  ComputeMarginTotals();
}

// Resets everything except the style table. The line metrics set here are placeholders until
// Refresh measures real fonts.
void CViewStyle::SetDefaults() {
  for (CMarkerStyle& marker : markers) {
    // The icon must be let go before its pointer is cleared, or an own copy would be lost.
    if (g_copyIcons && marker.icon != nullptr) DestroyIcon(marker.icon);
    marker.icon = nullptr;
    marker.symbol = 0;
    marker.fore = GetSysColor(COLOR_WINDOWTEXT);
    marker.back = GetSysColor(COLOR_WINDOW);
    marker.alpha = 256;
  }
  for (CIndicatorStyle& indicator : indicators) {
    indicator.style = 0;
    indicator.under = 0;
    indicator.fore = GetSysColor(COLOR_WINDOWTEXT);
  }
  indicators[0].style = 1;
  indicators[0].fore = RGB(0, 127, 0);
  indicators[1].style = 2;
  indicators[1].fore = RGB(0, 0, 255);
  indicators[2].style = 0;
  indicators[2].fore = RGB(255, 0, 0);
  lineHeight = 1;
  maxAscent = 1;
  maxDescent = 1;
  averageCharWidth = 8;
  spaceWidth = 8;
  selectionTextUse = 1;
  selectionText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  selectionFillUse = 1;
  selectionFill = GetSysColor(COLOR_HIGHLIGHT);
  selectionFill2 = GetSysColor(COLOR_HIGHLIGHT);
  selectionAlpha = 256;
  selectionFillsLineEnd = 0;
  blankTextUse = 0;
  blankText = GetSysColor(COLOR_WINDOWTEXT);
  blankFillUse = 0;
  blankFill = GetSysColor(COLOR_WINDOW);
  marginFace = GetSysColor(COLOR_BTNFACE);
  marginHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  foldStripUse = 0;
  foldStrip = GetSysColor(COLOR_WINDOW);
  foldStripLightUse = 0;
  foldStripLight = GetSysColor(COLOR_BTNSHADOW);
  liveLinkTextUse = 0;
  liveLinkText = RGB(0, 0, 255);
  liveLinkFillUse = 0;
  liveLinkFill = GetSysColor(COLOR_WINDOW);
  liveLinkUnderlined = 1;
  linksStopAtLineEnd = 1;
  leftBlank = 1;
  rightBlank = 1;
  margins[0] = {1, 0, 0, 0};
  margins[1] = {0, 16, 0x01FFFFFF, 0};
  margins[2] = {0, 0, static_cast<int>(0xFE000000u), 0};
  margins[3] = {};
  margins[4] = {};
  zoom = 0;
  viewBlanks = 0;
  viewIndentGuides = 0;
  viewLineEnds = 0;
  caretColour = 0;
  caretLineShown = 0;
  caretLineFill = RGB(255, 255, 0);
  caretLineAlpha = 256;
  edgeColour = RGB(255, 218, 218);
  edgeMode = 0;
  caretShape = 1;
  caretWidth = 1;
  protectionActive = 0;
}

// Must run again after a margin's type, width or mask changes; Refresh does so as its last step.
void CViewStyle::ComputeMarginTotals() {
  fixedColumnWidth = leftBlank;
  symbolMargin = 0;
  markersInText = static_cast<int>(0xFFFFFFFFu);
  for (const CMarginColumn& margin : margins) {
    fixedColumnWidth += margin.width;
    // Counts margins of zero width too, so a hidden column is enough to set it.
    if (margin.type != 1) symbolMargin = 1;
    // Starts from all bits set, and each visible margin takes away the markers it shows, leaving
    // those to be drawn in the text. A single visible margin with mask 0x01FFFFFF leaves
    // 0xFE000000. A margin of zero width takes nothing away.
    if (margin.width > 0) markersInText &= ~margin.mask;
  }
}

// The new table has no fonts, so Refresh must follow before anything is measured or drawn with it.
// Pointers from StyleAt into the old table become invalid. A smaller count cuts off the upper
// styles, though never below 16 entries.
void CViewStyle::ResizeStyleTable(int count) {
  count = std::clamp(count, 16, SE_STYLE_COUNT);
  auto table = std::unique_ptr<CTextStyle[]>(new CTextStyle[static_cast<size_t>(count)]);
  for (int i = 0; i < count; ++i) {
    if (i < styleCount_) {
      table[i] = styles_[i];
      // Assignment leaves the face out; the interned name stays valid, so it is kept.
      table[i].fontName = styles_[i].fontName;
    } else if (styles_ && i > 0) {
      // Entries added to an existing table start as style 0, so new styles inherit the base look;
      // only a first build uses the built-in default.
      table[i].CopyAttributesFrom(styles_[0]);
    } else {
      MakeDefaultStyle(table[i]);
    }
  }
  styles_ = std::move(table);
  styleCount_ = count;
}

// Doubling keeps repeated growth rare: from 16 entries, index 40 leads over 32 to 64.
// ResizeStyleTable caps the result at SE_STYLE_COUNT, so an index beyond that is still missing
// afterwards and StyleAt returns null for it.
void CViewStyle::GrowStylesFor(int index) {
  if (index < styleCount_) return;
  int count = styleCount_ * 2;
  while (count <= index) count *= 2;
  ResizeStyleTable(count);
}

CTextStyle* CViewStyle::StyleAt(int index) {
  return index >= 0 && index < styleCount_ ? &styles_[index] : nullptr;
}

const CTextStyle* CViewStyle::StyleAt(int index) const {
  return index >= 0 && index < styleCount_ ? &styles_[index] : nullptr;
}

void CViewStyle::ReinitDefaultStyle() { MakeDefaultStyle(styles_[0]); }

void CViewStyle::MakeDefaultStyle(CTextStyle& style) {
  style.Clear(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW), 12,
              faces_.Intern(kDefaultFace, true, true), GetSystemCharSet(), false, false, false, false, 0,
              true, true, false);
}

// Styles other than 0 take over the base attributes, with the call hint style 6 then getting its
// own colours. The table has at least 16 entries, so that style is there. Their fonts are dropped
// on the way and need a Refresh.
void CViewStyle::ResetAllStyles() {
  for (int i = 1; i < styleCount_; ++i) styles_[i].CopyAttributesFrom(styles_[0]);
  if (CTextStyle* hint = StyleAt(6)) {
    hint->back = SE_CALL_HINT_FILL;
    hint->fore = SE_CALL_HINT_TEXT;
  }
}

void CViewStyle::InternFaceName(int index, const char* face) {
  // A bad index changes nothing. A good one changes only the name: the font in use stays until the
  // next Refresh.
  if (!SE_ASSERT(index >= 0 && index < styleCount_)) return;
  styles_[index].fontName = faces_.Intern(face, true, true);
}

void CViewStyle::Refresh(CSEDC& surface) {
  // The two margin colours are read from the system on each refresh, so a change of the desktop
  // colours is picked up and a value stored earlier is replaced.
  marginFace = GetSysColor(COLOR_BTNFACE);
  marginHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Style 0 comes first because the others may borrow its handle and would otherwise take the old
  // one.
  styles_[0].PrepareFont(surface, zoom, nullptr);
  unsigned ascentMax = static_cast<unsigned>(styles_[0].ascent);
  unsigned descentMax = static_cast<unsigned>(styles_[0].descent);
  protectionActive = 0;
  // Starts at 0 although that font is ready, so that a protected base style counts as well.
  for (int i = 0; i < styleCount_; ++i) {
    CTextStyle& style = styles_[i];
    if (i > 0) {
      style.PrepareFont(surface, zoom, &styles_[0]);
      ascentMax = std::max(ascentMax, static_cast<unsigned>(style.ascent));
      descentMax = std::max(descentMax, static_cast<unsigned>(style.descent));
    }
    if (style.IsProtected()) protectionActive = 1;
  }
  maxAscent = static_cast<int>(ascentMax);
  maxDescent = static_cast<int>(descentMax);
  // Built from the largest ascent and the largest descent, which may come from different styles:
  // 12 over 3 and 10 over 5 give 17, more than either style's own 15. Text of mixed styles can so
  // share one baseline without being cut.
  lineHeight = maxAscent + maxDescent;
  averageCharWidth = styles_[0].averageCharWidth;
  spaceWidth = styles_[0].spaceWidth;
  ComputeMarginTotals();
}

// The allocate flag is passed on unchanged for each colour. A colour member added to the view
// style must be listed here too, or the palette will not learn of it.
void CViewStyle::EnterColours(CSEPalette& palette, bool allocate) {
  for (int i = 0; i < styleCount_; ++i) {
    palette.AddOrFindColour(styles_[i].fore, allocate);
    palette.AddOrFindColour(styles_[i].back, allocate);
  }
  for (CIndicatorStyle& indicator : indicators) palette.AddOrFindColour(indicator.fore, allocate);
  for (CMarkerStyle& marker : markers) {
    palette.AddOrFindColour(marker.fore, allocate);
    palette.AddOrFindColour(marker.back, allocate);
  }
  for (COLORREF* colour : {&selectionText, &selectionFill, &selectionFill2, &foldStrip, &foldStripLight,
                           &blankText, &blankFill, &marginFace, &marginHighlight, &caretColour,
                           &caretLineFill, &edgeColour, &liveLinkText, &liveLinkFill}) {
    palette.AddOrFindColour(*colour, allocate);
  }
}

}  // namespace velmora
