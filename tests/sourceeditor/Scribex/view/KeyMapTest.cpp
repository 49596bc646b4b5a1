// The key map and the key commands.
#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"

namespace velmora {

namespace {

// These names make the modifiers readable at the call sites. Press takes them by position, so an
// earlier one that is not held still needs a false in its place.
constexpr bool kShift = true;
constexpr bool kCtrl = true;
constexpr bool kAlt = true;

class KeyMapTest : public EditorFixture {
 protected:
  // The flag starts as false, so a true result can only have been set by KeyPressed.
  bool Press(int key, bool shift = false, bool ctrl = false, bool alt = false) {
    bool consumed = false;
    Editor().KeyPressed(key, shift, ctrl, alt, consumed);
    return consumed;
  }
  // Key bindings travel in one WPARAM: the key in the low 16 bits, the modifier flags from bit 16
  // up. A key above 0xFFFF would run into the flags.
  static WPARAM KeyWord(int key, int flags) {
    return static_cast<WPARAM>(key) | (static_cast<WPARAM>(flags) << 16);
  }
};

// Both the count and the order are fixed here. Adding, removing or moving a default binding
// changes the count or shifts the entries at 0 and 69.
TEST(KeyBindingTable, TheDefaultMapHoldsSeventyBindingsInItsOrder) {
  const CKeyBindingTable table;
  // An assertion that stops the test, because At(69) below needs all seventy entries.
  ASSERT_EQ(table.Count(), 70);
  // Room comes in steps of 32: two steps give 64, too few for 70 bindings, so a third makes it 96.
  EXPECT_EQ(table.Capacity(), 96);
  const auto& first = table.At(0);
  EXPECT_EQ(first.key, EDK_DOWN);
  EXPECT_EQ(first.keyFlags, 0);
  EXPECT_EQ(first.message, static_cast<int>(EDM_CARET_DOWN));
  const auto& last = table.At(69);
  EXPECT_EQ(last.key, EDK_PAD_DIVIDE);
  EXPECT_EQ(last.message, static_cast<int>(EDM_SET_ZOOM));
  EXPECT_EQ(table.Find(EDK_HOME, EDN_KEY_ALT), static_cast<int>(EDM_CARET_TO_ROW_START));
  EXPECT_EQ(table.Find(EDK_END, EDN_KEY_SHIFT | EDN_KEY_ALT),
            static_cast<int>(EDM_CARET_TO_LINE_END_SELECTING_BLOCK));
  EXPECT_EQ(table.Find(EDK_BACKSPACE, EDN_KEY_ALT), static_cast<int>(EDM_UNDO));
  EXPECT_EQ(table.Find(EDK_INSERT, EDN_KEY_CTRL), static_cast<int>(EDM_COPY));
  EXPECT_EQ(table.Find(EDK_LEFT_BRACKET, EDN_KEY_CTRL | EDN_KEY_SHIFT),
            static_cast<int>(EDM_CARET_PREV_PARAGRAPH_SELECTING));
  // Zero is the answer for a combination without a binding. The flags must match exactly: Page Up
  // with Ctrl is not found by ignoring Ctrl.
  EXPECT_EQ(table.Find(EDK_PAGE_UP, EDN_KEY_CTRL), 0);
}

TEST(KeyBindingTable, TheTableGrowsByThirtyTwo) {
  CKeyBindingTable table;
  table.Clear();
  EXPECT_EQ(table.Capacity(), 0);
  // The keys are distinct, so each call adds an entry. The second step of 32 has been taken by the
  // time the 32nd binding is in, not when a 33rd needs room, hence 64 below.
  for (int key = 0; key < 32; ++key) table.BindKey(1000 + key, 0, 1);
  EXPECT_EQ(table.Count(), 32);
  EXPECT_EQ(table.Capacity(), 64);
  EXPECT_EQ(table.Find(1031, 0), 1);
}

// The plain Left afterwards shows that the key itself is bound, so the first refusal comes from
// Ctrl and Alt being held together.
TEST_F(KeyMapTest, CtrlAltLeftIsNotConsumed) {
  SetText("abc");
  Editor().SetSelection(2, 2);
  EXPECT_FALSE(Press(EDK_LEFT, false, kCtrl, kAlt));
  EXPECT_EQ(Editor().caretPos, 2);
  EXPECT_TRUE(Press(EDK_LEFT));
  EXPECT_EQ(Editor().caretPos, 1);
}

TEST_F(KeyMapTest, RebindingReplacesTheMessage) {
  SetText("abc");
  Send(EDM_BIND_KEY, KeyWord('D', EDN_KEY_CTRL), static_cast<LPARAM>(EDM_SELECT_ALL));
  // Counted after the first binding, so the comparison below holds whether or not the default map
  // already had Ctrl+D.
  const int count = Editor().keyMap.Count();
  EXPECT_TRUE(Press('D', false, kCtrl));
  // Selecting all leaves the anchor at the end of the text, which shows that the new binding ran.
  EXPECT_EQ(Editor().anchor, 3);
  Send(EDM_BIND_KEY, KeyWord('D', EDN_KEY_CTRL), static_cast<LPARAM>(EDM_CARET_TO_DOC_END));
  EXPECT_EQ(Editor().keyMap.Count(), count);
  EXPECT_EQ(Editor().keyMap.Find('D', EDN_KEY_CTRL), static_cast<int>(EDM_CARET_TO_DOC_END));
}

// Unbinding a single key does not hand it back to the host: it is still consumed, only without
// effect. Unbinding all keys, in the next test, does let them through.
TEST_F(KeyMapTest, AnUnboundKeyIsConsumedAndDoesNothing) {
  SetText("abc");
  Editor().SetSelection(2, 2);
  Send(EDM_UNBIND_KEY, KeyWord(EDK_LEFT, 0));
  EXPECT_TRUE(Press(EDK_LEFT));
  EXPECT_EQ(Editor().caretPos, 2);
}

TEST_F(KeyMapTest, AfterUnbindingAllNothingIsConsumed) {
  SetText("abc");
  // From position 2 both keys would show an effect: Backspace would erase the b and Left would
  // move to 1.
  Editor().SetSelection(2, 2);
  Send(EDM_UNBIND_ALL_KEYS);
  EXPECT_FALSE(Press(EDK_BACKSPACE));
  EXPECT_FALSE(Press(EDK_LEFT));
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Editor().caretPos, 2);
}

TEST_F(KeyMapTest, ZoomKeysClampWhileTheMessageDoesNot) {
  Send(EDM_SET_ZOOM, 20);
  // Drops what the zoom message above sent, so the check below sees only notifications caused by
  // the key. At the limit of 20 the key is consumed, but nothing changes and nothing is reported.
  m_host.Clear();
  EXPECT_TRUE(Press(EDK_PAD_PLUS, false, kCtrl));
  EXPECT_EQ(Send(EDM_GET_ZOOM), 20);
  EXPECT_TRUE(Received(EDN_ZOOM_CHANGED).empty());
  Send(EDM_SET_ZOOM, static_cast<WPARAM>(-10));
  EXPECT_TRUE(Press(EDK_PAD_MINUS, false, kCtrl));
  EXPECT_EQ(Send(EDM_GET_ZOOM), -10);
  Send(EDM_SET_ZOOM, 40);
  EXPECT_EQ(Send(EDM_GET_ZOOM), 40);
  // The default map binds this key to EDM_SET_ZOOM itself, and the result is zoom 0, even from 40,
  // beyond the range of the plus key.
  EXPECT_TRUE(Press(EDK_PAD_DIVIDE, false, kCtrl));
  EXPECT_EQ(Send(EDM_GET_ZOOM), 0);
}

TEST_F(KeyMapTest, LeftCollapsesASelectionToItsStart) {
  SetText("0123456789");
  // The caret is at 9 and the anchor at 5. Left goes to the lower end, 5, and not one character
  // back from the caret to 8.
  Editor().SetSelection(9, 5);
  Send(EDM_CARET_LEFT);
  EXPECT_EQ(Editor().caretPos, 5);
  EXPECT_TRUE(Editor().SelectionEmpty());
}

TEST_F(KeyMapTest, LeftInExtendModeExtendsTheSelection) {
  SetText("0123456789");
  Editor().SetSelection(9, 5);
  // With this set, the plain command acts like its selecting form: the caret steps from 9 to 8 and
  // the anchor stays at 5.
  Editor().extendOnMove = 1;
  Send(EDM_CARET_LEFT);
  EXPECT_EQ(Editor().caretPos, 8);
  EXPECT_EQ(Editor().anchor, 5);
}

TEST_F(KeyMapTest, ShiftEnterAndShiftBackspaceActAsTheirPlainKeys) {
  SetText("ab");
  Editor().SetSelection(2, 2);
  EXPECT_TRUE(Press(EDK_ENTER, kShift));
  EXPECT_EQ(Text(), "ab\r\n");
  // One Backspace removes both the CR and the LF that Enter inserted.
  EXPECT_TRUE(Press(EDK_BACKSPACE, kShift));
  EXPECT_EQ(Text(), "ab");
}

TEST_F(KeyMapTest, KeyDeletionsSkipTheProtectionTestButNotReadOnly) {
  SetText("abc def");
  Doc().BeginStylingAt(0);
  Doc().StyleNextRun(3, 10);
  // Only "abc" carries style 10. Backspace at 3 is refused because it would erase the protected c,
  // while erasing to the line start removes all three characters.
  Editor().viewSettings.StyleAt(10)->changeable = 0;
  Editor().ResetStyleMetrics();
  Editor().EnsureStyleMetrics();
  Editor().SetSelection(3, 3);
  Send(EDM_BACKSPACE);
  EXPECT_EQ(Text(), "abc def");
  Send(EDM_ERASE_TO_LINE_START);
  EXPECT_EQ(Text(), " def");
  // The caret is now at 0, so erasing to the line end would empty the line if read-only mode did
  // not stop it and notify the host.
  Send(EDM_SET_READ_ONLY, 1);
  Send(EDM_ERASE_TO_LINE_END);
  EXPECT_EQ(Text(), " def");
  EXPECT_FALSE(Received(EDN_READ_ONLY_EDIT_TRIED).empty());
}

TEST_F(KeyMapTest, OverwriteKeyFlipsTheModeAndTellsTheHost) {
  EXPECT_TRUE(Press(EDK_INSERT));
  EXPECT_EQ(Send(EDM_GET_OVERWRITE_MODE), 1);
  EXPECT_EQ(Received(EDN_VIEW_STATE_CHANGED).size(), 1u);
}

// The selection starts empty at from. A plain move expects anchor equal to caret; a selecting move
// expects the anchor still at from.
struct KeyMoveCase {
  const char* name;
  UINT message;
  int from;
  int caret;
  int anchor;
};

class KeyMoveTest : public KeyMapTest, public testing::WithParamInterface<KeyMoveCase> {};

TEST_P(KeyMoveTest, TheCommandMovesTheCaret) {
  const KeyMoveCase& c = GetParam();
  SetText("  one two\r\nthree");
  Editor().SetSelection(c.from, c.from);
  // Down aims for the remembered x, so it has to be taken at the case's own start. From column 3
  // the caret lands on 11 + 3 = 14.
  Send(EDM_REMEMBER_CARET_X);
  Send(c.message);
  EXPECT_EQ(Editor().caretPos, c.caret);
  EXPECT_EQ(Editor().anchor, c.anchor);
}

// Offsets: "one" is 2 to 4, "two" 6 to 8, CR LF 9 and 10, "three" 11 to 15. Right from 9 gives 11
// because the line end is crossed in one step. Smart home goes to the first word at 2, and from
// there to 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, KeyMoveTest,
    testing::Values(KeyMoveCase{"NextWord", EDM_CARET_NEXT_WORD, 2, 6, 6},
                    KeyMoveCase{"PrevWordSelecting", EDM_CARET_PREV_WORD_SELECTING, 9, 6, 9},
                    KeyMoveCase{"NextWordEnd", EDM_CARET_NEXT_WORD_END, 2, 5, 5},
                    KeyMoveCase{"SmartHome", EDM_CARET_TO_SMART_START, 5, 2, 2},
                    KeyMoveCase{"SmartHomeAtTheFirstWord", EDM_CARET_TO_SMART_START, 2, 0, 0},
                    KeyMoveCase{"LineEndSelecting", EDM_CARET_TO_LINE_END_SELECTING, 3, 9, 3},
                    KeyMoveCase{"DocEnd", EDM_CARET_TO_DOC_END, 0, 16, 16},
                    KeyMoveCase{"DocStartSelecting", EDM_CARET_TO_DOC_START_SELECTING, 12, 0, 12},
                    KeyMoveCase{"Down", EDM_CARET_DOWN, 3, 14, 14},
                    KeyMoveCase{"Right", EDM_CARET_RIGHT, 9, 11, 11}),
    [](const auto& info) { return info.param.name; });

struct EraseCase {
  const char* name;
  UINT message;
  int from;
  const char* left;
};

class KeyEraseTest : public KeyMapTest, public testing::WithParamInterface<EraseCase> {};

// The selection is empty, so the range comes from the command alone. From 6, inside "two", erasing
// to the previous word removes offsets 4 and 5 and leaves the o.
TEST_P(KeyEraseTest, TheCommandErasesItsRange) {
  const EraseCase& c = GetParam();
  SetText("one two\r\nthree");
  Editor().SetSelection(c.from, c.from);
  Send(c.message);
  EXPECT_EQ(Text(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Commands, KeyEraseTest,
                         testing::Values(EraseCase{"ToPrevWord", EDM_ERASE_TO_PREV_WORD, 6, "one o\r\nthree"},
                                         EraseCase{"ToNextWord", EDM_ERASE_TO_NEXT_WORD, 0, "two\r\nthree"},
                                         EraseCase{"ToNextWordEnd", EDM_ERASE_TO_NEXT_WORD_END, 0,
                                                   " two\r\nthree"},
                                         EraseCase{"WholeLine", EDM_ERASE_WHOLE_LINE, 2, "three"},
                                         EraseCase{"CutWholeLines", EDM_CUT_WHOLE_LINES, 10, "one two\r\n"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KeyMapTest, CopyWholeLinesCopiesTheLinesWithTheirEnds) {
  SetText("one\r\ntwo\r\nthree");
  // The selection runs backwards from inside "two" to inside "one". Both lines are copied whole,
  // whatever part of them was selected.
  Editor().SetSelection(6, 1);
  Send(EDM_COPY_WHOLE_LINES);
  EXPECT_EQ(std::string(Editor().clipboard.text.get()), "one\r\ntwo\r\n");
}

}  // namespace

}  // namespace velmora
