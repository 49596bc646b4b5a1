// Painting, geometry, showing, focus, capture, timers, scroll bars and system values.
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "MsgWindow.h"
#include "platform/errors.h"

namespace velmora {

namespace {

// Implements Win32-style window calls on Qt widgets. A call looks up the window's record, then
// acts on its widget, or on its layer widget where client areas, painting, timers or scroll bars
// are involved. Coordinates are converted on the way, since a client area may start inside the
// widget and RECT excludes its right and bottom edges. Capture and the known drawing contexts are
// kept here as shared state, while scroll positions and style bits live in the record.
HWND g_capture = nullptr;
// Contexts handed out: those made for a caller's device, and the painters of paints being
// handled, which belong to the paint.
std::map<HDC, std::unique_ptr<QPainter>> g_madeContexts;
// These are not owned: NotePaintContext adds a painter when its paint starts and removes it at the
// end.
std::set<HDC> g_paintContexts;

// QRect's second corner is inclusive, hence the minus one: {10, 20, 30, 50} becomes corners (10,
// 20) and (29, 49), 20 wide and 30 high. A RECT with equal edges gives an empty QRect.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// The window's client origin on the screen.
QPoint ClientOriginOnScreen(const MsgWindow& record) {
  const QPoint origin = record.layerWidget != nullptr ? record.layerWidget->ClientOrigin() : QPoint();
  return record.widget->mapToGlobal(origin);
}

// A record can exist without a widget, and this turns that case into an invalid handle. Callers
// may use the widget of a non-null result unchecked, but must still test layerWidget.
MsgWindow* WidgetRecord(HWND window) {
  MsgWindow* record = UiWindowRecord(window);
  if (record != nullptr && record->widget == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return record;
}

// A client rectangle of a layer window in widget coordinates, limited to the client area.
QRect ClientToWidget(const CMsgWidget& widget, const RECT* rect) {
  const QRect client = widget.ClientRect();
  if (rect == nullptr) return client;
  return ToQRect(*rect).translated(client.topLeft()).intersected(client);
}

}  // namespace

// ---- Painting

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return FALSE;
  // A plain Qt widget has no separate client area, so the rectangle is used as it stands.
  if (record->layerWidget == nullptr) {
    record->widget->update(rect != nullptr ? ToQRect(*rect) : record->widget->rect());
    return TRUE;
  }
  const QRect area = ClientToWidget(*record->layerWidget, rect);
  // A rectangle wholly outside the client area is a success with nothing to paint.
  if (area.isEmpty()) return TRUE;
  record->layerWidget->NoteInvalid(area);
  record->layerWidget->RequestPaint(area);
  return TRUE;
}

BOOL SetPaintPacing(HWND window, BOOL paced) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || record->layerWidget == nullptr) return FALSE;
  record->layerWidget->SetPaced(paced != FALSE);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return FALSE;
  if (record->layerWidget != nullptr) record->layerWidget->UpdateNow();
  return TRUE;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || record->layerWidget == nullptr) return FALSE;
  QRect area = ClientToWidget(*record->layerWidget, rect);
  // Both rectangles are in widget coordinates by now, so only their overlap scrolls. An empty
  // overlap still returns TRUE.
  if (clip != nullptr) area &= ClientToWidget(*record->layerWidget, clip);
  if (!area.isEmpty()) record->layerWidget->ScrollClient(dx, dy, area);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  const MsgWindow* record = UiWindowRecord(window);
  if (record == nullptr || record->layerWidget == nullptr || paint == nullptr) return nullptr;
  // Succeeds only while the window is handling a paint, and copies that paint's details instead of
  // starting one. EndPaint therefore has nothing to undo.
  const PAINTSTRUCT* current = record->layerWidget->CurrentPaint();
  if (current == nullptr) return nullptr;
  *paint = *current;
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// The handle is the painter's own address. The painter stays active on the device until DeleteDC,
// so the caller must delete the context before the device goes away.
HDC CreateDrawingContext(QPaintDevice* device) {
  if (!OnUiThread() || device == nullptr) return nullptr;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(device)) return nullptr;
  // Taken before the move, after which painter would be null.
  const HDC context = painter.get();
  g_madeContexts.emplace(context, std::move(painter));
  return context;
}

// A paint's own context is the paint's to end, not the caller's.
BOOL DeleteDC(HDC context) { return OnUiThread() && g_madeContexts.erase(context) != 0 ? TRUE : FALSE; }

// Compares addresses only, so a stale handle can be asked about without being dereferenced.
BOOL IsDrawingContext(HDC context) {
  if (!OnUiThread()) return FALSE;
  return g_madeContexts.count(context) != 0 || g_paintContexts.count(context) != 0 ? TRUE : FALSE;
}

void NotePaintContext(HDC context, bool painting) {
  if (painting) {
    g_paintContexts.insert(context);
  } else {
    g_paintContexts.erase(context);
  }
}

// ---- Geometry

BOOL GetClientRect(HWND window, RECT* rect) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || rect == nullptr) return FALSE;
  const QSize size =
      record->layerWidget != nullptr ? record->layerWidget->ClientRect().size() : record->widget->size();
  *rect = {0, 0, size.width(), size.height()};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || rect == nullptr) return FALSE;
  // This covers the widget's own area; a frame drawn by the desktop around a top-level window is
  // not counted.
  const QPoint topLeft = record->widget->mapToGlobal(QPoint(0, 0));
  *rect = {topLeft.x(), topLeft.y(), topLeft.x() + record->widget->width(),
           topLeft.y() + record->widget->height()};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || point == nullptr) return FALSE;
  const QPoint origin = ClientOriginOnScreen(*record);
  point->x += origin.x();
  point->y += origin.y();
  return TRUE;
}

// The exact inverse of ClientToScreen, using the same origin.
BOOL ScreenToClient(HWND window, POINT* point) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || point == nullptr) return FALSE;
  const QPoint origin = ClientOriginOnScreen(*record);
  point->x -= origin.x();
  point->y -= origin.y();
  return TRUE;
}

// A null window stands for the screen. From a client origin of (100, 50) to one of (30, 20) the
// offset is (70, 30), so (5, 5) becomes (75, 35). The result packs x in the low word and y in the
// high word; 0 can mean failure or simply no offset.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  QPoint offset;
  if (from != nullptr) {
    const MsgWindow* record = WidgetRecord(from);
    if (record == nullptr) return 0;
    offset += ClientOriginOnScreen(*record);
  }
  if (to != nullptr) {
    const MsgWindow* record = WidgetRecord(to);
    if (record == nullptr) return 0;
    offset -= ClientOriginOnScreen(*record);
  }
  // Both windows have been resolved by now, so a failure leaves the points unchanged. Null points
  // still yield the offset.
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += offset.x();
    points[i].y += offset.y();
  }
  return static_cast<int>(MAKELONG(offset.x(), offset.y()));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  // Only the band is added, with no room for a caption or menu. A thick frame with a client edge
  // gives 4 + 2 = 6, so {0, 0, 100, 50} becomes {-6, -6, 106, 56}.
  const int band = BandWidth(style, exStyle);
  rect->left -= band;
  rect->top -= band;
  rect->right += band;
  rect->bottom += band;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return FALSE;
  QWidget* widget = record->widget;
  if ((flags & SWP_NOMOVE) == 0) {
    QPoint origin;
    // A child is placed relative to its parent's client area, but Qt moves it relative to the
    // parent widget. With the parent's client origin at (6, 6), x = 10 becomes 16.
    if (record->child) {
      const MsgWindow* parent = FindWindowRecord(record->parent);
      if (parent != nullptr && parent->layerWidget != nullptr) origin = parent->layerWidget->ClientOrigin();
    }
    widget->move(origin + QPoint(x, y));
  }
  if ((flags & SWP_NOSIZE) == 0) widget->resize(std::max(width, 0), std::max(height, 0));
  if ((flags & SWP_NOZORDER) == 0) {
    // HWND_BOTTOM lowers the widget; any other value, null included, raises it to the top.
    if (insertAfter == HWND_BOTTOM) {
      widget->lower();
    } else {
      widget->raise();
    }
  }
  // A hidden widget hears of its new size only when shown; Win32 tells the window at once.
  if (record->layerWidget != nullptr) record->layerWidget->Relayout();
  // Visibility comes after geometry, so a window is shown at its new place and size. If both flags
  // are set, the show comes last and wins.
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(window, SW_HIDE);
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(window, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER matters here, because a null insertAfter would otherwise raise the window.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND window, int command) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return FALSE;
  QWidget* widget = record->widget;
  // The earlier state comes from the style bit and not from Qt, so a child shown inside a hidden
  // parent counts as visible here while IsWindowVisible reports it as hidden.
  const BOOL wasVisible = (record->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
  if (command == SW_HIDE) {
    widget->hide();
    record->style &= ~WS_VISIBLE;
    return wasVisible;
  }
  record->style |= WS_VISIBLE;
  const bool activate = !record->popup && (command == SW_SHOW || command == SW_SHOWNORMAL);
  // Set before show(), which is when Qt reads it, and set on each call so that an earlier
  // non-activating show does not linger.
  if (widget->isWindow() && !record->popup) widget->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  widget->show();
  if (widget->isWindow() && activate) widget->activateWindow();
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  const MsgWindow* record = WidgetRecord(window);
  return record != nullptr && record->widget->isVisible() ? TRUE : FALSE;
}

BOOL SetLayeredWindowAttributes(HWND window, COLORREF, BYTE alpha, DWORD flags) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return FALSE;
  // Opacity applies to top-level windows only, and the layered style must already be present.
  if (!record->widget->isWindow() || (record->exStyle & WS_EX_LAYERED) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Alpha 0 to 255 maps to 0.0 to 1.0, so 128 is about 0.5. Without LWA_ALPHA the call succeeds
  // and changes nothing.
  if ((flags & LWA_ALPHA) != 0) record->widget->setWindowOpacity(alpha / 255.0);
  return TRUE;
}

// ---- Focus and capture

HWND SetFocus(HWND window) {
  // Read before the focus moves, or the new window would be returned.
  const HWND previous = GetFocus();
  if (window == nullptr) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    return previous;
  }
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return nullptr;
  // Popups do not take the focus, so it stays where it was.
  if (record->popup) return previous;
  record->widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

HWND GetFocus() { return WindowFromWidget(QApplication::focusWidget()); }

HWND SetCapture(HWND window) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return nullptr;
  const HWND previous = g_capture;
  if (previous == window) return previous;
  // Must run before g_capture is assigned, since it clears that variable. It also tells the old
  // window that it lost the capture.
  if (previous != nullptr) ReleaseCapture();
  g_capture = window;
  // Qt can grab the mouse only for a visible widget. A hidden window is still recorded as holding
  // the capture.
  if (record->widget->isVisible()) record->widget->grabMouse();
  return previous;
}

BOOL ReleaseCapture() {
  const HWND old = g_capture;
  if (old == nullptr) return TRUE;
  // Cleared before the message is dispatched, so a handler that calls ReleaseCapture again returns
  // at once instead of recursing.
  g_capture = nullptr;
  if (const MsgWindow* record = FindWindowRecord(old); record != nullptr && record->widget != nullptr) {
    // Released only if this widget is still Qt's grabber, which leaves a grab since taken by
    // another widget alone.
    if (QWidget::mouseGrabber() == record->widget) record->widget->releaseMouse();
  }
  Dispatch(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return g_capture; }

// ---- Timers

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return 0;
  if (record->layerWidget == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Win32's shortest period.
  constexpr UINT kMinimumElapse = 10;
  // A shorter period is raised: 1 becomes 10, and 50 stays 50.
  record->layerWidget->StartTimer(id, std::max(elapse, kMinimumElapse));
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  const MsgWindow* record = WidgetRecord(window);
  if (record == nullptr || record->layerWidget == nullptr || record->timers.count(id) == 0) {
    SetLastError(ERROR_TIMER_NOT_FOUND);
    return FALSE;
  }
  record->layerWidget->StopTimer(id);
  return TRUE;
}

// ---- Scroll bars

namespace {

// The check on bar also guards the index into bars. On success owner is set and has a layer
// widget, so callers need test only the returned pointer before calling SyncBar.
MsgScrollBar* BarOf(HWND window, int bar, MsgWindow** owner) {
  MsgWindow* record = WidgetRecord(window);
  if (record == nullptr) return nullptr;
  if ((bar != SB_HORZ && bar != SB_VERT) || record->layerWidget == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *owner = record;
  return &record->bars[bar];
}

}  // namespace

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL) {
  MsgWindow* record = nullptr;
  MsgScrollBar* state = BarOf(window, bar, &record);
  if (state == nullptr || info == nullptr) return 0;
  // Fields not selected by the mask keep their stored values, but page and position are limited
  // again below, as a new range may no longer fit them.
  if ((info->fMask & SIF_RANGE) != 0) {
    state->min = info->nMin;
    state->max = info->nMax;
  }
  if ((info->fMask & SIF_PAGE) != 0) state->page = info->nPage;
  if ((info->fMask & SIF_POS) != 0) state->pos = info->nPos;
  // Counted in 64 bits, since max - min + 1 can overflow an int. The range 0 to 99 spans 100, so a
  // page of 500 is cut to 100; a reversed range spans 0.
  const long long span = std::max<long long>(static_cast<long long>(state->max) - state->min + 1, 0);
  state->page = static_cast<UINT>(std::min<long long>(state->page, span));
  // The last position leaves a full page in view: for 0 to 99 with a page of 20 it is 99 - 19 =
  // 80, so 95 becomes 80. A page of 0 allows 99. Taking at least min keeps the clamp's bounds in
  // order.
  const long long last = std::max<long long>(
      static_cast<long long>(state->max) - std::max<long long>(state->page - 1LL, 0), state->min);
  state->pos = static_cast<int>(std::clamp<long long>(state->pos, state->min, last));
  // Setting any part of the bar also drops a separate tracking position.
  state->track = state->pos;
  // The bar is needed only if the page leaves something to scroll: for 0 to 99 a page of 99 still
  // needs it, a page of 100 does not.
  const bool needed = state->max > state->min &&
                      static_cast<long long>(state->page) <= static_cast<long long>(state->max) - state->min;
  if ((info->fMask & SIF_DISABLENOSCROLL) != 0) {
    state->shown = true;
    state->enabled = needed;
  } else {
    state->shown = needed;
    state->enabled = true;
  }
  const DWORD styleBit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  // The style bit follows the shown state, so the two must change together before SyncBar.
  record->style = state->shown ? record->style | styleBit : record->style & ~styleBit;
  record->layerWidget->SyncBar(bar);
  return state->pos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  MsgWindow* record = nullptr;
  const MsgScrollBar* state = BarOf(window, bar, &record);
  if (state == nullptr || info == nullptr) return FALSE;
  // Only the fields named in the mask are written; the rest of the caller's structure is left as
  // it was.
  if ((info->fMask & SIF_RANGE) != 0) {
    info->nMin = state->min;
    info->nMax = state->max;
  }
  if ((info->fMask & SIF_PAGE) != 0) info->nPage = state->page;
  if ((info->fMask & SIF_POS) != 0) info->nPos = state->pos;
  if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = state->track;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  MsgWindow* record = nullptr;
  MsgScrollBar* state = BarOf(window, bar, &record);
  if (state == nullptr) return FALSE;
  // Range, page and enabled state are untouched. The next SetScrollInfo works out shown afresh and
  // may reverse this choice.
  state->shown = show != FALSE;
  const DWORD styleBit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  record->style = state->shown ? record->style | styleBit : record->style & ~styleBit;
  record->layerWidget->SyncBar(bar);
  return TRUE;
}

// ---- System values

int BandWidth(DWORD style, DWORD exStyle) {
  int band = 0;
  if ((style & WS_THICKFRAME) != 0) {
    band = GetSystemMetrics(SM_CXSIZEFRAME);
  } else if ((style & WS_BORDER) != 0) {
    band = GetSystemMetrics(SM_CXBORDER);
  }
  if ((exStyle & WS_EX_CLIENTEDGE) != 0) band += 2;
  return band;
}

// Red goes in the low byte and alpha is dropped, so a colour converted back is opaque.
COLORREF QtToColorRef(const QColor& colour) { return RGB(colour.red(), colour.green(), colour.blue()); }

QColor ColorRefToQt(COLORREF colour) {
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF GetSysColor(int index) {
  // Read on each call, so a palette change shows up at the next one.
  const QPalette palette = QGuiApplication::palette();
  QColor colour;
  switch (index) {
    case COLOR_WINDOW:
      colour = palette.color(QPalette::Active, QPalette::Base);
      break;
    case COLOR_WINDOWTEXT:
      colour = palette.color(QPalette::Active, QPalette::Text);
      break;
    case COLOR_HIGHLIGHT:
    case COLOR_ACTIVECAPTION:
      colour = palette.color(QPalette::Active, QPalette::Highlight);
      break;
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_CAPTIONTEXT:
      colour = palette.color(QPalette::Active, QPalette::HighlightedText);
      break;
    case COLOR_BTNFACE:
    case COLOR_MENU:
    case COLOR_SCROLLBAR:
    case COLOR_INACTIVECAPTION:
      colour = palette.color(QPalette::Active, QPalette::Button);
      break;
    case COLOR_BTNTEXT:
      colour = palette.color(QPalette::Active, QPalette::ButtonText);
      break;
    case COLOR_MENUTEXT:
      colour = palette.color(QPalette::Active, QPalette::WindowText);
      break;
    case COLOR_BTNSHADOW:
    case COLOR_WINDOWFRAME:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
      colour = palette.color(QPalette::Active, QPalette::Dark);
      break;
    case COLOR_3DDKSHADOW:
      colour = palette.color(QPalette::Active, QPalette::Shadow);
      break;
    case COLOR_BTNHIGHLIGHT:
      colour = palette.color(QPalette::Active, QPalette::Light);
      break;
    case COLOR_3DLIGHT:
      colour = palette.color(QPalette::Active, QPalette::Midlight);
      break;
    case COLOR_GRAYTEXT:
    case COLOR_INACTIVECAPTIONTEXT:
      colour = palette.color(QPalette::Disabled, QPalette::Text);
      break;
    case COLOR_INFOTEXT:
      colour = palette.color(QPalette::Active, QPalette::ToolTipText);
      break;
    case COLOR_INFOBK:
      colour = palette.color(QPalette::Active, QPalette::ToolTipBase);
      break;
    case COLOR_BACKGROUND:
    case COLOR_APPWORKSPACE:
      colour = palette.color(QPalette::Active, QPalette::Window);
      break;
    case COLOR_HOTLIGHT:
      colour = palette.color(QPalette::Active, QPalette::Link);
      break;
    default:
      // An unlisted index gives 0, which is also the value for black.
      return 0;
  }
  return QtToColorRef(colour);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      const QScreen* screen = QGuiApplication::primaryScreen();
      if (screen == nullptr) return 0;
      return index == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXBORDER:
    case SM_CYBORDER:
      // This and the size frame below feed BandWidth, so changing either also changes the result
      // of AdjustWindowRectEx.
      return 1;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
      return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return QApplication::startDragDistance();
    default:
      return 0;
  }
}

// A negative setting becomes 0, as the cast would otherwise turn it into a huge unsigned number.
UINT GetWheelScrollLines() { return static_cast<UINT>(std::max(QApplication::wheelScrollLines(), 0)); }

UINT GetDoubleClickTime() { return static_cast<UINT>(std::max(QApplication::doubleClickInterval(), 0)); }

RECT GetDesktopRectAt(POINT point) {
  const QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
  // A point in a gap between screens or off the desktop belongs to no screen, so the primary one
  // is used.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 0, 0};
  const QRect area = screen->availableGeometry();
  // Built from the width because QRect::right() is inclusive: an area 1920 wide from 0 gives 1920
  // here, where right() would give 1919.
  return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

}  // namespace velmora
