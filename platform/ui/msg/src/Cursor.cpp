// Stock and image cursors, shown on the window being asked.
#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <set>

#include "MsgWindow.h"
#include "platform/errors.h"
#include "platform/ui/msg/cursor.h"

namespace velmora {

// Hands out cursor handles that point at QCursor wrappers and puts the chosen one on a widget.
// Stock cursors are built on first request and shared from then on, while image cursors belong to
// the caller until DestroyCursor. SetCursor picks the window, and ApplyCursorShape records the
// handle as current and sets the widget's shape.
struct HCURSOR__ {
  QCursor cursor;
};

namespace {

struct Stock {
  int id;
  Qt::CursorShape shape;
};

constexpr Stock kStock[] = {
    {IDC_ARROW, Qt::ArrowCursor},        {IDC_IBEAM, Qt::IBeamCursor},
    {IDC_WAIT, Qt::WaitCursor},          {IDC_CROSS, Qt::CrossCursor},
    {IDC_UPARROW, Qt::UpArrowCursor},    {IDC_SIZENWSE, Qt::SizeFDiagCursor},
    {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
    {IDC_SIZENS, Qt::SizeVerCursor},     {IDC_SIZEALL, Qt::SizeAllCursor},
    {IDC_NO, Qt::ForbiddenCursor},       {IDC_HAND, Qt::PointingHandCursor},
    {IDC_APPSTARTING, Qt::BusyCursor},
};

// Cursors must not outlive the application, so the tables are never destroyed.
std::map<int, HCURSOR__>& StockCursors() {
  static auto* cursors = new std::map<int, HCURSOR__>;
  return *cursors;
}

// Holds the live image cursors, so a handle can be checked by address without being dereferenced.
std::set<HCURSOR>& MadeCursors() {
  static auto* cursors = new std::set<HCURSOR>;
  return *cursors;
}

HCURSOR g_current = nullptr;

}  // namespace

HCURSOR LoadCursor(int id) {
  auto& cursors = StockCursors();
  auto it = cursors.find(id);
  if (it != cursors.end()) return &it->second;
  for (const Stock& stock : kStock) {
    if (stock.id == id) return &cursors.emplace(id, HCURSOR__{QCursor(stock.shape)}).first->second;
  }
  SetLastError(ERROR_INVALID_CURSOR_HANDLE);
  return nullptr;
}

HCURSOR CreateCursorFromImage(const QImage& image, int hotX, int hotY) {
  if (image.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* cursor = new HCURSOR__{QCursor(QPixmap::fromImage(image), hotX, hotY)};
  MadeCursors().insert(cursor);
  return cursor;
}

BOOL DestroyCursor(HCURSOR cursor) {
  // A null, unknown or already destroyed handle is not found here or among the stock cursors, and
  // fails without a delete.
  if (MadeCursors().erase(cursor) == 0) {
    // Stock cursors are shared and stay.
    for (const auto& [id, stock] : StockCursors()) {
      if (&stock == cursor) return TRUE;
    }
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // Cleared before the delete so that GetCursor and the next SetCursor do not return a dangling
  // handle.
  if (g_current == cursor) g_current = nullptr;
  delete cursor;
  return TRUE;
}

void ApplyCursorShape(QWidget* widget, HCURSOR cursor) {
  // Recorded even when there is no widget to show it on. A null cursor hides the pointer over the
  // widget.
  g_current = cursor;
  if (widget == nullptr) return;
  if (cursor == nullptr) {
    widget->setCursor(Qt::BlankCursor);
  } else {
    widget->setCursor(cursor->cursor);
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR previous = g_current;
  HWND window = CursorWindow();
  // With no cursor window, the window holding the capture is used.
  if (window == nullptr) window = GetCapture();
  ApplyCursorShape(window != nullptr ? WidgetOfWindow(window) : nullptr, cursor);
  return previous;
}

HCURSOR GetCursor() { return g_current; }

}  // namespace velmora
