#include "platform/ui/bridge.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/uithread.h"

namespace velmora {

namespace {

struct Call {
  enum class State { Queued, Running, Done, Cancelled };
  const std::function<void()>* work = nullptr;
  // The work of a posted call, which nobody waits for: the call owns it.
  std::function<void()> posted;
  State state = State::Queued;
};

struct OpenDialog {
  QPointer<QDialog> dialog;
  int cancelResult;
};

struct Bridge {
  std::mutex mutex;
  std::condition_variable arrived;   // a call was queued
  std::condition_variable finished;  // a call ended or was cancelled
  std::deque<std::shared_ptr<Call>> queue;
  bool accepting = false;
  // The event loop learns of new calls through this descriptor; a posted Qt event would
  // work as well but hides its synchronisation from the thread sanitizer.
  int wakeFd = -1;
  // UI thread only.
  QSocketNotifier* notifier = nullptr;
  std::vector<OpenDialog> openDialogs;
  std::vector<QPointer<QDialog>> openWindows;
  int servingDepth = 0;
};

Bridge& TheBridge() {
  static Bridge bridge;
  return bridge;
}

bool Accepting(Bridge& b) {
  std::lock_guard lock(b.mutex);
  return b.accepting;
}

// Work that throws counts as not run; the exception must not cross the thread boundary.
bool RunGuarded(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (...) {
    return false;
  }
}

// Queues the call and wakes the UI thread; false when the bridge refuses it. Needs b.mutex.
bool QueueLocked(Bridge& b, const std::shared_ptr<Call>& call) {
  if (!b.accepting) return false;
  b.queue.push_back(call);
  const uint64_t one = 1;
  // Fails only when the counter is full, and then a wake-up is pending anyway.
  [[maybe_unused]] const ssize_t woken = write(b.wakeFd, &one, sizeof one);
  b.arrived.notify_all();
  return true;
}

void ServeQueued() {
  Bridge& b = TheBridge();
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::lock_guard lock(b.mutex);
      if (b.queue.empty()) return;
      call = std::move(b.queue.front());
      b.queue.pop_front();
      call->state = Call::State::Running;
    }
    ++b.servingDepth;
    const bool ran = RunGuarded(*call->work);
    --b.servingDepth;
    {
      std::lock_guard lock(b.mutex);
      call->state = ran ? Call::State::Done : Call::State::Cancelled;
    }
    b.finished.notify_all();
  }
}

void Pump(int maxWaitMs) {
  Bridge& b = TheBridge();
  {
    std::unique_lock lock(b.mutex);
    b.arrived.wait_for(lock, std::chrono::milliseconds(std::max(maxWaitMs, 0)),
                       [&] { return !b.queue.empty(); });
  }
  ServeQueued();
}

void OnWake() {
  Bridge& b = TheBridge();
  uint64_t count = 0;
  // Resets the counter; nothing to read only means an earlier wake-up served the queue.
  [[maybe_unused]] const ssize_t drained = read(b.wakeFd, &count, sizeof count);
  ServeQueued();
}

}  // namespace

void StartUiBridge() {
  Bridge& b = TheBridge();
  if (b.notifier == nullptr) {
    b.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    b.notifier = new QSocketNotifier(b.wakeFd, QSocketNotifier::Read);
    QObject::connect(b.notifier, &QSocketNotifier::activated, [] { OnWake(); });
  }
  {
    std::lock_guard lock(b.mutex);
    b.accepting = true;
  }
  RegisterUiThread([](int maxWaitMs) { Pump(maxWaitMs); });
}

void ShutdownUiBridge() {
  Bridge& b = TheBridge();
  {
    std::lock_guard lock(b.mutex);
    b.accepting = false;
    for (const auto& call : b.queue) call->state = Call::State::Cancelled;
    b.queue.clear();
  }
  b.finished.notify_all();
  const std::vector<OpenDialog> open = b.openDialogs;
  for (const OpenDialog& entry : open) {
    if (entry.dialog) entry.dialog->done(entry.cancelResult);
  }
  const std::vector<QPointer<QDialog>> windows = std::exchange(b.openWindows, {});
  for (const QPointer<QDialog>& window : windows) {
    if (window) window->reject();
  }
}

void StopUiBridge() {
  ShutdownUiBridge();
  UnregisterUiThread();
  Bridge& b = TheBridge();
  delete b.notifier;
  b.notifier = nullptr;
  std::lock_guard lock(b.mutex);
  if (b.wakeFd >= 0) close(b.wakeFd);
  b.wakeFd = -1;
}

bool RunOnUiThread(const std::function<void()>& work) {
  Bridge& b = TheBridge();
  if (IsUiThread()) return Accepting(b) && RunGuarded(work);
  auto call = std::make_shared<Call>();
  call->work = &work;
  std::unique_lock lock(b.mutex);
  if (!QueueLocked(b, call)) return false;
  b.finished.wait(lock,
                  [&] { return call->state == Call::State::Done || call->state == Call::State::Cancelled; });
  return call->state == Call::State::Done;
}

bool PostToUiThread(std::function<void()> work) {
  Bridge& b = TheBridge();
  auto call = std::make_shared<Call>();
  call->posted = std::move(work);
  call->work = &call->posted;
  std::lock_guard lock(b.mutex);
  return QueueLocked(b, call);
}

int ExecBridgedModal(QDialog& dialog, int cancelResult) {
  Bridge& b = TheBridge();
  if (!Accepting(b)) return cancelResult;
  b.openDialogs.push_back({&dialog, cancelResult});
  const int result = dialog.exec();
  std::erase_if(b.openDialogs,
                [&](const OpenDialog& entry) { return !entry.dialog || entry.dialog == &dialog; });
  return result;
}

bool ShowBridgedWindow(QDialog& window) {
  Bridge& b = TheBridge();
  if (!Accepting(b)) return false;
  std::erase_if(b.openWindows, [](const QPointer<QDialog>& open) { return !open; });
  b.openWindows.emplace_back(&window);
  window.show();
  return true;
}

bool IsServingUiCall() { return IsUiThread() && TheBridge().servingDepth > 0; }

size_t QueuedUiCalls() {
  Bridge& b = TheBridge();
  std::lock_guard lock(b.mutex);
  return b.queue.size();
}

}  // namespace velmora
