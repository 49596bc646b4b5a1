// The window-message layer: what Win32 gave the editor component and its hosts, on Qt
// widgets. Window classes are registered by name and windows created by class name; a window
// is a handle with a procedure, window longs and a widget of the layer. Qt events reach the
// procedure as the Win32 messages that stand for them (painting, size, focus, keys and
// characters, input method, mouse and wheel, timers, scroll bars, context menu), and the
// procedure drives the widget back through the calls below, with Win32's meaning.
//
// Threads: everything runs on the UI thread (the one that started the bridge), except
// IsWindow and PostMessage, which any thread may call, and SendMessage, which from another
// thread goes through the UI bridge (platform/ui/bridge.h) and answers 0 when the bridge
// refuses. A call on the wrong thread fails with ERROR_INVALID_THREAD_ID.
//
// Failures answer 0, FALSE or null and set the thread's last error (platform/errors.h):
// ERROR_INVALID_WINDOW_HANDLE for a handle that is not (or no longer) a window.
//
// Left out of Win32: the system caret, window text messages, enabling and disabling,
// thread messages, message hooks, scroll-bar controls (SB_CTL), colour keys of layered
// windows, and the palette messages.
#pragma once

#include <string>

#include "platform/ticks.h"
#include "platform/ui/msg/winmsg.h"
#include "platform/wintypes.h"

class QPaintDevice;
class QWidget;

namespace velmora {

// ---- Classes

// Registers a class by its name, which is matched without case for the whole process. The
// class keeps a copy of the name; style CS_DBLCLKS asks for double clicks. Returns an atom
// (non-zero), or 0 with ERROR_CLASS_ALREADY_EXISTS or ERROR_INVALID_PARAMETER.
[[nodiscard]] WORD RegisterClassEx(const WNDCLASSEX* windowClass);
// Fails with ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while windows of the
// class exist. The instance is not compared: names are process-wide.
[[nodiscard]] BOOL UnregisterClass(const char* className, HINSTANCE instance);

// ---- Windows

// Creates a window of a registered class. WS_CHILD: a child of parent (required) at (x, y)
// in the parent's client area, its control id in menu. WS_POPUP: a top-level window at
// screen (x, y) that never takes the focus or activates; parent is its owner (optional),
// whose top-level window stays its transient parent. Otherwise a plain top-level window.
// A child's or pop-up's WS_THICKFRAME gives a border band of GetSystemMetrics(SM_CXSIZEFRAME)
// pixels answered by WM_NCHITTEST and WM_NCLBUTTONDOWN, WS_BORDER a one-pixel frame; the
// client area is what is left inside the band and the scroll bars.
// Sends WM_NCCREATE (FALSE fails the creation), WM_CREATE (-1 destroys the window and fails
// the creation), WM_SIZE, then shows the window when WS_VISIBLE is set. Fails with
// ERROR_CANNOT_FIND_WND_CLASS, ERROR_INVALID_WINDOW_HANDLE (a bad parent), ERROR_TLW_WITH_WSCHILD
// (a child without parent) or ERROR_INVALID_THREAD_ID.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* createParams);
// Destroys the window's owned pop-ups, then sends WM_DESTROY to the window and its
// descendants (parents first) and WM_NCDESTROY (children first); each handle is gone right
// after its WM_NCDESTROY, and nothing is sent after it. The widget is deleted afterwards. A
// layer widget that Qt deletes with its parent widget goes through the same steps first.
BOOL DestroyWindow(HWND window);
// Any thread.
BOOL IsWindow(HWND window);

// A host's own QWidget becomes a window with the given procedure (DefWindowProc when null),
// so that layer windows can be its children and send it WM_NOTIFY and WM_COMMAND. Qt events
// of the widget are not translated: the host keeps its own event handlers. The window goes
// when DetachHostWindow is called or the widget is destroyed; a host should detach (or
// destroy its layer children) before its own destructor finishes, as CHostWindow does.
HWND AttachHostWindow(QWidget* widget, WNDPROC procedure, UINT_PTR controlId = 0);
void DetachHostWindow(HWND window);

// The layer or host window of a widget, and the widget of a window (null when none).
HWND WindowFromWidget(const QWidget* widget);
QWidget* WidgetOfWindow(HWND window);

// A host widget attached for the lifetime of this object (a member of the host's widget
// class, so it detaches before the widget's children go).
class CHostWindow {
 public:
  CHostWindow(QWidget* widget, WNDPROC procedure, UINT_PTR controlId = 0)
      : m_window(AttachHostWindow(widget, procedure, controlId)) {}
  ~CHostWindow() { DetachHostWindow(m_window); }
  CHostWindow(const CHostWindow&) = delete;
  CHostWindow& operator=(const CHostWindow&) = delete;
  HWND Handle() const { return m_window; }

 private:
  HWND m_window;
};

// ---- Window data

// Index 0 and up: the class's extra bytes (pointer-sized values at byte offsets); else
// GWLP_USERDATA, GWLP_ID, GWL_STYLE, GWL_EXSTYLE, GWLP_WNDPROC. Set returns the old value.
// An index outside the extra bytes fails with ERROR_INVALID_INDEX. Setting GWL_EXSTYLE
// without WS_EX_LAYERED makes the window opaque again.
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
// A child's parent, a pop-up's owner; null for other windows and host windows.
HWND GetParent(HWND window);
// True when child is a descendant of parent.
BOOL IsChild(HWND parent, HWND child);
int GetDlgCtrlID(HWND window);
// Every window takes UTF-16 characters.
BOOL IsWindowUnicode(HWND window);

// ---- Messages

// A number above 0xC000 for a name, the same for the name in any case, process-wide; shared
// with the clipboard format names.
UINT RegisterWindowMessage(const char* name);
// Calls the window's procedure at once on the UI thread; from another thread through the UI
// bridge, 0 when refused. 0 for a window that is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Any thread: queued for the UI thread's event loop in order, and dropped if the window is
// gone by then. FALSE for a window that is not there now.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Win32's defaults. Keys, characters, the wheel and the context menu left here reach the
// parent widget (the Qt event is passed on). WM_SETCURSOR asks the parent first, then shows
// the class cursor; WM_NCHITTEST answers from the border band; WM_ERASEBKGND fills with the
// class background; WM_IME_COMPOSITION with a result sends its text as WM_CHAR / WM_UNICHAR;
// WM_CLOSE destroys the window.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The platform tick (GetTickCount of platform/ticks.h, which tests can replace) when the
// message being handled was made.
LONG GetMessageTime();

// ---- Painting and geometry (client coordinates unless noted)

// Schedules a WM_PAINT of the rectangle (null: the client area).
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Paints what is invalid now, synchronously.
BOOL UpdateWindow(HWND window);
// A paced window is painted at most once per frame of its screen: what is invalidated sooner
// after a paint waits for the frame's end (UpdateWindow still paints at once). For windows
// whose content changes far more often than a screen shows, such as a log that takes
// thousands of lines a second. Not paced by default.
BOOL SetPaintPacing(HWND window, BOOL paced);
// Moves the pixels of the rectangle (null: the client area) and invalidates what is exposed.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip);
// Inside WM_PAINT of the window: the paint's record and painter; else null.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A drawing context on a device the caller owns (an image, a pixmap), as WM_PRINTCLIENT
// takes one; it lives until DeleteDC. Null when the device cannot be painted on.
HDC CreateDrawingContext(QPaintDevice* device);
// Only a context CreateDrawingContext made; a paint's context ends with its paint.
BOOL DeleteDC(HDC context);
// Whether the layer handed the context out and it still lives: CreateDrawingContext's, and
// the painter of a paint being handled. A window sent a context checks it before drawing, so
// a number that is no context is never drawn on. UI thread.
BOOL IsDrawingContext(HDC context);

[[nodiscard]] BOOL GetClientRect(HWND window, RECT* rect);
// Screen coordinates of the whole window, border band included.
[[nodiscard]] BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// From one window's client coordinates to another's; null is the screen.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The band around the client area for a style: left, top, right and bottom widths.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// A child's position is in its parent's client area, a top-level window's on the screen.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Pop-ups show without activating whatever the command; returns whether it was visible.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// Opacity of a top-level window with WS_EX_LAYERED (LWA_ALPHA); colour keys are not kept.
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);

// ---- Focus, capture and timers

HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
// WM_TIMER(id) every elapse milliseconds until killed or the window goes; setting an id
// again restarts it. Returns the id.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Scroll bars of a window (SB_HORZ, SB_VERT)

// Win32's rules: the page is limited to the range, the position to [min, max - page + 1].
// A bar shows only while the range exceeds the page (with SIF_DISABLENOSCROLL it stays,
// disabled). Returns the position. Its actions come back as WM_VSCROLL / WM_HSCROLL codes;
// the layer never moves the position itself.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
[[nodiscard]] BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
BOOL ShowScrollBar(HWND window, int bar, BOOL show);

// ---- Input state

// The state as of the input message being handled: 0x8000 (negative) while down. Mouse
// buttons, the modifier keys and every key the layer saw go down.
SHORT GetKeyState(int virtualKey);
// The mouse on the screen.
[[nodiscard]] BOOL GetCursorPos(POINT* point);
// While WM_IME_COMPOSITION with GCS_RESULTSTR is handled: the committed text.
[[nodiscard]] BOOL ImmGetCompositionResult(HWND window, std::u16string* text);
// Where the input method shows its candidates: a client point of the window.
BOOL ImmSetCompositionPoint(HWND window, POINT point);
// Commits what the input method holds.
BOOL ImmCompleteComposition(HWND window);
// The font the window's preedit text is drawn in, and the input method told of: the height
// in pixels, either sign (0 keeps the widget's size); weight 600 and above is bold.
struct COMPOSITIONFONT {
  LONG height = 0;
  LONG weight = 400;
  bool italic = false;
  std::string faceName;
};
BOOL ImmSetCompositionFont(HWND window, const COMPOSITIONFONT& font);

// ---- System values

// From the application palette's roles, so the kit's theme reaches every default.
COLORREF GetSysColor(int index);
int GetSystemMetrics(int index);
// Lines per wheel notch.
UINT GetWheelScrollLines();
UINT GetDoubleClickTime();
// The available area of the screen that holds the point (the nearest screen otherwise).
RECT GetDesktopRectAt(POINT point);

}  // namespace velmora
