// The call hint: its markup, layout, placement, hot spots and buttons, clicks and the
// see-through state.
#include "view/tooltip.h"

#include <QCursor>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/msg/window.h"
#include "testkit/RecordingSurface.h"
#include "testkit/TestHostWindow.h"
#include "testkit/UiTestHelpers.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

// A global rather than a fixture member, because the probe is a plain function pointer and can
// carry no state. SetUp clears it, so a test that ends with the key held does not pass that on to
// the next one.
bool g_control = false;
bool ControlProbe() { return g_control; }

// Characters 8 pixels wide; the tip's style 6 at 12 points: 16-pixel lines, lfHeight -16, tab
// width 4 x 8.
class ToolTipTest : public testing::Test {
 protected:
  static constexpr int kAdvance = 8;
  static constexpr int kLine = 16;

  void SetUp() override {
    // The class has to be registered before a test calls Show, which creates the window. As an
    // ASSERT it ends SetUp at once, so no tip is built on a class that is not there.
    ASSERT_TRUE(CSEToolTip::RegisterWindowClass());
    m_style.ResetAllStyles();
    // Line height and zoomed size are written by hand because no Refresh runs here. The view's 20
    // differs from the tip's own 16-pixel lines, so a placement that mixes up the two heights
    // gives a wrong number.
    m_style.lineHeight = 20;
    m_style.StyleAt(6)->sizeZoomed = 12;
    m_tip = std::make_unique<CSEToolTip>();
    m_tip->SetViewStyle(&m_style);
    // Widths come from the fixed surface, so the expected pixels are character counts times 8 and
    // do not depend on the fonts installed.
    m_tip->MeasureWith(&m_fixed);
    m_previousProbe = SetControlKeyProbe(&ControlProbe);
    g_control = false;
  }
  void TearDown() override {
    // The tip goes first, and its window with it: a window class cannot be unregistered while a
    // window of it still exists, and the expectation below would then fail.
    m_tip.reset();
    SetControlKeyProbe(m_previousProbe);
    EXPECT_TRUE(CSEToolTip::UnregisterWindowClass());
  }

  // The point is (100, 50). The rectangle comes back with its left edge at 95 and its top at 51,
  // that is 5 pixels to the left of the point and one below it.
  RECT LayOut(const std::string& text) { return m_tip->Layout(0, 100, 50, text.c_str(), "", 12, 0); }

  // Every segment of the first line: its text and what its format differs in.
  std::vector<std::string> Segments(const std::string& text) {
    // Laying out first is required: ParseSegment and ShownText work on the text that Layout
    // stored, not on an argument.
    LayOut(text);
    std::vector<std::string> found;
    CSEToolTip::SegmentFormat format = m_tip->DefaultFormat();
    const CSEToolTip::SegmentFormat plain = format;
    int position = 0;
    int start = 0;
    int end = 0;
    // The position and the format go back in with each call, so an attribute lasts until its
    // closing code. In "\fbB\fi\fuI" the bold set for B is still there for I.
    while (m_tip->ParseSegment(position, start, end, format) != 0) {
      // Equal start and end mean a segment without characters, as a button or a border gives; "<>"
      // keeps it visible in the expected list.
      std::string s = start == end ? "<>" : std::string(m_tip->ShownText() + start, m_tip->ShownText() + end);
      auto add = [&s](const std::string& what) { s += " " + what; };
      if (format.bold) add("bold");
      if (format.italic) add("italic");
      if (format.underline) add("underline");
      if (format.height != plain.height) add("h=" + std::to_string(format.height));
      if (format.fore != plain.fore) add("fore=" + std::to_string(format.fore));
      if (format.back != plain.back) add("back=" + std::to_string(format.back));
      if (format.fill != plain.fill) add("fill=" + std::to_string(format.fill));
      if (format.hotspotId != -1) add("hot=" + std::to_string(format.hotspotId));
      if (format.borders != 0) add("borders=" + std::to_string(format.borders));
      if (format.button != 0) add("button=" + std::to_string(format.button));
      if (format.margin != 0) add("margin=" + std::to_string(format.margin));
      if (format.iValue != 0) add("i=" + std::to_string(format.iValue));
      found.push_back(s);
      // A button or a border belongs to one segment, and the caller clears it before reading on;
      // otherwise the text after a button would report that button too. The i value is left
      // standing, which is why "\vi(7)x" gives "<> i=7" and then "x i=7".
      format.button = 0;
      format.borders = 0;
    }
    return found;
  }

  // Draws the laid-out tip on a recording surface (hot spots are recorded while drawing).
  void Draw(CRecordingSurface& surface) {
    CSEDC dc(&surface);
    m_tip->Paint(dc);
  }

  // The style and the surface are declared before the tip because the tip is given their
  // addresses. Members are destroyed in reverse order, so both outlive it.
  CViewStyle m_style;
  CFixedSurface m_fixed{kAdvance};
  std::unique_ptr<CSEToolTip> m_tip;
  // The probe is shared by the whole process, so the one found in SetUp is put back in TearDown.
  SEControlKeyProbe m_previousProbe = nullptr;
};

struct MarkupCase {
  const char* name;
  // The bytes \v, \f, \r and \b introduce the codes, and the letter after them selects one.
  // Capitals end what the small letter began, as in \vh and \vH.
  std::string text;
  // Written exactly as Segments builds them: the text, then the attributes that differ, in the
  // order of its if statements. A new attribute there must keep that order or these strings stop
  // matching.
  std::vector<std::string> segments;
};

// Joins the fixture with the parameter interface, so each case gets a fresh tip from SetUp as well
// as its GetParam.
class MarkupTest : public ToolTipTest, public testing::WithParamInterface<MarkupCase> {};

TEST_P(MarkupTest, SplitsTheLineIntoSegmentsWithTheirFormats) {
  EXPECT_EQ(Segments(GetParam().text), GetParam().segments);
}

// Colours are written as #RRGGBB but compared as COLORREF, with red in the low byte: #FF0000 is
// 255, #00FF00 is 65280 and #0000FF is 16711680. A negative height shrinks the default of -16, so
// (-2) gives -14 and (-4) gives -12; a positive one is taken as it is, and 0 returns to the
// default. In the 31-byte case thirty zeros and the 1 fill the limit, so the id is 1 and the 234
// is dropped, while the text still resumes after the closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Codes, MarkupTest,
    testing::Values(
        MarkupCase{"PlainText", "call(a, b)", {"call(a, b)"}},
        MarkupCase{"HotSpotCoversOnlyWhatFollows", "f\vh(3)oo", {"f", "oo hot=3"}},
        MarkupCase{"HotSpotEnds", "\vh(3)a\vHb", {"a hot=3", "b"}},
        MarkupCase{
            "BoldItalicUnderline", "\fbB\fi\fuI\fB\fI\fUp", {"B bold", "I bold italic underline", "p"}},
        MarkupCase{"TextColourAndBack",
                   "\rt(#FF0000)r\rb(#00FF00)g\rT\rBp",
                   {"r fore=255", "g fore=255 back=65280", "p"}},
        MarkupCase{"LineFill", "\rf(#0000FF)x\rFy", {"x fill=16711680", "y"}},
        MarkupCase{
            "FontHeights", "\fh(-2)s\fh(20)l\fh(0)z\fh(-4)t\fHu", {"s h=-14", "l h=20", "z", "t h=-12", "u"}},
        MarkupCase{
            "Buttons",
            "a\bu\bd\bl\br\b+\b-",
            {"a", "<> button=1", "<> button=2", "<> button=3", "<> button=4", "<> button=5", "<> button=6"}},
        MarkupCase{"BordersEndTheReading",
                   "\v-\v_\v[\v]x",
                   {"<> borders=1", "<> borders=2", "<> borders=4", "<> borders=8", "x"}},
        MarkupCase{"MarginAndBlankBeforeTheParameter", "\vm (4)x\vMy", {"x margin=4", "y"}},
        MarkupCase{"IValueIsReadAndEndsTheReading", "\vi(7)x", {"<> i=7", "x i=7"}},
        MarkupCase{"SParameterIsSkipped", "\vs(anything at all)x", {"x"}},
        MarkupCase{
            "OnlyTheFirst31BytesOfAParameterCount", "\vh(0000000000000000000000000000001234)x", {"x hot=1"}},
        MarkupCase{"AParameterWithoutItsCloseSwallowsTheLine", "a\vh(3 oo\nnext", {"a"}},
        MarkupCase{"ACodeWithoutAParameterReadsEmpty", "\vhx", {"x hot=0"}},
        MarkupCase{"OtherLettersAfterFormFeedAndReturnAreSkipped", "\fzab\rqc", {"ab", "c"}},
        MarkupCase{"OtherLettersAfterVerticalTabAndBackspaceGiveEmptySegments",
                   "\vzab\bqc",
                   {"<>", "ab", "<>", "c"}},
        MarkupCase{"AControlByteAtTheLineEndEndsIt", "ab\f\nc", {"ab"}},
        MarkupCase{"AKeyCodeLaterInTheTextIsNoKey", "x\vk(name)y", {"x", "<>", "(name)y"}}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

TEST_F(ToolTipTest, ALeadingKeyCodeIsCutOutOfTheShownText) {
  LayOut("\vk(name)shown");
  ASSERT_NE(m_tip->Key(), nullptr);
  EXPECT_STREQ(m_tip->Key(), "name");
  EXPECT_STREQ(m_tip->ShownText(), "shown");
  // The capital letter and a blank before the bracket are accepted too. The line feed after the
  // key stays in the shown text.
  LayOut("\vK (other)x\ny");
  EXPECT_STREQ(m_tip->Key(), "other");
  EXPECT_STREQ(m_tip->ShownText(), "x\ny");
  // Without its ")" on the line the whole text shows.
  LayOut("\vk(name\n)x");
  // The null also shows that "other", the key of the layout before, does not linger.
  EXPECT_EQ(m_tip->Key(), nullptr);
  EXPECT_STREQ(m_tip->ShownText(), "\vk(name\n)x");
}

TEST_F(ToolTipTest, TabsMoveToStopsFromTheLineStart) {
  m_tip->UseOwnStyle(32);
  // Stops lie at 5 + n x 32, counted from the text's left inset: 37, 69, 101. A position already
  // on a stop goes to the next one, so 37 gives 69 and a tab cannot stand still.
  EXPECT_EQ(m_tip->NextTabStop(6), 37);
  EXPECT_EQ(m_tip->NextTabStop(37), 69);
  EXPECT_EQ(m_tip->NextTabStop(38), 69);
  EXPECT_EQ(m_tip->NextTabStop(70), 101);
  // "a" ends at 13, "b" starts at 37 and ends at 45, "c" starts at 69 and ends at 77.
  const RECT rect = LayOut("\vh(1)a\tb\tc");
  EXPECT_EQ(rect.right - rect.left, 77 + 5);
  CRecordingSurface surface(kAdvance);
  Draw(surface);
  // One hot spot spans both tabs: its three pieces of text are drawn separately but share one
  // rectangle, from the start of "a" at 5 to the end of "c" at 77.
  ASSERT_EQ(m_tip->Hotspots().size(), 1u);
  EXPECT_EQ(m_tip->Hotspots()[0].rect.left, 5);
  EXPECT_EQ(m_tip->Hotspots()[0].rect.right, 77);
  const std::vector<std::string> texts = surface.Lines("Text");
  ASSERT_EQ(texts.size(), 3u);
  // The blank before and the comma after keep 37 from matching inside a longer number in the log
  // line.
  EXPECT_NE(texts[1].find(" 37,"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find(" 69,"), std::string::npos) << texts[2];
}

TEST_F(ToolTipTest, WithoutATabWidthATabMovesOnePixel) {
  m_tip->UseOwnStyle(-1);
  // A tab still advances by one pixel here, so layout and drawing keep moving forward when there
  // is no width to divide by.
  EXPECT_EQ(m_tip->NextTabStop(10), 11);
}

TEST_F(ToolTipTest, TheFirstLayoutSetsTheTabWidthToFourCharacters) {
  LayOut("x");
  EXPECT_EQ(m_tip->TabWidth(), 4 * kAdvance);
}

TEST_F(ToolTipTest, EachLineFeedAddsALineAndTheWidestLineSetsTheWidth) {
  const RECT rect = LayOut("a\nbbb\ncc");
  EXPECT_EQ(m_tip->LineHeight(), kLine);
  EXPECT_EQ(rect.left, 95);
  EXPECT_EQ(rect.top, 51);
  EXPECT_EQ(rect.bottom - rect.top, 3 * kLine + 4);
  EXPECT_EQ(rect.right - rect.left, 5 + 3 * kAdvance + 5);
  // The margin is set on the first line but counts on both sides of the whole tip: 5 + 6 + 8 + 6 +
  // 5 = 30.
  const RECT margins = LayOut("\vm(6)a\nb");
  EXPECT_EQ(margins.right - margins.left, 5 + 6 + kAdvance + 6 + 5);
}

TEST_F(ToolTipTest, AnEmptyTextLaysOutEmptyAndShowsNothing) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  const RECT rect = LayOut("");
  EXPECT_EQ(rect.right, rect.left);
  // Show refuses in three cases, each with a 0: an empty text, an owner without a window, and no
  // view style. The first one must not leave a window behind either.
  EXPECT_EQ(m_tip->Show(ownerWindow, 0, {10, 10}, false, ""), 0);
  EXPECT_EQ(m_tip->Window().GetHandle(), nullptr);
  CSEWindow none;
  EXPECT_EQ(m_tip->Show(none, 0, {10, 10}, false, "x"), 0);
  m_tip->SetViewStyle(nullptr);
  EXPECT_EQ(m_tip->Show(ownerWindow, 0, {10, 10}, false, "x"), 0);
}

TEST_F(ToolTipTest, AHotSpotIsRecordedOverItsTextOnly) {
  LayOut("f\vh(3)oo");
  CRecordingSurface surface(kAdvance);
  Draw(surface);
  ASSERT_EQ(m_tip->Hotspots().size(), 1u);
  // This refers into the tip's own list, and HotspotAt returns addresses in that same list.
  // Drawing again rebuilds it, so the reference is not used after the second Draw.
  const CSEToolTip::HotspotItem& item = m_tip->Hotspots()[0];
  EXPECT_EQ(item.id, 3);
  EXPECT_EQ(std::string(item.text, static_cast<size_t>(item.length)), "oo");
  EXPECT_EQ(item.rect.left, 5 + kAdvance);
  EXPECT_EQ(item.rect.right, 5 + 3 * kAdvance);
  // The "f" takes 5 to 13 and the hot spot 13 to 29, so x = 14 hits and x = 6 misses.
  EXPECT_EQ(m_tip->HotspotAt({5 + kAdvance + 1, item.rect.top + 1}), &item);
  EXPECT_EQ(m_tip->HotspotAt({5 + 1, item.rect.top + 1}), nullptr);
  // Drawing again describes the screen anew rather than adding to it.
  Draw(surface);
  EXPECT_EQ(m_tip->Hotspots().size(), 1u);
}

TEST_F(ToolTipTest, ButtonsAreDrawnAndRecordedAsHotSpots) {
  LayOut("\bu\bd\bl\br\b+\b-");
  CRecordingSurface surface(kAdvance);
  Draw(surface);
  const std::vector<CSEToolTip::HotspotItem>& items = m_tip->Hotspots();
  ASSERT_EQ(items.size(), 6u);
  int x = 5;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i].id, i + 1);
    EXPECT_EQ(items[i].length, 0);
    EXPECT_EQ(items[i].rect.left, x);
    // Arrows are 12 pixels wide, plus and minus 13, with no gap between them: the edges are 5, 17,
    // 29, 41, 53, 66 and 79.
    x += i < 4 ? 12 : 13;
    EXPECT_EQ(items[i].rect.right, x);
  }
  // Four arrow triangles; the plus has two strokes and the minus one, inside their boxes.
  EXPECT_EQ(surface.Lines("Polygon").size(), 4u);
  const std::vector<std::string> polygons = surface.Lines("Polygon");
  // The triangle is given relative to the middle of its box. Since y grows downwards, a base at cy
  // + 1 and a tip at cy - 2 make an arrow that points up.
  const int cy = (items[0].rect.top + items[0].rect.bottom) / 2;
  EXPECT_EQ(polygons[0], "Polygon 7," + std::to_string(cy + 1) + " 13," + std::to_string(cy + 1) + " 10," +
                             std::to_string(cy - 2));
}

TEST_F(ToolTipTest, BordersAndTheLineFillAreDrawnInTheirColours) {
  LayOut("\rf(#0000FF)\rt(#FF0000)\v_x");
  CRecordingSurface surface(kAdvance);
  Draw(surface);
  const std::vector<std::string> fills = surface.Lines("Fill");
  // Background, the line fill (one pixel short on the last line), the bottom border in red.
  ASSERT_GE(fills.size(), 3u);
  // One character gives a client area of 18 x 20. The background leaves a pixel free all round
  // (1,1 to 17,19), the line fill covers 5,2 to 13,17, and the border takes the row it left, 17 to
  // 18. The surface logs colours as blue, green, red, so #0000FF appears as FF0000.
  const RECT client{0, 0, 5 + kAdvance + 5, kLine + 4};
  EXPECT_EQ(fills[0], "Fill 1,1," + std::to_string(client.right - 1) + "," +
                          std::to_string(client.bottom - 1) + " E1FFFF");
  EXPECT_EQ(fills[1],
            "Fill 5,2," + std::to_string(client.right - 5) + "," + std::to_string(2 + kLine - 1) + " FF0000");
  EXPECT_EQ(fills[2], "Fill 5," + std::to_string(2 + kLine - 1) + "," + std::to_string(client.right - 5) +
                          "," + std::to_string(2 + kLine) + " 0000FF");
}

TEST_F(ToolTipTest, StyleSixColoursReachTheTipAtTheNextShow) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  ASSERT_EQ(m_tip->Show(ownerWindow, 4, {10, 10}, false, "hint"), 1);
  EXPECT_EQ(m_tip->Background(), SE_CALL_HINT_FILL);
  m_style.StyleAt(6)->fore = RGB(1, 2, 3);
  m_style.StyleAt(6)->back = RGB(4, 5, 6);
  // The tip keeps its own copy of the colours and reads style 6 during Show, so the change just
  // made is not visible yet.
  EXPECT_EQ(m_tip->TextColour(), SE_CALL_HINT_TEXT);
  ASSERT_EQ(m_tip->Show(ownerWindow, 4, {10, 10}, false, "hint"), 1);
  EXPECT_EQ(m_tip->TextColour(), RGB(1, 2, 3));
  EXPECT_EQ(m_tip->Background(), RGB(4, 5, 6));
  EXPECT_EQ(m_tip->StartPosition(), 4);
  EXPECT_TRUE(IsWindowVisible(m_tip->Window().GetHandle()));
  m_tip->SetUseStyle(false);
  m_style.StyleAt(6)->fore = RGB(7, 7, 7);
  // Without the style the tip keeps the colours it last took, (1, 2, 3), and does not fall back to
  // its defaults.
  ASSERT_EQ(m_tip->Show(ownerWindow, 4, {10, 10}, false, "hint"), 1);
  EXPECT_EQ(m_tip->TextColour(), RGB(1, 2, 3));
}

// The desktop in the owner's client coordinates.
RECT DesktopOf(HWND owner) {
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  RECT desktop = GetDesktopRectAt(origin);
  // Both corners sit in one array, so a single call converts them from screen to client
  // coordinates.
  POINT corners[2] = {{desktop.left, desktop.top}, {desktop.right, desktop.bottom}};
  MapWindowPoints(nullptr, owner, corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

TEST_F(ToolTipTest, TheTipGoesBelowTheLineAboveItAtTheBottomAndShiftsAtTheRight) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  const RECT desktop = DesktopOf(owner.Handle());
  const int width = 5 + 4 * kAdvance + 5;
  const int height = kLine + 4;
  const int lineHeight = m_style.lineHeight;

  RECT below = m_tip->PlaceTip(ownerWindow, 0, {40, 30}, false, "abcd");
  EXPECT_EQ(below.left, 40 + 2 - 5);
  EXPECT_EQ(below.top, 30 + lineHeight + 1 + 1);
  EXPECT_EQ(below.right - below.left, width);

  // From here a tip below the line would start at bottom - 8 and, being 20 high, would not fit; it
  // therefore moves up by its own height and one view line.
  const POINT low{40, desktop.bottom - lineHeight - 10};
  RECT above = m_tip->PlaceTip(ownerWindow, 0, low, false, "abcd");
  EXPECT_EQ(above.top, low.y + lineHeight + 2 - height - lineHeight);
  EXPECT_EQ(above.bottom - above.top, height);

  // Unshifted, the tip would start at right - 13 and end 29 pixels past the desktop. It slides
  // left until the edges meet and keeps its width.
  const POINT right{desktop.right - 10, 30};
  RECT shifted = m_tip->PlaceTip(ownerWindow, 0, right, false, "abcd");
  EXPECT_EQ(shifted.right, desktop.right);
  EXPECT_EQ(shifted.right - shifted.left, width);

  // A fixed tip stays under the line at the same low point, although it then runs 12 pixels past
  // the bottom.
  RECT fixed = m_tip->PlaceTip(ownerWindow, 0, low, true, "abcd");
  EXPECT_EQ(fixed.top, low.y + lineHeight + 2);

  // A size given ready-made is placed without the 5-pixel text inset: left is 10 + 2 = 12, and top
  // is 20 + 20 + 1 = 41.
  RECT sized = m_tip->PlaceSized(ownerWindow, {10, 20}, true, {0, 0, 100, 40});
  EXPECT_EQ(sized.left, 12);
  EXPECT_EQ(sized.top, 20 + lineHeight + 1);
  EXPECT_EQ(sized.right, 112);
  EXPECT_EQ(sized.bottom, sized.top + 40);
}

TEST_F(ToolTipTest, AFixedTipOpensWithItsCornerAtThePoint) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  ASSERT_EQ(m_tip->Show(ownerWindow, 0, {30, 40}, true, "abc"), 1);
  RECT window{};
  ASSERT_TRUE(GetWindowRect(m_tip->Window().GetHandle(), &window));
  RECT ownerRect{};
  ASSERT_TRUE(GetWindowRect(owner.Handle(), &ownerRect));
  // Both rectangles are in screen coordinates, so the differences give the point itself, with none
  // of the offsets that PlaceTip adds.
  EXPECT_EQ(window.left - ownerRect.left, 30);
  EXPECT_EQ(window.top - ownerRect.top, 40);
}

struct ClickRecord {
  int clicks = 0;
  // -100 is neither an id used here nor the -1 for no hot spot, so a click that did not arrive can
  // be told apart.
  int lastId = -100;
};

void RecordClick(CSEToolTip* tip, void* data) {
  auto* record = static_cast<ClickRecord*>(data);
  ++record->clicks;
  const CSEToolTip::HotspotItem* item = tip->HotspotAtCursor();
  record->lastId = item != nullptr ? item->id : -1;
}

TEST_F(ToolTipTest, AClickReachesTheClickActionWhichFindsTheHotSpotUnderTheCursor) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  ClickRecord record;
  m_tip->SetClickAction(&RecordClick, &record);
  ASSERT_EQ(m_tip->Show(ownerWindow, 0, {20, 20}, false, "f\vh(3)oo"), 1);
  const HWND tip = m_tip->Window().GetHandle();
  // Hot spots appear when the tip paints, and that happens while events run, so the test has to
  // wait for them.
  ASSERT_TRUE(RunEventsUntil([&] { return !m_tip->Hotspots().empty(); }));
  ASSERT_EQ(m_tip->Hotspots().size(), 1u);
  // Copied by value, because a repaint rebuilds the list.
  const RECT spot = m_tip->Hotspots()[0].rect;
  // The tip calls its whole surface a caption, so real clicks come as WM_NCLBUTTONDOWN; both
  // button messages must therefore reach the action.
  EXPECT_EQ(SendMessage(tip, WM_NCHITTEST, 0, 0), HTCAPTION);

  POINT on{(spot.left + spot.right) / 2, (spot.top + spot.bottom) / 2};
  ClientToScreen(tip, &on);
  // The action looks up the cursor and not the message, whose lParam is 0, so the cursor has to be
  // moved before the message is sent.
  QCursor::setPos(on.x, on.y);
  SendMessage(tip, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(record.clicks, 1);
  EXPECT_EQ(record.lastId, 3);

  POINT beside{spot.left - 3, (spot.top + spot.bottom) / 2};
  ClientToScreen(tip, &beside);
  QCursor::setPos(beside.x, beside.y);
  SendMessage(tip, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  EXPECT_EQ(record.clicks, 2);
  EXPECT_EQ(record.lastId, -1);
}

TEST_F(ToolTipTest, HoldingControlMakesTheTipSeeThroughAndReleasingItRestoresIt) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  ASSERT_EQ(m_tip->Show(ownerWindow, 0, {20, 20}, false, "hint"), 1);
  const HWND tip = m_tip->Window().GetHandle();
  g_control = true;
  // The tip polls the probe on its timer, so the change needs running events and does not follow
  // at once.
  ASSERT_TRUE(RunEventsUntil([&] { return m_tip->IsSeeThrough(); }));
  EXPECT_NE(GetWindowLongPtr(tip, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_NEAR(WidgetOfWindow(tip)->windowOpacity(), 50.0 / 255.0, 0.01);
  // Another timer leaves it alone.
  g_control = false;
  SendMessage(tip, WM_TIMER, 7, 0);
  EXPECT_TRUE(m_tip->IsSeeThrough());
  // Sending the timer message directly runs the check on the spot, with no waiting.
  SendMessage(tip, WM_TIMER, SE_SEE_THROUGH_TIMER, 0);
  EXPECT_FALSE(m_tip->IsSeeThrough());
  EXPECT_EQ(GetWindowLongPtr(tip, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

// Regression: showing a see-through tip again forgot that it was see-through, so releasing
// Ctrl never made it opaque again.
TEST_F(ToolTipTest, ShowingASeeThroughTipAgainMakesItOpaque) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  ASSERT_EQ(m_tip->Show(ownerWindow, 0, {20, 20}, false, "hint"), 1);
  const HWND tip = m_tip->Window().GetHandle();
  g_control = true;
  SendMessage(tip, WM_TIMER, SE_SEE_THROUGH_TIMER, 0);
  ASSERT_TRUE(m_tip->IsSeeThrough());
  // Ctrl still reads as held, so it is Show itself that makes the tip opaque, not a release of the
  // key.
  ASSERT_EQ(m_tip->Show(ownerWindow, 0, {20, 20}, false, "other"), 1);
  EXPECT_FALSE(m_tip->IsSeeThrough());
  EXPECT_EQ(GetWindowLongPtr(tip, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

TEST_F(ToolTipTest, HideKeepsOrDestroysTheWindow) {
  CTestHostWindow owner;
  CSEWindow ownerWindow(owner.Handle());
  ASSERT_EQ(m_tip->Show(ownerWindow, 0, {20, 20}, false, "hint"), 1);
  const HWND tip = m_tip->Window().GetHandle();
  m_tip->Hide(false);
  EXPECT_FALSE(m_tip->IsActive());
  EXPECT_TRUE(IsWindow(tip));
  EXPECT_FALSE(IsWindowVisible(tip));
  // Destroying also works on a tip that is already hidden, and it clears the handle.
  m_tip->Hide(true);
  EXPECT_FALSE(IsWindow(tip));
  EXPECT_EQ(m_tip->Window().GetHandle(), nullptr);
}

// Regression: destroying the owner took the pop-up with it while the tip kept the handle.
TEST_F(ToolTipTest, TheTipForgetsAWindowItsOwnerTookWithIt) {
  {
    // The inner scope destroys the owner while the tip is still showing.
    CTestHostWindow owner;
    CSEWindow ownerWindow(owner.Handle());
    ASSERT_EQ(m_tip->Show(ownerWindow, 0, {20, 20}, false, "hint"), 1);
  }
  EXPECT_EQ(m_tip->Window().GetHandle(), nullptr);
  // With the handle already cleared, this must cope with having no window to destroy.
  m_tip->Hide(true);
}

TEST_F(ToolTipTest, ColoursAreOfferedToThePalette) {
  CSEPalette palette;
  m_tip->SetFrameColour(RGB(9, 9, 9));
  m_tip->EnterColours(palette, true);
  EXPECT_EQ(palette.Count(), 3);
}

}  // namespace

}  // namespace velmora
