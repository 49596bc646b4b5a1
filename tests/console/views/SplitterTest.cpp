/*
 * Checks how a splitter with two rows reacts when its bar is dragged past a row's minimum height,
 * and what its bars look like. One fixture builds the same layout for the program's splitter and
 * for the kit's, so the two can be compared: the first stops at the minimum, the second hides the
 * pane. The drags are mouse events sent straight to the splitter, and the results are read back
 * from its row information.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "platform/ui/kit/KitDialog.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "views/MySplitterWnd.h"

namespace velmora {

namespace {

constexpr int kHeight = 401;

// Sends a left-button event at x = 50. On release the set of held buttons is empty, because Qt no
// longer counts the button that was just let go.
void Send(QWidget& w, QEvent::Type type, int y) {
  QMouseEvent event(type, QPointF(50, y), w.mapToGlobal(QPointF(50, y)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

int Current(const CKitSplitterWnd& s, int row) {
  int current = 0;
  int min = 0;
  s.GetRowInfo(row, current, min);
  return current;
}

// The main dialog's layout: two rows, the upper ideally H - 140 with minimum 150, the lower
// 140 with minimum 50.
template <class Splitter>
class SplitterFixture : public testing::Test {
 protected:
  SplitterFixture() {
    m_dialog.resize(220, kHeight + 20);
    EXPECT_TRUE(m_splitter.CreateStatic(&m_dialog, 2, 1));
    EXPECT_TRUE(m_splitter.SetPane(0, 0, &m_top));
    EXPECT_TRUE(m_splitter.SetPane(1, 0, &m_bottom));
    m_splitter.setGeometry(10, 10, 200, kHeight);
    m_splitter.SetRowInfo(0, kHeight - 140, 150);
    m_splitter.SetRowInfo(1, 140, 50);
    m_splitter.RecalcLayout();
    m_dialog.show();
  }

  // Drags the bar below row 0 from its middle to y.
  void DragBarTo(int y) {
    // Qt's bottom() is the pane's last pixel row, so 3 more lands on the bar. It is read anew for
    // each drag, since the bar moves.
    const int bar = m_top.geometry().bottom() + 3;
    Send(m_splitter, QEvent::MouseButtonPress, bar);
    Send(m_splitter, QEvent::MouseMove, y);
    Send(m_splitter, QEvent::MouseButtonRelease, y);
  }

  CKitDialog m_dialog;
  Splitter m_splitter;
  QWidget m_top;
  QWidget m_bottom;
};

using MySplitterTest = SplitterFixture<CMySplitterWnd>;
using KitSplitterTest = SplitterFixture<CKitSplitterWnd>;

TEST_F(MySplitterTest, DraggingPastTheLowerMinimumStopsTheBarThere) {
  // Taken before the drag: what the lower row gives up must go to the upper one, so the sum stays
  // the same.
  const int total = Current(m_splitter, 0) + Current(m_splitter, 1);
  DragBarTo(kHeight - 5);
  EXPECT_EQ(Current(m_splitter, 1), 50);
  EXPECT_EQ(Current(m_splitter, 0), total - 50);
  EXPECT_TRUE(m_bottom.isVisible());
}

TEST_F(MySplitterTest, DraggingAboveTheUpperMinimumStopsTheBarThere) {
  DragBarTo(20);
  EXPECT_EQ(Current(m_splitter, 0), 150);
  EXPECT_TRUE(m_top.isVisible());
  // A bar that stopped at the minimum must still be free to move back down.
  DragBarTo(200);
  EXPECT_EQ(Current(m_splitter, 0), 200 - 1);
}

TEST_F(KitSplitterTest, ByDefaultDraggingBelowTheMinimumHidesThePane) {
  DragBarTo(20);
  EXPECT_EQ(Current(m_splitter, 0), 0);
  EXPECT_FALSE(m_top.isVisible());
}

TEST_F(MySplitterTest, BarsShowTheDialogBackgroundAndNoBorder) {
  ASSERT_TRUE(CKitVisualManager::SetTheme(23));
  QPalette palette = m_dialog.palette();
  palette.setColor(QPalette::Window, QColor(0x336699));
  m_dialog.setPalette(palette);
  m_dialog.setAutoFillBackground(true);
  const QImage image = m_dialog.grab().toImage();
  // The image is in dialog coordinates, so the splitter's own offset of 10 is added to the 3 that
  // reach into the bar.
  const int bar = m_top.geometry().bottom() + 10 + 3;
  EXPECT_EQ(image.pixel(60, bar) & 0xFFFFFF, 0x336699u);
  // x = 10 is the splitter's leftmost column, where a border would show.
  EXPECT_EQ(image.pixel(10, 60) & 0xFFFFFF, 0x336699u);
}

}  // namespace

}  // namespace velmora
