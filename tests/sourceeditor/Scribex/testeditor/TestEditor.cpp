/*
 * Hosts the editor core in a real child window and records what the core asks of its surroundings,
 * so that tests can inspect it. Window messages reach the static Procedure, which finds the object
 * through a pointer kept in the window's extra bytes, and Receive turns them into calls on the
 * core. The overrides further down answer the core's requests: some just note state, as for timers
 * and caret, while others note the call and pass it on to the base class. The clipboard is a
 * member of the object, so copy and paste stay inside the test.
 */
#include "testeditor/TestEditor.h"

#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/ui/msg/window.h"
#include "platform/ui/uiplatform.h"
#include "view/hostcontract.h"

namespace velmora {

namespace {

constexpr const char* kClass = "SETestEditor";
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kIdleTimer = 2;

// The macros keep the sign. While the mouse is captured the pointer can be left of or above the
// window, and -5 would otherwise arrive as 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

CTestEditor::CTestEditor(CTestHostWindow& host, int width, int height) {
  // A window class can be registered once per process, so the result is kept in a static and
  // shared by later editors.
  static const bool registered = [] {
    StartUiPlatform();
    WNDCLASSEX windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without this style the window gets a second plain press instead of WM_LBUTTONDBLCLK.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &CTestEditor::Procedure;
    // Room for the pointer to the editor object, which Procedure stores at offset 0.
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.lpszClassName = kClass;
    return RegisterClassEx(&windowClass) != 0;
  }();
  if (!registered) return;
  // The returned handle is not needed: the last argument reaches Procedure in WM_NCCREATE, which
  // sets the handle while this call is still running.
  CreateWindowEx(0, kClass, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host.Handle(),
                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(kControlId)), nullptr, this);
}

CTestEditor::~CTestEditor() {
  // The handle is already null if the window went first, for instance together with its host.
  // Destroying it here, in this class's destructor, lets the last messages still find a complete
  // object.
  if (Handle() != nullptr) DestroyWindow(Handle());
}

LRESULT CTestEditor::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* editor = static_cast<CTestEditor*>(create->lpCreateParams);
    SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(editor));
    editor->window.SetHandle(window);
  }
  auto* editor = reinterpret_cast<CTestEditor*>(GetWindowLongPtr(window, 0));
  // Covers messages that arrive before WM_NCCREATE or after WM_NCDESTROY, when no object is linked
  // to the window.
  if (editor == nullptr) return DefWindowProc(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The link and the handle are both cleared, so no later message reaches the object and the
    // destructor does not destroy the window again.
    SetWindowLongPtr(window, 0, 0);
    editor->window.SetHandle(nullptr);
    return DefWindowProc(window, message, wParam, lParam);
  }
  return editor->Receive(message, wParam, lParam);
}

LRESULT CTestEditor::Receive(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      ClientSizeChanged(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
      return 0;
    case WM_PAINT: {
      // On this platform layer the paint data comes with the message as a pointer in wParam, so
      // there is no BeginPaint call.
      const auto* paint = reinterpret_cast<const PAINTSTRUCT*>(wParam);
      CSEDC surface(paint->hdc);
      PaintOn(surface, paint->rcPaint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as done, so that nothing is filled in before the editor paints.
      return 1;
    case WM_SETFOCUS:
      SetFocusFlag(true);
      return 0;
    case WM_KILLFOCUS:
      SetFocusFlag(false);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Shift and Control travel in wParam, but Alt does not, so its state is asked for
      // separately; a negative value means the key is down.
      PointerPress(PointOf(lParam), GetMessageTime(), message == WM_LBUTTONDBLCLK, (wParam & MK_SHIFT) != 0,
                   (wParam & MK_CONTROL) != 0, GetKeyState(VK_MENU) < 0);
      return 0;
    case WM_MOUSEMOVE:
      PointerMove(PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      PointerRelease(PointOf(lParam), GetMessageTime(), (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_CAPTURECHANGED:
      // The capture is already lost at this point, so just the flag is reset.
      captured_ = false;
      return 0;
    case WM_DESTROY:
      WindDown();
      return 0;
    default:
      return WndProc(message, wParam, lParam);
  }
}

void CTestEditor::PaintOn(CSEDC& surface, const RECT& area) {
  const RECT client = ClientRectangle();
  // Set before Paint, which may change it to abandoned; that is tested afterwards, and idle must
  // come last.
  paintPhase = SE_PAINT_RUNNING;
  paintRect = area;
  // True when the area encloses the whole client rectangle. With a client area 100 high, an area
  // that ends at 50 gives 0.
  paintCoversText = area.left <= client.left && area.top <= client.top && area.right >= client.right &&
                            area.bottom >= client.bottom
                        ? 1
                        : 0;
  Paint(surface, area);
  if (paintPhase == SE_PAINT_ABANDONED) {
    // Qt paints only inside a paint event: the whole window comes again in the next one.
    fullRepaintAsked = true;
    // Goes to the window directly rather than through InvalidateWindowArea, so this request does
    // not appear in the recorded areas.
    InvalidateRect(Handle(), nullptr, FALSE);
  }
  paintPhase = SE_PAINT_IDLE;
}

void CTestEditor::PaintOn(ISESurface& surface, const RECT& area) {
  CSEDC dc(&surface);
  PaintOn(dc, area);
}

void CTestEditor::PaintAllOn(ISESurface& surface) { PaintOn(surface, ClientRectangle()); }

QImage CTestEditor::Grab() { return WidgetOfWindow(Handle())->grab().toImage(); }

void CTestEditor::SetText(const char* text) {
  CSEDocument& doc = Document();
  // The previous setting is remembered and put back, so a test that had switched collection off
  // keeps it off. Filling in the text leaves no undo steps of its own.
  const bool collecting = doc.Buffer().CollectsUndo();
  doc.Buffer().SwitchUndoCollection(false);
  if (doc.Length() > 0) doc.DeleteChars(0, doc.Length());
  doc.InsertString(0, text, static_cast<int>(std::strlen(text)));
  doc.Buffer().SwitchUndoCollection(collecting);
}

void CTestEditor::MeasureWith(ISESurface* surface) {
  measuring_ = surface;
  // Metrics taken with the former surface no longer fit, so they are dropped after the switch.
  // Null goes back to measuring with the window; any other surface must live as long as it is set
  // here.
  ResetStyleMetrics();
}

void CTestEditor::AttachWindowSurface(CSEDC& surface) {
  if (measuring_ != nullptr) {
    surface.AttachSurface(measuring_);
  } else {
    CSEEditor::AttachWindowSurface(surface);
  }
}

// ---- The window's operations

bool CTestEditor::UpdateScrollBars(int maximum, int page) {
  // Counts calls, whether or not they change anything; the return value tells if a bar changed.
  ++scrollBarUpdates;
  bool changed = false;
  // A hidden bar is recorded with a maximum of 0 but keeps its page size.
  const int verticalMaximum = verticalBarShown != 0 ? maximum : 0;
  if (vertical.maximum != verticalMaximum || vertical.page != page) {
    vertical.maximum = verticalMaximum;
    vertical.page = page;
    changed = true;
  }
  const RECT text = TextAreaRect();
  // Wrapped lines fit the window, so with wrapping on there is nothing to scroll sideways.
  const int horizontalMaximum =
      horizontalBarShown != 0 && lineWrapping == SE_WRAP_NONE ? std::max(scrollableWidth, 0) : 0;
  const int horizontalPage = text.right - text.left;
  if (horizontal.maximum != horizontalMaximum || horizontal.page != horizontalPage) {
    horizontal.maximum = horizontalMaximum;
    horizontal.page = horizontalPage;
    changed = true;
    // If the text area grows to 400 while the text is 300 wide, an old shift would leave the text
    // pushed aside with no bar to bring it back.
    if (scrollableWidth < horizontalPage) horizontalShift = 0;
  }
  return changed;
}

void CTestEditor::CopySelectionToClipboard() {
  CCopyText record;
  FillCopyText(record, false);
  PutTextOnClipboard(record);
}

void CTestEditor::PasteFromClipboard() {
  // Leaves before the group is opened, so an empty clipboard neither deletes the selection nor
  // adds an undo group.
  if (clipboard.Empty()) return;
  CSEDocument& doc = Document();
  // Joins removing the selection and inserting the text into one undo step.
  doc.BeginUndoGroup();
  ClearSelection();
  // The stored length counts one more than the characters to insert.
  const int length = clipboard.length - 1;
  if (clipboard.rectangular != 0) {
    InsertColumnText(caretPos, clipboard.text.get(), length);
  } else if (doc.InsertString(caretPos, clipboard.text.get(), length)) {
    // The caret moves behind the text only if the document accepted the insertion.
    SetSelection(caretPos + length, caretPos + length);
  }
  doc.EndUndoGroup();
}

// The qualified name is needed here and in the next functions: the member hides the free function
// of the same name.
void CTestEditor::ReportTextChange() { velmora::ReportTextChange(Handle(), ControlId()); }

void CTestEditor::ReportFocus(bool focused) { velmora::ReportFocus(Handle(), ControlId(), focused); }

int CTestEditor::ControlId() { return Handle() != nullptr ? GetDlgCtrlID(Handle()) : ownControlId; }

void CTestEditor::DeliverNotification(SourceEditorNotification& notification) {
  velmora::DeliverNotification(Handle(), ControlId(), notification);
}

void CTestEditor::PutTextOnClipboard(CCopyText& record) {
  clipboard.Set(record.text.get(), record.length, record.codePage, record.characterSet,
                record.rectangular != 0, record.lines != 0);
}

// No real timer starts. The state is filled in as if one ran, so tests decide when a tick happens.
void CTestEditor::SetTickTimer(bool on) {
  tickTimerOn = on;
  tickTimer.ticking = on ? 1 : 0;
  tickTimer.id = on ? static_cast<int>(kTickTimer) : 0;
  tickTimer.countdown = caret.period;
}

bool CTestEditor::SetIdleTimer(bool on) {
  // Lets a test play a system that grants no timer; the recorded state stays as it was.
  if (on && !idleTimerAllowed) return false;
  idleTimerOn = on;
  idleState.running = on ? 1 : 0;
  idleState.id = on ? static_cast<int>(kIdleTimer) : 0;
  // Switching off also returns false, so the result says whether the timer runs, not whether the
  // call worked.
  return idleTimerOn;
}

void CTestEditor::ChangeMouseCapture(bool on) {
  if (pressCapturesMouse != 0 && Handle() != nullptr) {
    if (on) {
      // Another window may hold the capture by the time it is to be given up, so the branch below
      // releases it only if it is still this window's.
      SetCapture(Handle());
    } else if (GetCapture() == Handle()) {
      ReleaseCapture();
    }
  }
  // Set last, because releasing the capture can send WM_CAPTURECHANGED, which resets the flag on
  // the way.
  captured_ = on;
}

LRESULT CTestEditor::DefWndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(Handle(), message, wParam, lParam);
}

LRESULT CTestEditor::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Answers this one property from a member the test can set; other names, and a null name, go to
  // the base class.
  if (message == EDM_GET_PROPERTY_AS_NUMBER && wParam != 0 &&
      std::strcmp(reinterpret_cast<const char*>(wParam), "linestate.draw") == 0) {
    return lineStateDraw;
  }
  return CSEEditor::WndProc(message, wParam, lParam);
}

void CTestEditor::PlaceCaret() {
  // Without the focus the last recorded place stays as it was.
  if (hasFocus != 0) caretPlaced = ClientPointOf(caretPos);
}

void CTestEditor::ScrollClientArea(int lines) {
  scrolledBy.push_back(lines);
  CSEEditor::ScrollClientArea(lines);
}

void CTestEditor::ShowMouseCursor(int kind) {
  // Records the shape that takes effect: a pointerShape other than -1 overrides the requested
  // kind. The base class still gets the original request.
  cursorsShown.push_back(pointerShape != -1 ? pointerShape : kind);
  CSEEditor::ShowMouseCursor(kind);
}

void CTestEditor::InvalidateWindowArea(const RECT& rect) {
  invalidated.push_back(rect);
  CSEEditor::InvalidateWindowArea(rect);
}

}  // namespace velmora
