// The editor's pop-up text window: the call hint under the caret and the item tip beside the
// current item of a completion list. Its text carries an in-band markup of control bytes:
//   form feed (12) then b/B bold, i/I italic, u/U underline on/off, h(n) font height (an
//     lfHeight; a negative n makes the tip font smaller by |n|; 0 the tip font's), H back;
//   carriage return (13) then t(#rrggbb)/T text colour, b(#rrggbb)/B text background,
//     f(#rrggbb)/F line fill;
//   backspace (8) then u, d, l, r an arrow button, + or - a plus or minus button;
//   vertical tab (11) then -, _, [, ] a border line through the middle, at the bottom, left or
//     right of the line; h(n)/H hot-spot id; m(n)/M margin; i(n) and s(...) read and dropped;
//     k(key) or K(key) as the very first code only: the key, cut out of the shown text.
// Parameters may follow blanks; their first 31 bytes count, and one missing its ")" before the
// line end reads as empty (the rest of the line is its text). Buttons and hot spots drawn are
// recorded so that clicks can be told apart. The window never takes the focus and turns
// see-through while Ctrl is held. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/msg/winmsg.h"
#include "view/gdiclass.h"

namespace velmora {

class CViewStyle;

// Whether Ctrl is held now, as the see-through timers of the pop-ups ask it. Tests replace
// the probe (null restores the keyboard's); returns the previous one.
using SEControlKeyProbe = bool (*)();
SEControlKeyProbe SetControlKeyProbe(SEControlKeyProbe probe);
bool IsControlKeyHeld();

// The timer both pop-ups turn see-through by.
constexpr UINT_PTR SE_SEE_THROUGH_TIMER = 100;
constexpr int SE_SEE_THROUGH_ALPHA = 50;

class CSEToolTip {
 public:
  struct HotspotItem {
    // A button's kind 1 to 6 (up, down, left, right, plus, minus), or the markup's id.
    int16_t id;
    RECT rect;
    // Into the text copy: valid until the next layout.
    const char* text;
    // 0 for a button.
    int length;
  };

  // The state of the markup while a text is drawn, carried from segment to segment and line
  // to line.
  struct SegmentFormat {
    const char* textPosition = nullptr;
    LONG height = 0;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    COLORREF fore = 0;
    COLORREF back = 0;
    COLORREF fill = 0;
    int iValue = 0;
    int hotspotId = -1;
    int borders = 0;
    int button = 0;
    int margin = 0;
  };

  enum SegmentFlags { kNotLastLine = 1, kFirstSegment = 2, kDraw = 4 };
  enum ButtonKind { kArrowUp = 1, kArrowDown, kArrowLeft, kArrowRight, kPlus, kMinus };

  using ClickAction = void (*)(CSEToolTip* tip, void* data);

  CSEToolTip();
  ~CSEToolTip();
  CSEToolTip(const CSEToolTip&) = delete;
  CSEToolTip& operator=(const CSEToolTip&) = delete;

  // Lays the text out below point (owner client coordinates) and shows it; 1 when shown, 0
  // when the owner has no window, there is no view style, the text lays out empty or the
  // window cannot be made. Fixed: the tip's top-left corner is the point.
  [[nodiscard]] int Show(CSEWindow& owner, int startPosition, POINT point, bool fixed, const char* text);
  void Hide(bool destroy);
  // Where a tip of the given size would go (owner client coordinates).
  RECT PlaceSized(CSEWindow& owner, POINT point, bool fixed, const RECT& size);
  // The laid-out rectangle (owner client coordinates) below the text line, above it when it
  // would pass the desktop's bottom, shifted left at its right edge; unless fixed.
  RECT PlaceTip(CSEWindow& owner, int startPosition, POINT point, bool fixed, const char* text);
  RECT Layout(int startPosition, int x, int y, const char* text, const char* face, int size,
              int characterSet);

  void SetClickAction(ClickAction action, void* data) {
    clickAction_ = action;
    clickData_ = data;
  }
  void RunClickAction();
  void UseOwnStyle(int tabWidth) {
    tabWidth_ = tabWidth;
    useStyle_ = 1;
  }
  bool UsesOwnStyle() const { return useStyle_ != 0; }
  void SetUseStyle(bool use) { useStyle_ = use ? 1 : 0; }
  const HotspotItem* HotspotAt(POINT client) const;
  const HotspotItem* HotspotAtCursor() const;
  const std::vector<HotspotItem>& Hotspots() const { return hotspots_; }
  void EnterColours(CSEPalette& palette, bool allocate);

  // ---- Drawing (the window's WM_PAINT; tests draw on their own surfaces)
  void Paint(CSEDC& surface);
  // The widest line's right end; draws and records hot spots when asked to.
  int RenderLines(CSEDC& surface, bool draw);
  // 1 with a segment [start, end) of the shown text (start = end for a button or an ending
  // vertical-tab code); 0 at a line feed, the end, or a control byte followed by either.
  int ParseSegment(int& position, int& start, int& end, SegmentFormat& format) const;
  void DrawSegment(CSEDC& surface, SegmentFormat& format, int& x, const char* line, int start, int end,
                   int baseline, const RECT& r, int flags);
  SegmentFormat DefaultFormat() const;
  int NextTabStop(int x) const;
  void DrawButton(CSEDC& surface, int kind, const RECT& box);
  // The tip font, or a font of the format's attributes while they differ from it.
  const CSEFont& FontFor(const SegmentFormat& format);

  // Layout measures on this surface instead of the screen's (tests).
  void MeasureWith(ISESurface* surface) { measuringSurface_ = surface; }

  [[nodiscard]] static bool RegisterWindowClass();
  [[nodiscard]] static bool UnregisterWindowClass();
  static LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- What the owner sets and reads
  CSEWindow& Window() { return window_; }
  bool IsActive() const { return active_ != 0; }
  int StartPosition() const { return startPosition_; }
  COLORREF Background() const { return background_; }
  COLORREF TextColour() const { return textColour_; }
  COLORREF FrameColour() const { return frameColour_; }
  void SetBackground(COLORREF colour) { background_ = colour; }
  void SetTextColour(COLORREF colour) { textColour_ = colour; }
  void SetFrameColour(COLORREF colour) { frameColour_ = colour; }
  void SetCodePage(int codePage) { codePage_ = codePage; }
  int CodePage() const { return codePage_; }
  void SetViewStyle(CViewStyle* viewStyle) { viewStyle_ = viewStyle; }
  // After a leading key code; null before the first layout.
  const char* ShownText() const { return shownText_; }
  const char* Key() const { return key_; }
  int LineHeight() const { return lineHeight_; }
  int TabWidth() const { return tabWidth_; }
  bool IsSeeThrough() const { return seeThrough_ != 0; }

 private:
  struct DerivedFont {
    LONG height;
    bool bold;
    bool italic;
    bool underline;
    std::unique_ptr<CSEFont> font;
  };

  void OnTimer();
  void OnSetCursor();
  RECT ClientRect() const;
  void ReadCode(char control, char letter, int& position, SegmentFormat& format, bool& ends) const;

  CSEWindow window_;
  int active_ = 0;
  int startPosition_ = 0;
  COLORREF background_;
  COLORREF textColour_;
  COLORREF frameColour_;
  int codePage_ = 0;
  CViewStyle* viewStyle_ = nullptr;
  std::unique_ptr<char[]> text_;
  const char* shownText_ = nullptr;
  const char* key_ = nullptr;
  CSEFont font_;
  int lineHeight_ = 1;
  int tabWidth_ = 0;
  int useStyle_ = 1;
  UINT_PTR timer_ = SE_SEE_THROUGH_TIMER;
  int seeThrough_ = 0;
  std::vector<HotspotItem> hotspots_;
  ClickAction clickAction_ = nullptr;
  void* clickData_ = nullptr;
  std::vector<DerivedFont> derivedFonts_;
  ISESurface* measuringSurface_ = nullptr;
  LONG tipFontHeight_ = 0;
  // The laid-out size, the client area while no window shows it.
  int width_ = 0;
  int height_ = 0;
};

}  // namespace velmora
