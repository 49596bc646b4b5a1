// Printing pages onto images and into a PDF file.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <string>

#include "EditorFixture.h"
#include "platform/ui/printing.h"
#include "testkit/TempFolder.h"

namespace velmora {

namespace {

// Checks the format-range message, which lays out text from a start position onto a painter and
// returns where the next page starts. The page tests send it through one helper that paints on a
// white image, then look at the returned position and at pixels of that image. Row heights are
// measured apart from printing, so page heights and sampled rows follow the font in use. The PDF
// test feeds the returned position back in as the next start until the document's end is reached.
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;

class PrintingTest : public EditorFixture {
 protected:
  // One page into a white image; the next page's start position.
  int PrintPage(QImage& page, int first, int last, bool draw = true, int height = 200) {
    // A fresh white image for each call, so ink found on it came from this call alone. The painter
    // ends when the function returns, before a test reads the pixels.
    page = QImage(400, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    SourceEditorFormatRange record{&painter, &painter, {0, 0, 400, height}, {0, 0, 400, height}, first, last};
    return static_cast<int>(Send(EDM_FORMAT_RANGE, draw ? 1 : 0, &record));
  }
  // The mask drops the alpha byte. What is left is 0xRRGGBB, the reverse of a COLORREF's order:
  // kBlue, 0xFF0000, reads back as 0x0000FF.
  static QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
  // The leftmost x on the row band that is not white, -1 for none.
  static int FirstInk(const QImage& image, int top, int bottom) {
    // Columns are the outer loop, so the first pixel found is the leftmost one. The bottom row
    // itself is not scanned.
    for (int x = 0; x < image.width(); ++x)
      for (int y = top; y < bottom; ++y)
        if (Pixel(image, x, y) != 0xFFFFFF) return x;
    return -1;
  }
  int RowHeight() {
    QImage probe(10, 10, QImage::Format_RGB32);
    QPainter painter(&probe);
    CSEDC dc(&painter);
    // A copy is refreshed against an image of the page's format, so measuring does not refresh the
    // editor's own settings.
    CViewStyle copy(Editor().viewSettings);
    copy.Refresh(dc);
    return copy.lineHeight;
  }
  static std::string Lines(int count, const std::string& text) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text + "\n";
    return all;
  }
};

TEST_F(PrintingTest, CountingGivesTheSameNextPageAsDrawing) {
  SetText(Lines(40, "some printed line"));
  QImage page;
  const int drawn = PrintPage(page, 0, Doc().Length(), true);
  const int counted = PrintPage(page, 0, Doc().Length(), false);
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, Doc().Length());
  EXPECT_EQ(drawn, counted);
  EXPECT_EQ(FirstInk(page, 0, page.height()), -1) << "counting draws nothing";
}

TEST_F(PrintingTest, ARowCrossingTheBottomIsLeftForTheNextPage) {
  SetText(Lines(40, "row"));
  const int rowHeight = RowHeight();
  QImage page;
  const int next = PrintPage(page, 0, Doc().Length(), true, rowHeight * 3 + rowHeight / 2);
  EXPECT_EQ(next, Doc().LineStart(3));
  EXPECT_EQ(FirstInk(page, rowHeight * 3, page.height()), -1);
  EXPECT_NE(FirstInk(page, rowHeight * 2, rowHeight * 3), -1);
}

TEST_F(PrintingTest, APageMayStartInsideAWrappedLine) {
  SetText(std::string(300, 'w') + "\nnext");
  QImage page;
  const int rowHeight = RowHeight();
  const int afterFirstRow = PrintPage(page, 0, Doc().Length(), true, rowHeight);
  ASSERT_GT(afterFirstRow, 0);
  ASSERT_LT(afterFirstRow, 300);
  const int afterSecondRow = PrintPage(page, afterFirstRow, Doc().Length(), true, rowHeight);
  // Both rows hold the same number of equal characters. Starting again at the line's beginning
  // would return afterFirstRow once more, a difference of 0.
  EXPECT_EQ(afterSecondRow - afterFirstRow, afterFirstRow)
      << "the second row of the line, not the first again";
}

TEST_F(PrintingTest, UnwrappedPrintingKeepsEachLineOnOneRow) {
  SetText(std::string(300, 'w') + "\nnext");
  Send(EDM_SET_PRINT_WRAPPING, 0);
  QImage page;
  // 300 characters and the line end take one row, so the next page starts at 301, the start of
  // "next".
  EXPECT_EQ(PrintPage(page, 0, Doc().Length(), true, RowHeight()), 301);
}

TEST_F(PrintingTest, ColourModeTwoPrintsBlackOnWhite) {
  SetText("text");
  Send(EDM_SET_STYLE_FILL_COLOUR, 0, static_cast<LPARAM>(kBlue));
  Send(EDM_SET_STYLE_TEXT_COLOUR, 0, static_cast<LPARAM>(kRed));
  QImage page;
  PrintPage(page, 0, Doc().Length());
  EXPECT_EQ(Pixel(page, 300, 2), 0x0000FFu) << "the screen's background by default";
  Send(EDM_SET_PRINT_COLOUR_HANDLING, 2);
  PrintPage(page, 0, Doc().Length());
  EXPECT_EQ(Pixel(page, 300, 2), 0xFFFFFFu);
  // Smoothed glyph edges may be grey, so the test asks for equal channels and not for pure black.
  bool onlyGrey = true;
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < RowHeight(); ++y) {
      const QColor c(page.pixel(x, y));
      if (c.red() != c.green() || c.green() != c.blue()) onlyGrey = false;
    }
  EXPECT_TRUE(onlyGrey) << "black text on white, no colour left";
}

TEST_F(PrintingTest, ColourModeFourWhitensOnlyTheDefaultStyle) {
  SetText("ab\ncd");
  Send(EDM_SET_STYLE_FILL_COLOUR, 0, static_cast<LPARAM>(kBlue));
  Send(EDM_SET_STYLE_FILL_COLOUR, 5, static_cast<LPARAM>(kRed));
  // The pixels sampled at x 300 lie right of the text, so style 5 must fill to the edge to show
  // there.
  Send(EDM_SET_STYLE_FILLS_TO_EDGE, 5, static_cast<LPARAM>(1));
  // Position 3 is the start of "cd": two letters and a line end come before it.
  Doc().BeginStylingAt(3);
  Doc().StyleNextRun(2, 5);
  Send(EDM_SET_PRINT_COLOUR_HANDLING, 4);
  QImage page;
  PrintPage(page, 0, Doc().Length());
  const int rowHeight = RowHeight();
  EXPECT_EQ(Pixel(page, 300, rowHeight / 2), 0xFFFFFFu);
  EXPECT_EQ(Pixel(page, 300, rowHeight + rowHeight / 2), 0xFF0000u);
}

TEST_F(PrintingTest, TheLineNumberColumnHoldsFiveDigits) {
  SetText("x");
  QImage page;
  PrintPage(page, 0, 1);
  const int bare = FirstInk(page, 0, RowHeight());
  Send(EDM_SET_MARGIN_KIND, 0, static_cast<LPARAM>(1));
  Send(EDM_SET_MARGIN_PIXELS, 0, static_cast<LPARAM>(2));
  Send(EDM_SET_MARGIN_PIXELS, 1, static_cast<LPARAM>(16));
  PrintPage(page, 0, 1);
  // The number "1" sits at the right of a column as wide as "99999   ", however narrow the
  // screen's margin: four digits' room stays blank before it.
  EXPECT_GT(FirstInk(page, 0, RowHeight()), bare + 20);
}

// For greys the result is 255 minus the channel, 60 giving 195. Dark red shows that colours are
// not simply complemented, which would give (225, 255, 255): it stays red.
TEST(FlipLightness, InvertsTheLightness) {
  EXPECT_EQ(FlipLightness(0x000000), 0xFFFFFFu);
  EXPECT_EQ(FlipLightness(0xFFFFFF), 0x000000u);
  EXPECT_EQ(FlipLightness(RGB(60, 60, 60)), RGB(195, 195, 195));
  EXPECT_EQ(FlipLightness(RGB(30, 0, 0)), RGB(255, 0, 0));
}

TEST_F(PrintingTest, SeveralPagesGoIntoAPdfFile) {
  SetText(Lines(200, "a line of the printed document"));
  testkit::CTempFolder folder("print");
  const std::string path = (folder.Path() / "pages.pdf").string();
  auto target = CPrintTarget::ForPdfFile(path, 100, 60);
  ASSERT_NE(target, nullptr);
  QPrinter& printer = target->Printer();
  // Declared after the target, so that on an early return the painter is destroyed before the
  // printer it paints on.
  QPainter painter;
  ASSERT_TRUE(painter.begin(&printer));
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  int position = 0;
  int pages = 0;
  // The limit of 50 pages, with the check that the position advances, keeps a failure from looping
  // forever.
  while (position < Doc().Length() && pages < 50) {
    // Beginning the painter already opened the first page, so a new one is asked for only between
    // pages.
    if (pages > 0) printer.newPage();
    SourceEditorFormatRange record{
        &painter, &painter,      {0, 0, area.width(), area.height()}, {0, 0, area.width(), area.height()},
        position, Doc().Length()};
    const int next = static_cast<int>(Send(EDM_FORMAT_RANGE, 1, &record));
    ASSERT_GT(next, position);
    position = next;
    ++pages;
  }
  // Ending the painter finishes the PDF, so it has to come before the file's size is read.
  painter.end();
  EXPECT_GT(pages, 2);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_GT(file.size(), 1000);
}

TEST_F(PrintingTest, NoRecordPrintsNothing) { EXPECT_EQ(Send(EDM_FORMAT_RANGE, 1, nullptr), 0); }

}  // namespace

}  // namespace velmora
