#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/resources.h"
#include "views/MyTabWnd.h"

namespace velmora {

namespace {

// The frame's bottom-left corner is the border colour in both kinds of tab window.
QRgb BorderPixel(CKitTabWnd& tabs) {
  tabs.resize(200, 120);
  return tabs.grab().toImage().pixel(0, 119) & 0xFFFFFF;
}

TEST(TabWndTest, TheProgramsTabWindowBordersInTheButtonFrameColourForItsOwnDrawingOnly) {
  ASSERT_TRUE(CKitVisualManager::SetTheme(20));
  const QColor shared = CKitVisualManager::TabBorderColour();
  CKitTabWnd kit;
  CMyTabWnd mine;
  EXPECT_TRUE(mine.IsFlatFrame());
  EXPECT_EQ(BorderPixel(kit), shared.rgb() & 0xFFFFFF);
  EXPECT_EQ(BorderPixel(mine), CKitVisualManager::FrameColour().rgb() & 0xFFFFFF);
  EXPECT_EQ(CKitVisualManager::TabBorderColour(), shared);
}

TEST(TabWndTest, TabsShowOnePageAtATimeAndReportTheActiveTab) {
  CMyTabWnd tabs;
  tabs.resize(300, 200);
  tabs.SetImageList(ResourceImageList(166));
  auto* output = new QLabel(QStringLiteral("output"));
  auto* command = new QLabel(QStringLiteral("command"));
  EXPECT_EQ(tabs.AddTab(output, QStringLiteral(" 消息输出"), 2), 0);
  EXPECT_EQ(tabs.AddTab(command, QStringLiteral(" 命令行"), 3), 1);
  tabs.show();
  EXPECT_EQ(output->parentWidget(), &tabs);
  EXPECT_EQ(tabs.GetActiveTab(), 0);
  EXPECT_TRUE(output->isVisible());
  EXPECT_FALSE(command->isVisible());
  EXPECT_EQ(output->geometry(), tabs.PageRect());

  std::vector<int> reported;
  QObject::connect(&tabs, &CKitTabWnd::ActiveTabChanged, [&](CKitTabWnd* from, int index) {
    EXPECT_EQ(from, &tabs);
    reported.push_back(index);
  });
  // A click on the right half of the strip lands on the second tab.
  const QRect strip = tabs.TabStripRect();
  for (int x = strip.left(); x < strip.width() && tabs.GetActiveTab() == 0; x += 4) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, strip.center().y()),
                      tabs.mapToGlobal(QPointF(x, 5)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &press);
  }
  EXPECT_EQ(tabs.GetActiveTab(), 1);
  EXPECT_TRUE(command->isVisible());
  EXPECT_FALSE(output->isVisible());
  EXPECT_EQ(reported, std::vector<int>{1});
}

TEST(TabWndTest, RemovedTabsPageHidesAndTheActivePageStaysTheSame) {
  CMyTabWnd tabs;
  tabs.resize(300, 200);
  QLabel* pages[3];
  for (int i = 0; i < 3; ++i) tabs.AddTab(pages[i] = new QLabel(QString::number(i)), QString::number(i));
  tabs.show();
  tabs.SetActiveTab(2);
  // A lower tab goes: the page that was active stays active, at its new index.
  tabs.RemoveTab(0);
  EXPECT_EQ(tabs.GetActiveTab(), 1);
  EXPECT_EQ(tabs.GetTabWnd(tabs.GetActiveTab()), pages[2]);
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_EQ(pages[0]->parentWidget(), &tabs);
  // The active tab goes: it hides and a remaining page shows in its place.
  std::vector<int> reported;
  QObject::connect(&tabs, &CKitTabWnd::ActiveTabChanged,
                   [&](CKitTabWnd*, int index) { reported.push_back(index); });
  tabs.RemoveTab(1);
  EXPECT_FALSE(pages[2]->isVisible());
  EXPECT_EQ(tabs.GetActiveTab(), 0);
  EXPECT_TRUE(pages[1]->isVisible());
  EXPECT_EQ(reported, std::vector<int>{0});
}

}  // namespace

}  // namespace velmora
