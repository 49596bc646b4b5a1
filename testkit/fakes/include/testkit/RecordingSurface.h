// A fixed-advance surface that writes down every call as a line of text, so a test sees what
// was drawn, where and with which selections:
//   Pen BBGGRR | Brush BBGGRR | Font face/height (or Font none)
//   Line x0,y0 x1,y1 | Polygon x,y x,y ... | Rectangle l,t,r,b | Ellipse l,t,r,b
//   RoundRect l,t,r,b w,h | Fill l,t,r,b BBGGRR | Frame l,t,r,b BBGGRR | Invert l,t,r,b
//   Text l,t,r,b options x,baseline "utf-8 text" BBGGRR BBGGRR | Blend x,y wxh
//   FocusFrame l,t,r,b | Clip l,t,r,b | Icon x,y wxh | Copy l,t,r,b x,y | Pattern l,t,r,b
// Colours are the COLORREF in hexadecimal (blue first). Off-screen surfaces it makes write to
// the same log, each line starting "offscreen ".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testkit/FixedSurface.h"

namespace velmora {

class CRecordingSurface : public CFixedSurface {
 public:
  explicit CRecordingSurface(int advance = 0);

  const std::vector<std::string>& Log() const { return *log_; }
  // The lines that start with the word (all when empty).
  std::vector<std::string> Lines(const std::string& word = {}) const;
  void Clear() { log_->clear(); }

  void SetPen(COLORREF colour) override;
  void SetBrush(COLORREF colour) override;
  void SetFont(HFONT font) override;
  void Line(int x0, int y0, int x1, int y1) override;
  void Polygon(const POINT* points, int count) override;
  void Rectangle(const RECT& rect) override;
  void Ellipse(const RECT& rect) override;
  void RoundRect(const RECT& rect, int cornerWidth, int cornerHeight) override;
  void Fill(const RECT& rect, COLORREF colour) override;
  void Frame(const RECT& rect, COLORREF colour) override;
  void Text(const RECT& rect, UINT options, int x, int baseline, const char16_t* units, int count,
            COLORREF fore, COLORREF back) override;
  void Blend(int x, int y, int width, int height, const uint32_t* pixels) override;
  void Invert(const RECT& rect) override;
  void FocusFrame(const RECT& rect) override;
  void ClipTo(const RECT& rect) override;
  void DrawIcon(int x, int y, HICON icon, int width, int height) override;
  [[nodiscard]] bool CopyFrom(const RECT& destination, POINT source, ISESurface& from) override;
  [[nodiscard]] bool FillWithPattern(const RECT& rect, ISESurface& from) override;
  std::unique_ptr<ISESurface> MakeOffscreen(int width, int height) override;

 private:
  CRecordingSurface(int advance, std::shared_ptr<std::vector<std::string>> log, std::string prefix);
  void Write(const std::string& line);

  std::shared_ptr<std::vector<std::string>> log_;
  std::string prefix_;
};

}  // namespace velmora
