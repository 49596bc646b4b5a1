// Ctrl-C, a logout or a kill close the main window as its close box does: the handler only
// writes a byte, and the event loop that runs then asks the window to close.
#pragma once

class QSocketNotifier;
class QWidget;

namespace velmora {

// Handles SIGINT, SIGTERM and SIGHUP while it lives; their default handling comes back with its
// end. One at a time.
class CTerminationSignals {
 public:
  explicit CTerminationSignals(QWidget* window);
  ~CTerminationSignals();
  CTerminationSignals(const CTerminationSignals&) = delete;
  CTerminationSignals& operator=(const CTerminationSignals&) = delete;

 private:
  QSocketNotifier* m_pNotifier = nullptr;
};

}  // namespace velmora
