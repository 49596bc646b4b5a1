// The editor core: a new editor, following document changes, binding documents, highlighted
// lines, the tick with its hover and caret blink, and recording.
#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"

namespace velmora {

namespace {

using EditorCoreTest = EditorFixture;

// Pins the starting values that the other tests build on without setting them. A highlighted line
// of -1 means none, and the row map has to begin as the identity.
TEST_F(EditorCoreTest, ANewEditorHasAnEmptyDocumentAndStreamSelection) {
  EXPECT_EQ(Doc().Length(), 0);
  EXPECT_EQ(Editor().caretPos, 0);
  EXPECT_EQ(Editor().anchor, 0);
  EXPECT_EQ(Editor().selectionShape, SE_SEL_STREAM);
  EXPECT_EQ(Editor().changeReportMask, 0xFFFF);
  EXPECT_EQ(Editor().highlightLine1, -1);
  EXPECT_EQ(Editor().highlightLine2, -1);
  EXPECT_EQ(Editor().wrapPixelWidth, 0x7FFFFFF);
  EXPECT_EQ(Editor().layoutStore.Level(), SE_CACHE_CARET);
  EXPECT_EQ(Editor().positionCache.SlotCount(), 1024);
  EXPECT_EQ(Editor().caret.period, 500);
  EXPECT_TRUE(Editor().rowMap.IsIdentity());
  EXPECT_EQ(Editor().viewSettings.lineHeight, kLineHeight);
  EXPECT_EQ(Editor().viewSettings.fixedColumnWidth, kMargins);
}

// One edit and where the caret and anchor must end up. An insertion takes its bytes from a
// three-byte text, so its length can be at most 3.
struct MoveCase {
  const char* name;
  int caret;
  int anchor;
  bool insert;
  int position;
  int length;
  int caretAfter;
  int anchorAfter;
};

class SelectionFollowsTest : public EditorFixture, public testing::WithParamInterface<MoveCase> {};

// An insertion moves a position only when it lies strictly before it: at 5, caret 5 stays. A
// deletion pulls positions inside its range to its start and moves later ones back by its length:
// removing 5 at 3 takes 12 to 7, and both 6 and 8 to 3. The document is edited directly, so the
// moves come from the editor following its document, not from an editing command.
TEST_P(SelectionFollowsTest, CaretAndAnchorMoveByTheRules) {
  const MoveCase& c = GetParam();
  SetText("0123456789abcdef");
  Editor().SetSelection(c.caret, c.anchor);
  if (c.insert) {
    ASSERT_TRUE(Doc().InsertString(c.position, "xyz", c.length));
  } else {
    ASSERT_TRUE(Doc().DeleteChars(c.position, c.length));
  }
  EXPECT_EQ(Editor().caretPos, c.caretAfter);
  EXPECT_EQ(Editor().anchor, c.anchorAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionFollowsTest,
    testing::Values(MoveCase{"InsertAtTheCaretLeavesItBefore", 5, 5, true, 5, 1, 5, 5},
                    MoveCase{"InsertBeforeMovesBoth", 5, 8, true, 3, 2, 7, 10},
                    MoveCase{"InsertBetweenMovesTheLaterOnly", 5, 8, true, 6, 3, 5, 11},
                    MoveCase{"InsertAfterMovesNothing", 5, 8, true, 9, 3, 5, 8},
                    MoveCase{"DeleteAroundTheCaretMovesItToTheStart", 6, 6, false, 3, 5, 3, 3},
                    MoveCase{"DeleteBeforeTheCaretMovesItBack", 10, 10, false, 3, 5, 5, 5},
                    MoveCase{"DeleteEndingAtTheCaretMovesItToTheStart", 8, 8, false, 3, 5, 3, 3},
                    MoveCase{"DeleteStartingAtTheCaretKeepsIt", 3, 12, false, 3, 5, 3, 7},
                    MoveCase{"DeleteAfterMovesNothing", 2, 1, false, 3, 5, 2, 1}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// The line and the line count change expected in the notice sent before the deletion.
struct ComingDeleteCase {
  const char* name;
  int position;
  int length;
  int line;
  int lineCountDelta;
};

class ComingDeleteTest : public EditorFixture, public testing::WithParamInterface<ComingDeleteCase> {};

TEST_P(ComingDeleteTest, TheNoticeNamesTheWholeLinesThatGo) {
  const ComingDeleteCase& c = GetParam();
  SetText("ab\ncd\nef");
  m_host.Clear();
  ASSERT_TRUE(Doc().DeleteChars(c.position, c.length));
  const auto changes = Received(EDN_DOCUMENT_CHANGED);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].changeFlags & EDMOD_BEFORE_DELETE, EDMOD_BEFORE_DELETE);
  EXPECT_EQ(changes[0].line, c.line);
  EXPECT_EQ(changes[0].lineCountDelta, c.lineCountDelta);
  EXPECT_EQ(changes[1].changeFlags & EDMOD_TEXT_DELETED, EDMOD_TEXT_DELETED);
  // The later notice names the line the position itself is on: 0 for the deletion at 1, where the
  // early notice said 1.
  EXPECT_EQ(changes[1].line, Doc().LineFromPosition(c.position));
}

INSTANTIATE_TEST_SUITE_P(Table, ComingDeleteTest,
                         testing::Values(ComingDeleteCase{"AWholeLine", 3, 3, 1, -1},
                                         ComingDeleteCase{"AcrossALineEnd", 1, 3, 1, 0},
                                         ComingDeleteCase{"TwoWholeLines", 0, 6, 0, -2},
                                         ComingDeleteCase{"ToTheEnd", 5, 3, 2, -1}),
                         [](const testing::TestParamInfo<ComingDeleteCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(EditorCoreTest, AChangeReachesTheHostAsCommandAndNotification) {
  SetText("ab\ncd");
  m_host.Clear();
  ASSERT_TRUE(Doc().InsertString(4, "XY\n", 3));
  const auto changes = Received(EDN_DOCUMENT_CHANGED);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].changeFlags & EDMOD_TEXT_INSERTED, EDMOD_TEXT_INSERTED);
  EXPECT_EQ(changes[1].position, 4);
  EXPECT_EQ(changes[1].length, 3);
  EXPECT_EQ(changes[1].lineCountDelta, 1);
  EXPECT_EQ(changes[1].line, 1);
  EXPECT_EQ(m_host.Notifications().back().record.code, EDN_DOCUMENT_CHANGED);
  EXPECT_EQ(m_host.Notifications().back().text, "XY\n");
  ASSERT_EQ(m_host.Commands().size(), 2u);
  EXPECT_EQ(m_host.Commands()[0].code, static_cast<int>(EDN_COMMAND_CHANGE));
  EXPECT_EQ(m_host.Commands()[0].id, CTestEditor::kControlId);
  EXPECT_EQ(Editor().rowMap.DocLineCount(), 3);
}

// The mask silences both the notifications and the commands. The caret still moves from 6 to 9 and
// the row map gains its line, so following the document must not depend on what is reported.
TEST_F(EditorCoreTest, WithAMaskOfZeroTheHostHearsNothingButTheViewFollows) {
  SetText("0123456789");
  Editor().SetSelection(6, 6);
  Editor().changeReportMask = 0;
  m_host.Clear();
  ASSERT_TRUE(Doc().InsertString(2, "ab\n", 3));
  EXPECT_TRUE(Received(EDN_DOCUMENT_CHANGED).empty());
  EXPECT_TRUE(m_host.Commands().empty());
  EXPECT_EQ(Editor().caretPos, 9);
  EXPECT_EQ(Editor().rowMap.DocLineCount(), 2);
}

// Styling gives a single notice, with none ahead of it, and no change command, since the text is
// the same.
TEST_F(EditorCoreTest, StyleChangesReachTheHostWithoutAChangeCommand) {
  SetText("0123456789");
  m_host.Clear();
  Doc().BeginStylingAt(0);
  Doc().StyleNextRun(4, 7);
  EXPECT_EQ(Received(EDN_DOCUMENT_CHANGED).size(), 1u);
  EXPECT_TRUE(m_host.Commands().empty());
}

// The top row keeps showing the same text: three lines added above take it from 20 to 23, and the
// recorded thumb follows. The deletion removes "a" and "b" with their line ends, four bytes but
// two lines, so the row goes back to 21.
TEST_F(EditorCoreTest, LinesAddedAboveTheViewMoveTheTopLine) {
  std::string text;
  for (int line = 0; line < 50; ++line) text += "line\n";
  SetText(text);
  Editor().ScrollToLine(20, true);
  ASSERT_TRUE(Doc().InsertString(Doc().LineStart(2), "a\nb\nc\n", 6));
  EXPECT_EQ(Editor().firstRowShown, 23);
  EXPECT_EQ(Editor().vertical.position, 23);
  ASSERT_TRUE(Doc().DeleteChars(Doc().LineStart(2), 4));
  EXPECT_EQ(Editor().firstRowShown, 21);
  // Below the view nothing moves.
  ASSERT_TRUE(Doc().InsertString(Doc().LineStart(45), "x\n", 2));
  EXPECT_EQ(Editor().firstRowShown, 21);
}

TEST_F(EditorCoreTest, HidingLinesMakesEditsReportThatTheyTouchThem) {
  SetText("a\nb\nc\nd");
  Editor().HideLineRange(1, 2);
  m_host.Clear();
  ASSERT_TRUE(Doc().InsertString(1, "xy", 2));
  ASSERT_TRUE(Doc().DeleteChars(0, 2));
  const auto touched = Received(EDN_HIDDEN_LINES_TOUCHED);
  ASSERT_EQ(touched.size(), 2u);
  EXPECT_EQ(touched[0].position, 1);
  EXPECT_EQ(touched[0].length, 0);
  EXPECT_EQ(touched[1].position, 0);
  EXPECT_EQ(touched[1].length, 2);
}

// The first edit after the save point loses it, once. An edit refused because the buffer is
// read-only returns false, and the attempt is still reported.
TEST_F(EditorCoreTest, SavePointAndReadOnlyAttemptsAreReported) {
  SetText("abc");
  Doc().SetSavePoint();
  m_host.Clear();
  ASSERT_TRUE(Doc().InsertString(0, "x", 1));
  EXPECT_EQ(Received(EDN_SAVED_STATE_LOST).size(), 1u);
  Doc().Buffer().SetReadOnly(true);
  EXPECT_FALSE(Doc().InsertString(0, "y", 1));
  EXPECT_EQ(Received(EDN_READ_ONLY_EDIT_TRIED).size(), 1u);
}

TEST_F(EditorCoreTest, BindingADocumentKeepsItsOtherHoldersAndDropsTheOld) {
  auto* shared = new CSEDocument();
  // The test's own reference. Without it the document would not outlive the editor's letting go,
  // and the last part of the test would touch a deleted object.
  shared->AddRef();
  ASSERT_TRUE(shared->InsertString(0, "one\ntwo\nthree", 13));
  SetText("old text");
  Editor().SetSelection(3, 1);
  // Caret 3 and anchor 1 belong to the old text, so binding sets both to 0 and builds the row map
  // anew for the three lines.
  Editor().BindDocument(shared);
  EXPECT_EQ(&Doc(), shared);
  EXPECT_EQ(Editor().caretPos, 0);
  EXPECT_EQ(Editor().anchor, 0);
  EXPECT_EQ(Editor().rowMap.DocLineCount(), 3);
  // A change by the other holder reaches this editor.
  m_host.Clear();
  ASSERT_TRUE(shared->InsertString(0, "0\n", 2));
  EXPECT_EQ(Editor().rowMap.DocLineCount(), 4);
  EXPECT_FALSE(Received(EDN_DOCUMENT_CHANGED).empty());
  // Binding null gives the editor a new empty document, which still counts as one line.
  Editor().BindDocument(nullptr);
  EXPECT_EQ(Doc().Length(), 0);
  EXPECT_EQ(Editor().rowMap.DocLineCount(), 1);
  // The editor let go: the document lives on with the test's reference alone.
  m_host.Clear();
  ASSERT_TRUE(shared->InsertString(0, "x", 1));
  EXPECT_TRUE(m_host.Notifications().empty());
  // Zero shows that the editor gave back its reference. The document must not be used after this.
  EXPECT_EQ(shared->Release(), 0);
}

// A marker is placed on one line and then cleared, on a line or everywhere; the clear line has no
// part in the second form.
struct HighlightCase {
  const char* name;
  int marker;
  int placeLine;
  int clearLine;
  bool everywhere;
  int slot1;
  int slot2;
  bool repainted;
};

class HighlightLineTest : public EditorFixture, public testing::WithParamInterface<HighlightCase> {};

// Marker 13 owns the first slot and 14 the second; 12 touches neither. Clearing empties a slot
// only if the line matches the one it holds: 13 placed on 4 and cleared on 5 stays at 4. The
// recorded areas are dropped after the placing, so that a repaint found at the end comes from the
// clearing alone.
TEST_P(HighlightLineTest, MarkersThirteenAndFourteenKeepTheirSlots) {
  const HighlightCase& c = GetParam();
  Editor().NoteMarkerPlaced(c.placeLine, c.marker);
  Editor().invalidated.clear();
  if (c.everywhere) {
    Editor().NoteMarkerClearedEverywhere(c.marker);
  } else {
    Editor().NoteMarkerCleared(c.clearLine, c.marker);
  }
  EXPECT_EQ(Editor().highlightLine1, c.slot1);
  EXPECT_EQ(Editor().highlightLine2, c.slot2);
  EXPECT_EQ(!Editor().invalidated.empty(), c.repainted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HighlightLineTest,
    testing::Values(HighlightCase{"ClearOnAnotherLineKeepsTheSlot", 13, 4, 5, false, 4, -1, false},
                    HighlightCase{"ClearOnItsLineEmptiesTheSlot", 13, 4, 4, false, -1, -1, true},
                    HighlightCase{"FourteenHasTheSecondSlot", 14, 6, 5, false, -1, 6, false},
                    HighlightCase{"ClearEverywhereEmptiesTheSlot", 14, 6, 0, true, -1, -1, true},
                    HighlightCase{"OtherMarkersLeaveTheSlots", 12, 6, 6, false, -1, -1, false}),
    [](const testing::TestParamInfo<HighlightCase>& info) { return std::string(info.param.name); });

TEST_F(EditorCoreTest, APressClearsTheSecondHighlightedLineWithoutRepaint) {
  SetText("abc\ndef");
  Editor().NoteMarkerPlaced(1, 14);
  Editor().PointerPress(At(1, 0), 0, false, false, false, false);
  EXPECT_EQ(Editor().highlightLine2, -1);
}

// The delay is 300 and a tick takes off 100: the first two ticks stay silent and the third reports
// the hover, with the position and point under the mouse. The delay is set before the dwell is
// restarted, so that the countdown begins from it. A mouse move ends the hover and loads the
// countdown with 300 again.
TEST_F(EditorCoreTest, HoverBeginsAfterTheDelayAndEndsWhenTheMouseMoves) {
  SetText("hover here");
  Editor().hoverDelay = 300;
  Editor().cursorPoint = At(2, 0);
  Editor().RestartDwell(true);
  m_host.Clear();
  Editor().TimerTick();
  Editor().TimerTick();
  EXPECT_TRUE(Received(EDN_HOVER_BEGAN).empty());
  Editor().TimerTick();
  const auto began = Received(EDN_HOVER_BEGAN);
  ASSERT_EQ(began.size(), 1u);
  EXPECT_EQ(began[0].position, 2);
  EXPECT_EQ(began[0].x, At(2, 0).x);
  EXPECT_EQ(Editor().hoverActive, 1);
  // No second hover until the mouse moves.
  Editor().TimerTick();
  EXPECT_EQ(Received(EDN_HOVER_BEGAN).size(), 1u);
  Editor().PointerMove(At(5, 0));
  ASSERT_EQ(Received(EDN_HOVER_ENDED).size(), 1u);
  EXPECT_EQ(Editor().hoverActive, 0);
  EXPECT_EQ(Editor().hoverCountdown, 300);
}

// With the default delay even 200 ticks bring no hover. With a delay of 100 one tick would be
// enough, so the silence while captured is due to the capture, and the first tick after the
// release reports it.
TEST_F(EditorCoreTest, NoHoverWithTheDefaultDelayOrWhileTheMouseIsCaptured) {
  SetText("text");
  for (int tick = 0; tick < 200; ++tick) Editor().TimerTick();
  EXPECT_TRUE(Received(EDN_HOVER_BEGAN).empty());
  Editor().hoverDelay = 100;
  Editor().RestartDwell(true);
  Editor().ChangeMouseCapture(true);
  Editor().TimerTick();
  EXPECT_TRUE(Received(EDN_HOVER_BEGAN).empty());
  Editor().ChangeMouseCapture(false);
  Editor().TimerTick();
  EXPECT_EQ(Received(EDN_HOVER_BEGAN).size(), 1u);
}

// The period is 500 and a tick counts 100, so four ticks leave the caret on and the fifth turns it
// off. The recorded areas are cleared just before that tick to show that the blink itself asks for
// a repaint. Focus reaches the host as two commands, gained and then lost.
TEST_F(EditorCoreTest, TheCaretBlinksEveryPeriodWhileFocused) {
  SetText("abc");
  m_host.Clear();
  Editor().SetFocusFlag(true);
  EXPECT_TRUE(Editor().tickTimerOn);
  EXPECT_EQ(Editor().caret.active, 1);
  EXPECT_EQ(Editor().caret.on, 1);
  for (int tick = 0; tick < 4; ++tick) Editor().TimerTick();
  EXPECT_EQ(Editor().caret.on, 1);
  Editor().invalidated.clear();
  Editor().TimerTick();
  EXPECT_EQ(Editor().caret.on, 0);
  EXPECT_FALSE(Editor().invalidated.empty());
  Editor().SetFocusFlag(false);
  EXPECT_EQ(Editor().caret.active, 0);
  ASSERT_EQ(m_host.Commands().size(), 2u);
  EXPECT_EQ(m_host.Commands()[0].code, static_cast<int>(EDN_COMMAND_FOCUS_GAINED));
  EXPECT_EQ(m_host.Commands()[1].code, static_cast<int>(EDN_COMMAND_FOCUS_LOST));
}

// The widest line is set by hand in place of a paint. The tick is what compares it with the scroll
// width and passes the new width on to the horizontal bar.
TEST_F(EditorCoreTest, TheScrollWidthGrowsToTheWidestLinePaintedWhenTracked) {
  Editor().scrollableWidthGrows = 1;
  Editor().widestLineDrawn = 2500;
  Editor().TimerTick();
  EXPECT_EQ(Editor().scrollableWidth, 2500);
  EXPECT_EQ(Editor().horizontal.maximum, 2500);
}

struct RecordCase {
  const char* name;
  UINT message;
  bool recorded;
};

class RecordingTest : public EditorFixture, public testing::WithParamInterface<RecordCase> {};

// The message goes straight to the window procedure with a parameter of 3 and a real text. A
// recorded step must carry the message and both parameters unchanged; the text is compared by
// address, not by content.
TEST_P(RecordingTest, OnlyRecordableMessagesAreReported) {
  const RecordCase& c = GetParam();
  // The messages are carried out too: lParam is a text for those that take one.
  static const char kText[] = "x";
  const auto text = reinterpret_cast<LPARAM>(kText);
  Editor().recording = 1;
  Editor().WndProc(c.message, 3, text);
  const auto steps = Received(EDN_MACRO_STEP);
  ASSERT_EQ(steps.size(), c.recorded ? 1u : 0u);
  if (c.recorded) {
    EXPECT_EQ(steps[0].message, c.message);
    EXPECT_EQ(steps[0].wParam, 3u);
    EXPECT_EQ(steps[0].lParam, text);
  }
}

// Both halves matter: a message missing from the recordable set would lose a step when a macro is
// played back, while queries and the view's zoom must not enter it.
INSTANTIATE_TEST_SUITE_P(Table, RecordingTest,
                         testing::Values(RecordCase{"ReplaceSelection", EDM_REPLACE_SEL, true},
                                         RecordCase{"SelectAll", EDM_SELECT_ALL, true},
                                         RecordCase{"SelectionShape", EDM_SET_SELECTION_SHAPE, true},
                                         RecordCase{"CaretDown", EDM_CARET_DOWN, true},
                                         RecordCase{"DuplicateSelected", EDM_DUPLICATE_SELECTED, true},
                                         RecordCase{"SelectionToUpper", EDM_SELECTION_TO_UPPER, true},
                                         RecordCase{"NewLine", EDM_NEW_LINE, false},
                                         RecordCase{"ZoomIn", EDM_ZOOM_IN, false},
                                         RecordCase{"ZoomOut", EDM_ZOOM_OUT, false},
                                         RecordCase{"PullCaretIntoView", EDM_PULL_CARET_INTO_VIEW, false},
                                         RecordCase{"GetLength", EDM_GET_LENGTH, false},
                                         RecordCase{"LineBytesInTheKeyRange", EDM_GET_LINE_BYTES, false}),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                           return std::string(info.param.name);
                         });

// Selecting all is recorded in the table above, so the silence here can only come from the
// recording flag being off.
TEST_F(EditorCoreTest, NothingIsRecordedWhenRecordingIsOff) {
  Editor().WndProc(EDM_SELECT_ALL, 0, 0);
  EXPECT_TRUE(Received(EDN_MACRO_STEP).empty());
}

}  // namespace

}  // namespace velmora
