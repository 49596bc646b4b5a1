// Helpers for widget tests: run the event loop until something happened, answer the next
// modal box from inside its own loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <ostream>

#include "platform/ui/kit/KitMessageBox.h"

namespace velmora {

// Processes events until done() holds; false after limitMs (a hang guard, not a timing check).
inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Once a kit message box is the active modal window, calls act(box) from inside its loop.
class ModalBoxWatcher {
 public:
  explicit ModalBoxWatcher(std::function<void(CKitMessageBox&)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<CKitMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      m_timer.stop();
      m_seen = box->Text();
      m_act(*box);
    });
    m_timer.start(5);
  }
  QString SeenText() const { return m_seen; }

 private:
  std::function<void(CKitMessageBox&)> m_act;
  QTimer m_timer;
  QString m_seen;
};

inline std::function<void(CKitMessageBox&)> Press(int id) {
  return [id](CKitMessageBox& box) { box.Button(id)->click(); };
}

}  // namespace velmora

// Readable QString values in failure messages (found by argument lookup, so beside QString).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
