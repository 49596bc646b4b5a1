// The editor base as a host drives it by messages: completion and pick lists, keys while the
// list is shown, colouring on request, the context menu and the property store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "EditorFixture.h"
#include "model/document.h"

namespace velmora {
namespace {

// Commands go in by three routes: Send as messages from the host, Key as keyboard commands that an
// open list may take for itself, and Type as typed characters that may accept an item. What the
// editor tells the host is logged by m_host and read back with Received.
class SourceEditorBaseTest : public EditorFixture {
 protected:
  void SetUp() override {
    // The list and tooltip windows need their classes before the editor is set up. TearDown goes
    // the other way round, because Windows refuses to unregister a class that still has windows.
    ASSERT_TRUE(CSEListBoxX::RegisterWindowClass());
    ASSERT_TRUE(CSEToolTip::RegisterWindowClass());
    // This setting belongs to the class and not to an editor, so it would otherwise carry over
    // from one test to the next.
    CSEListBoxX::SetRememberedRows(-1);
    EditorFixture::SetUp();
  }
  void TearDown() override {
    EditorFixture::TearDown();
    EXPECT_TRUE(CSEListBoxX::UnregisterWindowClass());
    EXPECT_TRUE(CSEToolTip::UnregisterWindowClass());
  }
  // Text with the caret at its end, the list shown for the typed word before it.
  void TypeThenList(const std::string& text, int typed, const char* items) {
    SetText(text);
    // The typed word is counted back from the caret, so the caret has to be at the end before the
    // list is shown.
    Send(EDM_JUMP_TO_POSITION, static_cast<WPARAM>(text.size()));
    // Dropping the notifications of the setup lets tests count only those that the list causes.
    m_host.Clear();
    Send(EDM_SHOW_COMPLETIONS, static_cast<WPARAM>(typed), items);
  }
  bool ListShown() { return Send(EDM_COMPLETIONS_SHOWN) != 0; }
  void Key(UINT command) { Editor().ExecuteKeyMessage(command); }
  void Type(const char* bytes) {
    Editor().InsertTypedBytes(bytes, static_cast<int>(std::strlen(bytes)), false);
  }
};

// Each case has a text ending in a typed word of two characters, a list of one item and the text
// expected afterwards.
struct SingleChoiceCase {
  const char* name;
  bool ignoreCase;
  const char* text;
  const char* item;
  const char* expected;
};

class SingleChoiceTest : public SourceEditorBaseTest, public testing::WithParamInterface<SingleChoiceCase> {};

TEST_P(SingleChoiceTest, InsertsTheLoneItemWithoutAList) {
  const SingleChoiceCase& row = GetParam();
  SetText(row.text);
  Send(EDM_JUMP_TO_POSITION, std::strlen(row.text));
  // With this setting a list of one item is never opened; the item goes straight into the text.
  Send(EDM_SET_COMPLETION_TAKE_LONE_MATCH, 1);
  Send(EDM_SET_COMPLETION_CASE_BLIND, row.ignoreCase ? 1 : 0);
  m_host.Clear();
  Send(EDM_SHOW_COMPLETIONS, 2, row.item);
  EXPECT_EQ(Text(), row.expected);
  EXPECT_EQ(Send(EDM_GET_CARET_POSITION), static_cast<LRESULT>(std::strlen(row.expected)));
  EXPECT_FALSE(ListShown());
  EXPECT_TRUE(m_host.Notifications().empty() || Received(EDN_LIST_SHOWN).empty());
}

// With case kept, "pr" stays and only "int" is added. Case-blind, "PR" is replaced by the whole
// item, or the result would be "x PRint". The item "p" is shorter than the two typed characters,
// so there is no rest to add. The tab and the type number behind it are not inserted.
INSTANTIATE_TEST_SUITE_P(
    Rows, SingleChoiceTest,
    testing::Values(SingleChoiceCase{"CaseKeptAddsTheRest", false, "x pr", "print", "x print"},
                    SingleChoiceCase{"CaseBlindReplacesTheWord", true, "x PR", "print", "x print"},
                    SingleChoiceCase{"ItemShorterThanTypedWordAddsNothing", false, "x pr", "p", "x pr"},
                    SingleChoiceCase{"TypeMarkEndsTheItem", false, "x pr", "print\t3", "x print"}),
    [](const testing::TestParamInfo<SingleChoiceCase>& info) { return info.param.name; });

// Only two characters stand before the caret, so 50 is cut to 2. Matching without case replaces
// the typed word, and an uncut length would make that reach back before the start of the text.
TEST_F(SourceEditorBaseTest, TypedLengthBeyondTheDocumentIsLimitedToTheCaret) {
  Send(EDM_SET_COMPLETION_TAKE_LONE_MATCH, 1);
  Send(EDM_SET_COMPLETION_CASE_BLIND, 1);
  TypeThenList("pr", 50, "print");
  EXPECT_EQ(Text(), "print");
}

TEST_F(SourceEditorBaseTest, ListShowsAndNotifiesItsShowing) {
  TypeThenList("x pr", 2, "print\nprintf\nput");
  EXPECT_TRUE(ListShown());
  // The anchor is the caret position at the time of showing, 4, not the start of the typed word at
  // 2.
  EXPECT_EQ(Send(EDM_COMPLETIONS_ANCHOR), 4);
  EXPECT_EQ(Received(EDN_LIST_SHOWN).size(), 1u);
  EXPECT_EQ(Send(EDM_GET_COMPLETION_INDEX), 0);
}

// The list's text overrides the host's setting in both directions: "void" among the items switches
// case-blind matching off after the host set it, and a list without it switches it on after the
// host cleared it.
TEST_F(SourceEditorBaseTest, ListTextWithVoidMatchesCaseSensitively) {
  Send(EDM_SET_COMPLETION_CASE_BLIND, 1);
  TypeThenList("x ", 0, "void\nVoid");
  EXPECT_EQ(Send(EDM_GET_COMPLETION_CASE_BLIND), 0);
  Send(EDM_CLOSE_COMPLETIONS);
  Send(EDM_SET_COMPLETION_CASE_BLIND, 0);
  TypeThenList("x ", 0, "alpha\nbeta");
  EXPECT_EQ(Send(EDM_GET_COMPLETION_CASE_BLIND), 1);
}

// The typed "(" first completes "pr" to the selected "print" and is then inserted itself, after
// the list has closed.
TEST_F(SourceEditorBaseTest, AcceptorCompletesThenInsertsItself) {
  Send(EDM_SET_COMPLETION_ACCEPTORS, 0, "(");
  TypeThenList("x pr", 2, "print\nprintf");
  Type("(");
  EXPECT_EQ(Text(), "x print(");
  EXPECT_FALSE(ListShown());
  const auto accepting = Received(EDN_COMPLETION_ACCEPTING);
  ASSERT_EQ(accepting.size(), 1u);
  // The position is the start of the word being completed: caret 4 less the 2 typed characters.
  EXPECT_EQ(accepting[0].position, 2);
}

// While the list is open, the movement keys change the selected item and the caret stays at 2. The
// new line key accepts the item instead of breaking the line.
TEST_F(SourceEditorBaseTest, LineEndSelectsTheLastItemWithoutMovingTheCaret) {
  TypeThenList("x ", 0, "alpha\nbeta\ngamma");
  Key(EDM_CARET_TO_LINE_END);
  EXPECT_EQ(Send(EDM_GET_COMPLETION_INDEX), 2);
  Key(EDM_CARET_UP);
  EXPECT_EQ(Send(EDM_GET_COMPLETION_INDEX), 1);
  EXPECT_EQ(Send(EDM_GET_CARET_POSITION), 2);
  Key(EDM_NEW_LINE);
  EXPECT_EQ(Text(), "x beta");
}

// The word starts at 2 and the caret goes from 4 to 3, still inside it, so the list stays open for
// the shorter word.
TEST_F(SourceEditorBaseTest, BackspaceInsideTheWordReselects) {
  TypeThenList("x pr", 2, "print\nprintf");
  Key(EDM_BACKSPACE);
  EXPECT_TRUE(ListShown());
  EXPECT_EQ(Text(), "x p");
}

// With no typed characters the word starts at the caret, so the first backspace already goes
// before it.
TEST_F(SourceEditorBaseTest, BackspaceBeforeTheWordStartDismisses) {
  TypeThenList("x pr", 0, "print\nprintf");
  Key(EDM_BACKSPACE);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(Received(EDN_COMPLETION_DISMISSED).size(), 1u);
}

// The host is told before anything is inserted and may close the list from within that call. The
// editor must then leave the text alone, including the typed "pr", which would otherwise be
// completed to "print".
TEST_F(SourceEditorBaseTest, HostClosingTheListWhileAcceptingKeepsTheText) {
  TypeThenList("x pr", 2, "print\nprintf");
  m_host.OnNotification([this](SourceEditorNotification& n) {
    if (n.code == EDN_COMPLETION_ACCEPTING) Send(EDM_CLOSE_COMPLETIONS);
  });
  Send(EDM_ACCEPT_COMPLETION);
  EXPECT_EQ(Text(), "x pr");
  EXPECT_FALSE(ListShown());
}

TEST_F(SourceEditorBaseTest, PickListReportsTheChoiceAndInsertsNothing) {
  SetText("x ");
  Send(EDM_JUMP_TO_POSITION, 2);
  // For a pick list the wParam is an id that the host chooses. It comes back with the choice, so
  // the host can tell its lists apart.
  Send(EDM_SHOW_PICK_LIST, 7, "one\ntwo");
  Send(EDM_ACCEPT_COMPLETION);
  const auto chosen = Received(EDN_PICK_LIST_CHOSEN);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].listId, 7);
  EXPECT_EQ(Text(), "x ");
}

TEST_F(SourceEditorBaseTest, StylingRequestOnAnEmptyDocumentSendsNothing) {
  SetText("");
  m_host.Clear();
  // An end of -1 stands for the end of the document.
  Send(EDM_REQUEST_STYLING, 0, -1);
  EXPECT_TRUE(Received(EDN_RANGE_STYLING_REQUEST).empty());
}

TEST_F(SourceEditorBaseTest, StylingRequestWhileTheHostColoursIsDropped) {
  SetText("abc\ndef\n");
  m_host.Clear();
  int nested = 0;
  m_host.OnNotification([&](SourceEditorNotification& n) {
    // The handler asks again only on the first request. Should the editor fail to drop the nested
    // one, the test would then count two requests instead of recursing without end.
    if (n.code == EDN_RANGE_STYLING_REQUEST && nested++ == 0) Send(EDM_REQUEST_STYLING, 0, -1);
  });
  Send(EDM_REQUEST_STYLING, 0, -1);
  const auto requests = Received(EDN_RANGE_STYLING_REQUEST);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].position, 0);
  // The range covers both lines with their line ends, 4 + 4 characters.
  EXPECT_EQ(requests[0].length, 8);
  EXPECT_EQ(Received(EDN_RANGE_STYLING_DONE).size(), 1u);
}

// The host answers the first request without styling anything. The range must still count as dealt
// with, so the second call for the same end sends no request.
TEST_F(SourceEditorBaseTest, RangeAnsweredWithoutWParamIsNotAskedAgain) {
  SetText("abc\ndef\n");
  m_host.Clear();
  Editor().HandleStylingDue(8);
  EXPECT_EQ(Received(EDN_RANGE_STYLING_REQUEST).size(), 1u);
  Editor().HandleStylingDue(8);
  EXPECT_EQ(Received(EDN_RANGE_STYLING_REQUEST).size(), 1u);
}

TEST_F(SourceEditorBaseTest, MenuEnablesItemsByState) {
  SetText("hello");
  // Some items need a selection, so one is made; without it they would be disabled for a reason
  // other than the one tested.
  Send(EDM_SET_SEL, 0, 2);
  ASSERT_TRUE(Editor().ContextMenu({10, 10}));
  EXPECT_EQ(Editor().menusTracked, 1);
  const auto& items = Editor().LastMenu();
  // The loop below indexes a table of nine entries with the same index, so a different count must
  // stop the test here.
  ASSERT_EQ(items.size(), 9u);
  // Set text leaves no undo step.
  const bool canPaste = Send(EDM_CAN_PASTE) != 0;
  const std::vector<std::pair<int, bool>> writable{{10, false}, {11, false}, {0, true},
                                                   {12, true},  {13, true},  {14, canPaste},
                                                   {15, true},  {0, true},   {16, true}};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, writable[i].first) << i;
    EXPECT_EQ(items[i].enabled, writable[i].second) << items[i].text;
  }
  // In a read-only document only copying and selecting all remain, along with the entries whose id
  // is 0.
  Send(EDM_SET_READ_ONLY, 1);
  ASSERT_TRUE(Editor().ContextMenu({10, 10}));
  for (const auto& item : Editor().LastMenu()) {
    const bool expected = item.id == 0 || item.id == SE_MENU_COPY || item.id == SE_MENU_SELECT_ALL;
    EXPECT_EQ(item.enabled, expected) << item.text;
  }
}

// Switching the menu off affects only its display: a command given directly still runs.
TEST_F(SourceEditorBaseTest, MenuSwitchedOffShowsNothingAndCommandsRun) {
  SetText("hello");
  Send(EDM_ENABLE_CONTEXT_MENU, 0);
  EXPECT_FALSE(Editor().ContextMenu({10, 10}));
  EXPECT_EQ(Editor().menusTracked, 0);
  Editor().RunMenuCommand(SE_MENU_SELECT_ALL);
  const LRESULT caret = Send(EDM_GET_CARET_POSITION);
  const LRESULT anchor = Send(EDM_GET_ANCHOR_POSITION);
  // Comparing the smaller and larger ends keeps the test independent of the side on which the
  // caret lies.
  EXPECT_EQ(std::min(caret, anchor), 0);
  EXPECT_EQ(std::max(caret, anchor), 5);
}

TEST_F(SourceEditorBaseTest, CallHintStaysForSideKeysAndClosesForOthers) {
  SetText("print(");
  Send(EDM_JUMP_TO_POSITION, 6);
  m_host.Clear();
  ASSERT_EQ(Send(EDM_SHOW_CALL_HINT, 0, "print(text)"), 1);
  EXPECT_EQ(Received(EDN_CALL_HINT_SHOWN).size(), 1u);
  EXPECT_EQ(Send(EDM_CALL_HINT_ANCHOR), 6);
  // Left and right bring the caret back to 6, where the hint was opened, and leave the hint up.
  // Down closes it.
  Key(EDM_CARET_LEFT);
  Key(EDM_CARET_RIGHT);
  EXPECT_EQ(Send(EDM_CALL_HINT_SHOWN), 1);
  Key(EDM_CARET_DOWN);
  EXPECT_EQ(Send(EDM_CALL_HINT_SHOWN), 0);
  // The hint is already closed, so this must not send a second notification.
  Send(EDM_HIDE_CALL_HINT);
  EXPECT_EQ(Received(EDN_CALL_HINT_HIDDEN).size(), 1u);
}

// The hint belongs to position 6. The first backspace removes the "a" and goes from 7 back to 6,
// which keeps it; the second starts at 6 and would go before it, so the hint closes.
TEST_F(SourceEditorBaseTest, BackspaceClosesTheCallHintOnlyAtItsStart) {
  SetText("print(");
  Send(EDM_JUMP_TO_POSITION, 6);
  ASSERT_EQ(Send(EDM_SHOW_CALL_HINT, 0, "print(text)"), 1);
  Type("a");
  Key(EDM_BACKSPACE);
  EXPECT_EQ(Send(EDM_CALL_HINT_SHOWN), 1);
  Key(EDM_BACKSPACE);
  EXPECT_EQ(Send(EDM_CALL_HINT_SHOWN), 0);
}

TEST_F(SourceEditorBaseTest, ShowingAListClosesTheCallHint) {
  SetText("x ");
  Send(EDM_JUMP_TO_POSITION, 2);
  ASSERT_EQ(Send(EDM_SHOW_CALL_HINT, 0, "hint"), 1);
  Send(EDM_SHOW_COMPLETIONS, 0, "alpha\nbeta");
  EXPECT_EQ(Send(EDM_CALL_HINT_SHOWN), 0);
  EXPECT_TRUE(ListShown());
}

TEST_F(SourceEditorBaseTest, ListSettingsAnswerWhatWasSet) {
  Send(EDM_SET_COMPLETION_DELIMITER, ' ');
  EXPECT_EQ(Send(EDM_GET_COMPLETION_DELIMITER), ' ');
  Send(EDM_SET_COMPLETION_TYPE_MARK, 0xA9);
  // The mark is kept as a signed character, so 0xA9 comes back as -87 and not as 169.
  EXPECT_EQ(Send(EDM_GET_COMPLETION_TYPE_MARK), static_cast<signed char>(0xA9));
  Send(EDM_SET_COMPLETION_WIDTH_LIMIT, 40);
  EXPECT_EQ(Send(EDM_GET_COMPLETION_WIDTH_LIMIT), 40);
  Send(EDM_SET_COMPLETION_VISIBLE_ITEMS, 5);
  EXPECT_EQ(Send(EDM_GET_COMPLETION_VISIBLE_ITEMS), 5);
  // Read from the list itself, to show that the setting has reached it.
  Send(EDM_SET_COMPLETION_OPTION_WORD, 0x1234);
  EXPECT_EQ(Editor().Completion().List().OptionWord(), 0x1234);
  for (const auto& [set, get] : std::vector<std::pair<UINT, UINT>>{
           {EDM_SET_COMPLETION_CLOSE_BEFORE_ANCHOR, EDM_GET_COMPLETION_CLOSE_BEFORE_ANCHOR},
           {EDM_SET_COMPLETION_TAKE_LONE_MATCH, EDM_GET_COMPLETION_TAKE_LONE_MATCH},
           {EDM_SET_COMPLETION_HIDE_ON_MISS, EDM_GET_COMPLETION_HIDE_ON_MISS},
           {EDM_SET_COMPLETION_REPLACES_WORD_TAIL, EDM_GET_COMPLETION_REPLACES_WORD_TAIL}}) {
    // These settings are plain switches: any value but 0, here 7, is answered as 1.
    Send(set, 7);
    EXPECT_EQ(Send(get), 1) << set;
    Send(set, 0);
    EXPECT_EQ(Send(get), 0) << set;
  }
}

TEST_F(SourceEditorBaseTest, PropertiesStoreAndAnswer) {
  Send(EDM_SET_PROPERTY, reinterpret_cast<WPARAM>("fold"), "1");
  Send(EDM_SET_PROPERTY, reinterpret_cast<WPARAM>("name"), "lua");
  Send(EDM_SET_PROPERTY, reinterpret_cast<WPARAM>(""), "ignored");
  // The last argument is the answer for a property that was never set: "fold" gives its own 1,
  // "none" gives the 9.
  EXPECT_EQ(Send(EDM_GET_PROPERTY_AS_NUMBER, reinterpret_cast<WPARAM>("fold"), 9), 1);
  EXPECT_EQ(Send(EDM_GET_PROPERTY_AS_NUMBER, reinterpret_cast<WPARAM>("none"), 9), 9);
  // Without a buffer only the length is returned, and it leaves out the terminator. The buffer for
  // "lua" therefore needs 3 + 1 bytes.
  const LRESULT length = Send(EDM_GET_PROPERTY, reinterpret_cast<WPARAM>("name"), LPARAM{0});
  ASSERT_EQ(length, 3);
  // Filled with "x" so that the comparison fails unless the terminator is written as well.
  char value[4] = {'x', 'x', 'x', 'x'};
  Send(EDM_GET_PROPERTY, reinterpret_cast<WPARAM>("name"), value);
  EXPECT_STREQ(value, "lua");
  // A null value empties the property. Reading it then gives length 0 and still writes the
  // terminator over the first "x".
  Send(EDM_SET_PROPERTY, reinterpret_cast<WPARAM>("name"), LPARAM{0});
  char empty[2] = {'x', 'x'};
  EXPECT_EQ(Send(EDM_GET_PROPERTY, reinterpret_cast<WPARAM>("name"), empty), 0);
  EXPECT_STREQ(empty, "");
}

}  // namespace
}  // namespace velmora
