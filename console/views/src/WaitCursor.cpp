/*
 * Shows the wait cursor from construction until End, which first keeps it up for the delay. Both
 * put back the last error read at construction.
 */
#include "views/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/errors.h"
#include "platform/uithread.h"

namespace velmora {

CWaitCursorGuard::CWaitCursorGuard(uint32_t delayMs, QWidget*)
    : m_nDelay(delayMs), m_nLastError(GetLastError()) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_bShown = true;
  }
  SetLastError(m_nLastError);
}

void CWaitCursorGuard::End() {
  if (m_bDone) return;
  m_bDone = true;
  // The condition never holds, so the wait is left to its timeout.
  if (m_nDelay != 0) static_cast<void>(WaitPumping([] { return false; }, static_cast<int>(m_nDelay)));
  if (m_bShown) QGuiApplication::restoreOverrideCursor();
  SetLastError(m_nLastError);
}

}  // namespace velmora
