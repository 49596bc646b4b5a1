/*
 * Turns SIGINT, SIGTERM and SIGHUP into an ordinary close of the window. The handler only writes a
 * byte to a socket pair, since little else may be called inside a signal handler; the notifier
 * then wakes the event loop, which drains the pair and closes the window. The destructor restores
 * the default actions before closing the descriptors the handler uses.
 */
#include "console/TerminationSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QObject>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>

namespace velmora {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  static_cast<void>(write(g_signalPipe[1], &byte, 1));
  errno = saved;
}

}  // namespace

CTerminationSignals::CTerminationSignals(QWidget* window) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
  m_pNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
  // Whatever loop runs, a library dialog's included: the window defers a close that cannot be
  // carried out there.
  QObject::connect(m_pNotifier, &QSocketNotifier::activated, window, [window] {
    char bytes[16];
    // Several signals may have queued bytes; the non-blocking read fails once they are gone, so
    // one close answers them all.
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    window->close();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

CTerminationSignals::~CTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  delete m_pNotifier;
  for (int& fd : g_signalPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace velmora
