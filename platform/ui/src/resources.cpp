/*
 * Loads icons from the embedded Qt resources by number, giving an empty icon or list when none
 * exists.
 */
#include "platform/ui/resources.h"

#include <QFile>

namespace velmora {

namespace {

QString IconPath(const QString& name) { return QStringLiteral(":/velmora/icons/%1.svg").arg(name); }

}  // namespace

QIcon ResourceIcon(int id) {
  const QString path = IconPath(QString::number(id));
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QList<QIcon> ResourceImageList(int id) {
  QList<QIcon> images;
  // The first missing index ends the list.
  for (int i = 0;; ++i) {
    const QString path = IconPath(QStringLiteral("%1-%2").arg(id).arg(i));
    if (!QFile::exists(path)) return images;
    images.append(QIcon(path));
  }
}

}  // namespace velmora
