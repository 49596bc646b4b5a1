// Icons: pixmaps behind handles, each living until destroyed.
#include <QPainter>
#include <QPixmap>

#include <set>

#include "MsgWindow.h"
#include "platform/errors.h"
#include "platform/ui/msg/icon.h"

namespace velmora {

struct HICON__ {
  QPixmap pixmap;
};

namespace {

std::set<HICON>& Icons() {
  static std::set<HICON> icons;
  return icons;
}

HICON Keep(QPixmap pixmap) {
  auto* icon = new HICON__{std::move(pixmap)};
  Icons().insert(icon);
  return icon;
}

bool Valid(HICON icon) {
  if (icon != nullptr && Icons().count(icon) != 0) return true;
  SetLastError(ERROR_INVALID_ICON_HANDLE);
  return false;
}

}  // namespace

HICON CreateIconFromImage(const QImage& image) {
  if (image.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Keep(QPixmap::fromImage(image));
}

HICON CopyIcon(HICON icon) { return Valid(icon) ? Keep(icon->pixmap) : nullptr; }

BOOL DestroyIcon(HICON icon) {
  if (!Valid(icon)) return FALSE;
  Icons().erase(icon);
  delete icon;
  return TRUE;
}

BOOL IsIcon(HICON icon) { return icon != nullptr && Icons().count(icon) != 0 ? TRUE : FALSE; }

BOOL DrawIconEx(HDC painter, int x, int y, HICON icon, int width, int height) {
  if (painter == nullptr || !Valid(icon)) return FALSE;
  const QSize size(width > 0 ? width : icon->pixmap.width(), height > 0 ? height : icon->pixmap.height());
  painter->drawPixmap(QRect(QPoint(x, y), size), icon->pixmap);
  return TRUE;
}

}  // namespace velmora
