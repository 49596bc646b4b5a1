// Qt events as window messages: keys and characters, the input method, the mouse, the wheel,
// focus, painting and the context menu; and what a window declines reaching its parent.
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QtTest/QSpontaneKeyEvent>

#include <gtest/gtest.h>

#include "MsgTestWindow.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

// A parent that records the events its child passed on.
class CEventSink : public QWidget {
 public:
  using QWidget::QWidget;
  int keys = 0;
  int wheels = 0;
  int menus = 0;

 protected:
  // Not calling the base handler leaves the event accepted, so it stops here and is counted once
  // instead of travelling on to the sink's own parent.
  void keyPressEvent(QKeyEvent*) override { ++keys; }
  void wheelEvent(QWheelEvent*) override { ++wheels; }
  void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

void Send(QWidget* widget, QEvent& event) { QApplication::sendEvent(widget, &event); }

// As the window system delivers it: only such wheel events go on to the parent.
void SendSpontaneous(QWidget* widget, QEvent& event) {
  // sendEvent would clear the spontaneous flag again, so the event goes straight to notify once
  // the flag is set.
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(widget, &event);
}

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  Send(widget, press);
}

class MsgInputTest : public MsgLayerTest {
 protected:
  // The base set-up has to come first, because it registers the window class and makes the host
  // that Child needs. Creating the child already logs messages, so the log is emptied and each
  // test counts from its own first event.
  void SetUp() override {
    MsgLayerTest::SetUp();
    m_window = Child(20, 30, 200, 100);
    m_widget = WidgetOfWindow(m_window);
    m_log.clear();
  }

  HWND m_window = nullptr;
  QWidget* m_widget = nullptr;
};

// One key press and what it must turn into: the key-down message with its virtual key, then the
// character values in order. An empty list means that the key gives no character at all.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  UINT message;
  WPARAM virtualKey;
  std::vector<WPARAM> characters;
};

class MsgKeyTest : public MsgInputTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(MsgKeyTest, AKeyBecomesItsKeyDownAndItsCharacters) {
  const KeyCase& c = GetParam();
  Press(m_widget, c.key, c.modifiers, c.text);
  const auto downs = Messages(m_window, {WM_KEYDOWN, WM_SYSKEYDOWN});
  // One event gives one key-down however many characters its text holds: "中文" comes as a single
  // key-down with virtual key 0, followed by 0x4E2D and 0x6587.
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].message, c.message);
  EXPECT_EQ(downs[0].wParam, c.virtualKey);
  std::vector<WPARAM> characters;
  // The three character messages are gathered into one list in order of arrival. Only their values
  // are compared here, so a case doesn't say which of the three kinds carried them.
  for (const RecordedMessage& m : Messages(m_window, {WM_CHAR, WM_SYSCHAR, WM_UNICHAR}))
    characters.push_back(m.wParam);
  EXPECT_EQ(characters, c.characters);
  // A key that is down makes GetKeyState negative. Press sends no release, so the modifiers of the
  // event must still read as held after it, and those it lacked as up.
  EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, (c.modifiers & Qt::ControlModifier) != 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, (c.modifiers & Qt::ShiftModifier) != 0);
  EXPECT_EQ(GetKeyState(VK_MENU) < 0, (c.modifiers & Qt::AltModifier) != 0);
}

// The virtual key names the key and the characters come from the text, so the two may differ: "!"
// is key '1' with character '!', and "a" is key 'A' with character 'a'. The 0x7F that comes with
// Delete must be dropped. U+1F600 counts as one value, not as its two surrogates. The last
// argument names each case in the test report.
INSTANTIATE_TEST_SUITE_P(
    Keys, MsgKeyTest,
    testing::Values(
        KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, "a", WM_KEYDOWN, 'A', {'a'}},
        KeyCase{"ShiftedDigit", Qt::Key_Exclam, Qt::ShiftModifier, "!", WM_KEYDOWN, '1', {'!'}},
        KeyCase{"ControlLetter", Qt::Key_C, Qt::ControlModifier, QString(QChar(3)), WM_KEYDOWN, 'C', {3}},
        KeyCase{"AltLetterIsSystem", Qt::Key_F, Qt::AltModifier, "f", WM_SYSKEYDOWN, 'F', {'f'}},
        KeyCase{"F10IsSystem", Qt::Key_F10, Qt::NoModifier, "", WM_SYSKEYDOWN, VK_F10, {}},
        KeyCase{"ArrowHasNoCharacter", Qt::Key_Left, Qt::NoModifier, "", WM_KEYDOWN, VK_LEFT, {}},
        KeyCase{"DeleteHasNoCharacter",
                Qt::Key_Delete,
                Qt::NoModifier,
                QString(QChar(0x7F)),
                WM_KEYDOWN,
                VK_DELETE,
                {}},
        KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, "\r", WM_KEYDOWN, VK_RETURN, {13}},
        KeyCase{"KeypadPlus", Qt::Key_Plus, Qt::KeypadModifier, "+", WM_KEYDOWN, VK_ADD, {'+'}},
        KeyCase{"OemBracket", Qt::Key_BracketLeft, Qt::NoModifier, "[", WM_KEYDOWN, VK_OEM_4, {'['}},
        KeyCase{"ChineseTextIsUnits",
                0,
                Qt::NoModifier,
                QString::fromUtf8("中文"),
                WM_KEYDOWN,
                0,
                {0x4E2D, 0x6587}},
        KeyCase{"BeyondTheBmpIsOneUnichar",
                0,
                Qt::NoModifier,
                QString::fromUcs4(U"\U0001F600x"),
                WM_KEYDOWN,
                0,
                {0x1F600, 'x'}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(MsgInputTest, TheCharacterBeyondTheBmpComesAsUnichar) {
  Press(m_widget, 0, Qt::NoModifier, QString::fromUcs4(U"\U00020000"));
  // WM_CHAR is in the filter so that a surrogate pair, 0xD840 and 0xDC00 for this character, would
  // show up as extra entries and fail the comparison.
  EXPECT_EQ(Numbers(m_window, {WM_CHAR, WM_UNICHAR}), (std::vector<UINT>{WM_UNICHAR}));
}

TEST_F(MsgInputTest, KeysTheWindowDeclinesReachTheParentAndTakenOnesDoNot) {
  // The sink gets a host window of its own, so the parent of the tested window is a widget that
  // counts what reaches it.
  auto* sink = new CEventSink(m_top);
  const HWND parent = AttachHostWindow(sink, nullptr);
  const HWND window = Child(0, 0, 50, 50, parent);
  QWidget* widget = WidgetOfWindow(window);
  // With no m_answer set, the procedure hands the key to DefWindowProc, which leaves it untaken,
  // and the count goes to 1.
  Press(widget, Qt::Key_F5, Qt::NoModifier, "");
  EXPECT_EQ(sink->keys, 1);
  // An answer of 0 marks the key as taken, while nullopt passes the message to the default. The
  // same key pressed again must therefore leave the count at 1.
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_KEYDOWN) return 0;
    return std::nullopt;
  };
  Press(widget, Qt::Key_F5, Qt::NoModifier, "");
  EXPECT_EQ(sink->keys, 1);
  // A letter whose key-down is declined but whose character is taken stays here.
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_CHAR) return 0;
    return std::nullopt;
  };
  Press(widget, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(sink->keys, 1);
  // Without an answer the wheel and the context menu are declined again, so each must reach the
  // sink once.
  m_answer = nullptr;
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  SendSpontaneous(widget, wheel);
  EXPECT_EQ(sink->wheels, 1);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
  Send(widget, menu);
  EXPECT_EQ(sink->menus, 1);
  // The window goes before the widget that is its parent. TearDown still has it in its list, but
  // passes over it because IsWindow no longer holds.
  DestroyWindow(window);
  delete sink;
}

TEST_F(MsgInputTest, TheMessageTimeIsThePlatformTickWhenTheEventCame) {
  LONG seen = 0;
  // The time is read inside the procedure, while the key-down is being handled, as GetMessageTime
  // speaks of the message in hand.
  m_answer = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_KEYDOWN) seen = GetMessageTime();
    return std::nullopt;
  };
  // A fixed tick makes the expected time exact. The source is taken away right after the press,
  // before the checks, so that later events don't run on it.
  SetTickSource([] { return 4242u; });
  Press(m_widget, Qt::Key_A, Qt::NoModifier, "a");
  SetTickSource(nullptr);
  EXPECT_EQ(seen, 4242);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  // The press alone leaves the key down. Only the release event below brings its state back to 0
  // and sends the WM_KEYUP.
  EXPECT_LT(GetKeyState('A'), 0);
  Send(m_widget, release);
  EXPECT_EQ(GetKeyState('A'), 0);
  EXPECT_EQ(Numbers(m_window, {WM_KEYUP}), (std::vector<UINT>{WM_KEYUP}));
}

TEST_F(MsgInputTest, TabGoesToTheWindowOnlyWhenItsDialogCodeWantsIt) {
  // Tab normally moves the focus, so the window is asked for its dialog code first. Here it claims
  // all keys, and the expected order has the question ahead of the key-down and the character.
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_HASSETSEL;
    return std::nullopt;
  };
  Press(m_widget, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(Numbers(m_window, {WM_GETDLGCODE, WM_KEYDOWN, WM_CHAR}),
            (std::vector<UINT>{WM_GETDLGCODE, WM_KEYDOWN, WM_CHAR}));
  m_log.clear();
  // With the default dialog code the question is still asked, but Tab gives neither a key-down nor
  // a character.
  m_answer = nullptr;
  Press(m_widget, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(Numbers(m_window, {WM_GETDLGCODE, WM_KEYDOWN, WM_CHAR}), (std::vector<UINT>{WM_GETDLGCODE}));
}

TEST_F(MsgInputTest, AnInputMethodCommitIsOneCompositionBetweenStartAndEnd) {
  std::u16string seen;
  m_answer = [&](HWND window, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR) != 0) {
      // The committed text can be read only while this message is being handled. The same call at
      // the end of the test must fail.
      EXPECT_TRUE(ImmGetCompositionResult(window, &seen));
      // Answering here keeps the message from DefWindowProc, which would turn the text into
      // characters. That is why the list below has no WM_CHAR.
      return 0;
    }
    return std::nullopt;
  };
  // The preedit opens the composition and the commit closes it. Both events together must give a
  // single WM_IME_COMPOSITION, the one that carries the result.
  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
  Send(m_widget, preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("中文"));
  Send(m_widget, commit);
  EXPECT_EQ(Numbers(m_window, {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR}),
            (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
  EXPECT_EQ(seen, u"中文");
  std::u16string after;
  EXPECT_FALSE(ImmGetCompositionResult(m_window, &after));
}

TEST_F(MsgInputTest, APreeditStandsAtTheCompositionPointInTheCompositionFontUntilItEnds) {
  ASSERT_TRUE(ImmSetCompositionPoint(m_window, POINT{40, 20}));
  COMPOSITIONFONT font;
  // A negative height means the height of the characters themselves, without the leading, so -24
  // must come back as a pixel size of 24.
  font.height = -24;
  font.weight = 700;
  font.italic = true;
  font.faceName = "DejaVu Sans Mono";
  ASSERT_TRUE(ImmSetCompositionFont(m_window, font));
  // The font and the cursor rectangle are read the way an input method asks for them, through
  // inputMethodQuery, so that its candidate window can stand by the text.
  const QFont told = m_widget->inputMethodQuery(Qt::ImFont).value<QFont>();
  EXPECT_EQ(told.pixelSize(), 24);
  EXPECT_TRUE(told.bold());
  EXPECT_TRUE(told.italic());
  EXPECT_EQ(told.family(), QStringLiteral("DejaVu Sans Mono"));
  const QRect cursor = m_widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_EQ(cursor.topLeft(), QPoint(40, 20));
  EXPECT_EQ(cursor.height(), QFontMetrics(told).height());

  // Each picture is a fresh rendering. The image is filled first because a new QImage holds
  // undefined pixels, which could differ between two pictures where the widget paints nothing.
  const auto picture = [this] {
    QImage image(m_widget->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    m_widget->render(&image);
    return image;
  };
  const QImage before = picture();
  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
  Send(m_widget, preedit);
  const QImage during = picture();
  QRect changed;
  // The differing pixels are united into one rectangle, which shows where the preedit was drawn
  // without depending on the shapes of the glyphs.
  for (int x = 0; x < before.width(); ++x) {
    for (int y = 0; y < before.height(); ++y) {
      if (before.pixel(x, y) != during.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    }
  }
  EXPECT_EQ(changed.topLeft(), QPoint(40, 20));
  EXPECT_GE(changed.height(), 24);
  EXPECT_GT(changed.width(), 5 * 10) << "five characters";

  // An event with neither preedit nor commit text ends the composition, and the picture must then
  // match the first one pixel for pixel.
  QInputMethodEvent end;
  Send(m_widget, end);
  EXPECT_EQ(picture(), before);
  EXPECT_EQ(Numbers(m_window, {WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION}),
            (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION}));
}

TEST_F(MsgInputTest, ACompositionLeftToTheDefaultArrivesAsCharacters) {
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUcs4(U"字\U0001F600"));
  // No m_answer is set, so the composition goes to DefWindowProc, which sends its text on as
  // characters: 0x5B57 first, then U+1F600 as one value.
  Send(m_widget, commit);
  std::vector<WPARAM> characters;
  for (const RecordedMessage& m : Messages(m_window, {WM_CHAR, WM_UNICHAR})) characters.push_back(m.wParam);
  EXPECT_EQ(characters, (std::vector<WPARAM>{0x5B57, 0x1F600}));
}

TEST_F(MsgInputTest, MouseButtonsComeWithKeyFlagsSignedClientPointsAndACursorRequestFirst) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 7), m_widget->mapToGlobal(QPointF(12, 7)),
                    Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(m_widget, press);
  QMouseEvent move(QEvent::MouseMove, QPointF(-3, 9), m_widget->mapToGlobal(QPointF(-3, 9)), Qt::NoButton,
                   Qt::LeftButton, Qt::ControlModifier);
  // The capture is set before the move, so the window still gets a point outside itself, and the
  // move comes without a WM_SETCURSOR.
  SetCapture(m_window);
  Send(m_widget, move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-3, 9), m_widget->mapToGlobal(QPointF(-3, 9)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  Send(m_widget, release);
  ReleaseCapture();
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 2), m_widget->mapToGlobal(QPointF(1, 2)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  Send(m_widget, right);
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(1, 2), m_widget->mapToGlobal(QPointF(1, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  Send(m_widget, twice);

  const auto mouse = Messages(m_window, {WM_SETCURSOR, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP,
                                         WM_RBUTTONDOWN, WM_LBUTTONDBLCLK, WM_CAPTURECHANGED});
  // The press gives two messages, the captured move and release one each, and ReleaseCapture one.
  // The right press and the double click give two each, which makes nine and leaves indexes 5 and
  // 7 to their cursor requests.
  ASSERT_EQ(mouse.size(), 9u);
  EXPECT_EQ(mouse[0].message, WM_SETCURSOR);
  // The low word of a WM_SETCURSOR lParam is the hit-test code, the high word the mouse message
  // that caused the request.
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(mouse[0].lParam)), HTCLIENT);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(mouse[0].lParam)), WM_LBUTTONDOWN);
  EXPECT_EQ(mouse[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(mouse[1].wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(GET_X_LPARAM(mouse[1].lParam), 12);
  EXPECT_EQ(GET_Y_LPARAM(mouse[1].lParam), 7);
  // Captured: no cursor request, and a point left of the window is negative.
  EXPECT_EQ(mouse[2].message, WM_MOUSEMOVE);
  EXPECT_EQ(mouse[2].wParam, MK_LBUTTON | MK_CONTROL);
  // The x must be read as a signed 16-bit value: -3 is packed as 0xFFFD, which LOWORD would give
  // as 65533.
  EXPECT_EQ(GET_X_LPARAM(mouse[2].lParam), -3);
  EXPECT_EQ(mouse[3].message, WM_LBUTTONUP);
  // The flags tell what is held after the event, so the button just released is no longer among
  // them.
  EXPECT_EQ(mouse[3].wParam, 0u);
  EXPECT_EQ(mouse[4].message, WM_CAPTURECHANGED);
  EXPECT_EQ(mouse[6].message, WM_RBUTTONDOWN);
  EXPECT_EQ(mouse[6].wParam, MK_RBUTTON);
  EXPECT_EQ(mouse[8].message, WM_LBUTTONDBLCLK);
}

TEST_F(MsgInputTest, TheWheelGivesItsDeltaPerNotchAndTheScreenPoint) {
  const QPointF at(30, 40);
  // Two notches towards the user come as one message with -240, not as two with -120.
  QWheelEvent wheel(at, m_widget->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  // Taking the message is what leaves the Qt event accepted, which the last line checks.
  m_answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_MOUSEWHEEL) return 0;
    return std::nullopt;
  };
  Send(m_widget, wheel);
  const auto wheels = Messages(m_window, {WM_MOUSEWHEEL});
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -240);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wheels[0].wParam), static_cast<int>(MK_CONTROL));
  // Unlike the mouse button messages, the wheel message carries its point in screen coordinates.
  const QPoint screen = m_widget->mapToGlobal(at).toPoint();
  EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), screen.x());
  EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), screen.y());
  EXPECT_TRUE(wheel.isAccepted());
}

TEST_F(MsgInputTest, AContextMenuFromTheKeyboardHasNoPoint) {
  QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(50, 50));
  Send(m_widget, keyboard);
  const auto menus = Messages(m_window, {WM_CONTEXTMENU});
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), m_window);
  // Both coordinates are -1 although the Qt event carries real points. This is how a window tells
  // the menu key from a right click.
  EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), -1);
  EXPECT_EQ(GET_Y_LPARAM(menus[0].lParam), -1);
}

TEST_F(MsgInputTest, FocusMovesWithTheOtherWindowInEachMessage) {
  const HWND other = Child(0, 150, 50, 50);
  // Creating the second window logs messages too. They are dropped so that the counts below cover
  // only the focus changes.
  m_log.clear();
  EXPECT_EQ(SetFocus(m_window), nullptr);
  // The focus may settle only in the event loop. It is awaited here because the next SetFocus has
  // to return this window as the previous one.
  ASSERT_TRUE(RunEventsUntil([&] { return GetFocus() == m_window; }));
  EXPECT_EQ(SetFocus(other), m_window);
  ASSERT_TRUE(RunEventsUntil([&] { return GetFocus() == other; }));
  const auto kills = Messages(m_window, {WM_KILLFOCUS});
  ASSERT_EQ(kills.size(), 1u);
  // Each side is told of the other: the loser gets the window that gains the focus, the winner the
  // one that lost it.
  EXPECT_EQ(reinterpret_cast<HWND>(kills[0].wParam), other);
  const auto sets = Messages(other, {WM_SETFOCUS});
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(sets[0].wParam), m_window);
}

TEST_F(MsgInputTest, PaintHandsOverThePainterAndTheExposedClientRectangle) {
  RECT seen{};
  bool painter = false;
  m_answer = [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    // In this layer the wParam of WM_PAINT points to the PAINTSTRUCT, and its hdc is the painter
    // itself. BeginPaint inside the handler must return that same painter, not a second one.
    const auto* paint = reinterpret_cast<const PAINTSTRUCT*>(wParam);
    PAINTSTRUCT again{};
    painter = BeginPaint(window, &again) == paint->hdc && paint->hdc != nullptr;
    seen = paint->rcPaint;
    paint->hdc->fillRect(QRect(0, 0, 200, 100), Qt::red);
    EndPaint(window, paint);
    return 0;
  };
  const RECT part{10, 20, 30, 40};
  InvalidateRect(m_window, &part, TRUE);
  // UpdateWindow paints before it returns, so the captured variables are filled without a turn of
  // the event loop.
  ASSERT_TRUE(UpdateWindow(m_window));
  EXPECT_TRUE(painter);
  EXPECT_EQ(seen.left, 10);
  EXPECT_EQ(seen.top, 20);
  EXPECT_EQ(seen.right, 30);
  EXPECT_EQ(seen.bottom, 40);
  // The grab paints the window again and so overwrites the captured rectangle, which is why that
  // is checked before it.
  const QImage image = m_widget->grab().toImage();
  EXPECT_EQ(image.pixelColor(15, 25), QColor(Qt::red));
  PAINTSTRUCT outside{};
  // Outside WM_PAINT there is no painter to hand out.
  EXPECT_EQ(BeginPaint(m_window, &outside), nullptr);
}

// A paced window skips the paints that would come sooner than a frame after the last, but
// what it shows ends up as its latest state; UpdateWindow still paints at once.
TEST_F(MsgInputTest, APacedWindowShowsItsLatestStateAndUpdateWindowPaintsAtOnce) {
  ASSERT_TRUE(SetPaintPacing(m_window, TRUE));
  QColor colour = Qt::red;
  int paints = 0;
  m_answer = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    ++paints;
    reinterpret_cast<const PAINTSTRUCT*>(wParam)->hdc->fillRect(QRect(0, 0, 200, 100), colour);
    return 0;
  };
  // The pixel is taken from the screen, because rendering the widget would itself cause a paint
  // and hide what the window last showed.
  const auto shown = [&] {
    const QImage image = m_top->screen()->grabWindow(m_top->winId()).toImage();
    return image.pixelColor(m_widget->mapTo(m_top, QPoint(50, 50)));
  };
  // The three changes follow each other without a pause, so paints between them may be skipped.
  // Only the last colour has to appear, and it is awaited.
  for (const QColor next : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::yellow)}) {
    colour = next;
    InvalidateRect(m_window, nullptr, TRUE);
    QApplication::processEvents();
  }
  EXPECT_TRUE(RunEventsUntil([&] { return shown() == QColor(Qt::yellow); }));

  colour = Qt::cyan;
  InvalidateRect(m_window, nullptr, TRUE);
  // Reset after the invalidation, so that the count covers just the paint UpdateWindow makes.
  paints = 0;
  ASSERT_TRUE(UpdateWindow(m_window));
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(shown(), QColor(Qt::cyan));

  // Pacing ended, what waits for the frame's end is painted on the next turn.
  colour = Qt::magenta;
  InvalidateRect(m_window, nullptr, TRUE);
  QApplication::processEvents();
  InvalidateRect(m_window, nullptr, TRUE);
  // Ending the pacing must not lose a paint that was held back: a single turn has to show the
  // colour, with no waiting. A null window is refused.
  ASSERT_TRUE(SetPaintPacing(m_window, FALSE));
  QApplication::processEvents();
  EXPECT_EQ(shown(), QColor(Qt::magenta));
  EXPECT_FALSE(SetPaintPacing(nullptr, TRUE));
}

TEST_F(MsgInputTest, ScrollWindowMovesThePixelsAndPaintsWhatItUncovers) {
  // The first paint draws a black strip of 10 rows on blue. After the scroll only the rectangle
  // handed over is filled, in green, so each colour tells whether a pixel was moved or painted
  // anew.
  bool scrolled = false;
  std::vector<RECT> painted;
  m_answer = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    const auto* paint = reinterpret_cast<const PAINTSTRUCT*>(wParam);
    painted.push_back(paint->rcPaint);
    if (scrolled) {
      const RECT& r = paint->rcPaint;
      paint->hdc->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::green);
    } else {
      paint->hdc->fillRect(QRect(0, 0, 200, 100), Qt::blue);
      paint->hdc->fillRect(QRect(0, 0, 200, 10), Qt::black);
    }
    return 0;
  };
  InvalidateRect(m_window, nullptr, TRUE);
  UpdateWindow(m_window);
  scrolled = true;
  painted.clear();
  // Moving everything 20 rows down uncovers rows 0 to 19, hence one paint with top 0 and bottom
  // 20.
  ScrollWindow(m_window, 0, 20, nullptr, nullptr);
  UpdateWindow(m_window);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].top, 0);
  EXPECT_EQ(painted[0].bottom, 20);
  // What the window shows, not a fresh rendering (grab would paint it all again).
  const QImage shown = m_top->screen()->grabWindow(m_top->winId()).toImage();
  const auto at = [&](int x, int y) { return shown.pixelColor(m_widget->mapTo(m_top, QPoint(x, y))); };
  // Row 5 lies in the uncovered band. Row 25 was row 5, inside the black strip, and row 35 was row
  // 15, in the blue.
  EXPECT_EQ(at(5, 5), QColor(Qt::green));
  EXPECT_EQ(at(5, 25), QColor(Qt::black));
  EXPECT_EQ(at(5, 35), QColor(Qt::blue));
}

TEST_F(MsgInputTest, SizeFollowsSetWindowPosAlsoWhileHidden) {
  ShowWindow(m_window, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(m_window));
  m_log.clear();
  ASSERT_TRUE(SetWindowPos(m_window, nullptr, 3, 4, 150, 60, SWP_NOZORDER));
  // Qt holds back the resize event of a hidden widget until it is shown, but the window must have
  // its WM_SIZE as soon as SetWindowPos returns.
  const auto sizes = Messages(m_window, {WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(150, 60));
  EXPECT_EQ(m_widget->geometry(), QRect(3, 4, 150, 60));
  POINT point{0, 0};
  ClientToScreen(m_window, &point);
  const QPoint expected = m_widget->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(point.x, expected.x());
  EXPECT_EQ(point.y, expected.y());
  ScreenToClient(m_window, &point);
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);
}

}  // namespace

}  // namespace velmora
