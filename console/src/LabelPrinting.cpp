/*
 * Lays out a label's lines and draws them on a page, either as framed text or as a barcode of the
 * first line. PrintLabelOnPrinter opens the named printer and hands over to PrintLabelLines, which
 * draws through DrawLabel as the page's callback. For text, LayoutLabelText derives line height,
 * gap and font width from the page size and the lines, and DrawTextLabel places the lines by that
 * layout.
 */
#include "console/LabelPrinting.h"

#include <QPainter>

#include <algorithm>

#include "common/TextHelpers.h"
#include "console/Barcode128.h"
#include "console/LogFont.h"
#include "platform/ui/printing.h"

namespace velmora {

namespace {

constexpr int kFrameInset = 4;
constexpr int kLabelWeight = 600;

QString Qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The lines share one left edge: the widest is centred and the others start under it. With width
// 400 and a widest line of 300, x is 50; one line as wide as the page or wider sends them all to
// 0.
void DrawTextLabel(QPainter& painter, const std::vector<std::string>& lines, int width, int height,
                   const LABEL_LAYOUT& layout) {
  const QFontMetrics metrics = painter.fontMetrics();
  int x = 0;
  int widest = 0;
  for (const std::string& line : lines) {
    const int lineWidth = metrics.horizontalAdvance(Qs(line));
    if (lineWidth >= width) {
      x = 0;
      break;
    }
    widest = std::max(widest, lineWidth);
    x = (width - widest) / 2;
  }
  int y = layout.y0;
  for (size_t i = 0; i < lines.size(); ++i) {
    painter.drawText(QPoint(x, y + metrics.ascent()), Qs(lines[i]));
    // No gap follows the last line, so y ends at its bottom, from which the frame is measured.
    y += layout.lineHeight + (i + 1 < lines.size() ? layout.gap : 0);
  }
  // The frame stays inside the page, so all four sides print.
  const int right = width - kFrameInset;
  const int bottom = std::min(static_cast<int>(y + 0.1 * height), height - kFrameInset);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(kFrameInset, kFrameInset, right - kFrameInset, bottom - kFrameInset));
}

}  // namespace

std::vector<std::string> SplitLabelLines(const char* text) {
  std::vector<std::string> lines;
  SplitString(text, '\n', lines);
  return lines;
}

// Counts a UTF-8 character once, by its lead byte; continuation bytes, 0x80 to 0xBF, add nothing.
// A character beyond ASCII takes two columns, so "A中" gives 3.
int LabelLineColumns(const std::string& line) {
  int columns = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ++columns;
    } else if (byte >= 0xC0) {
      columns += 2;
    }
  }
  return columns;
}

// For a 400 by 300 page with three lines, y runs from 30 to 300, the gap is 270 / 3 * 0.5 = 45 and
// the line height (300 - 90 - 30) / 3 = 60. If the longest line has 10 columns, the font width is
// 360 / 11, cut to 32.
LABEL_LAYOUT LayoutLabelText(const std::vector<std::string>& lines, int width, int height) {
  LABEL_LAYOUT layout;
  layout.x0 = static_cast<int>(0.1 * width);
  layout.xR = layout.x0 + static_cast<int>(0.9 * width);
  layout.y0 = static_cast<int>(0.1 * height);
  layout.yB = layout.y0 + static_cast<int>(0.9 * height);
  const int count = static_cast<int>(lines.size());
  if (count == 0) return layout;
  int longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, LabelLineColumns(line));
  layout.gap = static_cast<int>(((layout.yB - layout.y0) / count) * 0.5);
  layout.lineHeight = (layout.yB - (count - 1) * layout.gap - layout.y0) / count;
  // Only empty lines: nothing to fit, the face keeps its own width.
  if (longest > 0) layout.fontWidth = static_cast<int>((layout.xR - layout.x0) / (longest * 1.1));
  return layout;
}

void DrawLabel(QPainter& painter, const QRect& page, const std::vector<std::string>& lines, int kind) {
  if (lines.empty()) return;
  const int width = page.width();
  const int height = page.height();
  painter.save();
  painter.translate(page.topLeft());
  painter.setPen(QPen(Qt::black, 2));
  const LABEL_LAYOUT layout = LayoutLabelText(lines, width, height);
  painter.setFont(FontFromLogFont({{}, layout.lineHeight, layout.fontWidth, kLabelWeight}, painter.device()));
  if (kind == kTextLabel) {
    DrawTextLabel(painter, lines, width, height, layout);
  } else {
    CBarcode128 barcode;
    // A text that cannot be encoded still gets its caption.
    static_cast<void>(barcode.Encode(lines.front()));
    barcode.Draw(painter, QRect(kFrameInset, kFrameInset, width - kFrameInset, height - kFrameInset));
  }
  painter.restore();
}

bool PrintLabelLines(CPrintTarget& target, const std::vector<std::string>& lines, int kind) {
  return target.PrintPage(kLabelDocumentName, [&](QPainter& painter, const QRect& page) {
    DrawLabel(painter, page, lines, kind);
  });
}

bool PrintLabelOnPrinter(const std::string& printerName, const std::vector<std::string>& lines, int widthMm,
                         int heightMm, int kind) {
  const PRINT_PAPER paper{static_cast<double>(widthMm), static_cast<double>(heightMm), true};
  std::unique_ptr<CPrintTarget> target = OpenPrinter(printerName, &paper);
  return target != nullptr && PrintLabelLines(*target, lines, kind);
}

}  // namespace velmora
