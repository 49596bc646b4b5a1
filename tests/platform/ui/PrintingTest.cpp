/*
 * Prints one label to a PDF and checks both the area offered to the drawing callback and the file
 * on disk; an unknown printer must give no target.
 */
#include "platform/ui/printing.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(PrintingTest, PdfTargetGetsOnePageOfTheLabelSize) {
  const std::string path = (QDir::tempPath() + QStringLiteral("/label.pdf")).toStdString();
  auto target = CPrintTarget::ForPdfFile(path, 40, 30);
  ASSERT_NE(target, nullptr);
  QRect area;
  ASSERT_TRUE(target->PrintPage("Velmora Tavisto Tool", [&](QPainter& painter, const QRect& page) {
    area = page;
    painter.drawText(page, Qt::AlignCenter, QStringLiteral("SN 00000001"));
  }));
  // 40 x 30 mm at the printer's resolution, to within the rounding to whole points.
  const double dotsPerMm = target->Printer().resolution() / 25.4;
  // At 300 dots per inch, for example, a millimetre is about 11.8 dots, so 40 mm is 472 dots, give
  // or take 6.
  EXPECT_NEAR(area.width(), 40 * dotsPerMm, dotsPerMm / 2);
  EXPECT_NEAR(area.height(), 30 * dotsPerMm, dotsPerMm / 2);

  QFile pdf(QString::fromStdString(path));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The character after "/Type /Page" keeps the "/Type /Pages" tree node out of the count.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

TEST(PrintingTest, UnknownPrinterGivesNoTarget) {
  EXPECT_EQ(CPrintTarget::ForPrinter("no such printer", 30, 30), nullptr);
}

}  // namespace

}  // namespace velmora
