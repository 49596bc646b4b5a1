// Selection, caret movement and the mouse: primitives, protected text, clicks and their
// counts, margins, drags, hot spots and indicators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"

namespace velmora {

namespace {

// Drives the editor's pointer methods directly with made-up points and times, then reads the
// selection, capture and drag state back from its fields. No real mouse is involved, so a double
// click is simply a flag on the press.
class SelectionMouseTest : public EditorFixture {
 protected:
  // Editor coordinates of a character column on a display row (no scrolling).
  static POINT Cell(int column, int row) { return At(column, row); }
  void Press(POINT point, bool doubleClick = false, bool shift = false, bool ctrl = false, bool alt = false) {
    Editor().PointerPress(point, ++m_time, doubleClick, shift, ctrl, alt);
  }
  void Release(POINT point, bool ctrl = false) { Editor().PointerRelease(point, ++m_time, ctrl); }
  // Captured moves are applied every second time: a move and a repeat apply it once.
  void Drag(POINT point) {
    Editor().PointerMove(point);
    Editor().PointerMove(point);
  }
  // The caret comes first and the anchor second, here and in Selection(), so Pair{5, 0} is a
  // selection made forwards and Pair{0, 5} one made backwards.
  void Select(int caret, int anchor) { Editor().SetSelection(caret, anchor); }
  std::pair<int, int> Selection() { return {Editor().caretPos, Editor().anchor}; }

  // Raised by one for each press and release, so that events never share a time or run backwards.
  int m_time = 1000;
};

using Pair = std::pair<int, int>;

TEST_F(SelectionMouseTest, SelectAllPutsTheCaretFirstAndTheAnchorLast) {
  SetText("abc");
  Editor().SelectAll();
  EXPECT_EQ(Selection(), (Pair{0, 3}));
}

// The caret starts at "from" with nothing selected, is asked to go to "to" and must end at
// "landsAt".
struct ProtectedCase {
  const char* name;
  int from;
  int to;
  int landsAt;
};

class ProtectedTextTest : public SelectionMouseTest, public testing::WithParamInterface<ProtectedCase> {};

TEST_P(ProtectedTextTest, TheCaretSkipsProtectedText) {
  const ProtectedCase& c = GetParam();
  SetText("0123456789");
  // Four characters get style 10, so the protected text runs from 4 up to, but not including, 8.
  Doc().BeginStylingAt(4);
  Doc().StyleNextRun(4, 10);
  Editor().viewSettings.StyleAt(10)->changeable = 0;
  // The style was changed directly in the settings, so its metrics are dropped and rebuilt before
  // the caret moves.
  Editor().ResetStyleMetrics();
  Editor().EnsureStyleMetrics();
  Select(c.from, c.from);
  Editor().MoveCaretTo(c.to, 0, true);
  EXPECT_EQ(Editor().caretPos, c.landsAt);
}

// The edges 4 and 8 are allowed places, the positions between them are not. A move to 5 from the
// left goes on to 8, a move to 7 from the right goes back to 4, and a move to 4 stops there.
INSTANTIATE_TEST_SUITE_P(Table, ProtectedTextTest,
                         testing::Values(ProtectedCase{"RightIntoTheStartStopsBeforeIt", 3, 4, 4},
                                         ProtectedCase{"RightFromItsStartJumpsOver", 4, 5, 8},
                                         ProtectedCase{"LeftFromItsEndJumpsBack", 8, 7, 4},
                                         ProtectedCase{"OutsideItMovesFreely", 1, 2, 2}),
                         [](const testing::TestParamInfo<ProtectedCase>& info) {
                           return std::string(info.param.name);
                         });

// Invisible text counts as protected, just like text that cannot be changed. It covers 4 and 5: a
// selection of 0 to 3 stays clear of it, while 0 to 5 takes in one of its characters and so offers
// no text for the clipboard.
TEST_F(SelectionMouseTest, ProtectedTextInTheSelectionIsFound) {
  SetText("0123456789");
  Doc().BeginStylingAt(4);
  Doc().StyleNextRun(2, 10);
  Editor().viewSettings.StyleAt(10)->visible = 0;
  Editor().ResetStyleMetrics();
  Editor().EnsureStyleMetrics();
  Select(3, 0);
  EXPECT_FALSE(Editor().SelectionHasProtectedStyle());
  EXPECT_TRUE(Editor().ClipboardHasText());
  Select(5, 0);
  EXPECT_TRUE(Editor().SelectionHasProtectedStyle());
  EXPECT_FALSE(Editor().ClipboardHasText());
}

TEST_F(SelectionMouseTest, ADoubleClickSelectsAWordAndAThirdClickPlacesTheCaret) {
  SetText("hello world");
  Press(Cell(2, 0));
  Release(Cell(2, 0));
  Press(Cell(2, 0), true);
  EXPECT_EQ(Selection(), (Pair{5, 0}));
  // The unit is 1 while selecting by words, 0 by characters and 2 by lines.
  EXPECT_EQ(Editor().mouseSelectUnit, 1);
  EXPECT_EQ(Received(EDN_DOUBLE_CLICK).size(), 1u);
  // The notification gives the clicked position, not the start or end of the selected word.
  EXPECT_EQ(Received(EDN_DOUBLE_CLICK)[0].position, 2);
  Release(Cell(2, 0));
  EXPECT_EQ(Selection(), (Pair{5, 0}));
  // The third click presses on the selection: the release leaves the caret there.
  Press(Cell(3, 0));
  EXPECT_EQ(Editor().mouseSelectUnit, 0);
  Release(Cell(3, 0));
  EXPECT_EQ(Selection(), (Pair{3, 3}));
}

// The double click selects "one", 0 to 3. Position 9 lies inside "three", so the caret goes to
// that word's end, 13, while the anchor stays at the start of the first word.
TEST_F(SelectionMouseTest, ADragAfterADoubleClickExtendsByWords) {
  SetText("one two three four");
  Press(Cell(1, 0));
  Press(Cell(1, 0), true);
  Drag(Cell(9, 0));
  EXPECT_EQ(Selection(), (Pair{13, 0}));
}

TEST_F(SelectionMouseTest, AClickInTheLineNumberMarginSelectsLinesAndShiftExtends) {
  SetText("l0\nl1\nl2\nl3\nl4\nl5\nl6");
  Editor().viewSettings.margins[0] = {1, 24, 0, 0};
  // The margin was set directly in the settings, so the layout must be refreshed before presses at
  // x = 10 can land in it.
  Editor().ResetStylesAndRepaint();
  const auto start = [&](int line) { return Doc().LineStart(line); };
  // The y coordinate is four pixels into row 2. A line is selected with its line end: the anchor
  // goes to its start, 6, and the caret to the start of the next line, 9.
  Press({10, 2 * kLineHeight + 4});
  EXPECT_EQ(Selection(), (Pair{start(3), start(2)}));
  EXPECT_EQ(Editor().mouseSelectUnit, 2);
  EXPECT_TRUE(Editor().IsMouseCaptured());
  Release({10, 2 * kLineHeight + 4});
  Press({10, 5 * kLineHeight + 4}, false, true);
  EXPECT_EQ(Selection(), (Pair{start(6), start(2)}));
  Release({10, 5 * kLineHeight + 4});
  // A double click there: the first press selected lines, so the second leaves an empty
  // selection at the position under the click.
  Press({10, 4 * kLineHeight + 4}, true);
  EXPECT_EQ(Selection(), (Pair{start(4), start(4)}));
  Release({10, 4 * kLineHeight + 4});
  // A drag in the margin selects whole lines.
  Press({10, 1 * kLineHeight + 4});
  Drag({10, 3 * kLineHeight + 4});
  EXPECT_EQ(Selection(), (Pair{start(4), start(1)}));
  Release({10, 3 * kLineHeight + 4});
  // Ctrl selects the whole document, with the caret at the start as SelectAll leaves it.
  Press({10, 4}, false, false, true);
  EXPECT_EQ(Selection(), (Pair{0, Doc().Length()}));
}

// The press drops the old selection and puts the caret at the start of the pressed line, 4. The
// mouse is not captured, so no drag can follow from here.
TEST_F(SelectionMouseTest, AClickInAMarkerMarginMovesTheCaretAndSelectsNothing) {
  SetText("abc\ndef");
  Select(1, 0);
  Press({8, kLineHeight + 4});
  EXPECT_EQ(Selection(), (Pair{4, 4}));
  EXPECT_EQ(Received(EDN_MARKER_MARGIN_PRESSED).size(), 1u);
  EXPECT_FALSE(Editor().IsMouseCaptured());
}

// The extension waits for the release: after the press the selection is still empty at 2, and only
// then does the caret go to 6 with the anchor kept.
TEST_F(SelectionMouseTest, AShiftPressKeepsTheCaretAndTheReleaseExtends) {
  SetText("0123456789");
  Select(2, 2);
  Press(Cell(6, 0), false, true);
  EXPECT_EQ(Selection(), (Pair{2, 2}));
  Release(Cell(6, 0));
  EXPECT_EQ(Selection(), (Pair{6, 2}));
}

TEST_F(SelectionMouseTest, AnAltDragMakesARectangleAndAStreamMoveUndoesIt) {
  SetText("abcdef\nghijkl\nmnopqr");
  Press(Cell(1, 0), false, false, false, true);
  Drag(Cell(4, 2));
  EXPECT_EQ(Editor().selectionShape, SE_SEL_RECTANGLE);
  Release(Cell(4, 2));
  // The corners of the rectangle are kept as x coordinates within the text, without the margins:
  // columns 1 and 4.
  EXPECT_EQ(Editor().anchorColumnX, kAdvance);
  EXPECT_EQ(Editor().caretColumnX, 4 * kAdvance);
  CSelectionLines pieces(Editor());
  // Piece 1 is the rectangle's part of the second line. That line starts at 7, so columns 1 to 4
  // are positions 8 to 11.
  pieces.SetAt(1);
  EXPECT_EQ(pieces.start, 8);
  EXPECT_EQ(pieces.end, 11);
  // Shift+Right: one step extending as a stream.
  Editor().MoveCaretTo(Editor().caretPos + 1, 1, true);
  EXPECT_EQ(Editor().selectionShape, SE_SEL_STREAM);
}

// A press on the selection must not change it yet, because it may be the start of a drag. Phase 1
// means waiting: a move of 3 pixels is still taken for a click, one of 5 starts the drag.
TEST_F(SelectionMouseTest, APressOnTheSelectionStartsADragOnceTheMouseMovesFarEnough) {
  SetText("abcdefghij");
  Select(6, 0);
  Press(Cell(2, 0));
  EXPECT_EQ(Editor().dragPhase, 1);
  EXPECT_EQ(Selection(), (Pair{6, 0}));
  EXPECT_TRUE(Editor().IsMouseCaptured());
  POINT near = Cell(2, 0);
  near.x += 3;
  Editor().PointerMove(near);
  EXPECT_EQ(Editor().dragsStarted, 0);
  POINT far = Cell(2, 0);
  far.x += 5;
  Editor().PointerMove(far);
  EXPECT_EQ(Editor().dragsStarted, 1);
  // Starting the drag gives up the capture that the press took.
  EXPECT_FALSE(Editor().IsMouseCaptured());
  EXPECT_EQ(Editor().dropMarkPos, 3);
}

// Without a move in between, the waiting drag turns out to be a click: the release drops the
// selection and ends the phase.
TEST_F(SelectionMouseTest, APressAndReleaseOnTheSelectionPlacesTheCaret) {
  SetText("abcdefghij");
  Select(6, 0);
  Press(Cell(3, 0));
  Release(Cell(3, 0));
  EXPECT_EQ(Selection(), (Pair{3, 3}));
  EXPECT_EQ(Editor().dragPhase, 0);
}

TEST_F(SelectionMouseTest, ADropOfThisWindowsTextMovesIt) {
  SetText("abc XYZ def");
  Select(7, 4);
  // The state of a drag under way is set up by hand, with the text, its start, phase 2 and the
  // capture, so that the release is treated as a drop.
  Editor().drag.Set("XYZ", 4, 0, 0, false, false);
  Editor().dragPhase = 2;
  Editor().ChangeMouseCapture(true);
  Release(Cell(10, 0));
  // Taking "XYZ" out from 4 shifts everything after it by three, so the drop at 10 becomes an
  // insertion at 7, just before the "f". The moved text is then selected from 7 to 10.
  EXPECT_EQ(std::string(Doc().Buffer().ContiguousBytes()), "abc  deXYZf");
  EXPECT_EQ(Selection(), (Pair{7, 10}));
  EXPECT_TRUE(Editor().drag.Empty());
}

TEST_F(SelectionMouseTest, ACapturedDragBelowTheViewScrolls) {
  std::string text;
  for (int line = 0; line < 40; ++line) text += "line\n";
  SetText(text);
  Press(Cell(1, 2));
  // The point is below the last row. The view follows until the caret's line is the tenth row
  // shown, which is the last one.
  Drag({kMargins + 4, 200});
  EXPECT_GT(Editor().firstRowShown, 0);
  EXPECT_EQ(Editor().rowMap.DocLineOfRow(Editor().firstRowShown + 9),
            Doc().LineFromPosition(Editor().caretPos));
  // The tick keeps scrolling while the mouse stays there.
  const int top = Editor().firstRowShown;
  for (int tick = 0; tick < 4; ++tick) Editor().TimerTick();
  EXPECT_GT(Editor().firstRowShown, top);
}

// A separate editor is used because the rows expected here depend on a height of exactly 20 lines.
TEST_F(SelectionMouseTest, GoToLineWithCentreBringsTheLineTowardsTheMiddle) {
  std::string text;
  for (int line = 0; line < 1000; ++line) text += "line\n";
  CTestEditor tall(m_host, 400, 20 * kLineHeight);
  tall.MeasureWith(&m_fixed);
  tall.SetText(text.c_str());
  tall.GoToLine(500, true);
  EXPECT_EQ(tall.caretPos, tall.Document().LineStart(500));
  // The caret went to line 510 first and was made visible there.
  EXPECT_EQ(tall.firstRowShown, 491);
  tall.GoToLine(100, true);
  EXPECT_EQ(tall.firstRowShown, 90);
  // A line beyond the last one takes the caret to the end of the document.
  tall.GoToLine(2000, false);
  EXPECT_EQ(tall.caretPos, tall.Document().Length());
}

TEST_F(SelectionMouseTest, EveryCaretMoveIsReportedEvenWhenItStays) {
  SetText("abc");
  Select(3, 3);
  // Position 4 is past the end of the text, so the caret is held at 3, where it already was. The
  // notification is sent all the same.
  Editor().MoveCaretTo(4, 0, true);
  const auto moved = Received(EDN_CARET_MOVED);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].position, 3);
}

// The x of column 6 survives the short line: the caret stops at the end of "ab", 11, and returns
// to column 6 on the third line, at 18. A last argument of 1 extends, so the anchor stays at 18.
TEST_F(SelectionMouseTest, VerticalMovesKeepTheRememberedX) {
  SetText("abcdefgh\nab\nabcdefgh");
  Select(6, 6);
  Editor().RememberCaretX();
  Editor().MoveVertically(1, 0);
  EXPECT_EQ(Editor().caretPos, 11);
  Editor().MoveVertically(1, 0);
  EXPECT_EQ(Editor().caretPos, 18);
  Editor().MoveVertically(-1, 1);
  EXPECT_EQ(Selection(), (Pair{11, 18}));
  // Up from the first row goes to the document's start.
  Select(2, 2);
  Editor().MoveVertically(-1, 0);
  EXPECT_EQ(Editor().caretPos, 0);
}

TEST_F(SelectionMouseTest, APageStepMovesTheViewAndTheCaretTogether) {
  std::string text;
  for (int line = 0; line < 50; ++line) text += "line\n";
  SetText(text);
  // Set by hand to the x of column 0, since the page step places the caret by the remembered x.
  Editor().rememberedCaretX = kMargins;
  Editor().CaretPageStep(1, 0, false);
  // The view shows ten rows and a page is nine, so the old last row stays in view as the first.
  EXPECT_EQ(Editor().firstRowShown, 9);
  EXPECT_EQ(Doc().LineFromPosition(Editor().caretPos), 9);
  // Stuttered: first to the bottom of the page, then a page on.
  Select(0, 0);
  Editor().ScrollToLine(0, true);
  Editor().CaretPageStep(1, 0, true);
  EXPECT_EQ(Editor().firstRowShown, 0);
  EXPECT_EQ(Doc().LineFromPosition(Editor().caretPos), 9);
}

TEST_F(SelectionMouseTest, HiddenLinesAreSteppedOver) {
  SetText("a\nb\nc\nd\ne");
  Editor().HideLineRange(1, 3);
  EXPECT_EQ(Editor().VisiblePosition(Doc().LineStart(2), 1), Doc().LineStart(4));
  EXPECT_EQ(Editor().VisiblePosition(Doc().LineStart(2), -1), 1);
  EXPECT_EQ(Editor().VisiblePosition(Doc().LineStart(4), 1), Doc().LineStart(4));
}

// The whole run of the hot style is lit, 4 to 8, and not just the character under the mouse; -1
// means that no link is lit. The click notification carries the clicked position and the modifier
// keys.
TEST_F(SelectionMouseTest, HotSpotsAreReportedAndLitUnderTheMouse) {
  SetText("see link here");
  Doc().BeginStylingAt(4);
  Doc().StyleNextRun(4, 12);
  Editor().viewSettings.StyleAt(12)->hotSpot = 1;
  Editor().PointerMove(Cell(5, 0));
  EXPECT_EQ(Editor().cursorsShown.back(), SE_CURSOR_HAND);
  EXPECT_EQ(Editor().liveLinkFrom, 4);
  EXPECT_EQ(Editor().liveLinkTo, 8);
  Editor().PointerMove(Cell(10, 0));
  EXPECT_EQ(Editor().cursorsShown.back(), SE_CURSOR_TEXT);
  EXPECT_EQ(Editor().liveLinkFrom, -1);
  Press(Cell(5, 0), false, false, true);
  const auto clicks = Received(EDN_LINK_CLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].position, 5);
  EXPECT_EQ(clicks[0].keyFlags, EDN_KEY_CTRL);
  Release(Cell(5, 0));
  Press(Cell(5, 0), true);
  EXPECT_EQ(Received(EDN_LINK_DOUBLE_CLICK).size(), 1u);
}

// The indicator covers 3 but not 0 or 6. Once a press on it has been reported, the next release is
// reported too, even outside it, with the position of the release. That uses up the pairing: a
// later press and release at 0 adds nothing.
TEST_F(SelectionMouseTest, AnIndicatorPressIsPairedWithOneRelease) {
  SetText("abcdefgh");
  Doc().Decorations().SelectIndicator(3);
  Doc().FillIndicatorRange(2, 1, 3);
  Press(Cell(0, 0));
  Release(Cell(0, 0));
  EXPECT_TRUE(Received(EDN_MOUSE_DOWN_ON_INDICATOR).empty());
  EXPECT_TRUE(Received(EDN_MOUSE_UP_AFTER_INDICATOR).empty());
  Press(Cell(3, 0), false, true);
  Release(Cell(6, 0));
  const auto down = Received(EDN_MOUSE_DOWN_ON_INDICATOR);
  const auto up = Received(EDN_MOUSE_UP_AFTER_INDICATOR);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].position, 3);
  EXPECT_EQ(down[0].keyFlags, EDN_KEY_SHIFT);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].position, 6);
  Press(Cell(0, 0));
  Release(Cell(0, 0));
  EXPECT_EQ(Received(EDN_MOUSE_UP_AFTER_INDICATOR).size(), 1u);
}

// The arrow is shown over the margin and over selected text, where a press could start a drag, and
// the text cursor elsewhere.
TEST_F(SelectionMouseTest, CursorsFollowTheMouseOverMarginsAndTheSelection) {
  SetText("abcdef");
  Select(4, 0);
  Editor().PointerMove({5, 4});
  Editor().PointerMove(Cell(1, 0));
  Editor().PointerMove(Cell(5, 0));
  EXPECT_EQ(Editor().cursorsShown, (std::vector<int>{SE_CURSOR_ARROW, SE_CURSOR_ARROW, SE_CURSOR_TEXT}));
  // A shape set by the host takes the place of the text cursor that was chosen at the same point
  // before.
  Editor().pointerShape = 4;
  Editor().PointerMove(Cell(5, 0));
  EXPECT_EQ(Editor().cursorsShown.back(), 4);
}

}  // namespace

}  // namespace velmora
