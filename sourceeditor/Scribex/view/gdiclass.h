// The editor's drawing surface and window wrappers: every drawing and measuring of the editor
// goes through CSEDC, which keeps its pen, brush and font selections and turns the editor's
// byte texts into UTF-16. Measuring and drawing sit behind ISESurface: a painter on a widget,
// an image or a printer for real, a fixed-advance or recording surface in tests (the test
// kit), so layout and painting can be tested without fonts.
//
// Coordinates are device pixels; rectangles leave out their right and bottom edges, lines
// their end point, as GDI does. Colours are COLORREF values drawn from their low 24 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/msg/winmsg.h"

namespace velmora {

// ExtTextOut options of PutText.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// ---- Fonts

// A font as the editor asks for it. A negative height is the character height in device
// pixels; weight 700 is bold. The character set only picks code pages.
struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWeight = 400;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfCharSet = 0;
  std::string lfFaceName;
};

// A realised font. A face this system does not have draws with the system's fixed font; the
// description keeps the name asked for. Kerning stays off, so runs measured apart add up.
struct SEFontObject;
using HFONT = SEFontObject*;
HFONT CreateFontIndirect(const LOGFONT& description);
BOOL DeleteFont(HFONT font);
[[nodiscard]] BOOL GetFontDescription(HFONT font, LOGFONT* description);

// The metrics GetTextMetrics gives, in device pixels.
struct SETextMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int averageCharWidth = 0;
  int maxCharWidth = 0;
};

// ---- The surface under CSEDC

class ISESurface {
 public:
  virtual ~ISESurface() = default;

  virtual int LogPixelsY() = 0;
  // Selections: a solid one-pixel pen, a solid brush, a font (null: the surface's own).
  virtual void SetPen(COLORREF colour) = 0;
  virtual void SetBrush(COLORREF colour) = 0;
  virtual void SetFont(HFONT font) = 0;
  // Of the selected font.
  virtual SETextMetrics Metrics() = 0;
  // extents[k]: x after unit k from the start of the units; both units of a surrogate pair
  // end after the pair. Never decreasing.
  virtual void MeasureUnits(const char16_t* units, int count, int* extents) = 0;

  // With the selected pen; the end point is left out.
  virtual void Line(int x0, int y0, int x1, int y1) = 0;
  // Outlined with the pen, filled with the brush.
  virtual void Polygon(const POINT* points, int count) = 0;
  virtual void Rectangle(const RECT& rect) = 0;
  virtual void Ellipse(const RECT& rect) = 0;
  virtual void RoundRect(const RECT& rect, int cornerWidth, int cornerHeight) = 0;
  virtual void Fill(const RECT& rect, COLORREF colour) = 0;
  // A one-pixel frame inside the rectangle.
  virtual void Frame(const RECT& rect, COLORREF colour) = 0;
  // Units from x on the baseline in the fore colour with the selected font; ETO_OPAQUE
  // fills the rectangle with back first, ETO_CLIPPED keeps the text inside it.
  virtual void Text(const RECT& rect, UINT options, int x, int baseline, const char16_t* units, int count,
                    COLORREF fore, COLORREF back) = 0;
  // Premultiplied 0xAARRGGBB pixels, row by row, drawn source-over.
  virtual void Blend(int x, int y, int width, int height, const uint32_t* pixels) = 0;
  // Exclusive-or of the colour bits.
  virtual void Invert(const RECT& rect) = 0;
  // A dotted frame that shows on any background.
  virtual void FocusFrame(const RECT& rect) = 0;
  virtual void ClipTo(const RECT& rect) = 0;
  virtual void DrawIcon(int x, int y, HICON icon, int width, int height) = 0;
  // Pixels of another surface's image: a copy, or a fill tiled with the whole image. False
  // when that surface has no image.
  [[nodiscard]] virtual bool CopyFrom(const RECT& destination, POINT source, ISESurface& from) = 0;
  [[nodiscard]] virtual bool FillWithPattern(const RECT& rect, ISESurface& from) = 0;
  // An off-screen surface like this one (an image of the same device pixel ratio).
  virtual std::unique_ptr<ISESurface> MakeOffscreen(int width, int height) = 0;
};

class CSEPalette;
class CSEFont;

// ---- The drawing surface

class CSEDC {
 public:
  CSEDC() = default;
  // AttachDC.
  explicit CSEDC(HDC painter);
  // A surface of the caller's (tests), not owned.
  explicit CSEDC(ISESurface* surface);
  // CreateOffscreen.
  CSEDC(int width, int height, CSEDC& like);
  virtual ~CSEDC();
  CSEDC(const CSEDC&) = delete;
  CSEDC& operator=(const CSEDC&) = delete;

  // ---- Set-up; each starts with ReleaseAll
  void AttachDC(HDC painter);
  void AttachSurface(ISESurface* surface);
  // For measuring: the screen's resolution.
  void CreateScreenCompatible();
  // An image of the size, like the other surface.
  void CreateOffscreen(int width, int height, CSEDC& like);
  // Puts the painter back as it was found and lets go of the surface.
  void ReleaseAll();
  bool IsReady() const { return surface_ != nullptr; }
  // The painter of an attached painter; null otherwise.
  HDC GetHDC() const { return painter_; }
  ISESurface* Surface() const { return surface_; }
  // Forgets the pen, brush and font held without touching the surface (printing).
  void ForgetSelections();
  void SetUtf8Input(bool utf8) { utf8_ = utf8 ? 1 : 0; }
  void SetCodePage(int codePage) { codePage_ = codePage; }
  // Palettes realise nothing here: always 0.
  int UsePalette(CSEPalette& palette, bool background);
  int LogPixelsY();
  // MulDiv(points, LogPixelsY, 72).
  int PointsToPixels(int points);

  // ---- Drawing
  void UsePen(COLORREF colour);
  void UseBrush(COLORREF colour);
  void UseFont(const CSEFont& font);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void PolygonShape(const POINT* points, int count, COLORREF fore, COLORREF back);
  void RectangleShape(const RECT& rect, COLORREF fore, COLORREF back);
  void EllipseShape(const RECT& rect, COLORREF fore, COLORREF back);
  void RoundedBox(const RECT& rect, COLORREF fore, COLORREF back);
  void FillColour(const RECT& rect, COLORREF colour);
  // Tiled with the other surface's image, or solid red when it has none.
  void FillPattern(const RECT& rect, CSEDC& pattern);
  // A translucent box with diagonally cut, outlined corners.
  void BlendedBox(const RECT& rect, int cornerSize, COLORREF fill, int fillAlpha, COLORREF outline,
                  int outlineAlpha, int flags);
  void CopyArea(const RECT& destination, POINT source, CSEDC& from);
  void ClipTo(const RECT& rect);
  void InvertArea(const RECT& rect);
  // Dotted frame on the window colours.
  void FocusFrame(const RECT& rect);
  void DrawIcon(int x, int y, HICON icon, int width, int height);
  // Text from the rectangle's left edge on the baseline, in the text colour last given.
  void PutText(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
               UINT options);
  void TextOpaqueClipped(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
                         COLORREF fore, COLORREF back);
  void TextOpaque(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
                  COLORREF fore, COLORREF back);
  // Nothing for a text of spaces only.
  void TextOverlay(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
                   COLORREF fore);

  // ---- Measuring; each selects the font first
  int AscentOf(const CSEFont& font);
  int DescentOf(const CSEFont& font);
  int HeightOf(const CSEFont& font);
  int InternalLeadingOf(const CSEFont& font);
  int ExternalLeadingOf(const CSEFont& font);
  int AverageCharWidthOf(const CSEFont& font);
  int MeasureChar(const CSEFont& font, char byte);
  int MeasureText(const CSEFont& font, const char* text, int length);
  // positions[i]: x just after byte i, from the start of the text; every byte of a character
  // gets the position after the character. Never decreasing.
  void MeasurePositions(const CSEFont& font, const char* text, int length, int* positions);

 private:
  SETextMetrics MetricsOf(const CSEFont& font);
  bool Utf8() const;

  ISESurface* surface_ = nullptr;
  std::unique_ptr<ISESurface> owned_;
  HDC painter_ = nullptr;
  int utf8_ = 0;
  int codePage_ = 0;
  int penHeld_ = 0;
  COLORREF penColour_ = 0;
  int brushHeld_ = 0;
  COLORREF brushColour_ = 0;
  HFONT fontHandle_ = nullptr;
  POINT current_{0, 0};
  COLORREF textColour_ = 0;
  COLORREF backColour_ = 0xFFFFFF;
};

// ---- Fonts of the editor

class CSEFont {
 public:
  CSEFont() = default;
  virtual ~CSEFont();
  CSEFont(const CSEFont&) = delete;
  CSEFont& operator=(const CSEFont&) = delete;

  // Releases the held font first; height is minus the character height the style asks for.
  // 1 when a font was made.
  [[nodiscard]] virtual int Create(const char* face, int characterSet, int height, bool bold, bool italic,
                                   bool underline);
  // Deletes the held handle: an owner that adopted one clears it with SetHandle first.
  virtual void Release();
  HFONT GetHandle() const { return handle_; }
  void SetHandle(HFONT handle) { handle_ = handle; }

 private:
  HFONT handle_ = nullptr;
};

// ---- Windows

// Cursor kinds of SetCursor: 0 and 2 arrow, 1 I-beam, 3 up arrow, 4 wait, 5 and 6 sizing,
// 7 the component's own mirrored arrow, 8 hand; above 8 nothing changes.
class CSEWindow {
 public:
  explicit CSEWindow(HWND window = nullptr) : window_(window) {}
  // The window stays: DestroyHandle destroys it.
  virtual ~CSEWindow() = default;
  CSEWindow(const CSEWindow&) = delete;
  CSEWindow& operator=(const CSEWindow&) = delete;

  virtual void SetCursor(int kind);
  // WM_SETFONT with the font's handle.
  virtual void ApplyFont(const CSEFont& font);
  void DestroyHandle();
  HWND GetHandle() const { return window_; }
  void SetHandle(HWND window) { window_ = window; }
  RECT GetClientArea() const;
  RECT GetWindowArea() const;
  void Place(const RECT& rect);
  // A pop-up's rectangle moves by the relative window's screen corner, and with keepOnScreen
  // no further left or up than 0; a child's is used as it is.
  void PlaceRelative(RECT rect, HWND relativeTo, bool keepOnScreen);
  void ShowNoActivate(bool show);
  void InvalidateArea(const RECT& rect, bool erase);
  // New value = (old & ~remove) | add; false when unchanged. Non-zero flags also apply the
  // frame through SetWindowPos.
  bool ModifyStyleBits(DWORD remove, DWORD add, UINT flags);
  bool ModifyExStyleBits(DWORD remove, DWORD add, UINT flags);
  bool SetLayeredAttributes(COLORREF key, int alpha, DWORD flags);
  LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam);
  bool HasFocus() const;

 protected:
  HWND window_;
};

// The built-in context menu: one pop-up per showing.
class CSEMenu {
 public:
  CSEMenu() = default;
  ~CSEMenu() { Destroy(); }
  CSEMenu(const CSEMenu&) = delete;
  CSEMenu& operator=(const CSEMenu&) = delete;

  void NewPopupMenu();
  void Destroy();
  // Shows the menu at (x - 4, y) for the window, which hears the choice as WM_COMMAND; the
  // menu is destroyed afterwards.
  void Track(int x, int y, HWND window);
  HMENU GetHandle() const { return menu_; }

 private:
  HMENU menu_ = nullptr;
};

// The editor's colour list. It realises nothing, but keeps the palette-relative form
// (0x02 in the high byte) that a palette editor hands out.
class CSEPalette {
 public:
  CSEPalette();
  // Allocate mode: adds a colour not yet listed (by its red, green and blue). Find mode: the
  // caller's colour becomes the listed entry with the same red, green and blue.
  void AddOrFindColour(COLORREF& colour, bool allocate);
  // With the use flag set, the listed colours take their palette-relative form.
  void Allocate();
  void Clear();
  bool IsUsed() const { return use_ != 0; }
  void SetUsed(bool use) { use_ = use ? 1 : 0; }
  bool HasPalette() const { return realised_; }
  int Count() const { return static_cast<int>(colours_.size()); }
  COLORREF At(int index) const { return colours_[static_cast<size_t>(index)]; }

 private:
  int use_ = 0;
  bool realised_ = false;
  std::vector<COLORREF> colours_;
};

// Icons are the message layer's; the editor copies and destroys them through these, which
// the component installs when it starts (SetIconOps of the text model).
void UseLayerIcons();

}  // namespace velmora
