/*
 * Shows the wait cursor until End, which removes it at once or leaves that to a timer, without
 * blocking. The last error read at construction is put back.
 */
#include "views/WaitCursorGuard.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "platform/errors.h"

namespace velmora {

CWaitCursorGuard::CWaitCursorGuard(uint32_t delayMs) : m_nDelay(delayMs), m_nLastError(GetLastError()) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_bShown = true;
  }
  SetLastError(m_nLastError);
}

void CWaitCursorGuard::End() {
  if (m_bDone) return;
  m_bDone = true;
  if (m_bShown) {
    if (m_nDelay == 0) {
      QGuiApplication::restoreOverrideCursor();
    } else {
      // The callback captures nothing of the guard, so it may fire after the guard is gone.
      QTimer::singleShot(static_cast<int>(m_nDelay), QCoreApplication::instance(),
                         [] { QGuiApplication::restoreOverrideCursor(); });
    }
  }
  SetLastError(m_nLastError);
}

}  // namespace velmora
