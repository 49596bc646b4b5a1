// The message set's dispatcher: answers and effects of the messages, parameter checks, the
// default procedure for numbers without a handler, and recording.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../model/RecordingWatcher.h"
#include "EditorFixture.h"

namespace velmora {

namespace {

class MessageSetTest : public EditorFixture {
 protected:
  // Reduces the notifications to the numbers of the recorded messages, so a test can compare a
  // whole recording with a plain list.
  std::vector<UINT> Recorded() {
    std::vector<UINT> messages;
    for (const auto& n : Received(EDN_MACRO_STEP)) messages.push_back(n.message);
    return messages;
  }
};

TEST_F(MessageSetTest, GetTextPadsWithZerosUpToTheSize) {
  SetText("abcd");
  char buffer[12];
  // The filling shows how far the message writes. With a size of 10 the four letters are followed
  // by zeros up to byte 9, while byte 10 must keep its 'x'.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(Send(EDM_GET_TEXT, 10, buffer), 9);
  EXPECT_EQ(std::string(buffer, 10), std::string("abcd\0\0\0\0\0\0", 10));
  EXPECT_EQ(buffer[10], 'x');
  // Without a buffer the answer is the room needed, 4 + 1 for the NUL, whatever size is passed.
  EXPECT_EQ(Send(EDM_GET_TEXT, 10, nullptr), 5);
  EXPECT_EQ(Send(EDM_GET_TEXT, 0, buffer), 0);
}

TEST_F(MessageSetTest, GetLineAnswersLengthsWithoutTheLineEnd) {
  SetText("abc\r\ndef");
  // Without a buffer the NUL is counted, 3 + 1; with one, the answer is the 3 bytes copied.
  // EDM_GET_LINE_BYTES differs from both and includes CR LF, which gives 5.
  EXPECT_EQ(Send(EDM_GET_LINE, 0, nullptr), 4);
  char buffer[8];
  EXPECT_EQ(Send(EDM_GET_LINE, 1, buffer), 3);
  EXPECT_STREQ(buffer, "def");
  EXPECT_EQ(Send(EDM_GET_LINE_BYTES, 0), 5);
  EXPECT_EQ(Send(EDM_GET_LINE_BYTES, 2), 0);
  EXPECT_EQ(Send(EDM_GET_LINE_BYTES, static_cast<WPARAM>(-1)), 0);
}

struct AnswerCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT answer;
};

class MessageAnswerTest : public MessageSetTest, public testing::WithParamInterface<AnswerCase> {};

// On "ab\r\ncd" with the selection 5 (caret) .. 1 (anchor).
TEST_P(MessageAnswerTest, TheMessageAnswers) {
  const AnswerCase& c = GetParam();
  SetText("ab\r\ncd");
  Editor().SetSelection(5, 1);
  EXPECT_EQ(Send(c.message, c.wParam, c.lParam), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageAnswerTest,
    testing::Values(AnswerCase{"PositionOfLineAtTheCount", EDM_POSITION_OF_LINE, 2, 0, 6},
                    AnswerCase{"PositionOfLineBeyondTheCount", EDM_POSITION_OF_LINE, 3, 0, -1},
                    AnswerCase{"PositionOfNegativeLine", EDM_POSITION_OF_LINE, static_cast<WPARAM>(-1), 0, 0},
                    AnswerCase{"LineOfNegativePosition", EDM_LINE_OF_POSITION, static_cast<WPARAM>(-3), 0, 0},
                    AnswerCase{"LineOfPosition", EDM_LINE_OF_POSITION, 4, 0, 1},
                    AnswerCase{"LineCount", EDM_GET_LINE_COUNT, 0, 0, 2},
                    AnswerCase{"Length", EDM_GET_LENGTH, 0, 0, 6},
                    AnswerCase{"CharAt", EDM_GET_CHAR_AT, 1, 0, 'b'},
                    AnswerCase{"CharOutside", EDM_GET_CHAR_AT, 6, 0, 0},
                    AnswerCase{"StyleOutside", EDM_GET_POSITION_STYLE, static_cast<WPARAM>(-1), 0, 0},
                    AnswerCase{"SelectionMin", EDM_GET_SELECTION_MIN, 0, 0, 1},
                    AnswerCase{"SelectionMax", EDM_GET_SELECTION_MAX, 0, 0, 5},
                    AnswerCase{"ContentEnd", EDM_GET_LINE_CONTENT_END, 0, 0, 2},
                    AnswerCase{"PrevCharOverCrLf", EDM_PREV_CHAR_POSITION, 4, 0, 2},
                    AnswerCase{"NextCharOverCrLf", EDM_NEXT_CHAR_POSITION, 2, 0, 4},
                    AnswerCase{"SelectionStartOnLine", EDM_SELECTION_START_ON_LINE, 1, 0, 4},
                    AnswerCase{"SelectionOutsideTheLines", EDM_SELECTION_END_ON_LINE, 3, 0, -1},
                    AnswerCase{"ClientXOfNegative", EDM_CLIENT_X_OF_POSITION, 0, -1, 0},
                    AnswerCase{"CanUndoWithoutHistory", EDM_CAN_UNDO, 0, 0, 0},
                    AnswerCase{"SetReadOnlyAnswersOne", EDM_SET_READ_ONLY, 0, 0, 1},
                    AnswerCase{"StyleBoldOutOfRange", EDM_GET_STYLE_IS_BOLD, 300, 0, 0},
                    AnswerCase{"MarginOutOfRange", EDM_GET_MARGIN_PIXELS, 5, 0, 0},
                    AnswerCase{"IndicatorOutOfRange", EDM_READ_INDICATOR_AT, 32, 0, 0},
                    AnswerCase{"LineScrollAnswersOne", EDM_LINE_SCROLL, 0, 0, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(MessageSetTest, SetSelWithTwoNegativesGoesToTheEnd) {
  SetText("abcdef");
  // The first parameter is the anchor and the second the caret. Two negatives put both at the end;
  // a caret of 40 is cut to the length, 6.
  Send(EDM_SET_SEL, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  EXPECT_EQ(Editor().caretPos, 6);
  EXPECT_EQ(Editor().anchor, 6);
  Send(EDM_SET_SEL, 1, static_cast<LPARAM>(40));
  EXPECT_EQ(Editor().caretPos, 6);
  EXPECT_EQ(Editor().anchor, 1);
}

TEST_F(MessageSetTest, CaretSettingsAreClamped) {
  // The thickness is held between 0 and 3, and a negative value arrives as a huge WPARAM that must
  // be read as signed. An unknown shape such as 5 becomes 1.
  Send(EDM_SET_CARET_THICKNESS, 7);
  EXPECT_EQ(Send(EDM_GET_CARET_THICKNESS), 3);
  Send(EDM_SET_CARET_THICKNESS, static_cast<WPARAM>(-2));
  EXPECT_EQ(Send(EDM_GET_CARET_THICKNESS), 0);
  Send(EDM_SET_CARET_SHAPE, 5);
  EXPECT_EQ(Send(EDM_GET_CARET_SHAPE), 1);
}

TEST_F(MessageSetTest, ATabWidthOfZeroKeepsTheWidthButRestyles) {
  Send(EDM_SET_TAB_COLUMNS, 6);
  // Makes the metrics fresh first, so the 0 checked below can come only from the second tab
  // message, even though it leaves the width at 6.
  Editor().EnsureStyleMetrics();
  Send(EDM_SET_TAB_COLUMNS, 0);
  EXPECT_EQ(Send(EDM_GET_TAB_COLUMNS), 6);
  EXPECT_EQ(Editor().styleMetricsFresh, 0);
}

TEST_F(MessageSetTest, TheSameSelectionShapeTwiceEndsExtendMode) {
  Send(EDM_SET_SELECTION_SHAPE, 1);
  EXPECT_EQ(Editor().extendOnMove, 1);
  // The repeated message acts as a switch: it turns extending off, while the shape and the block
  // selection remain.
  Send(EDM_SET_SELECTION_SHAPE, 1);
  EXPECT_EQ(Send(EDM_GET_SELECTION_SHAPE), 1);
  EXPECT_EQ(Send(EDM_IS_BLOCK_SELECTION), 1);
  EXPECT_EQ(Editor().extendOnMove, 0);
}

TEST_F(MessageSetTest, AStyleOutOfRangeChangesNothing) {
  Editor().EnsureStyleMetrics();
  // Style 300 is rejected before anything is touched, so the metrics stay fresh. The valid style
  // 40 makes them stale, and its 7 is read back as 1.
  Send(EDM_SET_STYLE_IS_BOLD, 300, static_cast<LPARAM>(1));
  EXPECT_EQ(Editor().styleMetricsFresh, 1);
  Send(EDM_SET_STYLE_IS_BOLD, 40, static_cast<LPARAM>(7));
  EXPECT_EQ(Send(EDM_GET_STYLE_IS_BOLD, 40), 1);
  EXPECT_EQ(Editor().styleMetricsFresh, 0);
}

TEST_F(MessageSetTest, StyleFaceNamesAreCopiedBack) {
  Send(EDM_SET_STYLE_FACE_NAME, 3, "Serif");
  char face[16] = {};
  // The answer is the length without the NUL, and it is the same when no buffer is given, so a
  // caller can ask for it first and must add 1 for the NUL.
  EXPECT_EQ(Send(EDM_GET_STYLE_FACE_NAME, 3, face), 5);
  EXPECT_STREQ(face, "Serif");
  EXPECT_EQ(Send(EDM_GET_STYLE_FACE_NAME, 3, nullptr), 5);
}

TEST_F(MessageSetTest, HidingFromLineZeroHidesNothingButRepaints) {
  SetText("a\r\nb\r\nc");
  Editor().invalidated.clear();
  Send(EDM_HIDE_LINE_RANGE, 0, static_cast<LPARAM>(1));
  EXPECT_EQ(Send(EDM_IS_LINE_SHOWN, 1), 1);
  EXPECT_FALSE(Editor().invalidated.empty());
  Send(EDM_HIDE_LINE_RANGE, 1, static_cast<LPARAM>(1));
  EXPECT_EQ(Send(EDM_IS_LINE_SHOWN, 1), 0);
}

TEST_F(MessageSetTest, NumbersWithoutAHandlerReachTheDefaultProcedure) {
  EXPECT_EQ(Send(3611, 3, static_cast<LPARAM>(4)), 0);
  EXPECT_EQ(Send(EDM_NULL), 0);
  EXPECT_EQ(Send(2600), 0);
}

TEST_F(MessageSetTest, SelectAllPutsTheCaretFirst) {
  SetText("abc");
  Send(EDM_SELECT_ALL);
  EXPECT_EQ(Send(EDM_GET_CARET_POSITION), 0);
  EXPECT_EQ(Send(EDM_GET_ANCHOR_POSITION), 3);
}

TEST_F(MessageSetTest, SelectedTextSizesCountTheLineEnds) {
  SetText("abcd\r\nefgh\r\nijkl");
  Editor().SetSelection(8, 1);
  // The bytes 1 to 7 are "bcd", CR LF and "ef", 7 in total, and the NUL makes 8.
  EXPECT_EQ(Send(EDM_GET_SEL_TEXT), 8);
  Send(EDM_SET_SELECTION_SHAPE, 1);
  Editor().SetSelection(9, 1);
  // Two pieces of two bytes, each followed by CR LF, and the NUL.
  EXPECT_EQ(Send(EDM_GET_SEL_TEXT), 9);
  char buffer[16];
  EXPECT_EQ(Send(EDM_GET_SEL_TEXT, 0, buffer), 9);
  EXPECT_EQ(std::string(buffer), "bc\r\nfg\r\n");
  // A size of 4 leaves room for 3 bytes and the NUL, so the cut may fall between CR and LF.
  EXPECT_EQ(Send(EDM_GET_SEL_TEXT, 4, buffer), 3);
  EXPECT_STREQ(buffer, "bc\r");
  Send(EDM_SET_SELECTION_SHAPE, 2);
  Editor().SetSelection(9, 1);
  // Shape 2 takes whole lines: two lines of 4 + 2 bytes and the NUL give 13, wherever in the lines
  // the selection begins and ends.
  EXPECT_EQ(Send(EDM_GET_SEL_TEXT), 13);
}

TEST_F(MessageSetTest, SelectedTextIntoANegativeSizeWritesNothing) {
  SetText("abcdef");
  Editor().SetSelection(4, 1);
  // The sizes arrive as large unsigned numbers and must be read as signed. INT_MIN is included
  // because subtracting 1 for the NUL would overflow it.
  for (const WPARAM size : {static_cast<WPARAM>(-1), static_cast<WPARAM>(INT_MIN)}) {
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(Send(EDM_GET_SEL_TEXT, size, buffer), 0);
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");
  }
  // With nothing selected there would be just a NUL to write, and even that must not happen for a
  // negative size.
  Editor().SetSelection(1, 1);
  char buffer[2] = {'x', 'x'};
  EXPECT_EQ(Send(EDM_GET_SEL_TEXT, static_cast<WPARAM>(-1), buffer), 0) << "an empty selection too";
  EXPECT_EQ(std::string(buffer, 2), "xx");
}

TEST_F(MessageSetTest, ATextRangeEndingBeforeItsStartIsEmpty) {
  SetText("abcdef");
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // The buffer starts one byte in, so a write in front of it would show in buffer[0]. The range 4
  // to 2 gives an empty string. An end of -1, used below, stands for the end of the text: 2 to 6
  // is "cdef".
  SourceEditorTextRange range{4, 2, buffer + 1};
  EXPECT_EQ(Send(EDM_GET_TEXT_RANGE, 0, &range), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(buffer[1], '\0');
  SourceEditorTextRange whole{2, -1, buffer};
  EXPECT_EQ(Send(EDM_GET_TEXT_RANGE, 0, &whole), 4);
  EXPECT_STREQ(buffer, "cdef");
}

TEST_F(MessageSetTest, ATextRangeBeyondTheTextIsReported) {
  // An end of 9 in a text of 3 bytes raises one assertion, which has to be announced here. The
  // answer is an empty string, not the "bc" that does exist.
  m_expectedAssertions = 1;
  SetText("abc");
  char buffer[16] = {'x'};
  SourceEditorTextRange range{1, 9, buffer};
  EXPECT_EQ(Send(EDM_GET_TEXT_RANGE, 0, &range), 0);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(MessageSetTest, ReadingTheCaretLineIntoNoRoomWritesNothing) {
  m_expectedAssertions = 1;
  SetText("ab\r\ncd");
  Editor().SetSelection(5, 5);
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // With a size of 0, the place for a closing NUL would be the byte before the pointer. Passing
  // buffer + 1 makes such a write visible in buffer[0].
  EXPECT_EQ(Send(EDM_READ_CARET_LINE, 0, buffer + 1), 0);
  EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");
  // The answer is the caret's offset in its line, 5 - 4 = 1, not the length. Without a buffer the
  // answer is the room needed: 2 bytes and the NUL.
  EXPECT_EQ(Send(EDM_READ_CARET_LINE, 8, buffer), 1);
  EXPECT_STREQ(buffer, "cd");
  EXPECT_EQ(Send(EDM_READ_CARET_LINE, 0, nullptr), 3);
}

TEST_F(MessageSetTest, TextMessagesChangeTheDocument) {
  Send(EDM_SET_TEXT, 0, "hello");
  EXPECT_EQ(Text(), "hello");
  Editor().SetSelection(5, 5);
  // Text inserted before the caret pushes it along, from 5 to 6, so it stays behind the same
  // letter.
  EXPECT_EQ(Send(EDM_INSERT_AT_POSITION, 0, ">"), 1);
  EXPECT_EQ(Text(), ">hello");
  EXPECT_EQ(Editor().caretPos, 6);
  EXPECT_EQ(Send(EDM_APPEND_TEXT, 1, "!"), 1);
  EXPECT_EQ(Text(), ">hello!");
  Editor().SetSelection(6, 1);
  EXPECT_EQ(Send(EDM_REPLACE_SEL, 0, "bye"), 1);
  EXPECT_EQ(Text(), ">bye!");
  EXPECT_EQ(Send(EDM_INSERT_AT_CARET, 2, "[]"), 1);
  EXPECT_EQ(Text(), ">bye[]!");
  EXPECT_EQ(Send(EDM_REPLACE_SEL, 0, nullptr), 0);
  // Takes back only the last change, the "[]"; the refused replacement with a null text left
  // nothing to undo.
  Send(EDM_UNDO);
  EXPECT_EQ(Text(), ">bye!");
}

TEST_F(MessageSetTest, InsertAtCaretMovesTheCaretWhenTheDocumentRefuses) {
  SetText("ab");
  Editor().SetSelection(1, 1);
  Send(EDM_SET_READ_ONLY, 1);
  // The message answers 1 and moves the caret on by the length passed, from 1 to 2, although the
  // read-only document took no text.
  EXPECT_EQ(Send(EDM_INSERT_AT_CARET, 1, "x"), 1);
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(Editor().caretPos, 2);
}

TEST_F(MessageSetTest, DocumentsAreMadeAndBound) {
  auto* made = reinterpret_cast<CSEDocument*>(Send(EDM_MAKE_DOCUMENT));
  ASSERT_NE(made, nullptr);
  made->InsertString(0, "other", 5);
  Send(EDM_BIND_DOCUMENT, 0, made);
  EXPECT_EQ(Text(), "other");
  EXPECT_EQ(reinterpret_cast<CSEDocument*>(Send(EDM_GET_BOUND_DOCUMENT)), made);
  // The host gives up its hold on the document. The binding has given the editor its own, so the
  // text must remain.
  Send(EDM_RELINQUISH_DOCUMENT, 0, made);
  EXPECT_EQ(Text(), "other");
}

// The host binds the document the editor already shows, which only the editor holds: it
// stays.
TEST_F(MessageSetTest, BindingTheShownDocumentAgainKeepsIt) {
  auto* made = reinterpret_cast<CSEDocument*>(Send(EDM_MAKE_DOCUMENT));
  ASSERT_NE(made, nullptr);
  made->InsertString(0, "kept", 4);
  Send(EDM_BIND_DOCUMENT, 0, made);
  // From here on the editor is the only holder. Binding the same document again must not let go of
  // it before taking hold anew, or the count would reach zero and delete it.
  Send(EDM_RELINQUISH_DOCUMENT, 0, made);
  RecordingWatcher watcher;
  ASSERT_TRUE(made->AddWatcher(&watcher, 0));
  Send(EDM_BIND_DOCUMENT, 0, made);
  // This has to be an ASSERT: after a deletion the calls below would use freed memory.
  ASSERT_TRUE(watcher.events.empty()) << "the document was deleted";
  EXPECT_TRUE(made->RemoveWatcher(&watcher, 0));
  EXPECT_EQ(reinterpret_cast<CSEDocument*>(Send(EDM_GET_BOUND_DOCUMENT)), made);
  EXPECT_EQ(Text(), "kept");
}

TEST_F(MessageSetTest, MarkersFindTheirLines) {
  SetText("a\r\nb\r\nc");
  const LRESULT handle = Send(EDM_PLACE_MARKER, 2, static_cast<LPARAM>(3));
  EXPECT_EQ(Send(EDM_LINE_OF_MARKER_HANDLE, static_cast<WPARAM>(handle)), 2);
  EXPECT_EQ(Send(EDM_NEXT_MARKED_LINE, 0, static_cast<LPARAM>(1 << 3)), 2);
  EXPECT_EQ(Send(EDM_PREV_MARKED_LINE, 1, static_cast<LPARAM>(1 << 3)), -1);
  EXPECT_EQ(Send(EDM_GET_LINE_MARKER_BITS, 2), 1 << 3);
  Send(EDM_SET_MARKER_INK, 40, static_cast<LPARAM>(0x123456));
  Send(EDM_SET_HIGHLIGHT_LINE, 5, static_cast<LPARAM>(1));
  EXPECT_EQ(Editor().highlightLine1, 1);
}

TEST_F(MessageSetTest, IndicatorValuesArePaintedAndRead) {
  SetText("abcdef");
  // Painting and erasing name no indicator: they act on the active one, and painting uses the
  // value set beforehand. The reading messages take the number as a parameter instead.
  Send(EDM_SET_ACTIVE_INDICATOR, 4);
  Send(EDM_SET_INDICATOR_PAINT_VALUE, 7);
  // Start and length, not start and end: 1 and 3 cover positions 1 to 3. The run's limit, 4, is
  // therefore the first position outside it.
  Send(EDM_PAINT_INDICATOR_SPAN, 1, static_cast<LPARAM>(3));
  EXPECT_EQ(Send(EDM_READ_INDICATOR_AT, 4, static_cast<LPARAM>(2)), 7);
  EXPECT_EQ(Send(EDM_INDICATORS_AT_POSITION, 2), 1 << 4);
  EXPECT_EQ(Send(EDM_INDICATOR_RUN_BEGIN, 4, static_cast<LPARAM>(2)), 1);
  EXPECT_EQ(Send(EDM_INDICATOR_RUN_LIMIT, 4, static_cast<LPARAM>(2)), 4);
  Send(EDM_ERASE_INDICATOR_SPAN, 0, static_cast<LPARAM>(6));
  EXPECT_EQ(Send(EDM_READ_INDICATOR_AT, 4, static_cast<LPARAM>(2)), 0);
}

TEST_F(MessageSetTest, RecordingReportsBoundKeysAndTypingButNotNewLines) {
  SetText("abc");
  Editor().SetSelection(3, 3);
  Send(EDM_BEGIN_MACRO_CAPTURE);
  bool consumed = false;
  // A key is recorded as the command bound to it, so the recording holds EDM_CARET_LEFT. The new
  // line leaves no entry, and the move after the end of the capture is not recorded.
  Editor().KeyPressed(EDK_LEFT, false, false, false, consumed);
  Send(EDM_NEW_LINE);
  Send(EDM_REPLACE_SEL, 0, "x");
  Send(EDM_END_MACRO_CAPTURE);
  Send(EDM_CARET_RIGHT);
  EXPECT_EQ(Recorded(), (std::vector<UINT>{EDM_CARET_LEFT, EDM_REPLACE_SEL}));
}

TEST_F(MessageSetTest, KeepUndoOffDropsTheHistory) {
  // The answer is the new state, 0 or 1. While keeping is off, even replacing the whole text
  // leaves nothing to undo.
  EXPECT_EQ(Send(EDM_SET_KEEP_UNDO, 0), 0);
  EXPECT_EQ(Send(EDM_GET_KEEP_UNDO), 0);
  Send(EDM_SET_TEXT, 0, "abc");
  EXPECT_EQ(Send(EDM_CAN_UNDO), 0);
  EXPECT_EQ(Send(EDM_SET_KEEP_UNDO, 1), 1);
}

}  // namespace

}  // namespace velmora
