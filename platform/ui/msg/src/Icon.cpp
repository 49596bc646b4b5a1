// Icons: pixmaps behind handles, each living until destroyed.
#include <QPainter>
#include <QPixmap>

#include <map>

#include "MsgWindow.h"
#include "platform/errors.h"
#include "platform/ui/msg/icon.h"

namespace velmora {

namespace {

// Handles are numbers never given twice, so a destroyed icon's handle stays invalid.
struct IconTable {
  std::map<uintptr_t, QPixmap> icons;
  uintptr_t next = 0x4000;
};

// Pixmaps must not outlive the application, so the table is never destroyed.
IconTable& Icons() {
  static IconTable* table = new IconTable;
  return *table;
}

HICON Keep(QPixmap pixmap) {
  IconTable& table = Icons();
  table.next += 0x10;
  table.icons.emplace(table.next, std::move(pixmap));
  return reinterpret_cast<HICON>(table.next);
}

const QPixmap* Find(HICON icon) {
  auto it = Icons().icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it != Icons().icons.end()) return &it->second;
  SetLastError(ERROR_INVALID_ICON_HANDLE);
  return nullptr;
}

}  // namespace

HICON CreateIconFromImage(const QImage& image) {
  if (image.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Keep(QPixmap::fromImage(image));
}

HICON CopyIcon(HICON icon) {
  const QPixmap* pixmap = Find(icon);
  return pixmap != nullptr ? Keep(*pixmap) : nullptr;
}

BOOL DestroyIcon(HICON icon) {
  if (Icons().icons.erase(reinterpret_cast<uintptr_t>(icon)) != 0) return TRUE;
  SetLastError(ERROR_INVALID_ICON_HANDLE);
  return FALSE;
}

BOOL IsIcon(HICON icon) { return Icons().icons.count(reinterpret_cast<uintptr_t>(icon)) != 0 ? TRUE : FALSE; }

BOOL DrawIconEx(HDC painter, int x, int y, HICON icon, int width, int height) {
  const QPixmap* pixmap = Find(icon);
  if (painter == nullptr || pixmap == nullptr) return FALSE;
  const QSize size(width > 0 ? width : pixmap->width(), height > 0 ? height : pixmap->height());
  painter->drawPixmap(QRect(QPoint(x, y), size), *pixmap);
  return TRUE;
}

}  // namespace velmora
