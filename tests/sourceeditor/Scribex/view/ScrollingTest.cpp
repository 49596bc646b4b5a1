// Scrolling and the caret policies: which lines the view shows after the caret moves, the
// horizontal offset, points and positions, scroll bars and revealing lines.
#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"

namespace velmora {

namespace {

// 100 lines of 70 characters; ten whole lines fit the 160-pixel view and 47 characters its
// 382-pixel text area.
class ScrollingTest : public EditorFixture {
 protected:
  // The last line has no line end, which keeps the count at exactly 100. Line n starts at n * 71,
  // and the whole text is 7099 characters long.
  void SetUp() override {
    EditorFixture::SetUp();
    std::string text;
    for (int line = 0; line < 100; ++line) {
      text += std::string(70, static_cast<char>('a' + line % 26));
      if (line < 99) text += '\n';
    }
    SetText(text);
  }
  int StartOf(int line) { return Doc().LineStart(line); }
};

// Lines count from 0. With ten whole rows the last full page starts at 100 - 10 = 90, and the
// horizontal page is 399 less the left margins, 382 pixels.
TEST_F(ScrollingTest, GeometryOfTheView) {
  EXPECT_EQ(Editor().CountWholeRows(false), 10);
  EXPECT_EQ(Editor().PageLines(), 9);
  EXPECT_EQ(Editor().MaxFirstRow(), 90);
  const RECT text = Editor().TextAreaRect();
  EXPECT_EQ(text.left, kMargins);
  EXPECT_EQ(text.right, 399);
  EXPECT_EQ(Editor().vertical.maximum, 99);
  EXPECT_EQ(Editor().vertical.page, 10);
  EXPECT_EQ(Editor().horizontal.maximum, 2000);
  EXPECT_EQ(Editor().horizontal.page, 382);
  Editor().SetStopAtLastLine(false);
  EXPECT_EQ(Editor().MaxFirstRow(), 99);
  Editor().ScrollToLine(99, true);
  EXPECT_EQ(Editor().firstRowShown, 99);
  // Turning the stop back on moves the view at once, from 99 to 90, and the scroll bar with it.
  Editor().SetStopAtLastLine(true);
  EXPECT_EQ(Editor().firstRowShown, 90);
  EXPECT_EQ(Editor().vertical.position, 90);
}

// The rule and zone are the vertical caret policy, the zone being counted in lines. The view
// starts with line top as its first row, and newTop is the first row expected once the caret is on
// caretLine.
struct VerticalCase {
  const char* name;
  int rule;
  int zone;
  int top;
  int caretLine;
  int newTop;
};

class VerticalPolicyTest : public ScrollingTest, public testing::WithParamInterface<VerticalCase> {};

// The rule and the starting row are set before the caret moves, because the result depends on
// where the caret lies relative to the rows already shown. The scroll bar has to end on the same
// row as the view.
TEST_P(VerticalPolicyTest, TheViewMovesAsThePolicySays) {
  const VerticalCase& c = GetParam();
  Editor().caretRuleY = c.rule;
  Editor().caretZoneY = c.zone;
  Editor().ScrollToLine(c.top, true);
  Editor().SetSelection(StartOf(c.caretLine), StartOf(c.caretLine));
  Editor().BringCaretIntoView(true, true, false);
  EXPECT_EQ(Editor().firstRowShown, c.newTop);
  EXPECT_EQ(Editor().vertical.position, c.newTop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerticalPolicyTest,
    testing::Values(
        VerticalCase{"DefaultBelowShowsTheLastWholeLine", SE_POLICY_EVEN, 0, 0, 15, 6},
        VerticalCase{"DefaultAboveShowsTheFirstLine", SE_POLICY_EVEN, 0, 20, 5, 5},
        VerticalCase{"DefaultVisibleStays", SE_POLICY_EVEN, 0, 0, 5, 0},
        VerticalCase{"UnevenBelowPutsTheCaretOnTop", 0, 0, 0, 15, 15},
        VerticalCase{"StrictEvenRecentresAVisibleCaret", SE_POLICY_STRICT | SE_POLICY_EVEN, 0, 0, 7, 3},
        VerticalCase{"StrictUnevenPutsTheCaretOnTop", SE_POLICY_STRICT, 0, 0, 5, 5},
        VerticalCase{"JumpEvenCentresACaretOutside", SE_POLICY_JUMP | SE_POLICY_EVEN, 0, 0, 15, 11},
        VerticalCase{"JumpLeavesAVisibleCaret", SE_POLICY_JUMP | SE_POLICY_EVEN, 0, 0, 5, 0},
        VerticalCase{"ZoneEvenStepsTheZoneBelow", SE_POLICY_ZONE | SE_POLICY_EVEN, 3, 0, 15, 9},
        VerticalCase{"ZoneEvenStepsTheZoneAbove", SE_POLICY_ZONE | SE_POLICY_EVEN, 3, 20, 10, 7},
        VerticalCase{"ZoneUnevenWidensTheBottomStep", SE_POLICY_ZONE, 3, 0, 15, 12},
        VerticalCase{"ZoneJumpStepsThreeZones", SE_POLICY_ZONE | SE_POLICY_JUMP | SE_POLICY_EVEN, 2, 0, 15,
                     10},
        VerticalCase{"StrictZoneKeepsTheCaretOutOfTheTopZone",
                     SE_POLICY_ZONE | SE_POLICY_STRICT | SE_POLICY_EVEN, 2, 10, 11, 9},
        VerticalCase{"StrictZoneKeepsTheCaretOutOfTheBottomZone",
                     SE_POLICY_ZONE | SE_POLICY_STRICT | SE_POLICY_EVEN, 2, 10, 18, 11},
        VerticalCase{"TheLastLineStopsAtTheBottom", SE_POLICY_EVEN, 0, 0, 99, 90}),
    [](const testing::TestParamInfo<VerticalCase>& info) { return std::string(info.param.name); });

// Offsets are in pixels, the caret column in characters of 8 pixels.
struct HorizontalCase {
  const char* name;
  int rule;
  int shape;
  int offset;
  int caretColumn;
  int newOffset;
};

class HorizontalPolicyTest : public ScrollingTest, public testing::WithParamInterface<HorizontalCase> {};

TEST_P(HorizontalPolicyTest, TheTextShiftsAsThePolicySays) {
  const HorizontalCase& c = GetParam();
  Editor().caretRuleX = c.rule;
  Editor().viewSettings.caretShape = c.shape;
  Editor().horizontalShift = c.offset;
  Editor().SetSelection(c.caretColumn, c.caretColumn);
  Editor().BringCaretIntoView(true, false, true);
  EXPECT_EQ(Editor().horizontalShift, c.newOffset);
  // The starting offset is written straight to the field, without telling the scroll bar. When
  // nothing has to move, the bar is therefore expected still at 0.
  EXPECT_EQ(Editor().horizontal.position, c.newOffset == c.offset ? 0 : c.newOffset);
}

// Column 48 is at x 384 and the area is 382 wide, so just enough is 384 - 382 + 1 = 3. Column 60
// is at 480 and needs 99, already more than the step of 50; a block caret adds its own width of 8,
// giving 107. The centred case leaves the caret at 240 - 51 = 189, about half of 382.
INSTANTIATE_TEST_SUITE_P(
    Table, HorizontalPolicyTest,
    testing::Values(
        HorizontalCase{"DefaultScrollsFiftyPastTheRightEdge", SE_POLICY_ZONE | SE_POLICY_EVEN, 1, 0, 48, 50},
        HorizontalCase{"DefaultScrollsFurtherForACaretFarOutside", SE_POLICY_ZONE | SE_POLICY_EVEN, 1, 0, 60,
                       99},
        HorizontalCase{"ABlockCaretScrollsOneCharacterMore", SE_POLICY_ZONE | SE_POLICY_EVEN, 2, 0, 60, 107},
        HorizontalCase{"DefaultBackToTheStart", SE_POLICY_ZONE | SE_POLICY_EVEN, 1, 200, 0, 0},
        HorizontalCase{"VisibleCaretStays", SE_POLICY_ZONE | SE_POLICY_EVEN, 1, 0, 20, 0},
        HorizontalCase{"NoPolicyScrollsJustEnough", 0, 1, 0, 48, 3},
        HorizontalCase{"StrictEvenCentresTheCaret", SE_POLICY_STRICT | SE_POLICY_EVEN, 1, 0, 30, 51}),
    [](const testing::TestParamInfo<HorizontalCase>& info) { return std::string(info.param.name); });

TEST_F(ScrollingTest, WhileWrappingTheTextNeverShiftsSideways) {
  Editor().SetLineWrapping(SE_WRAP_WORD);
  // The wrap is carried out now, so the caret is placed among wrapped rows. Unwrapped, column 60
  // would lie at 480 pixels, outside the 382-pixel area, and call for a shift.
  Editor().WrapPendingLines(true, -1);
  Editor().SetSelection(60, 60);
  Editor().BringCaretIntoView(true, true, true);
  EXPECT_EQ(Editor().horizontalShift, 0);
  Editor().ScrollToX(100);
  EXPECT_EQ(Editor().horizontalShift, 0);
  EXPECT_EQ(Editor().horizontal.maximum, 0);
}

TEST_F(ScrollingTest, TheCaretPlacedFollowsTheDropMark) {
  Editor().SetFocusFlag(true);
  Editor().dropMarkPos = StartOf(30);
  Editor().BringCaretIntoView(true, true, false);
  EXPECT_EQ(Editor().firstRowShown, 21);
}

// The point is in client pixels, and top is the first row shown. The two expected values are for
// the lenient and the strict lookup of the same point; -1 means that no position is given.
struct PointCase {
  const char* name;
  POINT point;
  int top;
  // Positions count from this line's start; kEnd is the document's end.
  int line;
  int position;
  int strict;
};

// Larger than the 7099 characters of the text, so it cannot be mistaken for a real offset.
constexpr int kEnd = 100000;
constexpr int kMargins = EditorFixture::kMargins;

class PointTest : public ScrollingTest, public testing::WithParamInterface<PointCase> {
 protected:
  // Deleting 67 characters from the line's start keeps its line end, so there are still 100 lines
  // and 90 remains a valid top row.
  void SetUp() override {
    ScrollingTest::SetUp();
    // Line 95 is short: three characters.
    Doc().DeleteChars(StartOf(95), 67);
  }
};

TEST_P(PointTest, ThePositionIsTheCharacterUnderThePoint) {
  const PointCase& c = GetParam();
  Editor().ScrollToLine(c.top, true);
  // A top row that had been clamped would make the expected positions meaningless, so the test
  // stops here.
  ASSERT_EQ(Editor().firstRowShown, c.top);
  // Negative values pass through unchanged, kEnd becomes the document's length, and the others are
  // added to the start of the case's line.
  const auto expect = [&](int value) {
    if (value < 0) return value;
    return value == kEnd ? Doc().Length() : StartOf(c.line) + value;
  };
  EXPECT_EQ(Editor().PositionAtPoint(c.point), expect(c.position));
  EXPECT_EQ(Editor().PositionAtPointStrict(c.point), expect(c.strict));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PointTest,
    testing::Values(PointCase{"LeftHalfOfACharacter", {kMargins + 8 + 1, 3}, 0, 0, 1, 1},
                    PointCase{"RightHalfOfACharacterIsStillThatCharacter", {kMargins + 8 + 7, 3}, 0, 0, 1, 1},
                    PointCase{"SecondRow", {kMargins + 1, 16 + 3}, 0, 1, 0, 0},
                    PointCase{"BeyondAShortLineIsItsEnd", {kMargins + 60, 5 * 16 + 3}, 90, 95, 3, -1},
                    PointCase{"InTheMarginIsTheLineStart", {5, 3}, 0, 0, 0, -1},
                    PointCase{"AboveTheViewIsTheLineAbove", {kMargins + 1, -1}, 5, 4, 0, -1},
                    PointCase{"TwoLinesAboveRoundsDown", {kMargins + 1, -17}, 5, 3, 0, -1},
                    PointCase{"BelowTheLastLineIsTheEnd", {kMargins + 1, 16 * 10 + 3}, 90, 0, kEnd, -1},
                    PointCase{"InTheRightMarginIsRefused", {399, 3}, 0, 0, 47, -1}),
    [](const testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

TEST_F(ScrollingTest, PositionsAndPointsConvertBothWays) {
  Editor().ScrollToLine(10, true);
  EXPECT_EQ(Editor().ClientPointOf(StartOf(12) + 3).x, kMargins + 3 * kAdvance);
  EXPECT_EQ(Editor().ClientPointOf(StartOf(12) + 3).y, 2 * kLineHeight);
  EXPECT_EQ(Editor().ClientPointOf(-1).x, 0);
  EXPECT_EQ(Editor().ColumnX(StartOf(12) + 3), 3 * kAdvance);
  EXPECT_EQ(Editor().LineAtPoint({kMargins, 3 * kLineHeight + 1}), 13);
  EXPECT_EQ(Editor().RowOfPosition(StartOf(12) + 3), 12);
  // A shift of 16 pixels is two characters, so column 3 appears one character from the margin.
  // ColumnX measures from the line's start and does not change.
  Editor().horizontalShift = 16;
  EXPECT_EQ(Editor().ClientPointOf(StartOf(12) + 3).x, kMargins + kAdvance);
  EXPECT_EQ(Editor().ColumnX(StartOf(12) + 3), 3 * kAdvance);
  // PositionAtX goes to the nearest character boundary, unlike PositionAtPoint: 27 pixels is below
  // the middle of character 3, at 28, and gives 3, while 29 gives 4. Far beyond the text it stops
  // at the line's end.
  EXPECT_EQ(Editor().PositionAtX(12, 3 * kAdvance + 3), StartOf(12) + 3);
  EXPECT_EQ(Editor().PositionAtX(12, 3 * kAdvance + 5), StartOf(12) + 4);
  EXPECT_EQ(Editor().PositionAtX(12, 100000), StartOf(12) + 70);
}

// A move of 5 lines is logged as a pixel scroll of -5. The next one, 25 lines, exceeds the ten
// rows in view and adds no entry. A negative line stops at 0.
TEST_F(ScrollingTest, ScrollingFarRepaintsAndNearScrollsThePixels) {
  Editor().ScrollToLine(5, true);
  ASSERT_EQ(Editor().scrolledBy, (std::vector<int>{-5}));
  Editor().ScrollToLine(30, true);
  EXPECT_EQ(Editor().scrolledBy.size(), 1u);
  EXPECT_EQ(Editor().firstRowShown, 30);
  EXPECT_EQ(Editor().firstRowPos, StartOf(30));
  Editor().ScrollToLine(-4, true);
  EXPECT_EQ(Editor().firstRowShown, 0);
}

// The first argument is columns, the second lines. Going back five columns from an offset of two
// stops at 0.
TEST_F(ScrollingTest, LineScrollMovesLinesThenColumnsOfOneSpace) {
  EXPECT_EQ(Editor().LineScroll(2, 3), 1);
  EXPECT_EQ(Editor().firstRowShown, 3);
  EXPECT_EQ(Editor().horizontalShift, 2 * kAdvance);
  EXPECT_EQ(Editor().horizontal.position, 2 * kAdvance);
  Editor().LineScroll(-5, 0);
  EXPECT_EQ(Editor().horizontalShift, 0);
}

// Fifty lines remain, so the last full page starts at 50 - 10 = 40, and the bar's maximum is the
// last line, 49.
TEST_F(ScrollingTest, RemovingLinesClampsTheTopLine) {
  Editor().ScrollToLine(90, true);
  Doc().DeleteChars(0, StartOf(50));
  EXPECT_EQ(Editor().firstRowShown, 40);
  EXPECT_EQ(Editor().vertical.maximum, 49);
}

// Like the vertical caret cases, but for a given line and the separate rule used when revealing
// lines; the caret plays no part in the expected row.
struct RevealCase {
  const char* name;
  int rule;
  int zone;
  int top;
  int line;
  int newTop;
};

class RevealTest : public ScrollingTest, public testing::WithParamInterface<RevealCase> {};

TEST_P(RevealTest, ALineIsBroughtIntoViewByTheVisiblePolicy) {
  const RevealCase& c = GetParam();
  Editor().revealRule = c.rule;
  Editor().revealZone = c.zone;
  Editor().ScrollToLine(c.top, true);
  Editor().RevealLine(c.line, true);
  EXPECT_EQ(Editor().firstRowShown, c.newTop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RevealTest,
    testing::Values(RevealCase{"VisibleLineStays", 0, 0, 0, 5, 0},
                    RevealCase{"HiddenBelowIsCentred", 0, 0, 0, 50, 46},
                    RevealCase{"StrictCentresAVisibleLine", SE_POLICY_STRICT, 0, 0, 5, 1},
                    RevealCase{"StrictCentresAVisibleLineFurtherDown", SE_POLICY_STRICT, 0, 20, 30, 26},
                    RevealCase{"ZoneBelow", SE_POLICY_ZONE, 3, 0, 50, 44},
                    RevealCase{"ZoneAbove", SE_POLICY_ZONE, 3, 60, 50, 47},
                    RevealCase{"StrictZoneKeepsTheTopZone", SE_POLICY_ZONE | SE_POLICY_STRICT, 3, 20, 21,
                               18}),
    [](const testing::TestParamInfo<RevealCase>& info) { return std::string(info.param.name); });

TEST_F(ScrollingTest, RevealingAFoldedLineExpandsItsHeaders) {
  Doc().SetLevel(10, SE_FOLD_HEADER_FLAG);
  for (int line = 11; line < 20; ++line) Doc().SetLevel(line, 1);
  Editor().FlipFold(10);
  ASSERT_FALSE(Editor().rowMap.IsShown(15));
  Editor().RevealLine(15, false);
  EXPECT_TRUE(Editor().rowMap.IsShown(15));
  EXPECT_TRUE(Editor().rowMap.IsExpanded(10));
}

TEST_F(ScrollingTest, AScrollWidthBelowOneIsRefused) {
  // The refused width raises one assertion, which has to be announced to the fixture before the
  // call.
  m_expectedAssertions = 1;
  Editor().SetScrollableWidth(0);
  EXPECT_EQ(Editor().scrollableWidth, 2000);
  // An accepted width also resets the widest line measured so far, so the field gets a value other
  // than 0 first.
  Editor().widestLineDrawn = 700;
  Editor().SetScrollableWidth(900);
  EXPECT_EQ(Editor().scrollableWidth, 900);
  EXPECT_EQ(Editor().widestLineDrawn, 0);
  EXPECT_EQ(Editor().horizontal.maximum, 900);
}

// A hidden bar is given an empty range, so its maximum drops to 0.
TEST_F(ScrollingTest, HidingAScrollBarTellsTheWindow) {
  Editor().SetVerticalBarShown(false);
  EXPECT_EQ(Editor().vertical.maximum, 0);
  Editor().SetHorizontalBarShown(false);
  EXPECT_EQ(Editor().horizontal.maximum, 0);
}

TEST_F(ScrollingTest, ZoomRestylesAndTellsTheHost) {
  Editor().SetZoom(6);
  // The line height is read only after the metrics are brought up to date for the new zoom; it
  // grows from 16 to 24.
  Editor().EnsureStyleMetrics();
  EXPECT_EQ(Editor().viewSettings.lineHeight, 24);
  EXPECT_EQ(Received(EDN_ZOOM_CHANGED).size(), 1u);
}

}  // namespace

}  // namespace velmora
