// Scroll bars, pop-ups with their border band and opacity, cursors and icons.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "MsgTestWindow.h"
#include "platform/ui/msg/cursor.h"
#include "platform/ui/msg/icon.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

// Input for SetScrollInfo and the state expected afterwards. wantPos is checked twice, as the
// call's return value and as the position read back.
struct ScrollCase {
  const char* name;
  UINT mask;
  int min;
  int max;
  UINT page;
  int pos;
  int wantPage;
  int wantPos;
  bool wantShown;
  bool wantEnabled;
};

// MsgLayerTest already derives from testing::Test, so the parameter comes through the interface
// class; TestWithParam would bring in a second Test base.
class MsgScrollTest : public MsgLayerTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(MsgScrollTest, SetScrollInfoKeepsWin32sRules) {
  const ScrollCase& c = GetParam();
  const HWND window = Child(0, 0, 200, 100);
  const SCROLLINFO in{sizeof(SCROLLINFO), c.mask, c.min, c.max, c.page, c.pos, 0};
  EXPECT_EQ(SetScrollInfo(window, SB_VERT, &in, TRUE), c.wantPos);
  // Filled with values that no case expects for the position, so a field left unwritten by
  // GetScrollInfo is noticed.
  SCROLLINFO out{sizeof(SCROLLINFO), SIF_ALL, -1, -1, 0, -1, -1};
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &out));
  EXPECT_EQ(static_cast<int>(out.nPage), c.wantPage);
  EXPECT_EQ(out.nPos, c.wantPos);
  const auto bars = WidgetOfWindow(window)->findChildren<QScrollBar*>();
  ASSERT_EQ(bars.size(), 1);
  // Asks about visibility relative to the window, so the answer does not depend on whether the
  // window's own ancestors are shown.
  EXPECT_EQ(bars[0]->isVisibleTo(WidgetOfWindow(window)), c.wantShown);
  EXPECT_EQ(bars[0]->isEnabled(), c.wantEnabled);
  EXPECT_EQ((GetWindowLongPtr(window, GWL_STYLE) & WS_VSCROLL) != 0, c.wantShown);
  RECT client{};
  EXPECT_TRUE(GetClientRect(window, &client));
  // A shown bar takes its width out of the 200-pixel client area; a hidden one gives it back.
  EXPECT_EQ(client.right < 200, c.wantShown);
}

// The page is cut to the range size, max - min + 1, and the position to between min and max - page
// + 1. With 0 to 99 and page 10 the last position is 90, so 95 becomes 90; with 0 to 9 a page of
// 50 becomes 10 and position 4 becomes 0. A page of 0 lets the position reach max. A bar with
// nothing to scroll is hidden, unless SIF_DISABLENOSCROLL keeps it shown but disabled.
INSTANTIATE_TEST_SUITE_P(
    Rules, MsgScrollTest,
    testing::Values(ScrollCase{"RangeBeyondThePageShows", SIF_ALL, 0, 99, 10, 5, 10, 5, true, true},
                    ScrollCase{"PositionStopsAtTheLastPage", SIF_ALL, 0, 99, 10, 95, 10, 90, true, true},
                    ScrollCase{"PositionStopsAtTheMinimum", SIF_ALL, 10, 99, 10, 3, 10, 10, true, true},
                    ScrollCase{"APageAsLargeAsTheRangeHides", SIF_ALL, 0, 9, 10, 0, 10, 0, false, true},
                    ScrollCase{"APageBeyondTheRangeIsCut", SIF_ALL, 0, 9, 50, 4, 10, 0, false, true},
                    ScrollCase{"AnEmptyRangeHides", SIF_ALL, 0, 0, 0, 0, 0, 0, false, true},
                    ScrollCase{"DisableNoScrollKeepsItShown", SIF_ALL | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 10,
                               0, true, false},
                    ScrollCase{"NoPageScrollsToTheMaximum", SIF_RANGE | SIF_POS, 0, 50, 0, 60, 0, 50, true,
                               true}),
    [](const testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

TEST_F(MsgLayerTest, ScrollBarActionsComeBackAsCodesAndTheWindowKeepsThePosition) {
  const HWND window = Child(0, 0, 200, 100);
  const SCROLLINFO in{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 40, 0};
  SetScrollInfo(window, SB_VERT, &in, TRUE);
  // The horizontal bar is set up too, so that the search by orientation matters and a message sent
  // for the wrong bar would be caught.
  SetScrollInfo(window, SB_HORZ, &in, TRUE);
  QScrollBar* vertical = nullptr;
  for (QScrollBar* bar : WidgetOfWindow(window)->findChildren<QScrollBar*>()) {
    if (bar->orientation() == Qt::Vertical) vertical = bar;
  }
  ASSERT_NE(vertical, nullptr);
  // Forgets messages caused by the setup, so what follows comes from the bar actions.
  m_log.clear();
  const QAbstractSlider::SliderAction actions[] = {
      QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
      QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
      QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
  for (QAbstractSlider::SliderAction action : actions) vertical->triggerAction(action);
  std::vector<int> codes;
  for (const RecordedMessage& m : Messages(window, {WM_VSCROLL, WM_HSCROLL})) {
    EXPECT_EQ(m.message, WM_VSCROLL);
    codes.push_back(LOWORD(m.wParam));
  }
  EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_LINEUP, SB_PAGEDOWN, SB_PAGEUP, SB_TOP, SB_BOTTOM}));
  // The actions just produce messages. Nothing in this test answers them with SetScrollInfo, so
  // both the bar and the stored position must still be at 40.
  EXPECT_EQ(vertical->value(), 40);
  SCROLLINFO out{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  EXPECT_TRUE(GetScrollInfo(window, SB_VERT, &out));
  EXPECT_EQ(out.nPos, 40);

  // Dragging the thumb tracks, and the release reports the position reached.
  m_log.clear();
  vertical->setSliderDown(true);
  vertical->setSliderPosition(70);
  vertical->setSliderDown(false);
  const auto drag = Messages(window, {WM_VSCROLL});
  // A drag gives at least one track message, then the final position and the end of scrolling. The
  // last two are checked from the back because the number of track messages may vary.
  ASSERT_GE(drag.size(), 3u);
  EXPECT_EQ(LOWORD(drag[0].wParam), SB_THUMBTRACK);
  EXPECT_EQ(HIWORD(drag[0].wParam), 70);
  EXPECT_EQ(LOWORD(drag[drag.size() - 2].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(drag[drag.size() - 2].wParam), 70);
  EXPECT_EQ(LOWORD(drag.back().wParam), SB_ENDSCROLL);
  // The bar falls back from 70, because the window did not adopt the dragged position.
  EXPECT_EQ(vertical->value(), 40);
}

// The bar is painted again only when what it shows changes: after each change, what the
// window shows of it is what a fresh painting of it shows.
TEST_F(MsgLayerTest, TheShownScrollBarFollowsEveryChangeThatAltersIt) {
  const HWND window = Child(0, 0, 200, 100);
  // Where the mask is SIF_POS alone, max and page are ignored fillers and the earlier range stays.
  // The end positions follow max - page + 1: 90 for 99, 99991 for 100000 and 100091 for 100100,
  // which makes 100090 one step short of the end.
  struct Step {
    const char* name;
    UINT mask;
    int max;
    UINT page;
    int pos;
  } steps[] = {
      {"AtTheTop", SIF_ALL, 99, 10, 0},
      {"OffTheTop", SIF_POS, 0, 0, 50},
      {"OnlyTheThumbMoved", SIF_POS, 0, 0, 60},
      {"AtTheEnd", SIF_POS, 0, 0, 90},
      {"LongerRangeSmallestThumbAtTheEnd", SIF_ALL, 100000, 10, 99991},
      {"RangeGrownThumbKeptAtTheEnd", SIF_ALL, 100100, 10, 100091},
      {"JustOffTheEnd", SIF_POS, 0, 0, 100090},
      {"BackToTheTop", SIF_POS, 0, 0, 0},
      {"NothingToScrollButKeptShown", SIF_ALL | SIF_DISABLENOSCROLL, 5, 10, 0},
      {"ScrollingAgain", SIF_ALL | SIF_DISABLENOSCROLL, 99, 10, 0},
  };
  QScrollBar* bar = nullptr;
  for (const Step& step : steps) {
    const SCROLLINFO in{sizeof(SCROLLINFO), step.mask, 0, step.max, step.page, step.pos, 0};
    SetScrollInfo(window, SB_VERT, &in, TRUE);
    // A bar that has just been shown is painted on the turn after.
    QApplication::processEvents();
    QApplication::processEvents();
    // Looked up after the first SetScrollInfo and then kept, so the later steps examine the same
    // widget.
    if (bar == nullptr) bar = WidgetOfWindow(window)->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    // Takes the pixels the window currently shows and cuts out the bar's rectangle, mapped to the
    // top window's coordinates. Both images are converted to one format so that the comparison is
    // about colours.
    const QImage shown = m_top->screen()
                             ->grabWindow(m_top->winId())
                             .toImage()
                             .copy(QRect(bar->mapTo(m_top, QPoint(0, 0)), bar->size()))
                             .convertToFormat(QImage::Format_RGB32);
    // grab renders the bar anew, which makes it the reference for what should be on screen.
    const QImage fresh = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, fresh) << step.name;
  }
}

TEST_F(MsgLayerTest, PopupsShowWithoutTakingTheFocusOrActivating) {
  const HWND child = Child();
  SetFocus(child);
  // The focus must really be on the child first; otherwise finding it there later would not show
  // that the pop-up left it alone.
  ASSERT_TRUE(RunEventsUntil([&] { return GetFocus() == child; }));
  const HWND popup = Popup(150, 150, 80, 60, 0, WS_EX_TOPMOST, child);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetParent(popup), child);
  QWidget* widget = WidgetOfWindow(popup);
  // The child is the owner in the window layer's terms, yet the Qt parent is the top window and
  // the pop-up is a window of its own.
  EXPECT_EQ(widget->parentWidget(), m_top);
  EXPECT_TRUE(widget->isWindow());
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  // Even an explicit request must not move the focus to the pop-up, nor send it WM_SETFOCUS.
  SetFocus(popup);
  QApplication::processEvents();
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ(GetFocus(), child);
  EXPECT_EQ(QApplication::activeWindow(), m_top);
  EXPECT_TRUE(Messages(popup, {WM_SETFOCUS}).empty());
  RECT area{};
  EXPECT_TRUE(GetWindowRect(popup, &area));
  EXPECT_EQ(area.left, 150);
  EXPECT_EQ(area.top, 150);
}

TEST_F(MsgLayerTest, AThickFrameHasABorderBandThatAnswersHitTestsAndNonClientPresses) {
  const HWND popup = Popup(50, 50, 100, 80, WS_THICKFRAME | WS_VISIBLE);
  RECT client{};
  EXPECT_TRUE(GetClientRect(popup, &client));
  const int band = GetSystemMetrics(SM_CXSIZEFRAME);
  // The band lies on both sides of each axis, so the client area loses it twice.
  EXPECT_EQ(client.right, 100 - 2 * band);
  EXPECT_EQ(client.bottom, 80 - 2 * band);
  // The reverse calculation: growing the client rectangle by the frame must give back the full
  // width of 100, starting one band to the left of 0.
  RECT adjusted{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&adjusted, WS_POPUP | WS_THICKFRAME, FALSE, 0);
  EXPECT_EQ(adjusted.left, -band);
  EXPECT_EQ(adjusted.right - adjusted.left, 100);

  QWidget* widget = WidgetOfWindow(popup);
  m_log.clear();
  // The last pixel of the 100 by 80 window, inside the band at the bottom right.
  const QPointF corner(99, 79);
  QMouseEvent press(QEvent::MouseButtonPress, corner, widget->mapToGlobal(corner), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // WM_LBUTTONDOWN is in the filter so that a count of two also proves that no client press was
  // sent. The hit test comes first, as its answer becomes the wParam of the non-client press.
  const auto presses = Messages(popup, {WM_NCHITTEST, WM_NCLBUTTONDOWN, WM_LBUTTONDOWN});
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].message, WM_NCHITTEST);
  EXPECT_EQ(presses[1].message, WM_NCLBUTTONDOWN);
  EXPECT_EQ(static_cast<LRESULT>(presses[1].wParam), HTBOTTOMRIGHT);

  struct Hit {
    int x;
    int y;
    LRESULT code;
  };
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  for (const Hit& hit :
       {Hit{1, 40, HTLEFT}, Hit{98, 40, HTRIGHT}, Hit{50, 1, HTTOP}, Hit{50, 78, HTBOTTOM},
        Hit{1, 1, HTTOPLEFT}, Hit{98, 1, HTTOPRIGHT}, Hit{50, 40, HTCLIENT}, Hit{200, 40, HTNOWHERE}}) {
    // WM_NCHITTEST takes screen coordinates, hence the added origin. For example, x = 98 lies in
    // the right band of the 100-pixel window, while x = 200 is outside it and gives HTNOWHERE.
    EXPECT_EQ(DefWindowProc(popup, WM_NCHITTEST, 0, MAKELPARAM(origin.x() + hit.x, origin.y() + hit.y)),
              hit.code)
        << hit.x << "," << hit.y;
  }
}

TEST_F(MsgLayerTest, LayeredTopLevelWindowsTakeAnOpacity) {
  const HWND plain = Popup(0, 0, 20, 20);
  // Refused because this pop-up lacks WS_EX_LAYERED.
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 50, LWA_ALPHA));
  const HWND layered = Popup(0, 0, 20, 20, 0, WS_EX_LAYERED);
  EXPECT_TRUE(SetLayeredWindowAttributes(layered, 0, 51, LWA_ALPHA));
  // Alpha runs from 0 to 255, so 51 is 51 / 255 = 0.2; the tolerance allows for rounding.
  EXPECT_NEAR(WidgetOfWindow(layered)->windowOpacity(), 0.2, 0.01);
  // Taking the layered style away must also undo the opacity, or the window would stay
  // translucent.
  SetWindowLongPtr(layered, GWL_EXSTYLE, 0);
  EXPECT_DOUBLE_EQ(WidgetOfWindow(layered)->windowOpacity(), 1.0);
  EXPECT_FALSE(SetLayeredWindowAttributes(Child(), 0, 50, LWA_ALPHA));
}

TEST_F(MsgLayerTest, TheCursorSetDuringSetCursorShowsOnThatWindow) {
  const HWND window = Child();
  QWidget* widget = WidgetOfWindow(window);
  const HCURSOR hand = LoadCursor(IDC_HAND);
  ASSERT_NE(hand, nullptr);
  // Loading the same cursor again gives the same handle rather than a new one.
  EXPECT_EQ(LoadCursor(IDC_HAND), hand);
  EXPECT_EQ(LoadCursor(4711), nullptr);
  // Answers WM_SETCURSOR itself and returns TRUE to stop further handling. An empty optional
  // leaves other messages to the default.
  m_answer = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_SETCURSOR) return std::nullopt;
    SetCursor(hand);
    return TRUE;
  };
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(GetCursor(), hand);
  // Left to the default, the class cursor (the arrow here) shows.
  m_answer = nullptr;
  QApplication::sendEvent(widget, &move);
  EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const HCURSOR made = CreateCursorFromImage(image, 10, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(DestroyCursor(made));
  // The handle is gone after the first call, so destroying it again fails.
  EXPECT_FALSE(DestroyCursor(made));
  EXPECT_TRUE(DestroyCursor(hand));
}

TEST_F(MsgLayerTest, IconsAreCopiedAndDestroyedOneByOneAndDrawn) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const HICON icon = CreateIconFromImage(image);
  const HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  // The copy has a handle of its own, so destroying the original must leave it valid and drawable.
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(IsIcon(icon));
  EXPECT_EQ(CopyIcon(icon), nullptr);
  EXPECT_TRUE(IsIcon(copy));
  QImage target(20, 20, QImage::Format_ARGB32);
  target.fill(Qt::white);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter painter(&target);
    EXPECT_TRUE(DrawIconEx(&painter, 2, 2, copy, 8, 8));
  }
  EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::red));
  // The 16-pixel icon is scaled to 8 by 8 at (2, 2) and covers 2 to 9 on each axis. Drawn unscaled
  // it would reach 17 and turn this pixel red.
  EXPECT_EQ(target.pixelColor(12, 12), QColor(Qt::white));
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_FALSE(DestroyIcon(copy));
}

TEST_F(MsgLayerTest, SystemColoursFollowTheApplicationPalette) {
  // The palette belongs to the whole application, so it is put back below to keep later tests
  // unaffected.
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
  palette.setColor(QPalette::Base, QColor(1, 2, 3));
  palette.setColor(QPalette::Text, QColor(4, 5, 6));
  palette.setColor(QPalette::Button, QColor(7, 8, 9));
  QApplication::setPalette(palette);
  // Nine different channel values, so a swapped colour role or a swapped red and blue would show.
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(4, 5, 6));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(7, 8, 9));
  QApplication::setPalette(saved);
  EXPECT_GT(GetSystemMetrics(SM_CXDRAG), 0);
  EXPECT_GT(GetWheelScrollLines(), 0u);
  const RECT desktop = GetDesktopRectAt({10, 10});
  EXPECT_GT(desktop.right - desktop.left, 0);
}

}  // namespace

}  // namespace velmora
