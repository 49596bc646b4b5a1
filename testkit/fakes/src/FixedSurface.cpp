/*
 * Gives text sizes by simple arithmetic instead of real font measuring, so layout results do not
 * depend on installed fonts. The height comes from the chosen font's description and the width is
 * one fixed advance per character.
 */
#include "testkit/FixedSurface.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {

// Uses 16 when no font or no usable height is there. A height may be negative, so -12 counts as
// 12.
int CFixedSurface::FontHeight() const {
  LOGFONT description;
  if (font_ == nullptr || !GetFontDescription(font_, &description) || description.lfHeight == 0) return 16;
  return std::abs(static_cast<int>(description.lfHeight));
}

int CFixedSurface::Advance() const { return advance_ > 0 ? advance_ : std::max(1, FontHeight() / 2); }

SETextMetrics CFixedSurface::Metrics() {
  const int h = FontHeight();
  SETextMetrics metrics;
  // Taking the descent from the height keeps the two summing to it despite rounding: 18 gives 14
  // and 4.
  metrics.ascent = h - h / 4;
  metrics.descent = h / 4;
  metrics.height = h;
  metrics.averageCharWidth = Advance();
  metrics.maxCharWidth = h;
  return metrics;
}

// Each extent is the distance from the start to the end of that unit. With an advance of 8, a
// letter, a surrogate pair and a letter give 8, 16, 16, 24. A lone surrogate counts as a
// character.
void CFixedSurface::MeasureUnits(const char16_t* units, int count, int* extents) {
  const int advance = Advance();
  int x = 0;
  for (int i = 0; i < count; ++i) {
    // The second unit of a surrogate pair adds nothing: the pair is one character.
    const bool low =
        units[i] >= 0xDC00 && units[i] <= 0xDFFF && i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
    if (!low) x += advance;
    extents[i] = x;
  }
  // Both units of a pair end after the pair.
  for (int i = 0; i + 1 < count; ++i) {
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      extents[i] = extents[i + 1];
    }
  }
}

// Passes on the advance setting and resolution, but not the font; the requested size is ignored.
std::unique_ptr<ISESurface> CFixedSurface::MakeOffscreen(int, int) {
  return std::make_unique<CFixedSurface>(advance_, logPixelsY_);
}

}  // namespace velmora
