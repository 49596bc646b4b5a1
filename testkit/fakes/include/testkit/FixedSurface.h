// A drawing surface without fonts: every character is the same width, and the metrics follow
// the font's height, so the editor's layout can be tested to the pixel anywhere.
#pragma once

#include "view/gdiclass.h"

namespace velmora {

class CFixedSurface : public ISESurface {
 public:
  // For a font of character height h (16 without a font): ascent h - h / 4, descent h / 4,
  // no leading, every UTF-16 character (a surrogate pair is one) advance = max(1, h / 2)
  // pixels wide, or the advance given here for every font.
  explicit CFixedSurface(int advance = 0, int logPixelsY = 96) : advance_(advance), logPixelsY_(logPixelsY) {}

  int LogPixelsY() override { return logPixelsY_; }
  void SetPen(COLORREF) override {}
  void SetBrush(COLORREF) override {}
  void SetFont(HFONT font) override { font_ = font; }
  SETextMetrics Metrics() override;
  void MeasureUnits(const char16_t* units, int count, int* extents) override;
  void Line(int, int, int, int) override {}
  void Polygon(const POINT*, int) override {}
  void Rectangle(const RECT&) override {}
  void Ellipse(const RECT&) override {}
  void RoundRect(const RECT&, int, int) override {}
  void Fill(const RECT&, COLORREF) override {}
  void Frame(const RECT&, COLORREF) override {}
  void Text(const RECT&, UINT, int, int, const char16_t*, int, COLORREF, COLORREF) override {}
  void Blend(int, int, int, int, const uint32_t*) override {}
  void Invert(const RECT&) override {}
  void FocusFrame(const RECT&) override {}
  void ClipTo(const RECT&) override {}
  void DrawIcon(int, int, HICON, int, int) override {}
  [[nodiscard]] bool CopyFrom(const RECT&, POINT, ISESurface&) override { return true; }
  [[nodiscard]] bool FillWithPattern(const RECT&, ISESurface&) override { return true; }
  std::unique_ptr<ISESurface> MakeOffscreen(int width, int height) override;

  // The character height of the selected font.
  int FontHeight() const;
  // The advance of one character in the selected font.
  int Advance() const;

 private:
  int advance_;
  int logPixelsY_;
  HFONT font_ = nullptr;
};

}  // namespace velmora
