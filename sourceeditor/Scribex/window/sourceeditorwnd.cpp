/*
 * Connects the source editor to the window system: it registers the window classes, creates one
 * object for each window and turns window messages into calls on the editor base class. A message
 * passes the host's hook first, then the procedure that finds the object in the window's extra
 * bytes, then the object's own switch, which leaves unlisted messages to the base. Hosts can skip
 * the first two stages through the fast call entry, which must be used on the application's
 * thread. Scroll bars, timers, mouse capture and the input method's caret rectangle keep their
 * state in the object, so repeated requests cost little. Painting runs inside a phase flag that
 * the layout can mark as abandoned, and everything is wound down while the handle is still usable.
 */
#include "window/sourceeditorwnd.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <new>

#include "model/seassert.h"
#include "platform/ui/msg/window.h"
#include "view/hostcontract.h"
#include "view/listboxx.h"
#include "view/tooltip.h"

namespace velmora {

namespace {

// The two timer numbers are told apart in OnTimer, which also checks the matching running flag, so
// a late timer message after a stop has no effect.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kIdleTimer = 2;
constexpr UINT kTickMs = 100;
constexpr UINT kIdleMs = 10;
constexpr DWORD kIdleBurstMs = 200;
// Pixels for one click on a horizontal scroll arrow, added to or taken from horizontalShift.
constexpr int kHorizontalLine = 20;

// Process values, set when the component starts.
UINT g_queryInterfaceMessage = 0;
// One flag for the whole process, not for one window: EDM_KEEP_IME_COMPOSITION_ONCE sets it, and
// the next TakeKeepImeCompositionOnce from whichever editor clears it.
int g_keepImeCompositionOnce = 0;
// Shut-down removes only the classes start-up registered: a class of the same name that
// another module holds stays.
bool g_classesRegistered = false;

// Editor windows live on the application's thread.
bool OnWindowThread() {
  // Without an application object there is no thread to compare with, so the answer is false and
  // the fast call is refused.
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Reads the pointer that SourceEditorObjectWndProc stores at offset 0 of the extra bytes. Null
// means the object is not yet created or already gone.
CSourceEditorWnd* ObjectOf(HWND window) {
  return reinterpret_cast<CSourceEditorWnd*>(GetWindowLongPtr(window, 0));
}

}  // namespace

// ---- The component

void CSEEditorApp::InitInstance() {
  g_queryInterfaceMessage = RegisterWindowMessage("QZWM_QUERYINTERFACE");
  g_classesRegistered = CSourceEditorWnd::RegisterWindowClasses();
}

// Clearing the flag makes a second call do nothing.
void CSEEditorApp::ExitInstance() {
  if (g_classesRegistered) CSourceEditorWnd::UnregisterWindowClasses();
  g_classesRegistered = false;
}

UINT QueryInterfaceMessage() { return g_queryInterfaceMessage; }

// Looks at the flag without using it up; TakeKeepImeCompositionOnce is the call that consumes it.
bool KeepImeCompositionOnce() { return g_keepImeCompositionOnce != 0; }

bool TakeKeepImeCompositionOnce() {
  if (g_keepImeCompositionOnce == 0) return false;
  g_keepImeCompositionOnce = 0;
  return true;
}

// Success depends on the editor class alone. The results of the list and tooltip classes are
// dropped, so the editor still starts when either fails, and neither is tried when the editor
// class itself cannot be registered.
bool CSourceEditorWnd::RegisterWindowClasses() {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &SourceEditorWndProc;
  // Reserves room for exactly one pointer, the object that ObjectOf reads back; any further
  // per-window value would need a larger size here.
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.lpszClassName = SOURCE_EDITOR_CLASS;
  if (RegisterClassEx(&windowClass) == 0) return false;
  [[maybe_unused]] const bool list = CSEListBoxX::RegisterWindowClass();
  [[maybe_unused]] const bool tip = CSEToolTip::RegisterWindowClass();
  return true;
}

void CSourceEditorWnd::UnregisterWindowClasses() {
  [[maybe_unused]] const bool list = CSEListBoxX::UnregisterWindowClass();
  [[maybe_unused]] const bool tip = CSEToolTip::UnregisterWindowClass();
  [[maybe_unused]] const BOOL editor = UnregisterClass(SOURCE_EDITOR_CLASS, nullptr);
}

// ---- The message chain

LRESULT SourceEditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A true return means the hook has settled the message and filled in result. The hook also
  // receives the object procedure, which gives it a way to pass a message on without coming back
  // through this function.
  if (RunHostHook(window, message, wParam, lParam, &SourceEditorObjectWndProc, &result)) return result;
  return SourceEditorObjectWndProc(window, message, wParam, lParam);
}

// Ties the object's life to the window's: created at WM_CREATE, deleted at WM_NCDESTROY. Messages
// outside that span, such as those sent before WM_CREATE, get the default handling.
LRESULT SourceEditorObjectWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CSourceEditorWnd* object = ObjectOf(window);
  if (object == nullptr) {
    if (message != WM_CREATE) return DefWindowProc(window, message, wParam, lParam);
    object = new (std::nothrow) CSourceEditorWnd(window);
    // Returning -1 from WM_CREATE makes the window's creation fail, so no window is left without
    // its object.
    if (object == nullptr) return -1;
    // The pointer is stored before WndProc runs, so messages that arrive during OnCreate already
    // find the object.
    SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(object));
    return object->WndProc(message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // The order matters: WindDown still needs the object and its handle, and the slot is emptied
    // before the delete so that a message arriving meanwhile goes to the default procedure instead
    // of a dead object.
    object->WindDown();
    SetWindowLongPtr(window, 0, 0);
    delete object;
    return DefWindowProc(window, message, wParam, lParam);
  }
  return object->WndProc(message, wParam, lParam);
}

// The direct way in for hosts, which fetch this address and the object pointer by message. It
// bypasses both the host hook and the lookup in the window's extra bytes; a wrong thread or a null
// object yields 0.
LRESULT CSourceEditorWnd::FastCallEntry(void* object, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!SE_ASSERT(OnWindowThread())) return 0;
  if (!SE_ASSERT(object != nullptr)) return 0;
  return static_cast<CSourceEditorWnd*>(object)->WndProc(message, wParam, lParam);
}

// ---- The object

CSourceEditorWnd::CSourceEditorWnd(HWND handle) {
  // The handle comes first because the other members reach the window through it.
  window.SetHandle(handle);
  // A registered name gives the same format number to every program that registers it, so column
  // and line copies can be recognised across programs.
  columnSelectFormat_ = RegisterClipboardFormat("MSDEVColumnSelect");
  lineSelectFormat_ = RegisterClipboardFormat("MSDEVLineSelect");
  InitialiseOle();
}

CSourceEditorWnd::~CSourceEditorWnd() = default;

int CSourceEditorWnd::ApplyScrollInfo(int bar, const SCROLLINFO& info, bool redraw) {
  return SetScrollInfo(Handle(), bar, &info, redraw ? TRUE : FALSE);
}

bool CSourceEditorWnd::QueryScrollInfo(int bar, SCROLLINFO& info) {
  return GetScrollInfo(Handle(), bar, &info) != FALSE;
}

// Nothing to set up: the layer's drag and drop is always there.
void CSourceEditorWnd::InitialiseOle() {}

// Called before the object is deleted. The timers are stopped through their setters, which keep
// the running flags in step, and the drop target is revoked only if OnCreate managed to register
// it.
void CSourceEditorWnd::WindDown() {
  WindDownEditor();
  SetTickTimer(false);
  SetIdleTimer(false);
  if (IsWindow(Handle()) != FALSE) {
    RemoveSystemCaret();
    if (dropRegistered_) static_cast<void>(RevokeDragDrop(Handle()));
    dropRegistered_ = false;
  }
}

// Converts rows to pixels: 3 lines at a line height of 16 move the contents 48 pixels down, and a
// negative count moves them up. UpdateWindow then asks for the uncovered strip without waiting for
// the queue.
void CSourceEditorWnd::ScrollClientArea(int lines) {
  ScrollWindow(Handle(), 0, lines * viewSettings.lineHeight, nullptr, nullptr);
  UpdateWindow(Handle());
}

// Keeps the input method's composition point at the caret. Without focus nothing is moved, since
// the point belongs to the window that receives the typing.
void CSourceEditorWnd::PlaceCaret() {
  if (hasFocus == 0) return;
  if (CaretNeedsResize()) {
    RemoveSystemCaret();
    ShowSystemCaret();
  }
  ImmSetCompositionPoint(Handle(), ClientPointOf(caretPos));
}

void CSourceEditorWnd::SyncVerticalThumb() { SetScrollBarPosition(SB_VERT, firstRowShown); }

void CSourceEditorWnd::SyncHorizontalThumb() { SetScrollBarPosition(SB_HORZ, horizontalShift); }

// Returns true if either bar's range or page changed. The vertical range is counted in rows and
// the horizontal one in pixels; a hidden bar gets a maximum of 0, and so does the horizontal bar
// while lines wrap.
bool CSourceEditorWnd::UpdateScrollBars(int maximum, int page) {
  bool changed = ApplyRangeIfChanged(SB_VERT, verticalBarShown != 0 ? maximum : 0, page);
  const RECT text = TextAreaRect();
  const int horizontalPage = text.right - text.left;
  const int horizontalMaximum =
      horizontalBarShown != 0 && lineWrapping == SE_WRAP_NONE ? std::max(scrollableWidth, 0) : 0;
  if (ApplyRangeIfChanged(SB_HORZ, horizontalMaximum, horizontalPage)) {
    changed = true;
    // When the whole width fits, for example 300 pixels of text in a page of 500, a leftover shift
    // would hide the line starts with no bar to bring them back.
    if (scrollableWidth < horizontalPage) horizontalShift = 0;
  }
  return changed;
}

// Compares with what the bar already holds and writes only on a difference, which avoids needless
// redraws and lets the caller know whether anything changed. A failed query counts as a
// difference. A negative page is taken as 0 before the unsigned cast.
bool CSourceEditorWnd::ApplyRangeIfChanged(int bar, int maximum, int page) {
  const UINT pageSize = static_cast<UINT>(std::max(page, 0));
  SCROLLINFO info{sizeof info, SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0};
  if (QueryScrollInfo(bar, info) && info.nMin == 0 && info.nMax == maximum && info.nPage == pageSize)
    return false;
  info = SCROLLINFO{sizeof info, SIF_PAGE | SIF_RANGE, 0, maximum, pageSize, 0, 0};
  ApplyScrollInfo(bar, info, true);
  return true;
}

// Touches the position alone, so the range and page set by ApplyRangeIfChanged stay as they are.
void CSourceEditorWnd::SetScrollBarPosition(int bar, int position) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  if (QueryScrollInfo(bar, info) && info.nPos == position) return;
  info = SCROLLINFO{sizeof info, SIF_POS, 0, 0, 0, position, 0};
  ApplyScrollInfo(bar, info, true);
}

// The namespace prefix selects the free function; without it the call would find this method and
// recurse or fail to match. The same holds for the two forwarders below.
void CSourceEditorWnd::ReportTextChange() { velmora::ReportTextChange(Handle(), ControlId()); }

void CSourceEditorWnd::ReportFocus(bool focused) { velmora::ReportFocus(Handle(), ControlId(), focused); }

int CSourceEditorWnd::ControlId() { return GetDlgCtrlID(Handle()); }

void CSourceEditorWnd::DeliverNotification(SourceEditorNotification& notification) {
  velmora::DeliverNotification(Handle(), ControlId(), notification);
}

// Starts or stops the timer only on a change, but reloads the countdown on each call, so asking
// for a timer that already runs restarts the caret's period.
void CSourceEditorWnd::SetTickTimer(bool on) {
  if ((tickTimer.ticking != 0) != on) {
    if (on) {
      SetTimer(Handle(), kTickTimer, kTickMs);
    } else {
      KillTimer(Handle(), kTickTimer);
    }
    tickTimer.ticking = on ? 1 : 0;
    tickTimer.id = on ? static_cast<int>(kTickTimer) : 0;
  }
  tickTimer.countdown = caret.period;
}

// Returns whether the timer runs afterwards. If SetTimer fails, the state stays off and the result
// is false, so a caller can tell that no idle work will be driven.
bool CSourceEditorWnd::SetIdleTimer(bool on) {
  if ((idleState.running != 0) == on) return on;
  const bool running = on ? SetTimer(Handle(), kIdleTimer, kIdleMs) != 0 : false;
  if (!on) KillTimer(Handle(), kIdleTimer);
  idleState.running = running ? 1 : 0;
  idleState.id = running ? static_cast<int>(kIdleTimer) : 0;
  return running;
}

// The system capture is taken only when pressCapturesMouse allows it, while mouseCaptured_ records
// the request in either case. A capture that another window holds by now is left alone.
void CSourceEditorWnd::ChangeMouseCapture(bool on) {
  if (pressCapturesMouse != 0) {
    if (on) {
      SetCapture(Handle());
    } else if (GetCapture() == Handle()) {
      ReleaseCapture();
    }
  }
  mouseCaptured_ = on ? 1 : 0;
}

// Outside a paint there is no partial area to outgrow, so the answer is true; during one the base
// compares with the area being painted.
bool CSourceEditorWnd::PaintCovers(const RECT& rect) {
  if (paintPhase == SE_PAINT_IDLE) return true;
  return CSourceEditorBase::PaintCovers(rect);
}

// Any code page not listed is refused.
bool CSourceEditorWnd::AcceptsCodePage(int codePage) {
  switch (codePage) {
    case 0:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case SE_CP_UTF8:
      return true;
    default:
      return false;
  }
}

LRESULT CSourceEditorWnd::DefWndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(Handle(), message, wParam, lParam);
}

// ---- The system caret: the input method's rectangle (the editor draws its own caret)

void CSourceEditorWnd::ShowSystemCaret() {
  caretWidth_ = viewSettings.caretWidth != 0 ? viewSettings.caretWidth : 1;
  caretHeight_ = viewSettings.lineHeight;
  ImmSetCompositionPoint(Handle(), ClientPointOf(caretPos));
}

// Zero sizes differ from any real line height, so the next PlaceCaret with focus sets the caret up
// again.
void CSourceEditorWnd::RemoveSystemCaret() {
  caretWidth_ = 0;
  caretHeight_ = 0;
}

// A setting of 0 is left out of the comparison. With a caret width of 0, ShowSystemCaret stores 1;
// comparing 0 with 1 would report a resize on every call.
bool CSourceEditorWnd::CaretNeedsResize() const {
  return (viewSettings.caretWidth != 0 && viewSettings.caretWidth != caretWidth_) ||
         (viewSettings.lineHeight != 0 && viewSettings.lineHeight != caretHeight_);
}

void CSourceEditorWnd::ReadWheelLines() { wheelLines_ = GetWheelScrollLines(); }

// ---- The window-message layer

UINT CSourceEditorWnd::TranslateEditMessage(UINT message) {
  struct Pair {
    UINT standard;
    UINT editor;
  };
  static constexpr Pair kPairs[] = {
      {WM_SETTEXT, EDM_SET_TEXT},
      {WM_GETTEXT, EDM_GET_TEXT},
      {WM_GETTEXTLENGTH, EDM_GET_TEXT_LENGTH},
      {EM_LINESCROLL, EDM_LINE_SCROLL},
      {EM_SCROLLCARET, EDM_SCROLL_CARET},
      {EM_GETLINECOUNT, EDM_GET_LINE_COUNT},
      {EM_LINEINDEX, EDM_POSITION_OF_LINE},
      {EM_REPLACESEL, EDM_REPLACE_SEL},
      {EM_CANUNDO, EDM_CAN_UNDO},
      {EM_EMPTYUNDOBUFFER, EDM_EMPTY_UNDO_BUFFER},
      {EM_GETFIRSTVISIBLELINE, EDM_GET_FIRST_VISIBLE_LINE},
      {EM_SETREADONLY, EDM_SET_READ_ONLY},
      {WM_CUT, EDM_CUT},
      {WM_COPY, EDM_COPY},
      {WM_PASTE, EDM_PASTE},
      {WM_CLEAR, EDM_CLEAR},
      {WM_UNDO, EDM_UNDO},
      {EM_CANPASTE, EDM_CAN_PASTE},
      {EM_FORMATRANGE, EDM_FORMAT_RANGE},
      {EM_GETSELTEXT, EDM_GET_SEL_TEXT},
      {EM_HIDESELECTION, EDM_HIDE_SELECTION},
      {EM_GETTEXTRANGE, EDM_GET_TEXT_RANGE},
      {EM_FINDTEXTEX, EDM_FIND_TEXT},
  };
  // The parameters are not translated, so each editor message in the table must accept the same
  // wParam and lParam as its standard partner. A number not in the table is returned unchanged.
  for (const Pair& pair : kPairs) {
    if (pair.standard == message) return pair.editor;
  }
  return message;
}

LRESULT CSourceEditorWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The request is handed up to the parent, or answered with 0 if there is none. The test against
  // 0 keeps message 0 from matching when registration failed.
  if (message == g_queryInterfaceMessage && g_queryInterfaceMessage != 0) {
    const HWND parent = GetParent(Handle());
    return parent != nullptr ? SendMessage(parent, message, wParam, lParam) : 0;
  }
  // Must come before the switch: standard messages from the table, such as WM_COPY, leave here as
  // editor messages and reach the base through the default case.
  message = TranslateEditMessage(message);
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      ClientSizeChanged(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
      return 0;
    case WM_SETFOCUS:
      SetFocusFlag(true);
      RemoveSystemCaret();
      ShowSystemCaret();
      return 0;
    case WM_KILLFOCUS: {
      const auto gaining = reinterpret_cast<HWND>(wParam);
      // Focus moving to a child window or to the call hint does not count as leaving the editor,
      // so the focus flag and the caret sizes stay.
      if (gaining != nullptr &&
          (IsChild(Handle(), gaining) != FALSE || gaining == CallHint().Window().GetHandle())) {
        return 0;
      }
      SetFocusFlag(false);
      RemoveSystemCaret();
      return 0;
    }
    case WM_PAINT:
      return OnPaint(wParam);
    case WM_PRINTCLIENT: {
      const auto context = reinterpret_cast<HDC>(wParam);
      // A context that does not fit the window's depth and resolution is left to the default
      // handling, because the editor's measurements would not apply to it.
      if (!MatchesWindowDC(context)) return DefWndProc(message, wParam, lParam);
      PaintAll(context);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background as erased, since the editor paints its own; a separate erase would
      // flicker.
      return 1;
    case WM_SYSCOLORCHANGE:
      ResetStyleMetrics();
      return 0;
    case WM_SETTINGCHANGE:
      ResetStyleMetrics();
      ReadWheelLines();
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(wParam, lParam);
    case WM_CONTEXTMENU:
      return OnContextMenu(wParam, lParam);
    case WM_COMMAND:
      RunMenuCommand(LOWORD(wParam));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return OnKeyDown(message, wParam, lParam);
    case WM_CHAR:
      return OnChar(wParam);
    case WM_UNICHAR:
      return OnUniChar(wParam);
    case WM_IME_CHAR:
      // The high byte goes first, as the lead byte of a two-byte character: 0x82A0 is added as
      // 0x82 and 0xA0.
      AddKeyboardChar(static_cast<BYTE>((wParam >> 8) & 0xFF), static_cast<BYTE>(wParam & 0xFF));
      return 0;
    case WM_IME_COMPOSITION:
      return OnImeComposition(wParam, lParam);
    case WM_IME_STARTCOMPOSITION:
      OnImeStartComposition();
      return DefWndProc(message, wParam, lParam);
    case WM_IME_ENDCOMPOSITION:
      OnImeEndComposition();
      return DefWndProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnButtonDown(message, wParam, lParam);
    case WM_MOUSEMOVE:
      PointerMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      PointerRelease(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, GetMessageTime(),
                     (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_RBUTTONDOWN: {
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A right click inside the selection keeps it, so a context menu can act on it; a click
      // elsewhere moves the caret there.
      if (!PointHitsSelection(point)) CollapseSelection(PositionAtPoint(point));
      return 0;
    }
    case WM_MOUSEWHEEL:
      return OnMouseWheel(wParam, lParam);
    case WM_HSCROLL:
      OnHScroll(wParam);
      // The list is placed again after each scroll because the word it belongs to has moved on the
      // screen.
      PlaceListAtWord();
      return 0;
    case WM_VSCROLL:
      OnVScroll(wParam);
      PlaceListAtWord();
      return 0;
    case WM_TIMER:
      return OnTimer(wParam);
    case WM_CAPTURECHANGED:
      // The system has given the capture to someone else, so the record is cleared without calling
      // ReleaseCapture.
      mouseCaptured_ = 0;
      return 0;
    case WM_PALETTECHANGED:
    case WM_QUERYNEWPALETTE:
      return 0;
    case EM_GETSEL: {
      const int start = SelectionMin();
      const int end = SelectionMax();
      if (wParam != 0) *reinterpret_cast<int32_t*>(wParam) = start;
      if (lParam != 0) *reinterpret_cast<int32_t*>(lParam) = end;
      // The return value holds just 16 bits for each end: position 70000 comes back as 4464.
      // Callers with longer texts need the pointers, which receive the full values.
      return static_cast<LRESULT>(MAKELONG(start & 0xFFFF, end & 0xFFFF));
    }
    case EM_SETSEL:
      return OnSetSel(wParam, lParam);
    case EM_EXGETSEL:
      if (lParam != 0) {
        auto* range = reinterpret_cast<int32_t*>(lParam);
        range[0] = SelectionMin();
        range[1] = SelectionMax();
      }
      return 0;
    case EM_EXSETSEL:
      return OnExSetSel(lParam);
    case EM_LINEFROMCHAR: {
      const int position = static_cast<int>(static_cast<intptr_t>(wParam));
      // A negative position, usually -1, asks for the line where the selection starts.
      return Document().LineFromPosition(position < 0 ? SelectionMin() : position);
    }
    case EM_EXLINEFROMCHAR:
      return Document().LineFromPosition(static_cast<int>(lParam));
    case EDM_GET_FAST_CALL_ENTRY:
      return reinterpret_cast<LRESULT>(&CSourceEditorWnd::FastCallEntry);
    case EDM_GET_FAST_CALL_OBJECT:
      return reinterpret_cast<LRESULT>(static_cast<void*>(this));
    case EDM_TAKE_KEYBOARD_FOCUS:
      SetFocus(Handle());
      return 0;
    case EDM_SET_WIDE_CHAR_INPUT:
      keysUnicode_ = wParam != 0 ? 1 : 0;
      return 0;
    case EDM_GET_WIDE_CHAR_INPUT:
      return keysUnicode_;
    case EDM_KEEP_IME_COMPOSITION_ONCE:
      g_keepImeCompositionOnce = 1;
      return 0;
    case EDM_IDLE:
      return OnIdle(wParam, lParam);
    case WM_MOVE:
    case WM_MOUSEACTIVATE:
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_INPUTLANGCHANGEREQUEST:
    case WM_INPUTLANGCHANGE:
    case WM_NCCALCSIZE:
    case WM_NCHITTEST:
    case WM_NCPAINT:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_KEYUP:
    case WM_SYSCOMMAND:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_KEYDOWN:
      // These go straight to the default procedure and do not pass through the base class.
      return DefWndProc(message, wParam, lParam);
    default:
      return CSourceEditorBase::WndProc(message, wParam, lParam);
  }
}

LRESULT CSourceEditorWnd::OnCreate() {
  ownControlId = GetDlgCtrlID(Handle());
  ReadWheelLines();
  // The result is kept so that WindDown revokes only a registration that succeeded.
  dropRegistered_ = RegisterDragDrop(Handle(), this) == S_OK;
  return 0;
}

// The pair 0 and -1 selects everything, and a start of -1 collapses to the end, so -1 and 50 gives
// an empty selection at 50. Both ends are then held within the document and passed in ascending
// order.
LRESULT CSourceEditorWnd::OnSetSel(WPARAM wParam, LPARAM lParam) {
  int start = static_cast<int>(static_cast<intptr_t>(wParam));
  int end = static_cast<int>(lParam);
  const int length = Document().Length();
  if (start == 0 && end == -1) end = length;
  if (start == -1) start = end;
  start = std::clamp(start, 0, length);
  end = std::clamp(end, 0, length);
  SetSelection(std::min(start, end), std::max(start, end));
  BringCaretIntoView(true, true, true);
  return 0;
}

// Unlike OnSetSel, the two ends are passed on in the order given, and the selection becomes a
// stream one first. The result is the line of the lower end.
LRESULT CSourceEditorWnd::OnExSetSel(LPARAM lParam) {
  if (lParam == 0) return 0;
  const auto* range = reinterpret_cast<const int32_t*>(lParam);
  const int length = Document().Length();
  int caretAt = range[0];
  int anchorAt = range[1];
  if (caretAt == 0 && anchorAt == -1) anchorAt = length;
  selectionShape = SE_SEL_STREAM;
  SetSelection(std::clamp(caretAt, 0, length), std::clamp(anchorAt, 0, length));
  BringCaretIntoView(true, true, true);
  return Document().LineFromPosition(SelectionMin());
}

// ---- Timers and idle work

LRESULT CSourceEditorWnd::OnTimer(WPARAM id) {
  if (id == kTickTimer && tickTimer.ticking != 0) {
    TimerTick();
    return 0;
  }
  if (id == kIdleTimer && idleState.running != 0) {
    SendMessage(Handle(), EDM_IDLE, 0, 1);
    return 0;
  }
  // Tells the sender that the timer is not one of the editor's, or that its work has already been
  // switched off.
  return 1;
}

// A burst of idle steps: each step is posted, so the event loop serves input between steps,
// until the work is done or the burst has run 200 ms; the timer starts the next burst.
LRESULT CSourceEditorWnd::OnIdle(WPARAM start, LPARAM) {
  // A step posted before the idle work was stopped can still arrive; it ends here.
  if (idleState.running == 0) return 0;
  if (Idle()) {
    const DWORD now = GetTickCount();
    // The timer sends 0, which opens a new burst at the current time; posted steps carry the
    // burst's start along.
    const DWORD began = start != 0 ? static_cast<DWORD>(start) : now;
    // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // present of 0x10 give 32 ms.
    if (now - began < kIdleBurstMs) PostMessage(Handle(), EDM_IDLE, began, 0);
  } else {
    SetIdleTimer(false);
  }
  return 0;
}

// ---- Scroll bars

void CSourceEditorWnd::OnVScroll(WPARAM wParam) {
  int row = firstRowShown;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      row -= 1;
      break;
    case SB_LINEDOWN:
      row += 1;
      break;
    case SB_PAGEUP:
      row -= PageLines();
      break;
    case SB_PAGEDOWN:
      row += PageLines();
      break;
    case SB_TOP:
      row = 0;
      break;
    case SB_BOTTOM:
      row = MaxFirstRow();
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The bar is asked for the track position because the message itself carries only 16 bits,
      // too few for documents beyond 65535 rows.
      SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
      if (!QueryScrollInfo(SB_VERT, info)) return;
      row = info.nTrackPos;
      break;
    }
    default:
      return;
  }
  ScrollToLine(row, true);
}

void CSourceEditorWnd::OnHScroll(WPARAM wParam) {
  const RECT text = TextAreaRect();
  const int page = text.right - text.left;
  int x = horizontalShift;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT:
      x -= kHorizontalLine;
      break;
    case SB_LINERIGHT:
      x += kHorizontalLine;
      break;
    case SB_PAGELEFT:
      x -= page * 2 / 3;
      break;
    case SB_PAGERIGHT:
      // Moves by two thirds of a page so that some text stays in view, but not past the last full
      // page: with a width of 1000, a page of 600 and a shift of 100, the smaller of 500 and 400
      // is taken.
      x = std::min(x + page * 2 / 3, scrollableWidth - page);
      break;
    case SB_LEFT:
      x = 0;
      break;
    case SB_RIGHT:
      x = scrollableWidth;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      if (!QueryScrollInfo(SB_HORZ, info)) return;
      x = info.nTrackPos;
      break;
    }
    default:
      return;
  }
  // Catches the negative results of the left moves, and of a page right when the text is narrower
  // than the page.
  SetHorizontalShift(std::max(x, 0));
}

// ---- Painting

LRESULT CSourceEditorWnd::OnPaint(WPARAM wParam) {
  PAINTSTRUCT own{};
  // A host may pass its own paint structure in wParam; then neither BeginPaint nor EndPaint is
  // called here, as both stay the host's business.
  const PAINTSTRUCT* paint = reinterpret_cast<const PAINTSTRUCT*>(wParam);
  if (paint == nullptr) {
    if (BeginPaint(Handle(), &own) == nullptr) {
      // Qt paints only inside a paint event: a paint asked for outside one comes with the next.
      InvalidateRect(Handle(), nullptr, FALSE);
      return 0;
    }
    paint = &own;
  }
  paintPhase = SE_PAINT_RUNNING;
  const RECT client = ClientRectangle();
  // A host's paint area reaches no further than the window: rows beyond it cannot be drawn.
  const RECT& asked = paint->rcPaint;
  // The left and top are clamped first and then serve as lower bounds for the right and bottom, so
  // the rectangle cannot turn inside out. In a client 400 wide, a request from 500 to 600 becomes
  // the empty span 400 to 400.
  const LONG left = std::clamp(asked.left, client.left, client.right);
  const LONG top = std::clamp(asked.top, client.top, client.bottom);
  paintRect = RECT{left, top, std::clamp(asked.right, left, client.right),
                   std::clamp(asked.bottom, top, client.bottom)};
  paintCoversText = paintRect.left <= client.left && paintRect.top <= client.top &&
                            paintRect.right >= client.right && paintRect.bottom >= client.bottom
                        ? 1
                        : 0;
  {
    // The inner block ends the surface's life before EndPaint closes the context it draws on.
    CSEDC surface(paint->hdc);
    Paint(surface, paintRect);
  }
  if (paint == &own) EndPaint(Handle(), &own);
  // The phase may have changed during Paint. The new update is requested after EndPaint, so it is
  // not swallowed by the paint just finishing, and the phase then returns to idle.
  if (paintPhase == SE_PAINT_ABANDONED) RepaintAll();
  paintPhase = SE_PAINT_IDLE;
  return 0;
}

// A paint given up half-way (the layout changed under it) ends in a full update: Qt draws
// only inside a paint event, so the whole window comes in the next one.
void CSourceEditorWnd::RepaintAll() { InvalidateRect(Handle(), nullptr, FALSE); }

// Draws the whole client area into a context supplied by the caller, with no BeginPaint and no
// repeat if the paint is abandoned.
void CSourceEditorWnd::PaintAll(HDC context) {
  paintPhase = SE_PAINT_RUNNING;
  paintRect = ClientRectangle();
  paintCoversText = 1;
  {
    CSEDC surface(context);
    Paint(surface, paintRect);
  }
  paintPhase = SE_PAINT_IDLE;
}

// Only a context the layer handed out: a host's number that is none is never drawn on.
bool CSourceEditorWnd::MatchesWindowDC(HDC context) const {
  const QWidget* widget = WidgetOfWindow(Handle());
  // The order of the tests matters: the context is looked up as a known one before it is
  // dereferenced for its device.
  if (IsDrawingContext(context) == FALSE || widget == nullptr || context->device() == nullptr) return false;
  const QPaintDevice& device = *context->device();
  return device.depth() == widget->depth() && device.logicalDpiX() == widget->logicalDpiX() &&
         device.logicalDpiY() == widget->logicalDpiY();
}

}  // namespace velmora
