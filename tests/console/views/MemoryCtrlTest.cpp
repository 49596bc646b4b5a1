/*
 * Drives the memory grid over a test source and checks what it caches, how it scrolls, how caret
 * and selection move and what it draws. The fixture fixes the character size and the layout, so
 * that addresses can be worked out by hand: ten rows of 16 cells, which with one-byte units makes
 * a row 0x10 and a page 0xA0 bytes. Binding a source drops the selection, so the tests bind first
 * and select afterwards. Keys go straight to the grid's handler, while mouse and wheel input is
 * sent as Qt events.
 */
#include "views/MemoryCtrl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>

#include "MemoryTestSource.h"
#include "platform/clipboard.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

constexpr int kCharWidth = 8;
constexpr int kCharHeight = 16;

class MemoryCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    // Fixed metrics keep the pixel positions independent of the fonts installed on the machine.
    grid_.SetCharMetrics(kCharWidth, kCharHeight);
    grid_.SetAddressDigits(0);
    grid_.SetGroupSize(4);
    grid_.SetColumns(16);
    SetRows(10);
    grid_.show();
    grid_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid_));
  }

  // The client holds 4-digit labels, 16 columns of hex bytes and the text column, and rows of
  // 16 pixels (a partial row with extra pixels).
  void SetRows(int rows, int extraPixels = 0) {
    // 608 pixels are 76 characters of 8 pixels. The scroll bar takes its room from the widget, so
    // its width is added.
    grid_.resize(608 + grid_.VerticalBar()->sizeHint().width(), rows * kCharHeight + extraPixels);
    grid_.RecalcLayout();
  }

  std::string Label(int row) {
    std::string text;
    grid_.GetRowLabel(row, text);
    return text;
  }

  // Calls the handler directly, so these tests do not depend on the keyboard focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { grid_.HandleKey(key, modifiers); }

  // Both ends of a selection are inclusive byte addresses: a two-byte cell at 0x20 ends at 0x21.
  void Select(uint64_t address) {
    grid_.SetSelection(true, true, address, address + grid_.GetUnitSize() - 1);
  }

  void Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt counts 120 as one notch of the wheel. The pixel delta stays null, so only the angle
    // counts.
    QWheelEvent event(QPointF(100, 20), grid_.mapToGlobal(QPointF(100, 20)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&grid_, &event);
  }

  CMemoryCtrl grid_;
};

TEST_F(MemoryCtrlTest, ARangeOfUpTo4096BytesIsCachedWhole) {
  CTestMemorySource source(4096);
  grid_.SetSource(&source);
  EXPECT_EQ(grid_.Cache().First(), 0u);
  EXPECT_EQ(grid_.Cache().Last(), 0xFFFu);
  // Taken after binding has filled the cache, so any rise comes from the scrolling.
  const int reads = source.reads;
  ASSERT_EQ(grid_.GoToAddress(0x800, false), 1);
  EXPECT_EQ(source.reads, reads) << "scrolling inside the cache reads nothing";
}

TEST_F(MemoryCtrlTest, ALargerRangeIsCachedAroundTheVisibleRows) {
  CTestMemorySource source(4097);
  grid_.SetSource(&source);
  EXPECT_EQ(grid_.Cache().First(), 0u);
  // The ten visible rows end at 0x9F and one more page is cached after them, up to 0x13F. Before
  // address 0 there is nothing to add.
  EXPECT_EQ(grid_.Cache().Last(), 0x9Fu + 10 * 16);
  ASSERT_EQ(grid_.GoToAddress(0x800, false), 1);
  EXPECT_EQ(grid_.Cache().First(), 0x800u - 10 * 16);
  EXPECT_EQ(grid_.Cache().Last(), 0x89Fu + 10 * 16);
  const int reads = source.reads;
  // One row further the view shows 0x810 to 0x8AF, still inside the cached 0x760 to 0x93F.
  grid_.ScrollRows(1);
  EXPECT_EQ(grid_.Layout().Top(), 0x810u);
  EXPECT_EQ(source.reads, reads);
  ASSERT_EQ(grid_.GoToAddress(0x810, true), 1);
  EXPECT_EQ(source.reads, reads + 1) << "a reload reads";
  // The cache's ends are held to the range.
  ASSERT_EQ(grid_.GoToAddress(0x1000, false), 1);
  EXPECT_EQ(grid_.Cache().Last(), 0x1000u);
}

TEST_F(MemoryCtrlTest, RowsStartWhereTheGoToAddressPutsThemUntilTheThumbRealignsThem) {
  CTestMemorySource source(0x2000);
  grid_.SetSource(&source);
  ASSERT_EQ(grid_.GoToAddress(0x1235, false), 1);
  EXPECT_EQ(Label(0), "0x1235");
  EXPECT_EQ(Label(1), "0x1245");
  // The bar counts rows of 16 bytes, so 0x1235 is position 0x123 and the 5 is lost. That is why
  // dragging the thumb to 0x130 gives the round address 0x1300.
  EXPECT_EQ(grid_.VerticalBar()->value(), 0x123);
  grid_.VerticalBar()->setSliderPosition(0x130);
  EXPECT_EQ(grid_.Layout().Top(), 0x1300u);
  EXPECT_EQ(grid_.VerticalBar()->value(), 0x130);
  grid_.VerticalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid_.Layout().Top(), 0x1300u + 10 * 16);
  grid_.VerticalBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(grid_.Layout().Top(), 0x1300u + 9 * 16);

  EXPECT_EQ(grid_.GoToAddress(0x2000, false), 0) << "outside the range";
  EXPECT_EQ(grid_.Layout().Top(), 0x1390u);
  // A Windows bar's maximum (last row) is a Qt bar's maximum plus the page less one.
  EXPECT_EQ(grid_.VerticalBar()->maximum(), 0x200 - 10 + 1);
  EXPECT_EQ(grid_.VerticalBar()->pageStep(), 10);
}

TEST_F(MemoryCtrlTest, ScrollingDownStopsWithTheLastRowAboveThePartialRow) {
  SetRows(9, 8);
  CTestMemorySource source(0x400);
  grid_.SetSource(&source);
  for (int i = 0; i < 100; ++i) grid_.VerticalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // 0x400 bytes are 64 rows, and nine of them fit in full: 64 - 9 = 55, which is address 0x370.
  // The half row below stays empty, so the last row is not cut off.
  EXPECT_EQ(grid_.Layout().Top(), 0x370u);

  // 0x90 bytes are nine rows, exactly the full rows of the view.
  CTestMemorySource small(0x90);
  grid_.SetSource(&small);
  grid_.VerticalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid_.Layout().Top(), 0u) << "a range that fits does not scroll";
}

TEST_F(MemoryCtrlTest, CellStatesDecideWhatIsDrawn) {
  grid_.SetUnitSize(2);
  grid_.SetColumns(8);
  CTestMemorySource source(0x48);
  // A row holds eight cells of two bytes, so cell (1, 1) covers 0x12 and 0x13, and cell (2, 2)
  // starts at 0x24.
  source.states[0x13] = 0;              // a later byte of cell (1, 1) is unreadable
  source.states[0x24] = kMemoryNoData;  // the first byte of cell (2, 2) has no data
  source.states[0x30] = kMemoryNoData;  // row 3's first cell has none
  grid_.SetSource(&source);

  EXPECT_EQ(grid_.DrawnCellText(1, 0), "3431");
  EXPECT_EQ(grid_.DrawnCellText(1, 1), "????");
  EXPECT_EQ(grid_.CellState(1, 1), 0);
  // An unreadable cell does not end its row: the cells after it are still drawn. Only missing data
  // does that.
  EXPECT_EQ(grid_.DrawnCells(1), 8);

  EXPECT_EQ(grid_.DrawnCells(2), 2) << "the cell without data ends the row";
  std::string chars;
  // The second argument is the number of drawn cells. Two cells of two bytes give four characters,
  // and the other 12 places are blanks; with no cells the text is empty.
  grid_.GetRowChars(2, 2, chars);
  EXPECT_EQ(chars.substr(4), std::string(12, ' '));
  EXPECT_NE(chars.substr(0, 4), std::string(4, ' '));

  EXPECT_EQ(grid_.DrawnCells(3), 0);
  grid_.GetRowChars(3, 0, chars);
  EXPECT_EQ(chars, "");

  // Past the range (0x48 bytes) rows show nothing, not copies of the last byte.
  EXPECT_EQ(grid_.DrawnCells(4), 4);
  EXPECT_EQ(grid_.DrawnCells(5), 0);
  EXPECT_EQ(grid_.CellState(4, 5), kMemoryNoData);
}

TEST_F(MemoryCtrlTest, RepaintingOnlyTheTextColumnDrawsWhatAFullRepaintDraws) {
  CTestMemorySource source(0x200);
  source.states[0x25] = kMemoryNoData;
  grid_.SetSource(&source);
  // The compared column thus holds a selected cell in row 1 and a row that ends early in row 2.
  Select(0x12);
  const QRect client = grid_.ClientRect();
  const auto render = [&](const QRect& update) {
    QImage image(client.size(), QImage::Format_RGB32);
    // Both images start from the same colour, so a pixel painted in just one of the two passes
    // shows up as a difference.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    grid_.Paint(painter, update);
    return image;
  };
  const QImage full = render(client);
  QRect chars;
  for (int row = 0; row < grid_.Layout().Rows(); ++row) chars |= grid_.Layout().TextColumnRect(row);
  const QImage part = render(chars);
  EXPECT_EQ(full.copy(chars), part.copy(chars));
  // The row with a missing byte draws fewer characters than a full row.
  EXPECT_NE(full.copy(grid_.Layout().TextColumnRect(2)), full.copy(grid_.Layout().TextColumnRect(3)));
}

TEST_F(MemoryCtrlTest, ControlPageDownScrollsWithoutMovingTheCaret) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Select(0x25);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(grid_.Layout().Top(), 0xA0u);
  EXPECT_EQ(grid_.Caret(), 0x25u);
  EXPECT_EQ(grid_.SelectionStart(), 0x25u);
  // The caret out of view comes back before the next page: the view stays a page away.
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  // Centring 0x25 would put the top row before address 0, so it is held at 0, and one page on is
  // 0xA0 again.
  EXPECT_EQ(grid_.Layout().Top(), 0xA0u);
  // From here the caret's row is in view, so nothing is centred first and the view moves by a
  // single row.
  ASSERT_EQ(grid_.GoToAddress(0x20, false), 1);
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(grid_.Layout().Top(), 0x10u);
  EXPECT_EQ(grid_.Caret(), 0x25u);
}

TEST_F(MemoryCtrlTest, PageDownMovesTheCaretAndScrollsAPage) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Select(0x25);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(grid_.Caret(), 0x25u + 0xA0);
  EXPECT_EQ(grid_.Layout().Top(), 0xA0u);
}

TEST_F(MemoryCtrlTest, AnArrowFirstCentresACaretThatIsOutOfView) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Select(0x105);
  ASSERT_EQ(grid_.GoToAddress(0x600, false), 1);
  Key(Qt::Key_Right);
  // The caret's row became the middle row with the caret in its first column, then moved.
  EXPECT_EQ(grid_.Layout().Top(), 0x105u - 5 * 16);
  EXPECT_EQ(grid_.Caret(), 0x106u);
  EXPECT_EQ(grid_.SelectionStart(), 0x106u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x106u);
}

TEST_F(MemoryCtrlTest, ShiftExtendsTheSelectionFromItsAnchor) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  grid_.SetUnitSize(2);
  Select(0x20);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(grid_.SelectionStart(), 0x20u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x25u);
  EXPECT_EQ(grid_.Caret(), 0x24u);
  // With two-byte units a row is 0x20 bytes, so the caret goes from 0x24 to 0x04 and passes the
  // anchor. The selection then runs from the caret to the last byte of the anchor cell, 0x21.
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(grid_.SelectionStart(), 0x04u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x21u) << "the anchor cell stays selected";
  EXPECT_EQ(grid_.Caret(), 0x04u);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid_.SelectionStart(), 0x02u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x03u);
}

TEST_F(MemoryCtrlTest, HomeAndEndGoToTheEndsOfTheCaretRow) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Select(0x35);
  Key(Qt::Key_End);
  EXPECT_EQ(grid_.Caret(), 0x3Fu);
  // End has made 0x3F the only selected cell and so the anchor; extending back to the row's start
  // selects all of it.
  Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(grid_.SelectionStart(), 0x30u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x3Fu);
  // Out of view, the caret's row comes back first.
  ASSERT_EQ(grid_.GoToAddress(0x800, false), 1);
  Key(Qt::Key_Home);
  EXPECT_EQ(grid_.Caret(), 0x30u);
  EXPECT_LE(grid_.Layout().Top(), 0x30u);
}

TEST_F(MemoryCtrlTest, CaretKeysNeedASelection) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Key(Qt::Key_Down);
  Key(Qt::Key_End);
  EXPECT_FALSE(grid_.HasSelection());
  EXPECT_EQ(grid_.Layout().Top(), 0u);
}

// Without a selection there is no caret to bring back: the scroll keys go on scrolling.
TEST_F(MemoryCtrlTest, ControlKeysScrollOnWithoutASelection) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  Key(Qt::Key_Down, Qt::ControlModifier);
  // Two pages and one row: 0xA0 + 0xA0 + 0x10.
  EXPECT_EQ(grid_.Layout().Top(), 0x150u);
}

TEST_F(MemoryCtrlTest, DownFromTheLastFullRowScrollsOneRow) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  Select(0x95);
  Key(Qt::Key_Down);
  EXPECT_EQ(grid_.Caret(), 0xA5u);
  EXPECT_EQ(grid_.Layout().Top(), 0x10u);
  // The caret stays in the bottom row, which is in view, so the grid must not scroll again.
  Key(Qt::Key_Left);
  EXPECT_EQ(grid_.Layout().Top(), 0x10u);
}

TEST_F(MemoryCtrlTest, TheWheelScrollsByWholeNotches) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  ASSERT_EQ(grid_.GoToAddress(0x100, false), 1);
  Wheel(120);
  EXPECT_EQ(grid_.Layout().Top(), 0xF0u);
  // Half a notch moves nothing but is kept, so the next half completes it and scrolls one row.
  Wheel(-60);
  EXPECT_EQ(grid_.Layout().Top(), 0xF0u);
  Wheel(-60);
  EXPECT_EQ(grid_.Layout().Top(), 0x100u);
  Wheel(-360);
  EXPECT_EQ(grid_.Layout().Top(), 0x130u);
}

TEST_F(MemoryCtrlTest, ControlWheelZoomsBetweenSixAndSeventyTwoPoints) {
  grid_.SetGridFont(nullptr, 11);
  Wheel(120 * 70, Qt::ControlModifier);
  EXPECT_EQ(grid_.EffectiveFontSize(), 72);
  Wheel(120, Qt::ControlModifier);
  EXPECT_EQ(grid_.EffectiveFontSize(), 72);
  // The offset is held at the limit as well: it stops at 6 - 11 = -5 instead of running on, so one
  // notch back already gives 7.
  Wheel(-120 * 100, Qt::ControlModifier);
  EXPECT_EQ(grid_.EffectiveFontSize(), 6);
  EXPECT_EQ(grid_.ZoomOffset(), -5);
  Wheel(120, Qt::ControlModifier);
  EXPECT_EQ(grid_.EffectiveFontSize(), 7);
  EXPECT_EQ(grid_.GridFont().pixelSize(), qRound(7 * grid_.logicalDpiY() / 72.0));
}

// Puts a clipboard in memory in place of the current one and restores that when the test ends.
// Text() tells an empty clipboard from one that cannot be opened.
class ClipboardScope {
 public:
  ClipboardScope() { m_previous = SetClipboard(&clipboard); }
  ~ClipboardScope() { SetClipboard(m_previous); }
  std::string Text() {
    std::string text;
    if (!clipboard.Open(nullptr)) return "<busy>";
    if (!clipboard.GetText(text)) text = "<none>";
    clipboard.Close();
    return text;
  }
  CMemoryClipboard clipboard;

 private:
  IClipboard* m_previous;
};

TEST_F(MemoryCtrlTest, CopyingASelectionPutsAtMost4096BytesOnTheClipboard) {
  ClipboardScope scope;
  CTestMemorySource source(0x2000);
  // Each byte is the low part of its address, so the copied text shows where the copy starts and
  // ends.
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i);
  grid_.SetSource(&source);
  grid_.SetUnitSize(2);
  grid_.SetByteOrder(kByteOrderBig);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(scope.Text(), "<none>") << "nothing without a selection";
  grid_.SetSelection(true, false, 0x100, 0x100 + 4999);
  Key(Qt::Key_C, Qt::ControlModifier);
  const std::string text = scope.Text();
  // Of the 5000 selected bytes 4096 are copied: 2048 units of four hex digits and a blank. The
  // last unit is at 0x10FE, hence FEFF.
  EXPECT_EQ(text.size(), 2048u * 5);
  EXPECT_EQ(text.substr(0, 10), "0001 0203 ");
  EXPECT_EQ(text.substr(text.size() - 5), "FEFF ");
}

TEST_F(MemoryCtrlTest, ClicksSelectARowOrACell) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  // The point lies in the label column of row 2, so the click takes the whole row and not a cell.
  QTest::mouseClick(&grid_, Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * kCharHeight + 3));
  EXPECT_EQ(grid_.SelectionStart(), 0x20u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x2Fu);
  EXPECT_EQ(grid_.Caret(), 0x2Fu) << "caret at the row's last cell";
  QTest::mouseClick(&grid_, Qt::RightButton, Qt::NoModifier, grid_.Layout().CellRect(3, 6).center());
  EXPECT_EQ(grid_.SelectionStart(), 0x36u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x36u);
  // A drag selects from the pressed cell (0x12) to the one under the mouse (0x29), across the
  // row's end, and the caret follows the mouse.
  QTest::mousePress(&grid_, Qt::LeftButton, Qt::NoModifier, grid_.Layout().CellRect(1, 2).center());
  QTest::mouseMove(&grid_, grid_.Layout().CellRect(2, 9).center());
  QTest::mouseRelease(&grid_, Qt::LeftButton, Qt::NoModifier, grid_.Layout().CellRect(2, 9).center());
  EXPECT_EQ(grid_.SelectionStart(), 0x12u);
  EXPECT_EQ(grid_.SelectionEnd(), 0x29u);
  EXPECT_EQ(grid_.Caret(), 0x29u);
}

TEST_F(MemoryCtrlTest, AMessageTextStopsClicksAndKeys) {
  CTestMemorySource source(0x1000);
  grid_.SetSource(&source);
  // The source stays bound, so it is the message alone that blocks the input.
  grid_.SetMessageText(QStringLiteral("没有数据"));
  QTest::mouseClick(&grid_, Qt::LeftButton, Qt::NoModifier, grid_.Layout().CellRect(1, 1).center());
  EXPECT_FALSE(grid_.HasSelection());
  EXPECT_FALSE(grid_.HandleKey(Qt::Key_PageDown, Qt::ControlModifier));
  EXPECT_EQ(grid_.Layout().Top(), 0u);
}

TEST_F(MemoryCtrlTest, BindingAnotherSourceReadsItAfresh) {
  // Both sources have the same size, so a cache kept because the range is unchanged would still
  // hold the first one's bytes.
  CTestMemorySource first(0x100);
  CTestMemorySource second(0x100);
  second.bytes.assign(0x100, 0x5A);
  grid_.SetSource(&first);
  Select(0x10);
  grid_.SetSource(&second);
  EXPECT_EQ(grid_.Cache().ByteAt(0x10), 0x5A);
  EXPECT_FALSE(grid_.HasSelection());
  grid_.SetSource(nullptr);
  EXPECT_EQ(grid_.GoToAddress(0, false), 0);
  EXPECT_EQ(grid_.GetState(0), 0);
}

TEST_F(MemoryCtrlTest, ColoursFollowThePalette) {
  QPalette palette = grid_.palette();
  palette.setColor(QPalette::Base, QColor(0x10, 0x20, 0x30));
  palette.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  grid_.setPalette(palette);
  EXPECT_EQ(grid_.Colours().cell.back, QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(grid_.Colours().label.text, QColor(0xE0, 0xE0, 0xE0));
  // The message stays red although the palette's text colour has changed.
  EXPECT_EQ(grid_.Colours().message.text, QColor(255, 0, 0));
}

}  // namespace

}  // namespace velmora
