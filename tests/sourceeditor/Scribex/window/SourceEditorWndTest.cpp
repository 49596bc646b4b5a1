// The editor window as a host drives it: the message chain with the hook, notifications and
// focus codes, the edit-control messages, keys and characters, the input method, the mouse
// and the wheel, timers and idle bursts, scroll bars, and direct calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WindowFixture.h"
#include "platform/ui/bridge.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {
namespace {

class SourceEditorWndTest : public WindowFixture {
 protected:
  // Qt gives keyboard focus only to a widget in the active window, so the tests of focus, the
  // blinking caret and the input method call this before SetFocus. Activation arrives through the
  // event loop, hence the wait. A failed ASSERT returns from this helper only; the test body goes
  // on.
  void ShowHost() {
    QWidget* host = WidgetOfWindow(m_host.Handle());
    host->show();
    host->activateWindow();
    ASSERT_TRUE(RunEventsUntil([host] { return host->isActiveWindow(); }, 5000));
  }
  std::vector<int> CommandCodes() const {
    std::vector<int> codes;
    for (const auto& command : m_host.Commands()) codes.push_back(command.code);
    return codes;
  }
};

// ---- The chain and the hook

// A host that stores its hook before the window is made (on WM_NCCREATE) sees WM_CREATE.
CTestHostWindow* g_earlyHost = nullptr;

// WM_NCCREATE comes before WM_CREATE, so a hook installed here, before the message is passed on,
// is in place when creation proper starts. A window procedure carries no user data, so g_earlyHost
// has to be set before CreateWindowEx is called.
LRESULT EarlyHookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) g_earlyHost->InstallHook(window);
  return SourceEditorWndProc(window, message, wParam, lParam);
}

TEST_F(SourceEditorWndTest, HookTakingCreateLeavesTheWindowWithoutItsObject) {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &EarlyHookProcedure;
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.lpszClassName = "EarlyHookEditor";
  ASSERT_NE(RegisterClassEx(&windowClass), 0);
  g_earlyHost = &m_host;
  // Answering 0 to WM_CREATE lets CreateWindowEx succeed while the editor's own handling of the
  // message is skipped. The result is a valid window with no editor object behind it.
  m_host.HandleInHook(WM_CREATE, 0);
  const HWND window = CreateWindowEx(0, "EarlyHookEditor", "", WS_CHILD, 0, 0, 100, 50, m_host.Handle(),
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessage(window, EDM_GET_FAST_CALL_OBJECT, 0, 0), 0) << "no object: DefWindowProc answers";
  EXPECT_EQ(SendMessage(window, WM_GETDLGCODE, 0, 0), 0);
  // This window was not made by MakeEditor, so TearDown does not know it. It has to go before
  // UnregisterClass, which fails while a window of the class exists.
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClass("EarlyHookEditor", nullptr));
}

TEST_F(SourceEditorWndTest, HookAnswersForTheEditorOrAfterIt) {
  m_host.InstallHook(m_window);
  // Without a third argument the hook's own value is the answer. 77 differs from the 12 the editor
  // gives by itself, so it can only have come from the hook.
  m_host.HandleInHook(WM_GETDLGCODE, 77);
  EXPECT_EQ(Send(WM_GETDLGCODE), 77);
  // With true the length still comes from the editor: the caller gets 3 for "abc" although the
  // hook was given 0, and the host keeps the same number in DefaultResult.
  m_host.HandleInHook(EDM_GET_LENGTH, 0, true);
  SetText("abc");
  EXPECT_EQ(Send(EDM_GET_LENGTH), 3) << "the default procedure's result";
  EXPECT_EQ(m_host.DefaultResult(), 3);
}

TEST_F(SourceEditorWndTest, HookTakingPaintLeavesTheWindowUnpainted) {
  m_host.InstallHook(m_window);
  m_host.HandleInHook(WM_PAINT, 0);
  QImage image(Widget()->size(), QImage::Format_RGB32);
  // Magenta marks what nobody painted. If the message got past the hook, the editor's background
  // would cover the pixel looked at below.
  image.fill(Qt::magenta);
  Widget()->render(&image);
  EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::magenta));
}

TEST_F(SourceEditorWndTest, NotificationsCarryTheControlIdAndFocusCodesAreReversed) {
  ShowHost();
  SetFocus(m_window);
  ASSERT_TRUE(RunEventsUntil([this] { return Widget()->hasFocus(); }, 5000));
  const HWND other = MakeEditor();
  // Drops the code sent when the first editor gained the focus, so that entry 0 is its loss and
  // entry 1 the second editor's gain.
  m_host.Clear();
  SetFocus(other);
  ASSERT_TRUE(RunEventsUntil([other] { return WidgetOfWindow(other)->hasFocus(); }, 5000));
  ASSERT_GE(m_host.Commands().size(), 2u);
  EXPECT_EQ(m_host.Commands()[0].from, m_window);
  // A standard edit control sends EN_SETFOCUS as 0x100 and EN_KILLFOCUS as 0x200. This editor uses
  // the same two numbers the other way round, and a host has to read them so.
  EXPECT_EQ(m_host.Commands()[0].code, 0x100) << "lost";
  EXPECT_EQ(m_host.Commands()[1].from, other);
  EXPECT_EQ(m_host.Commands()[1].code, 0x200) << "gained";
  m_host.Clear();
  // The text goes to the first editor although the focus is now in the second, so the sender's
  // handle in the last notification has to be m_window.
  SetText("x");
  ASSERT_FALSE(m_host.Notifications().empty());
  EXPECT_EQ(m_host.Notifications().back().record.idFrom, static_cast<uintptr_t>(kControlId));
  EXPECT_EQ(m_host.Notifications().back().record.hwndFrom, m_window);
}

// Both parameters are folded into one number, so a lost or swapped one would show: 7 and 3 give 7
// + 1000 * 3 = 3007. The message number is obtained by a call, so it is compared at run time.
LRESULT AnswerQueryInterface(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == QueryInterfaceMessage() ? static_cast<LRESULT>(wParam + 1000 * lParam) : 0;
}

TEST_F(SourceEditorWndTest, QueryInterfaceReachesTheParent) {
  QWidget parent;
  CHostWindow host(&parent, &AnswerQueryInterface);
  const HWND window = CreateWindowEx(0, SOURCE_EDITOR_CLASS, "", WS_CHILD, 0, 0, 50, 50, host.Handle(),
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(QueryInterfaceMessage(), RegisterWindowMessage("qzwm_queryinterface"));
  EXPECT_EQ(SendMessage(window, QueryInterfaceMessage(), 7, 3), 3007);
  DestroyWindow(window);
}

TEST_F(SourceEditorWndTest, TabStaysInTheEditor) {
  ShowHost();
  // A second editor gives Tab somewhere to go. With a single one the focus would stay even if Qt
  // took the key for moving between widgets.
  MakeEditor();
  SetFocus(m_window);
  EXPECT_EQ(Send(WM_GETDLGCODE), 12);
  QTest::keyClick(Widget(), Qt::Key_Tab);
  EXPECT_EQ(Text(), "\t");
  EXPECT_TRUE(Widget()->hasFocus());
}

// ---- Edit-control messages

TEST_F(SourceEditorWndTest, SetSelPutsTheCaretAtTheSmallerEnd) {
  SetText("0123456789");
  // An end of -1 stands for the end of the text, here position 10.
  Send(EM_SETSEL, 0, -1);
  EXPECT_EQ(Editor().SelectionMin(), 0);
  EXPECT_EQ(Editor().SelectionMax(), 10);
  // The larger position, 5, becomes the anchor and the caret goes to 2.
  Send(EM_SETSEL, 5, 2);
  EXPECT_EQ(Editor().caretPos, 2);
  EXPECT_EQ(Editor().anchor, 5);
}

TEST_F(SourceEditorWndTest, GetSelPacksSixteenBitsAndFillsTheWholeValues) {
  SetText(std::string(70010, 'a'));
  Send(EM_SETSEL, 70001, 70005);
  int32_t start = 0;
  int32_t end = 0;
  const LRESULT packed = Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 70001);
  EXPECT_EQ(end, 70005);
  // Each half of the packed answer has 16 bits: 70001 - 65536 = 4465 and 70005 - 65536 = 4469.
  // Beyond 65535 only the two pointers give usable positions. The cast keeps the comparison to the
  // low 32 bits, since LRESULT can be wider.
  EXPECT_EQ(static_cast<DWORD>(packed), MAKELONG(70001 & 0xFFFF, 70005 & 0xFFFF));
}

TEST_F(SourceEditorWndTest, StandardMessagesReachTheEditorsOwn) {
  Send(WM_SETTEXT, 0, "line\nnext");
  EXPECT_EQ(Send(WM_GETTEXTLENGTH), 9);
  EXPECT_EQ(Send(EM_GETLINECOUNT), 2);
  EXPECT_EQ(Send(EM_LINEFROMCHAR, 6), 1);
  EXPECT_EQ(Send(EM_EXLINEFROMCHAR, 0, 2), 0);
}

TEST_F(SourceEditorWndTest, MenuCommandsReachTheEditor) {
  SetText("abc");
  // The steps build on each other: 16 selects all three characters, 15 deletes that selection, and
  // 10 takes the deletion back. 99 is no command and must leave the text alone.
  Send(WM_COMMAND, 16);
  EXPECT_EQ(Editor().SelectionMax() - Editor().SelectionMin(), 3);
  Send(WM_COMMAND, 15);
  EXPECT_EQ(Text(), "");
  Send(WM_COMMAND, 10);
  EXPECT_EQ(Text(), "abc");
  Send(WM_COMMAND, 99);
  EXPECT_EQ(Text(), "abc");
}

TEST_F(SourceEditorWndTest, PrintClientPaintsOnlyADeviceLikeTheWindow) {
  SetText("printed");
  QImage like(400, 200, QImage::Format_RGB32);
  like.fill(Qt::magenta);
  // The first image has to match the widget's colour depth to count as a device like the window.
  // The second, Format_Mono, has one bit a pixel and so does not.
  ASSERT_EQ(like.depth(), Widget()->depth());
  HDC context = CreateDrawingContext(&like);
  EXPECT_EQ(Send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context)), 0);
  EXPECT_EQ(DeleteDC(context), TRUE);
  EXPECT_NE(like.pixelColor(300, 150), QColor(Qt::magenta)) << "painted";
  QImage other(400, 200, QImage::Format_Mono);
  other.fill(0);
  context = CreateDrawingContext(&other);
  Send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context));
  EXPECT_EQ(DeleteDC(context), TRUE);
  EXPECT_EQ(other.pixelIndex(300, 150), 0) << "left to the default procedure";
}

// A host's number is drawn on only when the layer handed it out: not a painter of the host's
// own, not bytes that are no painter at all, not a context already deleted.
TEST_F(SourceEditorWndTest, PrintClientRefusesAContextTheLayerDidNotHandOut) {
  SetText("printed");
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  {
    // The inner block ends this painter before a context is made on the same image further down,
    // because a QImage takes one active painter at a time.
    QPainter own(&image);
    Send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&own));
  }
  EXPECT_EQ(image.pixelColor(300, 150), QColor(Qt::magenta)) << "a painter of the host's own";
  // The buffer is larger than a QPainter, so reading it as one would stay inside it but would
  // follow 0x5A bytes as pointers. The message has to be turned down without looking at what the
  // number points to.
  std::vector<unsigned char> notAPainter(sizeof(QPainter) + 64, 0x5A);
  Send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(notAPainter.data()));
  const HDC context = CreateDrawingContext(&image);
  ASSERT_EQ(DeleteDC(context), TRUE);
  // The layer handed this number out, but DeleteDC has ended it. Having been valid once is not
  // enough, and the second DeleteDC answers FALSE for the same reason.
  Send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context));
  EXPECT_EQ(DeleteDC(context), FALSE) << "deleted once";
  EXPECT_EQ(image.pixelColor(300, 150), QColor(Qt::magenta));
}

// ---- Keys and characters

TEST_F(SourceEditorWndTest, CharacterAfterAConsumedKeyInsertsNothing) {
  SetText("xyz");
  QTest::keyClick(Widget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Editor().SelectionMax() - Editor().SelectionMin(), 3) << "Ctrl+A selects all";
  // Ctrl+A was used up as a command, so a character arriving after it counts as part of that key
  // and is dropped. Otherwise it would replace the selected text with "q".
  Send(WM_CHAR, 'q');
  EXPECT_EQ(Text(), "xyz");
  // A new key press ends the dropping. All of "xyz" is still selected, so the typed "q" replaces
  // it.
  QTest::keyClick(Widget(), Qt::Key_Q);
  EXPECT_EQ(Text(), "q") << "the next key types again";
}

// One row: the messages sent in order to an empty editor and the UTF-8 text the document must then
// hold. The name ends up in the test's name, where googletest takes only letters, digits and
// underscores.
struct CharCase {
  const char* name;
  std::vector<std::pair<UINT, WPARAM>> messages;
  const char* expected;
};

class CharTest : public SourceEditorWndTest, public testing::WithParamInterface<CharCase> {};

TEST_P(CharTest, TypesWholeCharacters) {
  for (const auto& [message, value] : GetParam().messages) Send(message, value);
  EXPECT_EQ(Text(), GetParam().expected);
}

// The first two rows describe one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, so both
// expect the same four bytes. In the third row the low half has no partner, and dropping it must
// not cost the "a" that follows.
INSTANTIATE_TEST_SUITE_P(
    Rows, CharTest,
    testing::Values(
        CharCase{"SurrogatePairIsOneCharacter", {{WM_CHAR, 0xD83D}, {WM_CHAR, 0xDE00}}, "\xF0\x9F\x98\x80"},
        CharCase{"UniCharTakesTheWholeCodePoint", {{WM_UNICHAR, 0x1F600}}, "\xF0\x9F\x98\x80"},
        CharCase{"LoneLowSurrogateIsDropped", {{WM_CHAR, 0xDE00}, {WM_CHAR, 'a'}}, "a"},
        CharCase{"ChineseCharacter", {{WM_CHAR, 0x4E2D}}, "\xE4\xB8\xAD"},
        CharCase{"ControlCharacterIgnored", {{WM_CHAR, 0x01}}, ""}),
    [](const testing::TestParamInfo<CharCase>& info) { return info.param.name; });

TEST_F(SourceEditorWndTest, UniCharProbeAnswersOneInAUtf8Document) {
  // UNICODE_NOCHAR only asks whether WM_UNICHAR is taken; it types nothing. The answer depends on
  // the document's encoding, so it changes once the next message leaves UTF-8.
  EXPECT_EQ(Send(WM_UNICHAR, UNICODE_NOCHAR), 1);
  Send(EDM_SET_DOCUMENT_ENCODING, 936);
  EXPECT_EQ(Send(WM_UNICHAR, UNICODE_NOCHAR), 0);
}

TEST_F(SourceEditorWndTest, InputMethodCommitIsInsertedWhole) {
  QString commit;
  // 300 consecutive characters from U+4E00 take three bytes each in UTF-8, which makes the 900
  // bytes checked below. A commit cut short or split inside a character would miss that size or
  // the text.
  for (int i = 0; i < 300; ++i) commit += QChar(0x4E00 + i);
  QInputMethodEvent event;
  event.setCommitString(commit);
  QApplication::sendEvent(Widget(), &event);
  EXPECT_EQ(Text(), commit.toStdString());
  EXPECT_EQ(Text().size(), 900u);
}

// The caret's style (5: bold, 12 points, zoom 2) names the font; the preedit is drawn at the
// caret over the text, and the caret rests until the composition ends.
TEST_F(SourceEditorWndTest, PreeditStandsAtTheCaretInTheCaretStyleFont) {
  ShowHost();
  SetFocus(m_window);
  ASSERT_TRUE(RunEventsUntil([this] { return Widget()->hasFocus(); }, 5000));
  SetText("abc abc");
  Send(EDM_SET_STYLE_IS_BOLD, 5, 1);
  Send(EDM_SET_STYLE_POINT_SIZE, 5, 12);
  Send(EDM_SET_STYLE_FACE_NAME, 5, "DejaVu Sans Mono");
  Send(EDM_SET_ZOOM, 2);
  // Style 5 goes on the three bytes from position 4, the second "abc". The caret at 5 then stands
  // inside the styled run, so the font asked for later has to come from this style.
  Send(EDM_BEGIN_STYLING_AT, 4);
  Send(EDM_APPLY_STYLE_RUN, 3, 5);
  Send(EDM_JUMP_TO_POSITION, 5);
  UpdateWindow(m_window);
  const auto picture = [this] {
    QImage image(Widget()->size(), QImage::Format_RGB32);
    Widget()->render(&image);
    return image;
  };
  // Taken before the composition starts, with the caret still active. The later picture is
  // compared with it pixel by pixel, so nothing but the composition may change between the two.
  const QImage plain = picture();

  QInputMethodEvent preedit(QStringLiteral("zhongwen"), {});
  QApplication::sendEvent(Widget(), &preedit);
  const QFont font = Widget()->inputMethodQuery(Qt::ImFont).value<QFont>();
  // 12 points and a zoom of 2 make 14 points. Adding 36, half of 72, rounds the division to the
  // nearest pixel: at 96 dpi (1344 + 36) / 72 gives 19, for an exact 18.67.
  EXPECT_EQ(font.pixelSize(), (14 * Widget()->logicalDpiY() + 36) / 72);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans Mono"));
  const POINT caret = Editor().ClientPointOf(5);
  const QRect cursor = Widget()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_EQ(cursor.topLeft(), QPoint(caret.x, caret.y));
  EXPECT_EQ(Editor().caret.active, 0);
  const QImage composing = picture();
  // Nothing left of the caret or above it may differ. The one pixel of slack on the left allows
  // for the caret's bar, which is missing from the second picture.
  int changed = 0;
  for (int x = 0; x < plain.width(); ++x) {
    for (int y = 0; y < plain.height(); ++y) {
      if (plain.pixel(x, y) == composing.pixel(x, y)) continue;
      ++changed;
      ASSERT_GE(x, caret.x - 1) << "the rested caret's bar, the preedit";
      ASSERT_GE(y, caret.y);
    }
  }
  // The loop above would also pass if nothing had been drawn at all; the count rules that out.
  EXPECT_GT(changed, 50) << "the preedit drawn";
  EXPECT_EQ(Text(), "abc abc") << "outside the document";

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中文"));
  QApplication::sendEvent(Widget(), &commit);
  // The commit goes in at position 5, between the "a" and "bc" of the second word. The event has
  // no preedit text, so it also ends the composition and the caret becomes active again.
  EXPECT_EQ(Text(), "abc a中文bc");
  EXPECT_EQ(Editor().caret.active, 1);
}

// ---- Mouse and wheel

TEST_F(SourceEditorWndTest, KeepImeCompositionOnceSwallowsOneClick) {
  SetText("abcdef");
  Send(EDM_JUMP_TO_POSITION, 0);
  const POINT point = Editor().ClientPointOf(4);
  // The request serves a single click. The first press uses it up and leaves the caret at 0; the
  // same click sent again moves it to 4.
  Send(EDM_KEEP_IME_COMPOSITION_ONCE);
  EXPECT_TRUE(KeepImeCompositionOnce());
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(point));
  Send(WM_LBUTTONUP, 0, Point(point));
  EXPECT_EQ(Editor().caretPos, 0);
  EXPECT_FALSE(KeepImeCompositionOnce());
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(point));
  Send(WM_LBUTTONUP, 0, Point(point));
  EXPECT_EQ(Editor().caretPos, 4);
}

// One row: the wheel messages to send and the state expected after them. The zoom is checked in
// each row, listIndex only where listShown is set.
struct WheelCase {
  const char* name;
  // One WM_MOUSEWHEEL is sent for each entry. A full notch is 120, positive when the wheel turns
  // away from the user.
  std::vector<int> deltas;
  WPARAM keys;
  bool listShown;
  // -1: not looked at.
  int firstLine;
  int zoom;
  int listIndex;
};

class WheelTest : public SourceEditorWndTest, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, ScrollsZoomsOrMovesTheListByWholeNotches) {
  const WheelCase& row = GetParam();
  // The number of lines per notch is a desktop setting, so it is fixed at 3 here. WM_SETTINGCHANGE
  // then tells the editor to take up the new value.
  QApplication::setWheelScrollLines(3);
  Send(WM_SETTINGCHANGE);
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\n";
  SetText(text);
  Send(EDM_LINE_SCROLL, 0, 10);
  if (row.listShown) {
    // "e" typed at the end: the list opens on its fifth item.
    Send(EDM_JUMP_TO_POSITION, static_cast<WPARAM>(text.size()));
    Send(EDM_REPLACE_SEL, 0, "e");
    // Counting from 0, "e" is item 4. A notch that moves the list three items up therefore has to
    // end on item 1.
    Send(EDM_SHOW_COMPLETIONS, 1, "a\nb\nc\nd\ne\nf\ng\nh");
    ASSERT_EQ(Send(EDM_GET_COMPLETION_INDEX), 4);
  }
  // The delta travels in the high 16 bits of wParam and the keys in the low ones, so a negative
  // delta has to be read back as a signed 16-bit value.
  for (int delta : row.deltas) Send(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(row.keys), delta), LPARAM{0});
  if (row.firstLine >= 0) {
    EXPECT_EQ(Send(EDM_GET_FIRST_VISIBLE_LINE), row.firstLine);
  }
  EXPECT_EQ(Send(EDM_GET_ZOOM), row.zoom);
  if (row.listShown) {
    EXPECT_EQ(Send(EDM_GET_COMPLETION_INDEX), row.listIndex);
  }
}

// Three deltas of -40 add up to -120, one notch, so parts of a notch have to be kept between
// messages. A single 60 stays below 120 and moves nothing. With Ctrl the notch changes the zoom
// and leaves the first line at 10.
INSTANTIATE_TEST_SUITE_P(
    Rows, WheelTest,
    testing::Values(WheelCase{"ThreeFortiesMakeANotch", {-40, -40, -40}, 0, false, 13, 0, 0},
                    WheelCase{"NotchAwayScrollsThreeUp", {120}, 0, false, 7, 0, 0},
                    WheelCase{"NotchTowardsScrollsThreeDown", {-120}, 0, false, 13, 0, 0},
                    WheelCase{"BelowANotchNothing", {60}, 0, false, 10, 0, 0},
                    WheelCase{"CtrlZoomsIn", {120}, MK_CONTROL, false, 10, 1, 0},
                    WheelCase{"ListMovesThreeUp", {120}, 0, true, -1, 0, 1}),
    [](const testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

// ---- Timers, idle work and scroll bars

TEST_F(SourceEditorWndTest, CaretBlinksOnTheTick) {
  ShowHost();
  SetFocus(m_window);
  ASSERT_TRUE(RunEventsUntil([this] { return Widget()->hasFocus(); }, 5000));
  CSourceEditorWnd& editor = Editor();
  ASSERT_EQ(editor.tickTimer.ticking, 1);
  EXPECT_GT(editor.SystemCaretHeight(), 0) << "the input method's rectangle";
  const int on = editor.caret.on;
  // The ticks are sent by hand, so the test does not wait for real time. At 100 ms a tick, period
  // / 100 of them make up one blink period and flip the caret once.
  for (int i = 0; i < editor.caret.period / 100; ++i) Send(WM_TIMER, 1);
  EXPECT_NE(editor.caret.on, on);
  EXPECT_EQ(Send(WM_TIMER, 9), 1) << "not our timer";
}

TEST_F(SourceEditorWndTest, IdleWrappingRunsInPostedBursts) {
  std::string text;
  // So many long lines cannot all be wrapped while the message that turns wrapping on is handled,
  // which leaves work for idle time.
  for (int i = 0; i < 3000; ++i) text += "word word word word word word word word word word word word\n";
  SetText(text);
  Send(EDM_SET_LINE_WRAPPING, SE_WRAP_WORD);
  CSourceEditorWnd& editor = Editor();
  ASSERT_EQ(editor.idleState.running, 1) << "the wrapping left to idle time";
  // No events have run since wrapping was turned on, so this message does the first step by
  // itself. Lines must still be pending after it; the bursts posted by the editor finish them once
  // the event loop runs below.
  Send(EDM_IDLE, 0, LPARAM{0});
  EXPECT_NE(editor.pendingWrapFirst, SE_NO_WRAP) << "one step per message";
  ASSERT_TRUE(RunEventsUntil([&editor] { return editor.idleState.running == 0; }));
  EXPECT_EQ(editor.pendingWrapFirst, SE_NO_WRAP);
  EXPECT_GT(editor.RowCountOfLine(0), 1);
}

TEST_F(SourceEditorWndTest, ScrollBarsFollowTheViewAndTheViewTheBars) {
  SetText(std::string(100, '\n'));
  Send(EDM_LINE_SCROLL, 0, 20);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(m_window, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 20);
  // A scroll bar's largest position is nMax - nPage + 1, so this range stops the thumb exactly at
  // the last first row. With a last first row of 90 and a page of 11, nMax is 100 and the thumb
  // reaches 100 - 11 + 1 = 90.
  EXPECT_EQ(info.nMax, Editor().MaxFirstRow() + static_cast<int>(info.nPage) - 1);
  Send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(Send(EDM_GET_FIRST_VISIBLE_LINE), 21);
  Send(WM_VSCROLL, SB_PAGEUP);
  EXPECT_EQ(Send(EDM_GET_FIRST_VISIBLE_LINE), 21 - Editor().PageLines());
  Send(WM_VSCROLL, SB_TOP);
  EXPECT_EQ(Send(EDM_GET_FIRST_VISIBLE_LINE), 0);
  ASSERT_TRUE(GetScrollInfo(m_window, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 0);
  Send(WM_HSCROLL, SB_LINERIGHT);
  EXPECT_EQ(Editor().horizontalShift, 20);
}

// ---- Direct calls

TEST_F(SourceEditorWndTest, FastCallEntersTheLayerWithoutTheHook) {
  m_host.InstallHook(m_window);
  SetText("abcd");
  const auto entry = reinterpret_cast<SourceEditorFastCall>(Send(EDM_GET_FAST_CALL_ENTRY));
  void* object = reinterpret_cast<void*>(Send(EDM_GET_FAST_CALL_OBJECT));
  // Counted after the two queries above, since these go through SendMessage and so through the
  // hook themselves. From here on a direct call must leave the count as it is.
  const size_t hooked = m_host.HookedMessages().size();
  EXPECT_EQ(entry(object, EDM_GET_LENGTH, 0, 0), 4);
  EXPECT_EQ(m_host.HookedMessages().size(), hooked);
}

TEST_F(SourceEditorWndTest, FastCallFromAnotherThreadIsRefusedWithoutActing) {
  SetText("abcd");
  const auto entry = reinterpret_cast<SourceEditorFastCall>(Send(EDM_GET_FAST_CALL_ENTRY));
  void* object = reinterpret_cast<void*>(Send(EDM_GET_FAST_CALL_OBJECT));
  LRESULT answer = -1;
  // Joining at once means the answer and the text are read only after the thread has ended, so a
  // plain LRESULT is enough.
  std::thread([&] {
    answer = entry(object, EDM_CLEAR_ALL, 0, 0) + entry(object, EDM_GET_LENGTH, 0, 0);
  }).join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(Text(), "abcd");
  // Each of the two refused calls fails one parameter check. TearDown compares the count with this
  // number, which is otherwise 0.
  m_expectedAssertions = 2;
}

TEST_F(SourceEditorWndTest, SendMessageFromAnotherThreadGoesThroughTheBridge) {
  StartUiBridge();
  SetText("abcd");
  std::atomic<LRESULT> answer{-1};
  std::thread worker([this, &answer] { answer = SendMessage(m_window, EDM_GET_LENGTH, 0, 0); });
  // The worker's SendMessage waits for this thread to handle the message, so events have to run
  // before the join; joining first would leave both threads waiting. -1 means not answered yet,
  // and the answer is atomic because it is polled while the worker may write it.
  EXPECT_TRUE(RunEventsUntil([&answer] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), 4);
  StopUiBridge();
}

}  // namespace
}  // namespace velmora
