// The auto-completion list: reading items, matching what is typed, moving, sizing in rows,
// dragging its edges, the item tip, drawing and the see-through state.
#include "view/listboxx.h"

#include <QCursor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"
#include "testkit/RecordingSurface.h"
#include "testkit/TestHostWindow.h"
#include "testkit/UiTestHelpers.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

// ControlProbe() takes no arguments, so the simulated state of the Control key has to live in a
// variable at namespace scope. SetUp() sets it back to false, which keeps one test's pressed key
// out of the next.
bool g_control = false;
bool ControlProbe() { return g_control; }

constexpr int kLineHeight = 16;

// Gives each test a new list under a real host window. The remembered row count and the key probe
// outlive a single list, so they are reset or put back here; otherwise the order of the tests
// would change their results.
class ListBoxXTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CSEListBoxX::RegisterWindowClass());
    ASSERT_TRUE(CSEToolTip::RegisterWindowClass());
    UseLayerIcons();
    CSEListBoxX::SetRememberedRows(-1);
    m_list = std::make_unique<CCompletionList>();
    m_previousProbe = SetControlKeyProbe(&ControlProbe);
    g_control = false;
  }
  void TearDown() override {
    // The list goes first because Windows refuses to unregister a class while a window of that
    // class still exists, and the two checks below would then fail.
    m_list.reset();
    SetControlKeyProbe(m_previousProbe);
    CSEListBoxX::SetRememberedRows(-1);
    EXPECT_TRUE(CSEListBoxX::UnregisterWindowClass());
    EXPECT_TRUE(CSEToolTip::UnregisterWindowClass());
  }

  // Starts the list below a caret at (x, y) of the host and loads the items.
  void Open(const std::string& items, int caseMode = 0, POINT caret = {100, 100}) {
    CSEWindow host(m_host.Handle());
    // Start() comes before the items because it cancels a running list. The 40 and the 2 are read
    // back later through StartPosition() and TypedLength(). A failed ASSERT leaves just this
    // helper; the calling test carries on.
    ASSERT_EQ(m_list->Start(host, 7, 40, caret, 2, kLineHeight, true), 1);
    m_list->LoadItemText(items.c_str(), caseMode);
  }
  // Places the frame as the editor base does (below the caret) and shows it.
  void PlaceAndShow() {
    // FittingRect() supplies the size alone; the position comes from Anchor(), with the top edge 4
    // pixels below it. The items must be loaded by then, since the fitting height depends on how
    // many there are.
    CSEListBoxX& list = m_list->List();
    RECT rect = list.FittingRect();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const POINT anchor = list.Anchor();
    list.Place({anchor.x, anchor.y + 4, anchor.x + width, anchor.y + 4 + height});
    m_list->Show(true);
  }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    char buffer[SE_LIST_ITEM_BUFFER];
    for (int i = 0; i < m_list->List().Length(); ++i) {
      m_list->List().GetValue(i, buffer, sizeof buffer);
      items.emplace_back(buffer);
    }
    return items;
  }
  // The leading zero gives the texts the same length up to 99 items, so lists of different counts
  // have comparable widths. The newline after the last item adds no empty item.
  static std::string Numbered(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += "item" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
    return text;
  }
  // Measures inside the frame, so the result can be compared directly with a multiple of the item
  // height.
  int ClientHeight() { return static_cast<int>(m_list->List().GetClientArea().bottom); }

  CTestHostWindow m_host;
  std::unique_ptr<CCompletionList> m_list;
  SEControlKeyProbe m_previousProbe = nullptr;
};

// By default a newline separates items and a tab introduces the type; an item without one has type
// -1. Empty pieces between separators are dropped. The last type mark counts: with '?' as the
// mark, "y?1?2" is the item "y?1" of type 2.
TEST_F(ListBoxXTest, ItemsAndTheirTypesAreReadWithTheSeparators) {
  Open("print\t3\nread");
  EXPECT_EQ(Items(), (std::vector<std::string>{"print", "read"}));
  EXPECT_EQ(m_list->List().TypeOf(0), 3);
  EXPECT_EQ(m_list->List().TypeOf(1), -1);
  Open("a\n\nb\n");
  EXPECT_EQ(Items(), (std::vector<std::string>{"a", "b"}));
  m_list->SetDelimiter(' ');
  m_list->SetTypeMark('?');
  Open("x?12 y?1?2 z");
  EXPECT_EQ(Items(), (std::vector<std::string>{"x", "y?1", "z"}));
  EXPECT_EQ(m_list->List().TypeOf(0), 12);
  EXPECT_EQ(m_list->List().TypeOf(1), 2);
}

// Regression: a long or odd type text overflowed a signed integer; it is now read in unsigned
// 32-bit arithmetic, the same meaningless number without undefined behaviour.
TEST_F(ListBoxXTest, ATypeTextOfLettersOrManyDigitsGivesAMeaninglessNumberWithoutOverflow) {
  // The characters are not checked for being digits: "ab" gives 49 * 10 + 50 = 540. Twenty nines
  // wrap modulo 2^32 to 1661992959, which the loop below reproduces step by step.
  Open("a\tab\nb\t99999999999999999999");
  EXPECT_EQ(m_list->List().TypeOf(0), ('a' - '0') * 10 + ('b' - '0'));
  uint32_t value = 0;
  for (int i = 0; i < 20; ++i) value = value * 10u + 9u;
  EXPECT_EQ(m_list->List().TypeOf(1), static_cast<int32_t>(value));
}

// The caseMode is -1 for lower case typed, 1 for upper case and 0 for no letter. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores and must be unique
// in its table.
struct CaseRuleCase {
  const char* name;
  std::string text;
  int caseMode;
  bool ignoreCase;
  std::vector<std::string> items;
};

class CaseRuleTest : public ListBoxXTest, public testing::WithParamInterface<CaseRuleCase> {};

// A lower-case "void" anywhere in the text, even inside "avoidance", makes the list case-sensitive
// and leaves its items as they were given. "VOID" does not count, although the item then becomes
// "void": the text is judged as it was before the conversion.
TEST_P(CaseRuleTest, VoidMakesTheListCaseSensitiveElseItemsTakeTheTypedCase) {
  const CaseRuleCase& c = GetParam();
  Open(c.text, c.caseMode);
  EXPECT_EQ(m_list->IgnoresCase(), c.ignoreCase);
  EXPECT_EQ(Items(), c.items);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CaseRuleTest,
    testing::Values(CaseRuleCase{"LowerCaseTyped", "Alpha\nBeta_2", -1, true, {"alpha", "beta_2"}},
                    CaseRuleCase{"UpperCaseTyped", "Alpha\nbeta\t4", 1, true, {"ALPHA", "BETA"}},
                    CaseRuleCase{"NoLetterTyped", "Alpha\nbeta", 0, true, {"Alpha", "beta"}},
                    CaseRuleCase{"VoidInsideAWord", "avoidance\nBeta", -1, false, {"avoidance", "Beta"}},
                    CaseRuleCase{"VoidIsCaseSensitive", "VOID\nBeta", -1, true, {"void", "beta"}}),
    [](const testing::TestParamInfo<CaseRuleCase>& info) { return std::string(info.param.name); });

// Selecting takes two steps. For "ab" the search without case finds item 0, "Abc", and then goes
// on to item 1, "abc", which also matches in case. "AB" has no exact match, so the result of the
// first step, item 0, stays.
TEST_F(ListBoxXTest, TheFirstCaseSensitiveMatchFollowsTheFirstCaseInsensitiveOne) {
  Open("Abc\nabc\nabd");
  PlaceAndShow();
  m_list->Select("ab");
  EXPECT_EQ(m_list->List().GetCurrent(), 1);
  EXPECT_FALSE(m_list->List().IsUnselected());
  m_list->Select("AB");
  EXPECT_EQ(m_list->List().GetCurrent(), 0);
  m_list->Select("abd");
  EXPECT_EQ(m_list->List().GetCurrent(), 2);
}

// Nothing starts with "c", so "beta" becomes current but counts as unselected. The first Move(1)
// therefore stays on item 1 and just highlights it. Larger moves stop at the ends: 1 + 10 gives 3,
// the last item, and 3 - 10 gives 0.
TEST_F(ListBoxXTest, WithoutAMatchTheNearestItemIsFramedAndAMoveDownHighlightsIt) {
  Open("alpha\nbeta\ndelta\ngamma");
  PlaceAndShow();
  m_list->Select("c");
  EXPECT_TRUE(m_list->HasWindow());
  EXPECT_EQ(m_list->List().GetCurrent(), 1);
  EXPECT_TRUE(m_list->List().IsUnselected());
  m_list->Move(1);
  EXPECT_EQ(m_list->List().GetCurrent(), 1);
  EXPECT_FALSE(m_list->List().IsUnselected());
  m_list->Move(10);
  EXPECT_EQ(m_list->List().GetCurrent(), 3);
  m_list->Move(-10);
  EXPECT_EQ(m_list->List().GetCurrent(), 0);
}

struct NearestCase {
  const char* name;
  const char* prefix;
  int nearest;
};

class NearestTest : public ListBoxXTest, public testing::WithParamInterface<NearestCase> {};

// In these cases the nearest item is the one that sorts just before the prefix: "dz" falls between
// "dog" and "elk" and gives item 2. Nothing sorts before "a", so it gets item 0.
TEST_P(NearestTest, TheNearestItemFollowsTheRule) {
  Open("bat\ncat\ndog\nelk\nfox");
  PlaceAndShow();
  m_list->Select(GetParam().prefix);
  EXPECT_EQ(m_list->List().GetCurrent(), GetParam().nearest);
  EXPECT_TRUE(m_list->List().IsUnselected());
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, NearestTest,
    testing::Values(NearestCase{"BeforeTheFirst", "a", 0}, NearestCase{"AfterTheLast", "z", 4},
                    NearestCase{"BetweenInitials", "dz", 2}, NearestCase{"SameInitialAfterIt", "cz", 1}),
    [](const testing::TestParamInfo<NearestCase>& info) { return std::string(info.param.name); });

TEST_F(ListBoxXTest, AutoHideAndAnEmptyPrefixCloseTheList) {
  Open("alpha\nbeta");
  PlaceAndShow();
  m_list->SetAutoHide(true);
  // No item starts with "zz". With auto-hide on, that closes the window and ends the list instead
  // of framing the nearest item.
  m_list->Select("zz");
  EXPECT_FALSE(m_list->HasWindow());
  EXPECT_FALSE(m_list->IsActive());
  Open("alpha\nbeta");
  m_list->Select("");
  EXPECT_FALSE(m_list->HasWindow());
  // A list without items has no nearest item to fall back on: the current index is -1 and the
  // window stays.
  Open("");
  m_list->Select("a");
  EXPECT_EQ(m_list->List().GetCurrent(), -1);
  EXPECT_TRUE(m_list->HasWindow());
}

// An item is read as at most 999 bytes plus the NUL, here the "a" and 998 of the 1500 "b". An
// index past the end gives an empty string. The cut item still begins with "ab" and comes first,
// so Select() takes it rather than the exact "ab".
TEST_F(ListBoxXTest, ItemsOfAThousandBytesOrMoreAreCutWhereverTheyAreRead) {
  const std::string longItem = "a" + std::string(1500, 'b');
  Open(longItem + "\nab");
  PlaceAndShow();
  char buffer[SE_LIST_ITEM_BUFFER];
  m_list->List().GetValue(0, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), longItem.substr(0, 999));
  m_list->List().GetValue(5, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  m_list->Select("ab");
  EXPECT_EQ(m_list->List().GetCurrent(), 0);
}

TEST_F(ListBoxXTest, TheListIsAsHighAsItsItemsUpToItsRowsAndThenScrolls) {
  CSEListBoxX& list = m_list->List();
  // Adjusting an empty rectangle yields the frame alone: top and left come out negative, so bottom
  // - top is the height of the upper and lower bands together.
  const RECT bands = [] {
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, WS_THICKFRAME, FALSE, WS_EX_WINDOWEDGE);
    return r;
  }();
  const int frame = bands.bottom - bands.top;
  Open(Numbered(3));
  const int itemHeight = list.ItemHeight();
  EXPECT_EQ(itemHeight, 16);
  RECT three = list.FittingRect();
  EXPECT_EQ(three.bottom - three.top, 3 * itemHeight + frame);
  Open(Numbered(8));
  RECT eight = list.FittingRect();
  EXPECT_EQ(eight.bottom - eight.top, 8 * itemHeight + frame);
  // Twenty items exceed the eight rows shown by default, so the client height stops at 8 * 16 =
  // 128 pixels. The width grows by exactly the scroll bar because the texts are as long as in the
  // list of eight.
  Open(Numbered(20));
  RECT twenty = list.FittingRect();
  EXPECT_EQ(twenty.bottom - twenty.top, 8 * itemHeight + frame);
  EXPECT_EQ((twenty.right - twenty.left) - (eight.right - eight.left), GetSystemMetrics(SM_CXVSCROLL));
  PlaceAndShow();
  EXPECT_EQ(ClientHeight(), 8 * itemHeight);
  EXPECT_NE(GetWindowLongPtr(list.GetHandle(), GWL_STYLE) & WS_VSCROLL, 0);
  // A lower limit takes effect on the next FittingRect(): 4 * 16 = 64 pixels plus the frame.
  list.LimitRows(4);
  EXPECT_EQ(list.RowLimit(), 4);
  RECT four = list.FittingRect();
  EXPECT_EQ(four.bottom - four.top, 4 * itemHeight + frame);
}

TEST_F(ListBoxXTest, SizesFollowTheFontHintAndTheImages) {
  Open("abc");
  CSEListBoxX& list = m_list->List();
  EXPECT_EQ(list.MinWidth(), 120);
  // The hint replaces the plain minimum of 120 pixels: (3 + 9) * 12 = 144.
  list.SetCharWidthHint(9);
  EXPECT_EQ(list.MinWidth(), (3 + 9) * 12);
  EXPECT_EQ(list.IconAreaWidth(), 16 + 2);
  RECT bands{0, 0, 0, 0};
  AdjustWindowRectEx(&bands, WS_THICKFRAME, FALSE, WS_EX_WINDOWEDGE);
  // The left band is negative, so subtracting it adds the frame's width. With a band of -8, for
  // example, the indent is 18 + 2 + 8 - 1 = 27 pixels.
  EXPECT_EQ(list.TextIndentFromEdge(), 18 + 2 - bands.left - 1);
  // Without images the icon column disappears completely, its 2 extra pixels included, and the row
  // height is the line height given to Start().
  list.DropTypeImages();
  EXPECT_EQ(list.IconAreaWidth(), 0);
  EXPECT_EQ(list.ItemHeight(), kLineHeight);
}

TEST_F(ListBoxXTest, ADraggedSizeSnapsToRowsAndCarriesOverToTheNextList) {
  Open(Numbered(20));
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  const int itemHeight = list.ItemHeight();
  const RECT start = list.GetWindowArea();
  QCursor::setPos(start.left + 30, start.bottom - 1);
  list.BeginEdgeDrag(HTBOTTOM);
  // Three and a bit rows up: snapped to five rows.
  QCursor::setPos(start.left + 30, start.bottom - 1 - 3 * itemHeight - itemHeight / 4);
  // The message carries position 0, so the size can come only from the real cursor set above. The
  // list was 128 pixels high and the cursor went up 48 + 4, which leaves 76; the nearest whole
  // number of rows is five, or 80 pixels.
  SendMessage(list.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, 0);
  EXPECT_EQ(ClientHeight(), 5 * itemHeight);
  SendMessage(list.GetHandle(), WM_LBUTTONUP, 0, 0);
  m_list->Cancel();
  EXPECT_EQ(CSEListBoxX::RememberedRows(), 5);
  // A new list of twenty items would take eight rows by default. It opens with five because the
  // dragged size is kept outside the single list, in static state of the class.
  Open(Numbered(20));
  RECT next = m_list->List().FittingRect();
  RECT bands{0, 0, 0, 0};
  AdjustWindowRectEx(&bands, WS_THICKFRAME, FALSE, WS_EX_WINDOWEDGE);
  EXPECT_EQ(next.bottom - next.top, 5 * itemHeight + bands.bottom - bands.top);
}

// Regression: every closed list was remembered, so a list of three items made every later list
// three rows high.
TEST_F(ListBoxXTest, AListTheUserDidNotResizeLeavesTheNextListsRowsAlone) {
  Open(Numbered(3));
  PlaceAndShow();
  m_list->Cancel();
  EXPECT_EQ(CSEListBoxX::RememberedRows(), -1);
  Open(Numbered(20));
  PlaceAndShow();
  // With nothing remembered, the list of twenty gets its default of 8 * 16 = 128 pixels, not the
  // 48 of the short list before it.
  EXPECT_EQ(ClientHeight(), 8 * m_list->List().ItemHeight());
}

TEST_F(ListBoxXTest, ADragStaysWithinTheMinimumAndMaximumSizes) {
  std::string items;
  // Twelve items are more than the eight rows shown at first, so the list has room to grow as well
  // as to shrink.
  for (int i = 10; i < 22; ++i) items += "a_rather_long_function_name_" + std::to_string(i) + "\n";
  Open(items);
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  const int itemHeight = list.ItemHeight();
  const RECT start = list.GetWindowArea();
  QCursor::setPos(start.right - 1, start.bottom - 1);
  list.BeginEdgeDrag(HTBOTTOMRIGHT);
  // Far beyond the limits on purpose. The height stops at twelve rows, one per item, and the width
  // at GetMaxSize(). The second DoResize() continues the same drag in the other direction and
  // stops at five rows, 80 pixels, and at GetMinSize().
  QCursor::setPos(start.right + 3000, start.bottom + 3000);
  list.DoResize();
  EXPECT_EQ(ClientHeight(), 12 * itemHeight);
  EXPECT_EQ(list.GetWindowArea().right - list.GetWindowArea().left, list.GetMaxSize().cx);
  QCursor::setPos(start.right - 3000, start.top - 3000);
  list.DoResize();
  EXPECT_EQ(ClientHeight(), 5 * itemHeight);
  EXPECT_EQ(list.GetWindowArea().right - list.GetWindowArea().left, list.GetMinSize().cx);
}

struct EdgeCase {
  const char* name;
  bool listBelowCaret;
  // A point of the frame's band: 0 left, 1 top, 2 right, 3 bottom.
  int side;
  LRESULT expected;
};

class EdgeLockTest : public ListBoxXTest, public testing::WithParamInterface<EdgeCase> {};

// The left edge and the edge facing the caret are locked and answer HTERROR, so a drag cannot pull
// the list away from the text it belongs to. Which of top and bottom is locked depends on whether
// the list lies below or above its anchor.
TEST_P(EdgeLockTest, EdgesLockByTheAnchorsSide) {
  const EdgeCase& c = GetParam();
  // The caret is at y = 300, lower than in the other tests, to leave room above it for the eight
  // rows (128 pixels) and the frame.
  Open(Numbered(12), 0, {100, 300});
  CSEListBoxX& list = m_list->List();
  const RECT fit = list.FittingRect();
  const POINT anchor = list.Anchor();
  const int height = fit.bottom - fit.top;
  const int top = c.listBelowCaret ? anchor.y + 4 : anchor.y - 4 - height;
  list.Place({anchor.x, top, anchor.x + (fit.right - fit.left), top + height});
  m_list->Show(true);
  const RECT w = list.GetWindowArea();
  const int midX = (w.left + w.right) / 2;
  const int midY = (w.top + w.bottom) / 2;
  // A RECT's right and bottom lie just outside the window, hence the - 1 for those two sides. The
  // order of the points must match the numbering of EdgeCase::side.
  const POINT points[4] = {{w.left, midY}, {midX, w.top}, {w.right - 1, midY}, {midX, w.bottom - 1}};
  const POINT p = points[c.side];
  EXPECT_EQ(SendMessage(list.GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sides, EdgeLockTest,
                         testing::Values(EdgeCase{"LeftNeverBelow", true, 0, HTERROR},
                                         EdgeCase{"LeftNeverAbove", false, 0, HTERROR},
                                         EdgeCase{"TopLockedBelowTheCaret", true, 1, HTERROR},
                                         EdgeCase{"TopFreeAboveTheCaret", false, 1, HTTOP},
                                         EdgeCase{"BottomFreeBelowTheCaret", true, 3, HTBOTTOM},
                                         EdgeCase{"BottomLockedAboveTheCaret", false, 3, HTERROR},
                                         EdgeCase{"RightAlwaysFree", true, 2, HTRIGHT}),
                         [](const testing::TestParamInfo<EdgeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ListBoxXTest, TheItemTipOpensBesideTheCurrentItemOrOnTheLeftWithoutRoom) {
  CViewStyle style;
  style.lineHeight = kLineHeight;
  m_list->SetItemTipViewStyle(&style);
  m_list->SetItemTipCodePage(65001);
  Open(Numbered(12));
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  list.SetCurrent(2, false);
  ASSERT_EQ(list.ShowItemTip("about item02"), 1);
  const HWND tip = list.ItemTip().Window().GetHandle();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT frame = list.GetWindowArea();
  POINT origin{0, 0};
  ClientToScreen(list.GetHandle(), &origin);
  RECT tipRect{};
  ASSERT_TRUE(GetWindowRect(tip, &tipRect));
  // The tip's position is reckoned from the client origin, not from the frame. With an origin of
  // 108 and a frame 150 wide, the tip starts at 108 - 5 + 150 + 4 = 257.
  EXPECT_EQ(tipRect.left, origin.x - 5 + (frame.right - frame.left) + 4);
  // The tip lines up with the current row: item 2 lies two rows, or 32 pixels, below the client
  // origin, since the list has not scrolled.
  EXPECT_EQ(tipRect.top, origin.y + 2 * list.ItemHeight());
  EXPECT_EQ(list.ItemTip().StartPosition(), 2);

  // Moved to the desktop's right edge: the tip goes to the left of the list.
  const RECT desktop = GetDesktopRectAt(origin);
  const int width = frame.right - frame.left;
  // Place() itself moves the open tip along; ShowItemTip() is not called again. No room is left on
  // the right, so the tip's right edge ends 5 pixels before the client origin.
  list.Place({desktop.right - width, frame.top, desktop.right, frame.bottom});
  frame = list.GetWindowArea();
  origin = {0, 0};
  ClientToScreen(list.GetHandle(), &origin);
  ASSERT_TRUE(GetWindowRect(tip, &tipRect));
  const int tipWidth = tipRect.right - tipRect.left;
  EXPECT_EQ(tipRect.left, origin.x - 5 - tipWidth);

  // An empty text hides the tip but still answers 1. The answer 0 is kept for a list without a
  // current item, as the last check shows.
  EXPECT_EQ(list.ShowItemTip(""), 1);
  EXPECT_FALSE(IsWindowVisible(tip));
  list.SetCurrent(-1, false);
  EXPECT_EQ(list.ShowItemTip("x"), 0);
}

TEST_F(ListBoxXTest, TheCurrentItemIsHighlightedTheNearestOnlyFramedAndTypedItemsShowTheirImage) {
  Open("alpha\t1\nbeta\ngamma");
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const HICON icon = CreateIconFromImage(image);
  m_list->List().SetTypeImage(1, icon);
  // The caller's icon is gone before the list paints, yet the image must still appear at 1,0 in
  // the check below.
  DestroyIcon(icon);
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  const int itemHeight = list.ItemHeight();
  list.SetCurrent(1, false);
  CRecordingSurface surface(8);
  CSEDC dc(&surface);
  list.Paint(dc);
  // A recorded fill ends in a space and the colour as six hex digits, so comparing the end of the
  // line finds highlight fills wherever they were drawn.
  const std::string highlight = " " + [] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", GetSysColor(COLOR_HIGHLIGHT));
    return std::string(hex);
  }();
  std::vector<std::string> fills = surface.Lines("Fill");
  auto highlighted = [&] {
    int count = 0;
    for (const std::string& fill : surface.Lines("Fill"))
      count += fill.size() >= highlight.size() &&
               fill.compare(fill.size() - highlight.size(), highlight.size(), highlight) == 0;
    return count;
  };
  EXPECT_EQ(highlighted(), 1);
  ASSERT_EQ(surface.Lines("FocusFrame").size(), 1u);
  // The frame starts at x = 18, after the icon column, and covers row 1 from y = 16 to 32.
  EXPECT_EQ(surface.Lines("FocusFrame")[0], "FocusFrame 18," + std::to_string(itemHeight) + "," +
                                                std::to_string(list.GetClientArea().right) + "," +
                                                std::to_string(2 * itemHeight));
  EXPECT_EQ(surface.Lines("Icon"), (std::vector<std::string>{"Icon 1,0 16x16"}));
  // Without clearing, the lines of the first paint would be counted again. Painted as unselected,
  // the same item keeps its focus frame but loses the highlight fill.
  surface.Clear();
  list.SetCurrent(1, true);
  list.Paint(dc);
  EXPECT_EQ(highlighted(), 0);
  EXPECT_EQ(surface.Lines("FocusFrame").size(), 1u);
}

TEST_F(ListBoxXTest, ALongItemEndsInAnEllipsis) {
  Open("short\n" + std::string(400, 'w'));
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  const RECT frame = list.GetWindowArea();
  // Narrowed to 200 pixels, the row cannot hold 400 letters. The recorded text is quoted, so the
  // search for w..." also proves that the dots stand at the very end.
  list.Place({frame.left, frame.top, frame.left + 200, frame.bottom});
  CRecordingSurface surface(8);
  CSEDC dc(&surface);
  list.Paint(dc);
  const std::vector<std::string> texts = surface.Lines("Text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("w...\""), std::string::npos) << texts[1];
}

struct ActionLog {
  int selections = 0;
  int doubleClicks = 0;
};

TEST_F(ListBoxXTest, ClicksSelectAndDoubleClicksRunTheirAction) {
  Open(Numbered(5));
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  ActionLog log;
  list.BindSelectionChange([](void* data) { ++static_cast<ActionLog*>(data)->selections; }, &log);
  list.BindDoubleClick([](void* data) { ++static_cast<ActionLog*>(data)->doubleClicks; }, &log);
  list.SetCurrent(0, true);
  // Selecting from code may have run the action as well; the reset leaves just the click to be
  // counted.
  log.selections = 0;
  // Two pixels into the fourth row: 3 * 16 + 2 = 50, and 50 / 16 gives item 3.
  const int y = 3 * list.ItemHeight() + 2;
  SendMessage(list.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, y));
  EXPECT_EQ(list.GetCurrent(), 3);
  EXPECT_FALSE(list.IsUnselected());
  EXPECT_EQ(log.selections, 1);
  SendMessage(list.GetHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, y));
  EXPECT_EQ(log.doubleClicks, 1);
  // The 3 is MA_NOACTIVATE: a click in the list does not activate its window, so the user can go
  // on typing in the editor.
  EXPECT_EQ(SendMessage(list.GetHandle(), WM_MOUSEACTIVATE, 0, 0), 3);
}

TEST_F(ListBoxXTest, MovingFarDownBringsTheItemToTheMiddle) {
  Open(Numbered(40));
  PlaceAndShow();
  CSEListBoxX& list = m_list->List();
  m_list->Move(20);
  EXPECT_EQ(list.GetCurrent(), 20);
  // Eight rows are visible, so the top becomes 20 - 7 / 2 = 17 with three rows above the item and
  // four below. Moving up to item 2, above the visible rows, scrolls just far enough to make it
  // the first row.
  EXPECT_EQ(list.TopIndex(), 20 - (8 - 1) / 2);
  m_list->Move(-18);
  EXPECT_EQ(list.TopIndex(), 2);
}

TEST_F(ListBoxXTest, HoldingControlMakesTheListSeeThroughAndReleasingItRestoresIt) {
  Open("alpha");
  PlaceAndShow();
  const HWND frame = m_list->List().GetHandle();
  g_control = true;
  // Pressing the key sends the list no message here; the list has to notice it while events run.
  // For the release the timer message is sent directly, which saves a second wait.
  ASSERT_TRUE(RunEventsUntil([&] { return m_list->List().IsSeeThrough(); }));
  EXPECT_NE(GetWindowLongPtr(frame, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  g_control = false;
  SendMessage(frame, WM_TIMER, SE_SEE_THROUGH_TIMER, 0);
  EXPECT_FALSE(m_list->List().IsSeeThrough());
  EXPECT_EQ(GetWindowLongPtr(frame, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

TEST_F(ListBoxXTest, ClosersAndAcceptorsAreSetsOfAtMost63Bytes) {
  EXPECT_TRUE(m_list->IsAcceptor(' '));
  EXPECT_FALSE(m_list->IsCloser('('));
  EXPECT_FALSE(m_list->IsAcceptor(0));
  // The 63 letters fill the set, so the "(" after them is dropped without an error.
  const std::string many = std::string(63, 'a') + "()";
  m_list->SetClosers(many.c_str());
  EXPECT_TRUE(m_list->IsCloser('a'));
  EXPECT_FALSE(m_list->IsCloser('('));
  m_list->SetAcceptors("(.");
  // Only the low byte is compared: 0x100 + '.' is 302, and its low byte is 46, the full stop.
  // Setting the acceptors replaces the old set, so the space no longer counts.
  EXPECT_TRUE(m_list->IsAcceptor(0x100 + '.'));
  EXPECT_FALSE(m_list->IsAcceptor(' '));
}

TEST_F(ListBoxXTest, StartCancelsARunningListAndCancelWithoutAWindowDoesNothing) {
  EXPECT_EQ(m_list->Cancel(), 0);
  Open("alpha");
  EXPECT_TRUE(m_list->IsActive());
  EXPECT_EQ(m_list->StartPosition(), 40);
  EXPECT_EQ(m_list->TypedLength(), 2);
  const HWND first = m_list->List().GetHandle();
  // Starting again must destroy the first window, not merely hide it, and the items of the first
  // list must not mix with the new ones.
  Open("beta");
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(Items(), (std::vector<std::string>{"beta"}));
}

// Regression: the host's destruction took the frame with it while the list kept the handle.
TEST_F(ListBoxXTest, TheListForgetsAFrameItsParentTookWithIt) {
  CViewStyle style;
  m_list->SetItemTipViewStyle(&style);
  {
    // The host lives in an inner scope so that it is destroyed while the list still exists.
    // Windows then destroys the frame and the tip with it, and both handles must be cleared
    // without a call to Cancel().
    CTestHostWindow host;
    CSEWindow parent(host.Handle());
    ASSERT_EQ(m_list->Start(parent, 1, 0, {10, 10}, 2, kLineHeight, false), 1);
    m_list->LoadItemText("alpha\nbeta", 0);
    m_list->Show(true);
    ASSERT_EQ(m_list->List().ShowItemTip("about alpha"), 1);
  }
  EXPECT_FALSE(m_list->HasWindow());
  EXPECT_EQ(m_list->List().ItemTip().Window().GetHandle(), nullptr);
  EXPECT_EQ(m_list->Cancel(), 0);
}

TEST(ListItemsTest, TheStoreGrowsInItsSteps) {
  CListItems items;
  const char* first = items.CopyText("abc", 3);
  EXPECT_EQ(items.TextCapacity(), 8192u);
  items.Add(first, 1);
  EXPECT_EQ(items.EntryCapacity(), 1024);
  const std::string big(9000, 'x');
  items.CopyText(big.c_str(), static_cast<int>(big.size()));
  // Each text takes its length plus a NUL: 4 + 9001 = 9005 bytes. Twice that is 18010, rounded up
  // to a multiple of 8192: 24576.
  EXPECT_EQ(items.TextCapacity(), (2 * (4 + 9001) + 8191) / 8192 * 8192);
  // This item was added before the text store grew, so it must still be readable after the growth.
  EXPECT_STREQ(items.Get(0), "abc");
  for (int i = 1; i < 1025; ++i) items.Add(items.Get(0), i);
  // Entry 1025 no longer fits in 1024. The same doubling and rounding applies: 2 * 1025 = 2050,
  // rounded up in steps of 1024 to 3072.
  EXPECT_EQ(items.EntryCapacity(), 3072);
  EXPECT_EQ(items.TypeOf(1024), 1024);
  EXPECT_EQ(items.Get(1025), nullptr);
  EXPECT_EQ(items.TypeOf(-1), -1);
}

}  // namespace

}  // namespace velmora
