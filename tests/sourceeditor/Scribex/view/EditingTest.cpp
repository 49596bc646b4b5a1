// The editing operations, driven by messages through the test editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"

namespace velmora {

namespace {

class EditingTest : public EditorFixture {
 protected:
  // The caret comes first: Select(4, 1) selects positions 1 to 4 with the caret at the end.
  void Select(int caret, int anchor) { Editor().SetSelection(caret, anchor); }
  std::vector<int> TypedChars() {
    std::vector<int> typed;
    for (const auto& n : Received(EDN_CHAR_TYPED)) typed.push_back(n.typedChar);
    return typed;
  }
  // Gives the run style 10 and makes that style unchangeable, which is what protects the text. The
  // metrics are thrown away and built again because the style was altered directly in the view
  // settings.
  void Protect(int from, int length) {
    Doc().BeginStylingAt(from);
    Doc().StyleNextRun(length, 10);
    Editor().viewSettings.StyleAt(10)->changeable = 0;
    Editor().ResetStyleMetrics();
    Editor().EnsureStyleMetrics();
  }
};

// Replacing is a deletion and an insertion, yet a single undo has to bring back the "b".
TEST_F(EditingTest, OvertypeReplacesTheCharacterInOneUndoStep) {
  SetText("abc");
  Send(EDM_SET_OVERWRITE_MODE, 1);
  Select(1, 1);
  Editor().InsertTypedChar('x');
  EXPECT_EQ(Text(), "axc");
  EXPECT_EQ(Editor().caretPos, 2);
  Send(EDM_UNDO);
  EXPECT_EQ(Text(), "abc");
}

// The character after the caret is the carriage return. Overwriting it would break the line end,
// so the typed character is inserted.
TEST_F(EditingTest, OvertypeAtALineEndInsertsBeforeIt) {
  SetText("ab\r\ncd");
  Send(EDM_SET_OVERWRITE_MODE, 1);
  Select(2, 2);
  Editor().InsertTypedChar('x');
  EXPECT_EQ(Text(), "abx\r\ncd");
}

struct TypedCase {
  const char* name;
  std::string bytes;
  bool doubleByte;
  int reported;
};

class TypedCharTest : public EditingTest, public testing::WithParamInterface<TypedCase> {};

// The document starts empty, so the text must equal the bytes exactly, whatever character was
// decoded for the report. The vector comparison also demands a single report for the whole
// sequence.
TEST_P(TypedCharTest, TheHostIsToldTheTypedCharacter) {
  const TypedCase& c = GetParam();
  Editor().InsertTypedBytes(c.bytes.data(), static_cast<int>(c.bytes.size()), c.doubleByte);
  EXPECT_EQ(TypedChars(), std::vector<int>{c.reported});
  EXPECT_EQ(Text(), c.bytes);
}

// C3 A9 decodes as (0x03 << 6) + 0x29 = 0xE9, and a double-byte pair is reported as first byte
// times 256 plus the second, 0x82A0. A sequence that doesn't decode reports its first byte. The
// literal of the broken sequence is split because the "a" would otherwise be read as a further hex
// digit. The names become test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(Decoding, TypedCharTest,
                         testing::Values(TypedCase{"Ascii", "a", false, 'a'},
                                         TypedCase{"HighByteAlone", "\xE9", false, 0xE9},
                                         TypedCase{"TwoByteUtf8", "\xC3\xA9", false, 0xE9},
                                         TypedCase{"ThreeByteUtf8", "\xE2\x82\xAC", false, 0x20AC},
                                         // Only the first byte of a four-byte character.
                                         TypedCase{"FourByteUtf8", "\xF0\x9F\x98\x80", false, 0xF0},
                                         TypedCase{"BrokenSequence",
                                                   "\xC3"
                                                   "a",
                                                   false, 0xC3},
                                         TypedCase{"DoubleByte", "\x82\xA0", true, 0x82A0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EditingTest, NewLineInCrLfModeReportsBothBytes) {
  SetText("ab");
  Select(2, 2);
  Send(EDM_NEW_LINE);
  EXPECT_EQ(Text(), "ab\r\n");
  EXPECT_EQ(Editor().caretPos, 4);
  EXPECT_EQ(TypedChars(), (std::vector<int>{13, 10}));
}

// The three spaces fill columns 1 to 3 up to the stop at 4, so one tab replaces them; the tab
// asked for then goes in after it. Caret 3 is the end of "a" and two tabs.
TEST_F(EditingTest, TabTurnsTheSpacesBeforeTheCaretIntoTabs) {
  Send(EDM_SET_TAB_COLUMNS, 4);
  Send(EDM_SET_INDENT_WITH_TABS, 1);
  SetText("a   ");
  Select(4, 4);
  Send(EDM_TAB_FORWARD);
  EXPECT_EQ(Text(), "a\t\t");
  EXPECT_EQ(Editor().caretPos, 3);
}

// Here the four spaces before the caret stay as they are and one tab follows them, moving the
// caret from 4 to 5.
TEST_F(EditingTest, TabInsideTheIndentationInsertsOneTab) {
  Send(EDM_SET_TAB_COLUMNS, 4);
  Send(EDM_SET_TAB_ADDS_INDENT, 1);
  SetText("    x");
  Select(4, 4);
  Send(EDM_TAB_FORWARD);
  EXPECT_EQ(Text(), "    \tx");
  EXPECT_EQ(Editor().caretPos, 5);
}

TEST_F(EditingTest, TabOverSeveralLinesIndentsThemWhole) {
  Send(EDM_SET_INDENT_STEP, 2);
  SetText("a\r\nb\r\nc");
  Select(4, 1);
  Send(EDM_TAB_FORWARD);
  EXPECT_EQ(Text(), "  a\r\n  b\r\nc");
  EXPECT_EQ(Editor().anchor, 0);
  EXPECT_EQ(Editor().caretPos, 10);
}

// Column 9 goes back to the stop at 8. Only the caret moves; the spaces stay.
TEST_F(EditingTest, ShiftTabMovesTheCaretBackToTheTabStop) {
  Send(EDM_SET_TAB_COLUMNS, 4);
  SetText("         x");
  Select(9, 9);
  Send(EDM_TAB_BACKWARD);
  EXPECT_EQ(Editor().caretPos, 8);
  EXPECT_EQ(Text(), "         x");
}

struct UnindentCase {
  const char* name;
  int indentation;
  int remaining;
};

class BackspaceUnindentTest : public EditingTest, public testing::WithParamInterface<UnindentCase> {};

// Column 6 lies between stops and goes back to 4. Column 8 is itself a stop, so a whole step goes
// and 4 is left again.
TEST_P(BackspaceUnindentTest, BackspaceGoesBackToTheIndentStop) {
  const UnindentCase& c = GetParam();
  Send(EDM_SET_INDENT_STEP, 4);
  Send(EDM_SET_INDENT_WITH_TABS, 0);
  Send(EDM_SET_BACKSPACE_REMOVES_INDENT, 1);
  SetText(std::string(static_cast<size_t>(c.indentation), ' ') + "x");
  Select(c.indentation, c.indentation);
  Send(EDM_BACKSPACE);
  EXPECT_EQ(Text(), std::string(static_cast<size_t>(c.remaining), ' ') + "x");
  EXPECT_EQ(Editor().caretPos, c.remaining);
}

INSTANTIATE_TEST_SUITE_P(Stops, BackspaceUnindentTest,
                         testing::Values(UnindentCase{"Column6", 6, 4}, UnindentCase{"Column8", 8, 4}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EditingTest, BackspaceInLineStopsAtTheLineStart) {
  SetText("a\r\nb");
  Select(3, 3);
  Send(EDM_BACKSPACE_IN_LINE);
  EXPECT_EQ(Text(), "a\r\nb");
  Send(EDM_BACKSPACE);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditingTest, CopyingAnEmptySelectionCopiesTheCaretLine) {
  SetText("ab\r\ncd");
  Select(0, 0);
  Send(EDM_COPY_SELECTION_OR_LINE);
  const CCopyText& copied = Editor().clipboard;
  // Two letters, the CR LF and a closing zero make 5. The strings are built with an explicit
  // length, or the comparison would stop before the zero.
  ASSERT_EQ(copied.length, 5);
  EXPECT_EQ(std::string(copied.text.get(), 5), std::string("ab\r\n\0", 5));
  EXPECT_EQ(copied.lines, 1);
  EXPECT_EQ(copied.rectangular, 0);
}

TEST_F(EditingTest, CutAndPasteGoThroughTheClipboard) {
  SetText("hello world");
  Select(5, 0);
  Send(EDM_CUT);
  EXPECT_EQ(Text(), " world");
  Select(6, 6);
  Send(EDM_PASTE);
  EXPECT_EQ(Text(), " worldhello");
}

TEST_F(EditingTest, ColumnTextKeepsItsXOnEveryLine) {
  SetText("aaaaa\r\nbbbbb\r\nccccc");
  Editor().InsertColumnText(10, "12\r\n34", 6);
  EXPECT_EQ(Text(), "aaaaa\r\nbbb12bb\r\nccc34cc");
  EXPECT_EQ(Editor().caretPos, 10);
}

// No line follows for the third piece, so a line end is added and three spaces bring "56" to
// column 3.
TEST_F(EditingTest, ColumnTextAppendsALineEndAtTheDocumentsEnd) {
  SetText("aaaaa\r\nbbbbb\r\nccccc");
  Editor().InsertColumnText(10, "12\r\n34\r\n56", 10);
  EXPECT_EQ(Text(), "aaaaa\r\nbbb12bb\r\nccc34cc\r\n   56");
}

// A column copied from a CR LF document ends in CR LF: the line after it gets no padding.
TEST_F(EditingTest, ColumnTextEndingInCrLfPadsNoFurtherLine) {
  SetText("aaaaa\r\nbbbbb\r\nccccc\r\nd");
  Editor().InsertColumnText(10, "12\r\n34\r\n", 8);
  EXPECT_EQ(Text(), "aaaaa\r\nbbb12bb\r\nccc34cc\r\nd");
}

// The b's get style 5 so that hiding style 0 leaves them visible. Padding adds spaces until the x
// is reached; with spaces of no width that would never happen, so it has to give up, here after
// one space.
TEST_F(EditingTest, ColumnTextPaddingStopsWhenSpacesMeasureNothing) {
  SetText("bbbbb");
  Doc().BeginStylingAt(0);
  Doc().StyleNextRun(5, 5);
  Editor().viewSettings.StyleAt(0)->visible = 0;
  Editor().ResetStyleMetrics();
  Editor().EnsureStyleMetrics();
  Editor().InsertColumnText(3, "1\n2", 3);
  EXPECT_EQ(Text(), "bbb1bb\r\n 2");
}

TEST_F(EditingTest, SwapOnTheFirstLineDoesNothing) {
  SetText("one\r\ntwo");
  Select(1, 1);
  Send(EDM_SWAP_WITH_LINE_ABOVE);
  EXPECT_EQ(Text(), "one\r\ntwo");
  Select(6, 6);
  Send(EDM_SWAP_WITH_LINE_ABOVE);
  EXPECT_EQ(Text(), "two\r\none");
  EXPECT_EQ(Editor().caretPos, 5);
}

// The line end and the copy are two insertions outside any group; being contiguous, the
// undo history joins them as it joins typing.
TEST_F(EditingTest, DuplicatingALineKeepsTheCaretBeforeTheCopy) {
  SetText("ab\r\ncd");
  Select(1, 1);
  Send(EDM_DUPLICATE_CARET_LINE);
  EXPECT_EQ(Text(), "ab\r\nab\r\ncd");
  EXPECT_EQ(Editor().caretPos, 1);
  Send(EDM_UNDO);
  EXPECT_EQ(Text(), "ab\r\ncd");
}

// The copy of "ab" goes in at 2, the end of the selection, not at its start.
TEST_F(EditingTest, DuplicatingASelectionPutsTheCopyAfterIt) {
  SetText("abc");
  Select(2, 0);
  Send(EDM_DUPLICATE_SELECTED);
  EXPECT_EQ(Text(), "ababc");
}

// Positions 1 to 5 hold "bc d". The length stays the same, so caret and anchor can keep their
// values and their order.
TEST_F(EditingTest, CaseChangeKeepsTheSelection) {
  SetText("abc def");
  Select(5, 1);
  Send(EDM_SELECTION_TO_UPPER);
  EXPECT_EQ(Text(), "aBC Def");
  EXPECT_EQ(Editor().caretPos, 5);
  EXPECT_EQ(Editor().anchor, 1);
}

TEST_F(EditingTest, ADropInsideTheDraggedSelectionOnlyCollapsesIt) {
  SetText("abcdef");
  Select(4, 1);
  // Set by hand because no real drag ran; the drop is treated as coming from this editor's own
  // selection.
  Editor().dragPhase = 2;
  Editor().DropText(2, "bcd", true, false);
  EXPECT_EQ(Text(), "abcdef");
  EXPECT_EQ(Editor().caretPos, 2);
  EXPECT_TRUE(Editor().SelectionEmpty());
}

// Taking "bcd" out of 1 to 4 shortens the text before the drop point by three, so the drop at 6
// becomes 3. The moved text ends up selected, from 3 to 6.
TEST_F(EditingTest, ADropAfterTheDraggedSelectionMovesTheText) {
  SetText("abcdef");
  Select(4, 1);
  Editor().dragPhase = 2;
  Editor().DropText(6, "bcd", true, false);
  EXPECT_EQ(Text(), "aefbcd");
  EXPECT_EQ(Editor().anchor, 3);
  EXPECT_EQ(Editor().caretPos, 6);
}

// Only characters 2 and 3 are protected, but the selection from 0 to 5 is refused as a whole
// instead of losing its unprotected parts.
TEST_F(EditingTest, ClearingASelectionOverProtectedTextKeepsIt) {
  SetText("0123456789");
  Protect(2, 2);
  Select(5, 0);
  Editor().ClearSelection();
  EXPECT_EQ(Text(), "0123456789");
  Send(EDM_CUT);
  EXPECT_EQ(Text(), "0123456789");
}

TEST_F(EditingTest, ARectangleIsClearedLineByLine) {
  SetText("abcd\r\nefgh");
  Send(EDM_SET_SELECTION_SHAPE, 1);
  Select(9, 1);
  Editor().UpdateColumnBounds();
  Send(EDM_CLEAR);
  EXPECT_EQ(Text(), "ad\r\neh");
  EXPECT_EQ(Send(EDM_GET_SELECTION_SHAPE), 0);
}

TEST_F(EditingTest, ClearAllEmptiesTheDocumentAndScrollsHome) {
  SetText("a\r\nb\r\nc");
  Select(3, 3);
  Send(EDM_CLEAR_ALL);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Editor().caretPos, 0);
  EXPECT_EQ(Editor().firstRowShown, 0);
}

// The press lands inside the selection from 1 to 4, so it prepares a drag instead of moving the
// caret, and the move starts it. The test editor only counts the start, which leaves the drag
// record to be read here; its length of 4 includes the closing zero.
TEST_F(EditingTest, DraggingFromTheWindowCarriesTheSelection) {
  SetText("abcdef");
  Editor().EnsureStyleMetrics();
  Select(4, 1);
  Editor().PointerPress(At(2, 0), 100, false, false, false, false);
  Editor().PointerMove(At(5, 0));
  ASSERT_EQ(Editor().dragsStarted, 1);
  ASSERT_EQ(Editor().drag.length, 4);
  EXPECT_EQ(std::string(Editor().drag.text.get()), "bcd");
}

}  // namespace

}  // namespace velmora
