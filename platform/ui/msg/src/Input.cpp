// Input state as of the message being handled, the key table, characters and the input
// method's result.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>

#include <cstdlib>
#include <set>

#include "MsgWindow.h"
#include "platform/ticks.h"

namespace velmora {

namespace {

// UI thread only, like everything the layer keeps.
CTranslation* g_translation = nullptr;
LONG g_messageTime = 0;
Qt::KeyboardModifiers g_modifiers;
Qt::MouseButtons g_buttons;
// Virtual-key codes held down, kept by NoteKey. As a set it takes the repeated key-downs of a held
// key without needing a count, so one release clears it.
std::set<int> g_keysDown;
HWND g_cursorWindow = nullptr;
// The text is borrowed, not copied, so it is good only while the string given to
// SetCompositionResult lives.
struct Composition {
  HWND window = nullptr;
  const std::u16string* text = nullptr;
};
Composition g_composition;
// A QPointer turns null when its widget is destroyed, so the focus noted last cannot dangle.
QPointer<QWidget> g_focusWidget;
bool g_trackingFocus = false;

struct KeyPair {
  int qt;
  int vk;
};

// Searched from the top by VirtualKeyFromQt. Letters, digits and function keys are worked out
// there by arithmetic and need no entry.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    // Punctuation as the US layout places it; shifted symbols share their key's code.
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// Tried before kKeys when the key came from the keypad, so a keypad plus gives VK_ADD and not
// VK_OEM_PLUS. Keypad keys missing here, such as Enter and the arrows, fall through to kKeys.
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Translations form a stack linked through m_outer: a message dispatched from inside a handler
// gets its own, and the destructor puts the outer one back. They must therefore end in reverse
// order, which block-scoped locals ensure.
CTranslation::CTranslation(HWND window, UINT message)
    : m_window(window), m_message(message), m_outer(g_translation) {
  g_translation = this;
}

CTranslation::~CTranslation() { g_translation = m_outer; }

// Marks the innermost translation alone, and that only if window and message both match. A handler
// that sends some other message on the way, and has that one declined, does not make its own key
// count as declined.
void CTranslation::Decline(HWND window, UINT message) {
  if (g_translation != nullptr && g_translation->m_window == window && g_translation->m_message == message) {
    g_translation->m_declined = true;
  }
}

void SetMessageTimeNow() { g_messageTime = static_cast<LONG>(GetTickCount()); }

LONG GetMessageTime() { return g_messageTime; }

void NoteModifiers(Qt::KeyboardModifiers modifiers) { g_modifiers = modifiers; }

void NoteButtons(Qt::MouseButtons buttons) { g_buttons = buttons; }

void NoteKey(int virtualKey, bool down) {
  if (down) {
    g_keysDown.insert(virtualKey);
  } else {
    g_keysDown.erase(virtualKey);
  }
}

// Built from the noted state and not from a live query, so callers note the event's modifiers and
// buttons first.
WPARAM MouseKeyFlags() {
  WPARAM flags = 0;
  if ((g_buttons & Qt::LeftButton) != 0) flags |= MK_LBUTTON;
  if ((g_buttons & Qt::RightButton) != 0) flags |= MK_RBUTTON;
  if ((g_buttons & Qt::MiddleButton) != 0) flags |= MK_MBUTTON;
  if ((g_modifiers & Qt::ShiftModifier) != 0) flags |= MK_SHIFT;
  if ((g_modifiers & Qt::ControlModifier) != 0) flags |= MK_CONTROL;
  return flags;
}

// Left and right variants of a modifier give the same answer, since Qt's modifier mask does not
// tell the sides apart. Keys without a case of their own are looked up among those noted by
// NoteKey.
SHORT GetKeyState(int virtualKey) {
  bool down = false;
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      down = (g_modifiers & Qt::ShiftModifier) != 0;
      break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      down = (g_modifiers & Qt::ControlModifier) != 0;
      break;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      down = (g_modifiers & Qt::AltModifier) != 0;
      break;
    case VK_LBUTTON:
      down = (g_buttons & Qt::LeftButton) != 0;
      break;
    case VK_RBUTTON:
      down = (g_buttons & Qt::RightButton) != 0;
      break;
    case VK_MBUTTON:
      down = (g_buttons & Qt::MiddleButton) != 0;
      break;
    default:
      down = g_keysDown.count(virtualKey) != 0;
      break;
  }
  // The high bit makes the SHORT negative, so both a test for < 0 and one for & 0x8000 work. The
  // low toggle bit stays clear.
  return down ? static_cast<SHORT>(0x8000) : static_cast<SHORT>(0);
}

// Returns 0 for a key without a code. Keypad digits become VK_NUMPAD codes, so Key_7 gives
// VK_NUMPAD0 + 7.
int VirtualKeyFromQt(int key, bool keypad) {
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
    for (const KeyPair& pair : kKeypad) {
      if (pair.qt == key) return pair.vk;
    }
  }
  // Qt numbers these keys by their ASCII codes, as Win32 does: Key_A is 0x41 in both.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  for (const KeyPair& pair : kKeys) {
    if (pair.qt == key) return pair.vk;
  }
  return 0;
}

// Sends one message per character and returns true if at least one was not declined. The window is
// checked before each, because handling one character may destroy it.
bool SendCharacters(HWND window, const QString& text, bool system) {
  bool taken = false;
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype count = text.size();
  for (qsizetype i = 0; i < count && IsWindow(window); ++i) {
    UINT message = system ? WM_SYSCHAR : WM_CHAR;
    WPARAM value = units[i];
    // A surrogate pair goes out as one WM_UNICHAR, even when system is set; a lone half goes as an
    // ordinary unit. For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
    // extra ++i skips the low half.
    if (IsHighSurrogate(units[i]) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      message = WM_UNICHAR;
      value = 0x10000 + ((static_cast<WPARAM>(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    CTranslation translation(window, message);
    Dispatch(window, message, value, 1);
    if (!translation.Declined()) taken = true;
  }
  return taken;
}

void SetCursorWindow(HWND window) { g_cursorWindow = window; }

HWND CursorWindow() { return g_cursorWindow; }

// The caller must clear this with two nulls before its string goes away, since the pointer alone
// is stored.
void SetCompositionResult(HWND window, const std::u16string* text) { g_composition = {window, text}; }

BOOL ImmGetCompositionResult(HWND window, std::u16string* text) {
  // Fails outside the dispatch of a result, and for any window but the one the result is for.
  if (g_composition.text == nullptr || g_composition.window != window || text == nullptr) return FALSE;
  *text = *g_composition.text;
  return TRUE;
}

namespace {

// Repaints where the preedit stood and stands, and tells a focused input method.
template <typename Change>
void ChangeComposition(MsgWindow& record, Qt::InputMethodQueries queries, Change change) {
  // Null if the widget is gone or is of another class; then the repaint is skipped and the input
  // method is still told.
  auto* widget = qobject_cast<CMsgWidget*>(record.widget.data());
  // Must be taken before change() runs: PreeditRect works from the very point and font being
  // changed.
  const QRect before = widget != nullptr ? widget->PreeditRect() : QRect();
  change();
  if (widget != nullptr) widget->update(before.united(widget->PreeditRect()));
  if (record.widget != nullptr && record.widget->hasFocus()) QGuiApplication::inputMethod()->update(queries);
}

}  // namespace

BOOL ImmSetCompositionPoint(HWND window, POINT point) {
  MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return FALSE;
  ChangeComposition(*record, Qt::ImCursorRectangle, [&] { record->imePoint = point; });
  return TRUE;
}

BOOL ImmSetCompositionFont(HWND window, const COMPOSITIONFONT& font) {
  MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return FALSE;
  QFont chosen;
  if (!font.faceName.empty()) chosen.setFamily(QString::fromStdString(font.faceName));
  // The sign is dropped, so -16 and 16 both give 16 pixels; 0 keeps the default size.
  if (font.height != 0) chosen.setPixelSize(std::abs(static_cast<int>(font.height)));
  chosen.setBold(font.weight >= 600);
  chosen.setItalic(font.italic);
  ChangeComposition(*record, Qt::ImFont | Qt::ImCursorRectangle, [&] { record->imeFont = chosen; });
  return TRUE;
}

BOOL ImmCompleteComposition(HWND window) {
  const MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr) return FALSE;
  // The input method serves the focused widget, so without the focus there is nothing to commit
  // and the call still succeeds.
  if (record->widget != nullptr && record->widget->hasFocus()) QGuiApplication::inputMethod()->commit();
  return TRUE;
}

// Safe to call for every new widget: the flag lets the signal be connected once, and the focus of
// that moment is the starting value.
void TrackFocus() {
  if (g_trackingFocus) return;
  g_trackingFocus = true;
  g_focusWidget = QApplication::focusWidget();
  QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) { g_focusWidget = now; });
}

// Qt sends the focus events before it emits focusChanged, so during focusInEvent this still names
// the widget that had the focus before.
HWND PreviousFocusWindow() { return WindowFromWidget(g_focusWidget.data()); }

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  const QPoint p = QCursor::pos();
  *point = {p.x(), p.y()};
  return TRUE;
}

}  // namespace velmora
