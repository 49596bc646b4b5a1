/*
 * Builds a QFont from a LOGFONT_SPEC, measuring on the target device when one is given. A negative
 * height is the character size, a positive one the whole cell, and 0 leaves Qt's default size; the
 * width is fitted last, as a stretch, because it depends on the final size.
 */
#include "console/LogFont.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

QFontMetrics MetricsOn(const QFont& font, QPaintDevice* device) {
  return device != nullptr ? QFontMetrics(font, device) : QFontMetrics(font);
}

}  // namespace

QFont FontFromLogFont(const LOGFONT_SPEC& spec, QPaintDevice* device) {
  QFont font;
  if (!spec.face.empty()) font.setFamily(QString::fromStdString(spec.face));
  font.setStyleHint(spec.face == "Courier" ? QFont::TypeWriter : QFont::AnyStyle);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 100, 900)));
  if (spec.height < 0) {
    font.setPixelSize(-spec.height);
  } else if (spec.height > 0) {
    // A cell height holds the leading too: scale the character size until the cell fits.
    font.setPixelSize(spec.height);
    const int cell = MetricsOn(font, device).height();
    // With height 20 and a measured cell of 25, the size becomes 20 * 20 / 25 = 16.
    if (cell > 0)
      font.setPixelSize(std::max(1, static_cast<int>(std::lround(1.0 * spec.height * spec.height / cell))));
  }
  if (spec.width > 0) {
    // Width 6 against an average of 8 gives a stretch of 75 percent.
    const int average = MetricsOn(font, device).averageCharWidth();
    if (average > 0)
      font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * spec.width / average)), 1, 4000));
  }
  return font;
}

}  // namespace velmora
