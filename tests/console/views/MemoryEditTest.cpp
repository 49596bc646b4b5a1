/*
 * Drives the memory grid's in-place cell editor with real mouse, key and focus events and checks
 * what reaches the source. A shown window holds the grid and a line edit that can take the focus
 * away. Tests open an editor, type, end the edit with Return, Tab, Escape or a loss of focus, then
 * look at the recorded writes, the edit state and the drawn text. An ended editor is deleted
 * later, so Settle runs before such checks.
 */
#include "views/MemoryEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "MemoryTestSource.h"
#include "testkit/UiTestHelpers.h"
#include "views/MemoryCtrl.h"

namespace velmora {

namespace {

class MemoryEditTest : public testing::Test {
 protected:
  void SetUp() override {
    source_.writable = true;
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new CMemoryCtrl;
    other_ = new QLineEdit;
    layout->addWidget(grid_);
    layout->addWidget(other_);
    grid_->SetCharMetrics(8, 16);
    grid_->SetAddressDigits(0);
    grid_->SetGroupSize(4);
    grid_->SetColumns(16);
    // Rows are 16 pixels high, so 160 pixels show rows 0 to 9, and the Tab test counts on row 9
    // being the last. The scroll bar's width is added so that it takes nothing from the 608
    // pixels.
    grid_->setFixedSize(608 + grid_->VerticalBar()->sizeHint().width(), 160);
    grid_->SetSource(&source_);
    window_.show();
    window_.activateWindow();
    // Qt gives the keyboard focus only inside the active window, and the hasFocus checks and the
    // commit on focus loss depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  // Returns null when the grid refuses to edit the cell.
  CMemoryEdit* Open(int row, int column) {
    grid_->BeginEdit(row, column);
    return grid_->Editor();
  }

  // Lets the ended editor delete itself.
  void Settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Declared before the window and so destroyed after it: the grid, a child of the window, does
  // not outlive its source.
  CTestMemorySource source_{0x1000};
  QWidget window_;
  CMemoryCtrl* grid_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(MemoryEditTest, ADoubleClickOpensTheEditorOnAWritableCell) {
  const QPoint cell = grid_->Layout().CellRect(2, 3).center();
  QTest::mouseDClick(grid_, Qt::LeftButton, Qt::NoModifier, cell);
  ASSERT_NE(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->EditRow(), 2);
  EXPECT_EQ(grid_->EditColumn(), 3);
  EXPECT_EQ(grid_->Editor()->text(), QString::fromStdString(grid_->DrawnCellText(2, 3)));
  EXPECT_TRUE(grid_->Editor()->hasFocus());
  // The whole text starts out selected, so the first typed key replaces it; the tests that type
  // without clearing rely on this.
  EXPECT_EQ(grid_->Editor()->selectedText(), grid_->Editor()->text());
  // With 16 one-byte columns, row 2, column 3 is 2 * 16 + 3 = 35, or 0x23.
  EXPECT_EQ(grid_->SelectionStart(), 0x23u);
}

TEST_F(MemoryEditTest, ReadOnlyCellsAreNotEdited) {
  source_.states[0x23] = kMemoryReadable;
  EXPECT_EQ(Open(2, 3), nullptr);
  // This test sets no state for cell 0x24, so the source-wide flag has to refuse it.
  source_.writable = false;
  EXPECT_EQ(Open(2, 4), nullptr);
  EXPECT_FALSE(grid_->IsEditing());
}

TEST_F(MemoryEditTest, TheDisplayTypeFiltersTypedCharacters) {
  struct {
    int type;
    const char* typed;
    const char* kept;
  } rows[] = {
      {kDisplayHex, "x1aG", "1a"},
      {kDisplayFloat, "1.5E#x", "1.5E#"},
      {kDisplaySigned, "-12a", "-12"},
      {kDisplayBinary, "1021", "101"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    grid_->SetDisplayType(row.type);
    CMemoryEdit* editor = Open(1, 1);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClicks(editor, QString::fromLatin1(row.typed));
    EXPECT_EQ(editor->text(), QString::fromLatin1(row.kept));
    // Escape drops the text, so an incomplete value such as 1.5E# is not committed before the next
    // type is set.
    QTest::keyClick(editor, Qt::Key_Escape);
    Settle();
  }
}

TEST_F(MemoryEditTest, EnterOnAnUnchangedTextWritesNothing) {
  CMemoryEdit* editor = Open(1, 1);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_TRUE(source_.writes.empty());
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_TRUE(grid_->hasFocus());
}

TEST_F(MemoryEditTest, EnterWritesTheParsedUnitAndShowsWhatTheSourceHolds) {
  grid_->SetUnitSize(2);
  grid_->SetByteOrder(kByteOrderBig);
  CMemoryEdit* editor = Open(1, 2);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("abcd"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  ASSERT_EQ(source_.writes.size(), 1u);
  // Columns count units, not bytes: a row holds 16 * 2 = 32 bytes, so row 1, column 2 is 0x20 + 2
  // * 2 = 0x24.
  EXPECT_EQ(source_.writes[0].first, 0x24u);
  EXPECT_EQ(source_.writes[0].second, (std::vector<uint8_t>{0xAB, 0xCD}));
  EXPECT_EQ(grid_->DrawnCellText(1, 2), "ABCD");
  EXPECT_FALSE(grid_->IsEditing()) << "Enter does not chain";
}

TEST_F(MemoryEditTest, EscapeWritesNothingAndGivesTheFocusBack) {
  CMemoryEdit* editor = Open(0, 0);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("55"));
  QTest::keyClick(editor, Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(source_.writes.empty());
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_TRUE(grid_->hasFocus());
}

TEST_F(MemoryEditTest, TabWritesAndOpensTheNextCell) {
  CMemoryEdit* editor = Open(0, 15);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("7e"));
  QTest::keyClick(editor, Qt::Key_Tab);
  Settle();
  ASSERT_EQ(source_.writes.size(), 1u);
  EXPECT_EQ(source_.writes[0].first, 0x0Fu);
  EXPECT_EQ(grid_->EditRow(), 1);
  EXPECT_EQ(grid_->EditColumn(), 0);
  ASSERT_NE(grid_->Editor(), nullptr);
  EXPECT_TRUE(grid_->Editor()->hasFocus());
  EXPECT_EQ(grid_->SelectionStart(), 0x10u);
}

TEST_F(MemoryEditTest, TabOnTheLastCellOfTheLastFullRowScrollsOneRow) {
  CMemoryEdit* editor = Open(9, 15);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  Settle();
  // The next cell, 0xA0, would be on row 10, out of view. Moving the top to 0x10 puts it on row 9,
  // as 0x10 + 9 * 16 = 0xA0.
  EXPECT_EQ(grid_->Layout().Top(), 0x10u);
  EXPECT_EQ(grid_->EditRow(), 9);
  EXPECT_EQ(grid_->EditColumn(), 0);
  EXPECT_EQ(grid_->SelectionStart(), 0xA0u);
}

TEST_F(MemoryEditTest, LosingTheFocusCommitsWithoutChaining) {
  CMemoryEdit* editor = Open(2, 2);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("c3"));
  other_->setFocus();
  Settle();
  ASSERT_EQ(source_.writes.size(), 1u);
  EXPECT_EQ(source_.writes[0].second, std::vector<uint8_t>{0xC3});
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_TRUE(other_->hasFocus());
}

// Regression: the edit was kept as a row and a column, so a resize that changed the columns
// while the editor was open wrote the text to another address.
TEST_F(MemoryEditTest, AResizeWhileEditingWritesTheAddressTheEditBeganOn) {
  // Zero lets the width choose the columns: 16 at the full width, 8 at 350 pixels.
  grid_->SetColumns(0);
  ASSERT_EQ(grid_->Layout().Columns(), 16);
  CMemoryEdit* editor = Open(1, 2);
  ASSERT_NE(editor, nullptr);
  grid_->setFixedSize(350, 160);
  QApplication::sendPostedEvents();
  ASSERT_EQ(grid_->Layout().Columns(), 8);
  // The edit began at 0x10 + 2 = 0x12, which is 18; with eight columns that is row 2, column 2.
  EXPECT_EQ(grid_->EditRow(), 2);
  EXPECT_EQ(grid_->EditColumn(), 2);
  EXPECT_EQ(editor->geometry(), grid_->Layout().CellRect(2, 2).adjusted(-2, 0, 2, 0)) << "over its cell";
  QTest::keyClicks(editor, QStringLiteral("ab"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  ASSERT_EQ(source_.writes.size(), 1u);
  EXPECT_EQ(source_.writes[0].first, 0x12u);
  EXPECT_EQ(grid_->DrawnCellText(2, 2), "AB");
}

TEST_F(MemoryEditTest, AFailedWriteLeavesTheCacheAsItWas) {
  source_.failWrites = true;
  const std::string before = grid_->DrawnCellText(3, 3);
  CMemoryEdit* editor = Open(3, 3);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("00"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(grid_->DrawnCellText(3, 3), before);
}

// Regression: a cell the cache did not hold had nothing parsed into it, yet its fill bytes
// were written to the source.
TEST_F(MemoryEditTest, ACellTheCacheDoesNotHoldWritesNothing) {
  CMemoryEdit* editor = Open(3, 3);
  ASSERT_NE(editor, nullptr);
  // Reads start to fail only once the editor is open, so the commit meets a cell whose bytes have
  // gone from the cache.
  source_.failReads = true;
  grid_->Refresh();
  EXPECT_EQ(grid_->Cache().Length(), 0u) << "a failed read leaves the cache empty";
  QTest::keyClicks(editor, QStringLiteral("12"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_TRUE(source_.writes.empty());
}

// Regression: closing the window of a grid with an open editor sent the editor's loss of focus
// into the grid being destroyed.
TEST_F(MemoryEditTest, DestroyingTheGridWithAnOpenEditorWritesNothing) {
  auto* grid = new CMemoryCtrl;
  grid->SetSource(&source_);
  grid->show();
  grid->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid));
  grid->BeginEdit(0, 0);
  ASSERT_NE(grid->Editor(), nullptr);
  QTest::keyClicks(grid->Editor(), QStringLiteral("34"));
  delete grid;
  EXPECT_TRUE(source_.writes.empty());
}

TEST_F(MemoryEditTest, TheWheelIsIgnoredWhileEditing) {
  ASSERT_EQ(grid_->GoToAddress(0x100, false), 1);
  ASSERT_NE(Open(1, 1), nullptr);
  // Without a modifier the wheel would scroll, with Control it would zoom, hence the checks of
  // both the top address and the zoom offset. An angle of 240 is two ordinary notches.
  for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
    QWheelEvent wheel(QPointF(50, 20), grid_->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid_, &wheel);
  }
  EXPECT_EQ(grid_->Layout().Top(), 0x100u);
  EXPECT_EQ(grid_->ZoomOffset(), 0);
}

}  // namespace

}  // namespace velmora
