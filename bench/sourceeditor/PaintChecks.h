// Untimed checks of what a benchmark's paint left in an image: the image is filled with a colour
// that nothing paints before the paint, so that a pixel the paint skipped shows.
#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>
#include <vector>

namespace velmora {

// No colour the editor or its pop-ups paint.
constexpr QRgb kUnpainted = qRgb(255, 0, 255);
// At least this share of a painted text's pixels is ink, not background.
constexpr double kLeastInk = 0.01;

inline std::vector<QRgb> Pixels(const QImage& image, const QRect& area) {
  std::vector<QRgb> pixels;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    pixels.insert(pixels.end(), line + area.left(), line + area.right() + 1);
  }
  return pixels;
}

inline bool LeftUnpainted(const QImage& image, const QRect& area) {
  const std::vector<QRgb> pixels = Pixels(image, area);
  return std::find(pixels.begin(), pixels.end(), kUnpainted) != pixels.end();
}

// Some share of the painted pixels is ink: not the colour of the most of them, the background.
inline bool ShowsText(const QImage& image) {
  std::vector<QRgb> pixels = Pixels(image, image.rect());
  pixels.erase(std::remove(pixels.begin(), pixels.end(), kUnpainted), pixels.end());
  if (pixels.empty()) return false;
  std::sort(pixels.begin(), pixels.end());
  size_t background = 0;
  for (size_t at = 0; at < pixels.size();) {
    const auto end =
        static_cast<size_t>(std::upper_bound(pixels.begin(), pixels.end(), pixels[at]) - pixels.begin());
    background = std::max(background, end - at);
    at = end;
  }
  return static_cast<double>(pixels.size() - background) >= kLeastInk * static_cast<double>(pixels.size());
}

// The image as painted: no pixel left unpainted, and text shown.
inline bool PaintedWithText(const QImage& image) {
  return !LeftUnpainted(image, image.rect()) && ShowsText(image);
}

}  // namespace velmora
