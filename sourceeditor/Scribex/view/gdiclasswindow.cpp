// The window, menu and palette wrappers, the cursors and the icons of the layer.
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "model/utilclass.h"
#include "platform/ui/msg/cursor.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/menu.h"
#include "platform/ui/msg/window.h"
#include "view/gdiclass.h"

namespace velmora {

namespace {

// The component's own cursor: an arrow mirrored left to right, pointing to the upper right,
// its hot spot at (10, 0). Made once per process.
HCURSOR MirroredArrow() {
  static const HCURSOR cursor = [] {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPolygon arrow({QPoint(10, 0), QPoint(10, 15), QPoint(7, 12), QPoint(4, 18), QPoint(2, 17),
                          QPoint(5, 11), QPoint(0, 11)});
    painter.setPen(Qt::white);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
    // The painter has to let go of the image before the cursor is made from it.
    painter.end();
    // The hot spot is the arrow's tip, the first corner of the polygon; the two have to move
    // together.
    return CreateCursorFromImage(image, 10, 0);
  }();
  return cursor;
}

// Kinds 0 and 2 have no case of their own and take the default arrow.
HCURSOR CursorOfKind(unsigned kind) {
  switch (kind) {
    case 1:
      return LoadCursor(IDC_IBEAM);
    case 3:
      return LoadCursor(IDC_UPARROW);
    case 4:
      return LoadCursor(IDC_WAIT);
    case 5:
      return LoadCursor(IDC_SIZEWE);
    case 6:
      return LoadCursor(IDC_SIZENS);
    case 7: {
      const HCURSOR own = MirroredArrow();
      // Falls back to the plain arrow if the cursor could not be made.
      return own != nullptr ? own : LoadCursor(IDC_ARROW);
    }
    case 8:
      return LoadCursor(IDC_HAND);
    default:
      return LoadCursor(IDC_ARROW);
  }
}

// Casts between the text model's icon handle and the message layer's HICON, so the model needs no
// knowledge of that layer.
SEIconHandle CopyLayerIcon(SEIconHandle icon) {
  return reinterpret_cast<SEIconHandle>(CopyIcon(reinterpret_cast<HICON>(icon)));
}

void DestroyLayerIcon(SEIconHandle icon) { DestroyIcon(reinterpret_cast<HICON>(icon)); }

// Lives as long as the process, since UseLayerIcons hands out its address.
const SEIconOps kLayerIcons{&CopyLayerIcon, &DestroyLayerIcon};

}  // namespace

void UseLayerIcons() { SetIconOps(&kLayerIcons); }

// ---- CSEWindow

void CSEWindow::SetCursor(int kind) {
  // The cast turns negative kinds into large numbers, so this one test rejects both ends: -1
  // becomes 4294967295.
  if (static_cast<unsigned>(kind) > 8) return;
  // Qualified because the member of the same name would otherwise hide the free function.
  velmora::SetCursor(CursorOfKind(static_cast<unsigned>(kind)));
}

void CSEWindow::ApplyFont(const CSEFont& font) {
  // Passes the bare handle; the CSEFont goes on owning it.
  SendMessage(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font.GetHandle()), 0);
}

void CSEWindow::DestroyHandle() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}

RECT CSEWindow::GetClientArea() const {
  RECT rect{0, 0, 0, 0};
  // A failed call may have left anything in the rectangle, so it is emptied again.
  if (window_ != nullptr && !GetClientRect(window_, &rect)) rect = {0, 0, 0, 0};
  return rect;
}

RECT CSEWindow::GetWindowArea() const {
  RECT rect{0, 0, 0, 0};
  if (window_ != nullptr && !GetWindowRect(window_, &rect)) rect = {0, 0, 0, 0};
  return rect;
}

void CSEWindow::Place(const RECT& rect) {
  // SWP_NOZORDER makes the null insert-after window count for nothing.
  SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSEWindow::PlaceRelative(RECT rect, HWND relativeTo, bool keepOnScreen) {
  if ((GetWindowLongPtr(window_, GWL_STYLE) & WS_POPUP) != 0) {
    RECT relative{0, 0, 0, 0};
    // Without a usable relative window the offset is zero and the rectangle is taken as screen
    // coordinates.
    if (!GetWindowRect(relativeTo, &relative)) relative = {0, 0, 0, 0};
    rect.left += relative.left;
    rect.right += relative.left;
    rect.top += relative.top;
    rect.bottom += relative.top;
    if (keepOnScreen) {
      if (rect.left < 0) {
        // The right edge moves first, while left still holds the overshoot, so the width survives:
        // -20 to 180 becomes 0 to 200. The far edges are not limited.
        rect.right -= rect.left;
        rect.left = 0;
      }
      if (rect.top < 0) {
        rect.bottom -= rect.top;
        rect.top = 0;
      }
    }
  }
  Place(rect);
}

void CSEWindow::ShowNoActivate(bool show) { ShowWindow(window_, show ? SW_SHOWNOACTIVATE : SW_HIDE); }

void CSEWindow::InvalidateArea(const RECT& rect, bool erase) {
  InvalidateRect(window_, &rect, erase ? TRUE : FALSE);
}

namespace {

bool ModifyLong(HWND window, int index, DWORD remove, DWORD add, UINT flags) {
  const auto old = static_cast<DWORD>(GetWindowLongPtr(window, index));
  // Adding comes after removing, so a bit named in both ends up set: 5 with 4 removed and 2 added
  // gives 3.
  const DWORD changed = (old & ~remove) | add;
  if (changed == old) return false;
  SetWindowLongPtr(window, index, static_cast<LONG_PTR>(changed));
  if (flags != 0) {
    // The zero position and size are ignored thanks to the flags added here; the caller's flags,
    // such as SWP_FRAMECHANGED, decide what is refreshed.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

}  // namespace

bool CSEWindow::ModifyStyleBits(DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(window_, GWL_STYLE, remove, add, flags);
}

bool CSEWindow::ModifyExStyleBits(DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(window_, GWL_EXSTYLE, remove, add, flags);
}

bool CSEWindow::SetLayeredAttributes(COLORREF key, int alpha, DWORD flags) {
  // Only the low eight bits of alpha count, so callers keep it within 0 to 255; 256 would become
  // 0.
  return SetLayeredWindowAttributes(window_, key, static_cast<BYTE>(alpha & 0xFF), flags) != FALSE;
}

LRESULT CSEWindow::SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(window_, message, wParam, lParam);
}

// The null test matters because GetFocus gives null when no window has the focus, which would
// match an empty wrapper.
bool CSEWindow::HasFocus() const { return window_ != nullptr && GetFocus() == window_; }

// ---- CSEMenu

void CSEMenu::NewPopupMenu() {
  // Drops a menu that was built but not shown, so its handle is not lost.
  Destroy();
  menu_ = CreatePopupMenu();
}

void CSEMenu::Destroy() {
  if (menu_ != nullptr) DestroyMenu(menu_);
  menu_ = nullptr;
}

void CSEMenu::Track(int x, int y, HWND window) {
  if (menu_ != nullptr) TrackPopupMenu(menu_, 0, x - 4, y, 0, window, nullptr);
  // Runs even when there was nothing to show; each showing needs a fresh NewPopupMenu.
  Destroy();
}

// ---- CSEPalette

namespace {

// Only the space reserved up front, not a limit: the list grows beyond it.
constexpr size_t kPaletteCapacity = 100;
constexpr COLORREF kRgbBits = 0x00FFFFFF;
constexpr COLORREF kPaletteRelative = 0x02000000;

}  // namespace

CSEPalette::CSEPalette() { colours_.reserve(kPaletteCapacity); }

void CSEPalette::AddOrFindColour(COLORREF& colour, bool allocate) {
  // The high byte is left out, so 0x02112233 and 0x00112233 count as the same colour.
  const auto same = [&](COLORREF listed) { return (listed & kRgbBits) == (colour & kRgbBits); };
  const auto found = std::find_if(colours_.begin(), colours_.end(), same);
  if (allocate) {
    if (found == colours_.end()) colours_.push_back(colour);
  } else if (found != colours_.end()) {
    // After Allocate this gives the caller the palette-relative form. A colour not listed stays as
    // it was.
    colour = *found;
  }
}

void CSEPalette::Allocate() {
  realised_ = false;
  if (use_ == 0) return;
  // Replaces the high byte instead of adding to it, so calling this again changes nothing. Colours
  // added later keep their own form until the next call.
  for (COLORREF& colour : colours_) colour = (colour & kRgbBits) | kPaletteRelative;
  realised_ = true;
}

void CSEPalette::Clear() {
  realised_ = false;
  colours_.clear();
  // Gives back what a long list had grown to, then reserves the starting capacity again. The use
  // flag is left alone.
  colours_.shrink_to_fit();
  colours_.reserve(kPaletteCapacity);
}

}  // namespace velmora
