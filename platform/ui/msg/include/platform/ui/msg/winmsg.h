// The Win32 numbers and records of the window-message layer: message numbers, styles, flags,
// virtual keys, system colours and the records messages carry. Qt-free; the values are
// Win32's, so code written against Win32 reads the same here.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Gives code written for Win32 the types, numbers and packing helpers it needs to exchange
// messages with Qt-backed windows. A message is a number with two integer parameters, and a window
// procedure switches on the number to know how to read them. The parameters hold either two 16-bit
// halves, built by the MAKE helpers and taken apart by the GET, LOWORD and HIWORD ones, or a
// pointer to one of the records. Flag groups are bits to be combined, while hit tests, keys and
// scroll codes are plain values to be compared. Nothing here keeps state, and the painter is only
// forward-declared because contexts are passed by pointer.
class QPainter;

namespace velmora {

using SHORT = int16_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using COLORREF = DWORD;

// Each handle points to its own struct type, which is only declared here, so mixing up a menu and
// an icon fails to compile. A handle may also hold a plain number, as the control id in
// CreateWindowEx's menu argument does, so it must not be dereferenced.
struct HMENU__;
using HMENU = HMENU__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HICON__;
using HICON = HICON__*;
// Only the system-colour form: (HBRUSH)(COLOR_x + 1).
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
// A device context is the painter of the surface being drawn on.
using HDC = QPainter*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Word packing
constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
// Reads bits 16 to 31 only; on a 64-bit value the upper half is ignored. For 0x00010203 this gives
// 1 and LOWORD gives 0x0203.
constexpr WORD HIWORD(uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
// Takes ints so that negative coordinates can be packed: MAKELONG(-5, 10) is 0x000AFFFB. Each half
// keeps 16 bits, and larger values lose their upper bits silently.
constexpr DWORD MAKELONG(int low, int high) {
  // The low half must be masked before the OR: the sign bits of -5 would otherwise fill the high
  // half and wipe out the other value.
  return (static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16);
}
constexpr WPARAM MAKEWPARAM(int low, int high) { return MAKELONG(low, high); }
// The packed value is unsigned before it is widened, so with a 64-bit LPARAM the result is never
// negative: MAKELPARAM(-1, -1) is 4294967295, not -1. Compare the unpacked halves rather than the
// whole.
constexpr LPARAM MAKELPARAM(int low, int high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
// Signed client or screen coordinates packed in an lParam.
constexpr int GET_X_LPARAM(LPARAM lParam) {
  // The SHORT cast brings the sign back: 0xFFFB becomes -5, as happens left of the client area
  // during capture or on a screen left of the main one. Plain LOWORD would give 65531. Values
  // outside -32768 to 32767 do not survive packing; 40000 returns as -25536.
  return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
}
constexpr int GET_Y_LPARAM(LPARAM lParam) {
  return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
}
// Positive and negative turns share the high word, so it is read as signed: MAKEWPARAM(MK_CONTROL,
// -120) is 0xFF880008 and gives -120 here.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wParam) { return static_cast<SHORT>(HIWORD(wParam)); }
// Left unsigned because these are MK_ bits to test with &, not a number.
constexpr int GET_KEYSTATE_WPARAM(WPARAM wParam) { return LOWORD(wParam); }

// ---- Colours (0x00BBGGRR)
constexpr COLORREF RGB(int red, int green, int blue) {
  // Components wrap instead of being clamped: 256 becomes 0 and -1 becomes 255. RGB(255, 128, 0)
  // gives 0x000080FF.
  return (static_cast<DWORD>(red) & 0xFF) | ((static_cast<DWORD>(green) & 0xFF) << 8) |
         ((static_cast<DWORD>(blue) & 0xFF) << 16);
}
// Red is in the lowest byte, the reverse of Qt's QRgb, so convert channel by channel. 0x000080FF
// is orange here, but its bytes read as a QRgb would be blue.
constexpr int GetRValue(COLORREF colour) { return static_cast<int>(colour & 0xFF); }
constexpr int GetGValue(COLORREF colour) { return static_cast<int>((colour >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF colour) { return static_cast<int>((colour >> 16) & 0xFF); }

// ---- Records
struct POINT {
  // The records have no default initialisers: a local declared without {} holds indeterminate
  // values until it is filled.
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

// Right and bottom lie outside the rectangle.
struct RECT {
  LONG left;
  LONG top;
  // With left 10 and right 30 the pixels are 10 to 29 and the width is right - left = 20, with no
  // 1 to add.
  LONG right;
  LONG bottom;
};

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  // For a WS_CHILD window this is the control id, to be read as a number.
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, the reverse of CreateWindowEx's arguments, so
  // positional initialisation must follow this order.
  int cy;
  int cx;
  int y;
  int x;
  // Signed, though the style constants are DWORD: WS_POPUP sets the top bit and makes it negative.
  // Test bits with & and never by comparing with zero.
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

struct WNDCLASSEX {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Bytes of the window longs at index 0 and up.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  // The cursor DefWindowProc shows over the client area; none: the arrow.
  HCURSOR hCursor;
  // What DefWindowProc's WM_ERASEBKGND fills with; none: nothing.
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

struct SCROLLINFO {
  UINT cbSize;
  // SIF_ bits naming the fields that count in this call; the others are not taken from, or written
  // to, the record.
  UINT fMask;
  int nMin;
  int nMax;
  // Unsigned, so cast it before mixing it with the int fields: 5 - 10u is 4294967291, not -5.
  UINT nPage;
  int nPos;
  // The full position of a thumb being dragged. Win32's scroll messages carry only 16 bits of it,
  // so 70000 would arrive there as 4464.
  int nTrackPos;
};

// wParam of WM_PAINT: the painter of the paint event, translated to client coordinates and
// clipped to the exposed part of the client area, and that part's rectangle.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// The head of every WM_NOTIFY record.
struct NMHDR {
  // A record that starts with this head lets the receiver read lParam as NMHDR*, check the code,
  // and only then cast to the larger type.
  HWND hwndFrom;
  // Codes are chosen by each kind of control, so check the sender as well as the code before
  // casting.
  UINT_PTR idFrom;
  UINT code;
};

// ---- Messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
// lParam holds the client width in the low word and the height in the high word, both unsigned, so
// LOWORD and HIWORD fit here rather than the signed getters.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INPUTLANGCHANGEREQUEST = 0x0050;
constexpr UINT WM_INPUTLANGCHANGE = 0x0051;
// Win32 gives screen coordinates, or -1 for both when the keyboard asked for the menu. Test both
// through the signed getters, which see -1 however the value was widened.
constexpr UINT WM_CONTEXTMENU = 0x007B;
// Numbers do not follow delivery order: this one arrives before WM_CREATE.
constexpr UINT WM_NCCREATE = 0x0081;
// The last message a window gets, so per-window state kept in a window long can be freed here; on
// WM_DESTROY it is too early, as the procedure will still be called.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
// Carries a whole code point in wParam, where WM_CHAR carries one UTF-16 unit: U+1F600 is one
// message here but the two units D83D and DE00 there.
constexpr UINT WM_UNICHAR = 0x0109;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// In Win32 the point in lParam is on the screen, unlike that of the button and move messages, so
// it needs ScreenToClient before hit testing.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_NOTIFY = 0x0282;
constexpr UINT WM_IME_CHAR = 0x0286;
constexpr UINT WM_IME_KEYDOWN = 0x0290;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_PRINTCLIENT = 0x0318;
// From here to 0x7FFF numbers belong to the window class and mean nothing to other classes.
constexpr UINT WM_USER = 0x0400;
// Application messages run from here to 0xBFFF, below the registered ones.
constexpr UINT WM_APP = 0x8000;

// The edit-control messages an editor window also takes.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
// This and the following EM_ numbers lie in the WM_USER range (0x0432 is WM_USER + 50), so a class
// that takes them must not reuse the numbers for private messages.
constexpr UINT EM_CANPASTE = 0x0432;
constexpr UINT EM_EXGETSEL = 0x0434;
constexpr UINT EM_EXLINEFROMCHAR = 0x0436;
constexpr UINT EM_EXSETSEL = 0x0437;
constexpr UINT EM_FORMATRANGE = 0x0439;
constexpr UINT EM_GETSELTEXT = 0x043E;
constexpr UINT EM_HIDESELECTION = 0x043F;
constexpr UINT EM_GETTEXTRANGE = 0x044B;
constexpr UINT EM_FINDTEXTEX = 0x044F;

// ---- Window and class styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits, one of which is WS_BORDER. A window with only a border also gives a non-zero style &
// WS_CAPTION; compare the masked value with WS_CAPTION itself.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_TABSTOP = 0x00010000;

constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// ---- Window longs (GetWindowLongPtr); extra bytes are at 0 and up
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
// A pointer-sized slot that needs no cbWndExtra. Extra bytes are addressed by byte: two 64-bit
// pointers need cbWndExtra 16 and sit at 0 and 8.
constexpr int GWLP_USERDATA = -21;

// ---- SetWindowPos and ShowWindow
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// Null is a real request here: passing null as insertAfter means the top unless SWP_NOZORDER is
// given.
inline const HWND HWND_TOP = nullptr;
// Marker values, not windows. They are inline const rather than constexpr because reinterpret_cast
// is not allowed in a constant expression.
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t{1});
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t{-1});
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t{-2});

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;

constexpr WPARAM SIZE_RESTORED = 0;

// ---- Scroll bars
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
// Horizontal codes equal their vertical twins, so one handler can serve both bars, but a switch
// naming both twins as cases does not compile.
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
// Sent repeatedly during a drag, with SB_THUMBPOSITION for the release. The thumb stays put unless
// the handler calls SetScrollInfo.
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
// Leaves out SIF_DISABLENOSCROLL, which asks for a behaviour and names no field; the value is
// 0x17.
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// ---- Mouse
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
// Drag and drop key states only.
constexpr WPARAM MK_ALT = 0x0020;

// One notch. Fine-grained devices send less, so add up the deltas and keep the remainder: three of
// 40 make one notch.
constexpr int WHEEL_DELTA = 120;
// In Win32 this stands for a page per notch in place of a line count, so check for it before
// multiplying.
constexpr UINT WHEEL_PAGESCROLL = 0xFFFFFFFF;

// WM_NCHITTEST answers.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
// The eight sizing edges and corners run without a gap from here to HTBOTTOMRIGHT, so a range
// check finds them. They are not bits: HTTOPLEFT is not HTTOP | HTLEFT.
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;

// ---- Keys
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
// Numpad digits are consecutive, so 7 is VK_NUMPAD0 + 7 = 0x67. Letters and main-row digits have
// no constants; Win32 uses the codes of 'A' to 'Z' and '0' to '9'.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
// Function keys are consecutive: Fn is VK_F1 + n - 1, so F10 is 0x70 + 9 = 0x79.
constexpr int VK_F1 = 0x70;
constexpr int VK_F10 = 0x79;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// The character on the numbered OEM keys depends on the keyboard layout, so take text from WM_CHAR
// and not from these codes.
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// WM_UNICHAR's probe: answered 1 by a window that takes WM_UNICHAR.
constexpr WPARAM UNICODE_NOCHAR = 0xFFFF;

// WM_IME_COMPOSITION's lParam: a result string is ready (ImmGetCompositionResult).
constexpr LPARAM GCS_COMPSTR = 0x0008;
// A bit that may come together with GCS_COMPSTR; test it with &, not ==.
constexpr LPARAM GCS_RESULTSTR = 0x0800;

// ---- Stock cursors (LoadCursor)
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_UPARROW = 32516;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;

// ---- System colours (GetSysColor)
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
// As a class background this is (HBRUSH)(COLOR_WINDOW + 1), that is 6. The added 1 keeps
// COLOR_SCROLLBAR, which is 0, apart from a null brush.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 is skipped, so a loop over the colours meets a number without a name.
constexpr int COLOR_HOTLIGHT = 26;

// ---- System metrics (GetSystemMetrics)
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;

// ---- Menus
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
// MF_STRING is 0 and cannot be tested for; a text item is one without this bit.
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// As 0 then means that nothing was chosen, items of such a menu need non-zero ids.
constexpr UINT TPM_RETURNCMD = 0x0100;

// ---- Clipboard and drag and drop
constexpr UINT CF_TEXT = 1;
// Sizes for this format are in bytes, not units: "Hi" takes 4.
constexpr UINT CF_UNICODETEXT = 13;

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
// By the usual drag convention the source removes its own data after this effect, so a target
// should answer it only when it has taken the data.
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
// Both drag results are success codes, so a test for failure does not notice a cancelled drag;
// compare with the exact value.
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;

// ---- Layered windows
constexpr DWORD LWA_COLORKEY = 0x0001;
constexpr DWORD LWA_ALPHA = 0x0002;

}  // namespace velmora
