// Copy, paste, drag and drop between editor windows, through the layer's clipboard and Qt's
// drag events.
#include <gtest/gtest.h>

#include <QMimeData>

#include <string>
#include <vector>

#include "DragFixture.h"

namespace velmora {
namespace {

// Two editor windows take part here: m_window from the base fixture, which copies or starts a
// drag, and m_other, made in SetUp. Clipboard tests send a copy message to the first and a paste
// to the second. Drag tests set the target, point and modifiers of m_runner first, because
// DragSelection runs the whole drag before it returns; tests of outside data call DropMime
// directly. Positions count bytes, not characters.
class ClipboardDragTest : public DragFixture {
 protected:
  void SetUp() override {
    DragFixture::SetUp();
    m_other = MakeEditor();
    ASSERT_NE(m_other, nullptr);
  }

  HWND m_other = nullptr;
};

TEST_F(ClipboardDragTest, ColumnCopyPastesAsAColumnInAnotherWindow) {
  SetText("abcd\nefgh\nijkl\n");
  Send(EDM_SET_LINE_BREAK_KIND, SE_EOL_LF);
  Send(EDM_SET_SELECTION_SHAPE, 1);
  // Caret 8 and anchor 1 span columns 1 to 3 of two lines, so the copy holds "bc" and "fg", one
  // row for each line of the target.
  Editor().SetSelection(8, 1);
  Send(EDM_COPY);
  SetText(m_other, "12\n34\n");
  SendMessage(m_other, EDM_JUMP_TO_POSITION, 1, 0);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "1bc2\n3fg4\n");
}

TEST_F(ClipboardDragTest, LineCopyPastesAboveTheCaretLineWithALineEnd) {
  SetText("first\nsecond");
  Send(EDM_SET_LINE_BREAK_KIND, SE_EOL_LF);
  // Position 8 lies in "second" with nothing selected, so the whole line is copied. That line has
  // no line end of its own; the paste must still supply one.
  Send(EDM_JUMP_TO_POSITION, 8);
  Send(EDM_COPY_SELECTION_OR_LINE);
  SetText(m_other, "x\ny");
  SendMessage(m_other, EDM_SET_LINE_BREAK_KIND, SE_EOL_LF, 0);
  SendMessage(m_other, EDM_JUMP_TO_POSITION, 3, 0);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "x\nsecond\ny");
  // The caret was at 3, and "second\n" adds 7 bytes above it: 3 + 7 = 10.
  EXPECT_EQ(Object(m_other).caretPos, 10) << "the caret stays on its own line";
}

TEST_F(ClipboardDragTest, PasteIsOneUndoStepAndRefusedWhenReadOnly) {
  SetText("a\r\nb");
  Send(EM_SETSEL, 0, -1);
  Send(EDM_COPY);
  SetText(m_other, "xy");
  // Drops the undo history of SetText, so the paste is the only step left to undo.
  SendMessage(m_other, EDM_EMPTY_UNDO_BUFFER, 0, 0);
  SendMessage(m_other, EM_SETSEL, 0, 1);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "a\r\nby");
  SendMessage(m_other, EDM_UNDO, 0, 0);
  EXPECT_EQ(Text(m_other), "xy") << "the deletion and the insertion undo together";
  SendMessage(m_other, EDM_SET_READ_ONLY, 1, 0);
  EXPECT_EQ(SendMessage(m_other, EDM_CAN_PASTE, 0, 0), 0);
  SendMessage(m_other, EDM_PASTE, 0, 0);
  EXPECT_EQ(Text(m_other), "xy");
}

struct OwnDropCase {
  const char* name;
  // A position in the text before the drag. Moving "def" from 4..7 to 11 lands at 8 once the three
  // bytes before it are gone.
  int dropAt;
  Qt::KeyboardModifiers modifiers;
  const char* expected;
};

class OwnDropTest : public ClipboardDragTest, public testing::WithParamInterface<OwnDropCase> {};

TEST_P(OwnDropTest, DropInsideTheWindow) {
  SetText("abc def ghi");
  Send(EM_SETSEL, 4, 7);
  m_runner.target = m_window;
  m_runner.point = Editor().ClientPointOf(GetParam().dropAt);
  m_runner.modifiers = GetParam().modifiers;
  DragSelection(m_window);
  EXPECT_EQ(Text(), GetParam().expected);
  EXPECT_EQ(Editor().dragPhase, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OwnDropTest,
    testing::Values(OwnDropCase{"Moves", 11, Qt::NoModifier, "abc  ghidef"},
                    OwnDropCase{"CopiesWithCtrl", 0, Qt::ControlModifier, "defabc def ghi"},
                    OwnDropCase{"NothingAtTheSelectionsEdge", 7, Qt::NoModifier, "abc def ghi"}),
    [](const testing::TestParamInfo<OwnDropCase>& info) { return info.param.name; });

// The deletion of protected text is refused: the moved text lands where it was dropped.
TEST_F(ClipboardDragTest, MovingProtectedTextDropsItWhereThePointerIs) {
  SetText("abc def ghi");
  // Style 5 becomes uneditable and is applied to bytes 4..7, exactly the text dragged. As nothing
  // is deleted, the drop position must stay 11; taking the length off as in a normal move would
  // insert at 8, before "ghi".
  Send(EDM_SET_STYLE_IS_EDITABLE, 5, static_cast<LPARAM>(0));
  Send(EDM_BEGIN_STYLING_AT, 4);
  Send(EDM_APPLY_STYLE_RUN, 3, 5);
  Send(EM_SETSEL, 4, 7);
  m_runner.target = m_window;
  m_runner.point = Editor().ClientPointOf(11);
  DragSelection(m_window);
  EXPECT_EQ(Text(), "abc def ghidef");
}

TEST_F(ClipboardDragTest, MoveToAnotherWindowDeletesTheSource) {
  SetText("abc def");
  Send(EM_SETSEL, 0, 3);
  SetText(m_other, "xy");
  m_runner.target = m_other;
  m_runner.point = Object(m_other).ClientPointOf(1);
  // A drop without modifiers counts as a copy in DroppedTextEndsAtItsNul; Alt is held here to get
  // a move, after which the source window deletes its own selection.
  m_runner.modifiers = Qt::AltModifier;
  DragSelection(m_window);
  EXPECT_EQ(Text(m_other), "xabcy");
  EXPECT_EQ(Text(), " def");
}

TEST_F(ClipboardDragTest, DroppedTextEndsAtItsNul) {
  SetText("xy");
  m_runner.target = m_window;
  m_runner.point = Editor().ClientPointOf(1);
  QMimeData mime;
  // The explicit length of 5 carries the NUL and "cd" into the QString; without it the conversion
  // would stop at "ab" and the test would show nothing.
  mime.setText(QString::fromUtf8("ab\0cd", 5));
  EXPECT_EQ(m_runner.DropMime(mime), DROPEFFECT_COPY);
  EXPECT_EQ(Text(), "xaby");
}

// "ab 中文 cd" in code page 936: the drag offers text only, and that text is the layer's,
// UTF-8, as a copy would put it on the clipboard.
TEST_F(ClipboardDragTest, DragFromANonUtf8DocumentOffersItsTextOnly) {
  Send(EDM_SET_DOCUMENT_ENCODING, 936);
  SetText("ab \xD6\xD0\xCE\xC4 cd");
  Send(EM_SETSEL, 3, 7);
  m_runner.target = m_other;
  DragSelection(m_window);
  EXPECT_EQ(m_runner.offered, std::vector<UINT>{CF_TEXT});
  EXPECT_EQ(m_runner.text, "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(Text(m_other), "\xE4\xB8\xAD\xE6\x96\x87") << "a UTF-8 window receives the characters";
  // The counterpart: with the document in UTF-8 the same drag offers the Unicode format too,
  // listed first.
  Send(EDM_SET_DOCUMENT_ENCODING, SE_CP_UTF8);
  Send(EM_SETSEL, 0, 3);
  DragSelection(m_window);
  EXPECT_EQ(m_runner.offered, (std::vector<UINT>{CF_UNICODETEXT, CF_TEXT}));
}

TEST_F(ClipboardDragTest, MovingTextInANonUtf8DocumentKeepsItsCharacters) {
  Send(EDM_SET_DOCUMENT_ENCODING, 936);
  SetText("ab \xD6\xD0\xCE\xC4 cd");
  Send(EM_SETSEL, 3, 7);
  m_runner.target = m_window;
  // The text is 3 + 4 + 3 = 10 bytes, so this is its end. The four selected bytes travel as six
  // bytes of UTF-8 and must come back as the same four.
  m_runner.point = Editor().ClientPointOf(10);
  DragSelection(m_window);
  EXPECT_EQ(Text(), "ab  cd\xD6\xD0\xCE\xC4");
}

TEST_F(ClipboardDragTest, ReadOnlyWindowRefusesTheDrop) {
  SetText("xy");
  Send(EDM_SET_READ_ONLY, 1);
  m_runner.target = m_window;
  QMimeData mime;
  mime.setText("ab");
  // DropMime gives DROPEFFECT_NONE as soon as the move event or the drop event is not accepted.
  EXPECT_EQ(m_runner.DropMime(mime), DROPEFFECT_NONE);
  EXPECT_EQ(Text(), "xy");
}

}  // namespace
}  // namespace velmora
