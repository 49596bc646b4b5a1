// The window's input: keys and characters, the input method, the mouse and the wheel, the
// cursor and the context menu.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/utilclass.h"
#include "platform/encoding.h"
#include "platform/ui/msg/window.h"
#include "view/listboxx.h"
#include "window/sourceeditorwnd.h"

namespace velmora {

namespace {

// Key codes of the key map for keys that are not characters.
constexpr int kEditorKeys[][2] = {
    {VK_ESCAPE, 7},   {VK_DOWN, 300},  {VK_UP, 301},       {VK_LEFT, 302},   {VK_RIGHT, 303},
    {VK_HOME, 304},   {VK_END, 305},   {VK_PRIOR, 306},    {VK_NEXT, 307},   {VK_DELETE, 308},
    {VK_INSERT, 309}, {VK_ADD, 310},   {VK_SUBTRACT, 311}, {VK_DIVIDE, 312}, {VK_LWIN, 313},
    {VK_RWIN, 314},   {VK_APPS, 315},  {VK_OEM_2, '/'},    {VK_OEM_3, '`'},  {VK_OEM_4, '['},
    {VK_OEM_5, '\\'}, {VK_OEM_6, ']'},
};

constexpr int kCursorUpArrow = 3;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A code point as UTF-8; an invalid one (a surrogate, or beyond U+10FFFF) gives nothing.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return out;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool Down(int virtualKey) { return GetKeyState(virtualKey) < 0; }

}  // namespace

int CSourceEditorWnd::EditorKeyCode(int virtualKey) {
  for (const auto& pair : kEditorKeys) {
    if (pair[0] == virtualKey) return pair[1];
  }
  return virtualKey;
}

LRESULT CSourceEditorWnd::OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam) {
  keyConsumed_ = false;
  bool consumed = false;
  const LRESULT handled = KeyPressed(EditorKeyCode(static_cast<int>(wParam)), Down(VK_SHIFT),
                                     Down(VK_CONTROL), Down(VK_MENU), consumed);
  keyConsumed_ = consumed;
  if (handled == 0 && !keyConsumed_) return DefWndProc(message, wParam, lParam);
  return 0;
}

int CSourceEditorWnd::TextCodePage() {
  const CTextStyle* base = viewSettings.StyleAt(0);
  return LookupCharSetCodePage(base != nullptr ? base->characterSet : SE_DEFAULT_CHARSET,
                               Document().CodePage());
}

// One character in the document's encoding: UTF-8 in a UTF-8 document, else the text code
// page's bytes (a character it cannot hold is not typed).
void CSourceEditorWnd::TypeCodePoint(char32_t codePoint) {
  const std::string utf8 = Utf8Of(codePoint);
  if (utf8.empty()) return;
  if (IsUtf8Document() || TextCodePage() == 0 || TextCodePage() == SE_CP_UTF8) {
    InsertTypedBytes(utf8.data(), static_cast<int>(utf8.size()), false);
    return;
  }
  std::string bytes;
  size_t replaced = 0;
  if (!ConvertFromUtf8(utf8, CodePageEncoding(static_cast<UINT>(TextCodePage())).c_str(), bytes, &replaced) ||
      replaced != 0 || bytes.empty()) {
    return;
  }
  InsertTypedBytes(bytes.data(), static_cast<int>(bytes.size()), false);
}

// Every window of the layer takes UTF-16: a character outside the basic plane comes as two
// WM_CHARs, a surrogate pair, and is typed as the one character it is.
LRESULT CSourceEditorWnd::OnChar(WPARAM wParam) {
  const auto unit = static_cast<char32_t>(wParam & 0xFFFF);
  if (keyConsumed_) return 0;
  if (unit < 0x80 && (unit < 0x20 || unit == 0x7F)) return 0;
  if (IsHighSurrogate(unit)) {
    pendingHighSurrogate_ = static_cast<char16_t>(unit);
    return 0;
  }
  if (IsLowSurrogate(unit)) {
    const char32_t high = pendingHighSurrogate_;
    pendingHighSurrogate_ = 0;
    if (high != 0) TypeCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
    return 0;
  }
  pendingHighSurrogate_ = 0;
  TypeCodePoint(unit);
  return 0;
}

// WM_UNICHAR carries a whole code point.
LRESULT CSourceEditorWnd::OnUniChar(WPARAM wParam) {
  if (wParam == UNICODE_NOCHAR) return IsUtf8Document() ? 1 : 0;
  if (keyConsumed_) return 1;
  if (!IsUtf8Document()) return 0;
  TypeCodePoint(static_cast<char32_t>(wParam));
  return 1;
}

// The keyboard code page is UTF-8 here: its bytes go into a UTF-8 document as they are, and a
// lead byte makes a double-byte character in the others.
void CSourceEditorWnd::AddKeyboardChar(BYTE lead, BYTE trail) {
  if (lead != 0) {
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    InsertTypedBytes(bytes, 2, !IsUtf8Document());
    return;
  }
  const char byte = static_cast<char>(trail);
  InsertTypedBytes(&byte, 1, false);
}

// The whole committed text goes in, however long.
LRESULT CSourceEditorWnd::OnImeComposition(WPARAM wParam, LPARAM lParam) {
  if ((lParam & GCS_RESULTSTR) == 0) return DefWndProc(WM_IME_COMPOSITION, wParam, lParam);
  std::u16string text;
  if (ImmGetCompositionResult(Handle(), &text) == FALSE) return 0;
  if (IsUtf8Document()) {
    const std::string utf8 = FromWide(text);
    if (!utf8.empty()) InsertTypedBytes(utf8.data(), static_cast<int>(utf8.size()), false);
  } else {
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
      char32_t c = text[i];
      if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      TypeCodePoint(c);
    }
  }
  ImmSetCompositionPoint(Handle(), ClientPointOf(caretPos));
  return 0;
}

// While the input method composes, its preedit stands at the caret in the caret's style and
// the editor's caret rests.
void CSourceEditorWnd::OnImeStartComposition() {
  if (caret.active == 0) return;
  ImmSetCompositionPoint(Handle(), ClientPointOf(caretPos));
  if (styleMetricsFresh != 0) ImmSetCompositionFont(Handle(), CaretStyleFont());
  caret.active = 0;
  RepaintCaret();
}

COMPOSITIONFONT CSourceEditorWnd::CaretStyleFont() {
  const CTextStyle* style = viewSettings.StyleAt(Document().Buffer().StyleAt(caretPos) & 0xFF);
  if (style == nullptr) style = viewSettings.StyleAt(0);
  const int size = std::max(2, style->size + viewSettings.zoom);
  CSEDC surface;
  WindowSurface(surface);
  COMPOSITIONFONT font;
  font.height = -(surface.IsReady() ? surface.PointsToPixels(size) : size);
  font.weight = style->bold != 0 ? 700 : 400;
  font.italic = style->italic != 0;
  if (style->fontName != nullptr) font.faceName = style->fontName;
  return font;
}

void CSourceEditorWnd::OnImeEndComposition() {
  if (hasFocus != 0) ResetCaretBlink();
}

LRESULT CSourceEditorWnd::OnButtonDown(UINT message, WPARAM wParam, LPARAM lParam) {
  if (TakeKeepImeCompositionOnce()) return 0;
  ImmCompleteComposition(Handle());
  PointerPress(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, GetMessageTime(),
               message == WM_LBUTTONDBLCLK, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0,
               Down(VK_MENU));
  SetFocus(Handle());
  return 0;
}

// Deltas gather until a whole notch: below one, or with no lines per notch, nothing moves.
LRESULT CSourceEditorWnd::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  HideCallHint();
  if ((LOWORD(wParam) & MK_SHIFT) != 0) return DefWndProc(WM_MOUSEWHEEL, wParam, lParam);
  wheelAccumulator_ -= GET_WHEEL_DELTA_WPARAM(wParam);
  if (std::abs(wheelAccumulator_) < WHEEL_DELTA || wheelLines_ == 0) return 0;
  int lines = wheelLines_ == WHEEL_PAGESCROLL ? CountWholeRows(false) - 1 : static_cast<int>(wheelLines_);
  if (lines == 0) lines = 1;
  const int n = (wheelAccumulator_ / WHEEL_DELTA) * lines;
  wheelAccumulator_ %= WHEEL_DELTA;
  if (Completion().IsActive()) {
    for (int i = 0; i < std::abs(n); ++i) ExecuteKeyMessage(n < 0 ? EDM_CARET_UP : EDM_CARET_DOWN);
  } else if ((LOWORD(wParam) & MK_CONTROL) != 0) {
    ExecuteKeyMessage(n < 0 ? EDM_ZOOM_IN : EDM_ZOOM_OUT);
  } else {
    ScrollToLine(firstRowShown + n, true);
  }
  return 0;
}

LRESULT CSourceEditorWnd::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(static_cast<uintptr_t>(lParam)) != HTCLIENT) return DefWndProc(WM_SETCURSOR, wParam, lParam);
  if (dragPhase == 2) {
    ShowMouseCursor(kCursorUpArrow);
    return 1;
  }
  POINT point{0, 0};
  if (GetCursorPos(&point) == FALSE || ScreenToClient(Handle(), &point) == FALSE) return 1;
  if (MarginAt(point) >= 0) {
    ShowMouseCursor(MarginCursor(point));
  } else if (PointHitsSelection(point)) {
    ShowMouseCursor(SE_CURSOR_ARROW);
  } else if (PositionIsHotspot(PositionAtPointStrict(point))) {
    ShowMouseCursor(SE_CURSOR_HAND);
  } else {
    ShowMouseCursor(SE_CURSOR_TEXT);
  }
  return 1;
}

LRESULT CSourceEditorWnd::OnContextMenu(WPARAM wParam, LPARAM lParam) {
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (screen.x == -1 && screen.y == -1) {
    screen = ClientPointOf(caretPos);
    ClientToScreen(Handle(), &screen);
  }
  if (!ContextMenu(screen)) return DefWndProc(WM_CONTEXTMENU, wParam, lParam);
  return 0;
}

}  // namespace velmora
