// An editor's whole visual state: its text styles, the 32 markers and 32 indicators, the
// five margins and every colour and switch of the view; and the drawing of one marker and
// one indicator. The style messages write it, layout and painting read it, printing works on
// a copy.
#pragma once

#include <memory>

#include "model/utilclass.h"
#include "platform/ui/msg/winmsg.h"
#include "view/gdiclass.h"

namespace velmora {

// Style numbers run 0 to 255, the full range of a style byte.
constexpr int SE_STYLE_COUNT = 256;
constexpr int SE_MARKER_COUNT = 32;
constexpr int SE_INDICATOR_COUNT = 32;
constexpr int SE_MARGIN_COUNT = 5;
// The call hint's colours, which style 6 also starts with.
constexpr COLORREF SE_CALL_HINT_FILL = RGB(255, 255, 225);
constexpr COLORREF SE_CALL_HINT_TEXT = RGB(0, 0, 0);

// Whether marker icons are copied when given and destroyed with their marker (initially
// set); returns the previous value. Process-wide.
bool SetMarkerIconsCopied(bool copied);
bool MarkerIconsCopied();

class CTextStyle {
 public:
  // Window colours, 8 points, no face, the system character set, visible and changeable.
  CTextStyle();
  // Every attribute but the face.
  CTextStyle(const CTextStyle& source);
  // Every attribute but the face and the hot-spot flag.
  CTextStyle& operator=(const CTextStyle& source);
  // A shared font handle is given up, an owned one deleted.
  ~CTextStyle();

  // Stores the attributes and drops the font.
  void Clear(COLORREF foreColour, COLORREF backColour, int pointSize, const char* face, int charSet,
             bool isBold, bool isItalic, bool fillsLineEnd, bool isUnderlined, int forcedCase, bool isVisible,
             bool isChangeable, bool isHotSpot);
  void CopyAttributesFrom(const CTextStyle& source);
  // Bold, italic, size and character set equal, and the same face (by pointer or bytes).
  bool SameFontAs(const CTextStyle& other) const;
  // Realises the font at size + zoom (2 at least) on the surface and reads its metrics; a
  // style that matches its base, or has no face of its own, borrows the base's font.
  void PrepareFont(CSEDC& surface, int zoom, const CTextStyle* base);
  bool IsProtected() const { return changeable == 0 || visible == 0; }

  COLORREF fore = 0;
  COLORREF back = 0;
  int sharesBaseFont = 1;
  int bold = 0;
  int italic = 0;
  int size = 8;
  // The view style's interned copy; null: no face of its own.
  const char* fontName = nullptr;
  int characterSet = 0;
  int eolFilled = 0;
  int underline = 0;
  // 0 mixed, 1 upper, 2 lower.
  int caseForce = 0;
  int visible = 1;
  int changeable = 1;
  int hotSpot = 0;
  CSEFont font;
  int sizeZoomed = 8;
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int externalLeading = 0;
  int averageCharWidth = 0;
  int spaceWidth = 0;

 private:
  void DropFont();
};

class CMarkerStyle {
 public:
  CMarkerStyle();
  ~CMarkerStyle();
  CMarkerStyle(const CMarkerStyle&) = delete;
  CMarkerStyle& operator=(const CMarkerStyle&) = delete;

  // The symbol becomes 25 (icon); the icon is copied when icons are copied.
  void SetIcon(HICON newIcon);
  // The symbol in the margin cell of one line.
  void Draw(CSEDC& surface, const RECT& cell, const CSEFont& font) const;

  int symbol = 0;
  COLORREF fore = 0;
  COLORREF back = 0;
  int alpha = 256;
  HICON icon = nullptr;
};

class CIndicatorStyle {
 public:
  CIndicatorStyle();
  // The style under the text rectangle r of a line whose rectangle is line.
  void Draw(CSEDC& surface, const RECT& r, const RECT& line) const;

  int style = 0;
  int under = 0;
  COLORREF fore = 0;
};

struct CMarginColumn {
  // 0 symbols, 1 line numbers.
  int type = 0;
  int width = 0;
  int mask = 0;
  int sensitive = 0;
};

class CViewStyle {
 public:
  CViewStyle();
  // Printing's own copy: styles with faces of its own, indicators, margins, colours and
  // switches; markers stay default and the line metrics wait for Refresh.
  CViewStyle(const CViewStyle& source);
  ~CViewStyle();
  CViewStyle& operator=(const CViewStyle&) = delete;

  void Init(int styleCount);
  void ResizeStyleTable(int count);
  // Makes the table large enough for the index (it never passes SE_STYLE_COUNT).
  void GrowStylesFor(int index);
  CTextStyle* StyleAt(int index);
  const CTextStyle* StyleAt(int index) const;
  int StyleCount() const { return styleCount_; }
  void ReinitDefaultStyle();
  void MakeDefaultStyle(CTextStyle& style);
  // Every style from 1 on takes style 0's attributes; style 6 the call hint's colours.
  void ResetAllStyles();
  void InternFaceName(int index, const char* face);
  // Realises every style and recomputes the line metrics and the margin totals.
  void Refresh(CSEDC& surface);
  // Offers the colours to the palette in a fixed order; find mode rewrites them.
  void EnterColours(CSEPalette& palette, bool allocate);
  bool AnyStyleProtected() const { return protectionActive != 0; }

  CMarkerStyle markers[SE_MARKER_COUNT];
  CIndicatorStyle indicators[SE_INDICATOR_COUNT];
  int lineHeight = 1;
  int maxAscent = 1;
  int maxDescent = 1;
  int averageCharWidth = 8;
  int spaceWidth = 8;
  int selectionTextUse = 1;
  COLORREF selectionText = 0;
  int selectionFillUse = 1;
  COLORREF selectionFill = 0;
  // Carried, copied and offered to the palette; the painter uses the first.
  COLORREF selectionFill2 = 0;
  int selectionAlpha = 256;
  int selectionFillsLineEnd = 0;
  int blankTextUse = 0;
  COLORREF blankText = 0;
  int blankFillUse = 0;
  COLORREF blankFill = 0;
  COLORREF marginFace = 0;
  COLORREF marginHighlight = 0;
  int foldStripUse = 0;
  COLORREF foldStrip = 0;
  int foldStripLightUse = 0;
  COLORREF foldStripLight = 0;
  int liveLinkTextUse = 0;
  COLORREF liveLinkText = RGB(0, 0, 255);
  int liveLinkFillUse = 0;
  COLORREF liveLinkFill = 0;
  int liveLinkUnderlined = 1;
  int linksStopAtLineEnd = 1;
  int leftBlank = 1;
  int rightBlank = 1;
  int symbolMargin = 0;
  int markersInText = 0;
  CMarginColumn margins[SE_MARGIN_COUNT];
  int fixedColumnWidth = 0;
  int zoom = 0;
  int viewBlanks = 0;
  int viewIndentGuides = 0;
  int viewLineEnds = 0;
  COLORREF caretColour = 0;
  int caretLineShown = 0;
  COLORREF caretLineFill = RGB(255, 255, 0);
  int caretLineAlpha = 256;
  COLORREF edgeColour = RGB(255, 218, 218);
  int edgeMode = 0;
  // 0 invisible, 1 line, 2 block.
  int caretShape = 1;
  int caretWidth = 1;
  int protectionActive = 0;

 private:
  void SetDefaults();
  void ComputeMarginTotals();

  CStringPool faces_;
  std::unique_ptr<CTextStyle[]> styles_;
  int styleCount_ = 0;
};

}  // namespace velmora
