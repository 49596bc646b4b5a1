/*
 * Paints and clicks the console's custom buttons and checks the result from outside. The styled
 * button is drawn into an image with its parent, and two pixels tell fill from frame. The tab
 * buttons get a recording host as owner and must act on it according to their id. The menu button
 * is driven with key events while its menu is open, and must keep and report the chosen command.
 */
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/kit/KitTabWnd.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "views/MyButton.h"
#include "views/MyMenuButton.h"
#include "views/MyTabButton.h"

namespace velmora {

namespace {

constexpr QRgb kParent = 0x204060;
constexpr QRgb kFace = 0xC0E0A0;

enum class State { Idle, Hot, Pushed };

struct FillRow {
  const char* name;
  // Wins over ownFace: the TransparentIdle row sets both and still expects the parent's colour.
  bool transparent;
  bool ownFace;
  State state;
};

class StyledButtonFillTest : public testing::TestWithParam<FillRow> {};

// The button sits on a parent of a known colour; its corner shows the frame or the fill, its
// middle (no caption, no image) the fill or the parent.
TEST_P(StyledButtonFillTest, FillsFlatAndFramesOnlyWhenHotOrPushed) {
  const FillRow& row = GetParam();
  // The theme is set first because the expected face and frame are read from the current theme
  // below.
  ASSERT_TRUE(CKitVisualManager::SetTheme(9));
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(kParent));
  parent.setPalette(palette);
  parent.resize(60, 40);
  CMyButton button(&parent);
  button.setGeometry(10, 10, 40, 20);
  button.SetBorderless(true);
  button.SetTransparent(row.transparent);
  if (row.ownFace) button.SetFaceColour(QColor(kFace));
  if (row.state == State::Hot) {
    // No pointer is moved; the event alone has to make the button hot.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(&button, &enter);
  }
  if (row.state == State::Pushed) button.setDown(true);

  const QImage image = parent.grab().toImage();
  // The button covers x 10 to 49 and y 10 to 29, so (30, 20) is its middle and (10, 10) its
  // corner. For OwnFaceIdle both are 0xC0E0A0; for TransparentHot the middle is 0x204060 and the
  // corner the theme's frame colour.
  const QRgb fill = row.transparent ? kParent : row.ownFace ? kFace : CKitVisualManager::Current().face;
  const QRgb corner = row.state == State::Idle ? fill : CKitVisualManager::Current().frame;
  EXPECT_EQ(image.pixel(30, 20) & 0xFFFFFF, fill);
  EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, corner);
}

INSTANTIATE_TEST_SUITE_P(States, StyledButtonFillTest,
                         testing::Values(FillRow{"OwnFaceIdle", false, true, State::Idle},
                                         FillRow{"ThemeFaceHot", false, false, State::Hot},
                                         FillRow{"OwnFacePushed", false, true, State::Pushed},
                                         FillRow{"TransparentIdle", true, true, State::Idle},
                                         FillRow{"TransparentHot", true, false, State::Hot}),
                         [](const auto& info) { return std::string(info.param.name); });

class RecordingHost : public IConsolePaneHost {
 public:
  void ClearActivePane() override { ++cleared; }
  CKitTabWnd* LowerTabWnd() override { return &tabs; }
  bool IsFullView() const override { return fullView; }
  void SetFullView(bool on) override { fullView = on; }

  // A real tab window, so the test sees which tab a click activates.
  CKitTabWnd tabs;
  int cleared = 0;
  bool fullView = false;
};

TEST(TabButtonTest, ClearAndEnlargeDriveTheirOwner) {
  RecordingHost host;
  QWidget output;
  QWidget commandLine;
  host.tabs.AddTab(&output, QStringLiteral(" 消息输出"));
  host.tabs.AddTab(&commandLine, QStringLiteral(" 命令行"));
  CMyTabButton clear(CMyTabButton::kClearId);
  CMyTabButton enlarge(CMyTabButton::kFullViewId);
  // An id that belongs to neither action; its click must leave the host as it was.
  CMyTabButton other(1007);
  for (CMyTabButton* b : {&clear, &enlarge, &other}) b->SetOwner(&host);

  clear.click();
  EXPECT_EQ(host.cleared, 1);
  EXPECT_FALSE(host.fullView);
  enlarge.click();
  EXPECT_TRUE(host.fullView);
  // Enlarging also brings the command line, the tab at index 1, to the front.
  EXPECT_EQ(host.tabs.GetActiveTab(), 1);
  enlarge.click();
  EXPECT_FALSE(host.fullView);
  other.click();
  EXPECT_EQ(host.cleared, 1);
  EXPECT_FALSE(host.fullView);
}

TEST(MenuButtonTest, KeepsTheChosenCommandAndReportsItWithTheSender) {
  QMenu menu;
  menu.addAction(QStringLiteral("十六进制显示"))->setData(32784);
  menu.addAction(QStringLiteral("二进制显示"))->setData(32796);
  CMyMenuButton button;
  button.resize(60, 24);
  button.SetMenu(&menu);
  CKitMenuButton* sender = nullptr;
  int command = 0;
  QObject::connect(&button, &CKitMenuButton::MenuCommand, [&](CKitMenuButton* from, int id) {
    sender = from;
    command = id;
  });
  // The press does not return until the menu is closed, so the keys are queued first and delivered
  // while it is open. The first Down selects the first entry, the second one the entry with 32796.
  QTimer::singleShot(0, [&] {
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
  });
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(button.MenuResult(), 32796);
  EXPECT_EQ(command, 32796);
  EXPECT_EQ(sender, &button);

  // Escape must replace the 32796 kept from the first round with 0, not leave it standing.
  QTimer::singleShot(0, [&] { QTest::keyClick(&menu, Qt::Key_Escape); });
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(button.MenuResult(), 0);
}

}  // namespace

}  // namespace velmora
