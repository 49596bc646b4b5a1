#include "views/MyListCtrl.h"

#include <QFontMetrics>

#include <algorithm>

namespace velmora {

namespace {

// The Windows dialog font the panes' column widths were measured in: six pixels to an average
// character.
constexpr int kDesignedLetterWidth = 6;

// The average width of the 52 letters, rounded as Windows rounds it.
int AverageLetterWidth(const QFontMetrics& metrics) {
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (letters / 26 + 1) / 2;
}

}  // namespace

int CMyListCtrl::DesignedWidth(int pixels) const {
  const int average = AverageLetterWidth(fontMetrics());
  return std::max(pixels, (pixels * average + kDesignedLetterWidth / 2) / kDesignedLetterWidth);
}

}  // namespace velmora
