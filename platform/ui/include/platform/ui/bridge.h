// The one road from other threads to the UI thread. A call made on the UI thread runs at once;
// a call from any other thread is queued, served by the UI thread's event loop or by its
// pumping waits (platform/uithread.h), and waited for. Without a started bridge, or after
// shutdown, calls are refused and answer their cancel result at once, so a worker that asks
// for a dialog can neither deadlock against the UI thread nor outlive it.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

class QDialog;

namespace velmora {

// Starts the bridge on the calling thread, which becomes the UI thread; a QApplication must
// exist. Starting again after a shutdown accepts calls again.
void StartUiBridge();
// Refuses new calls, cancels the queued ones (posted work included), closes the open bridged
// dialogs with their cancel result and rejects the open bridged windows. UI thread only; the
// event loop may keep running.
void ShutdownUiBridge();
// Shuts down if needed and forgets the UI thread (last step before the QApplication goes).
void StopUiBridge();

// Runs work on the UI thread and returns true, or returns false without running it when the
// call is refused or cancelled.
[[nodiscard]] bool RunOnUiThread(const std::function<void()>& work);

// Queues work for the UI thread and returns at once, from any thread (on the UI thread itself
// it runs after the current event); posted work runs in order with the waited calls. False
// when the bridge refuses it.
[[nodiscard]] bool PostToUiThread(std::function<void()> work);

// Calls f on the UI thread and returns its result, or cancelResult when refused or cancelled.
template <class R, class F>
R CallOnUiThread(F&& f, R cancelResult) {
  R result = cancelResult;
  // A refused call leaves the cancel result in place.
  static_cast<void>(RunOnUiThread([&] { result = std::forward<F>(f)(); }));
  return result;
}

// Runs dialog modally (UI thread only) and returns its result; at shutdown the dialog is
// closed with cancelResult, and a dialog asked for after shutdown is not shown at all.
int ExecBridgedModal(QDialog& dialog, int cancelResult);

// Shows window modelessly (UI thread only); a shutdown rejects it. False, and nothing shown,
// after shutdown.
[[nodiscard]] bool ShowBridgedWindow(QDialog& window);

// True on the UI thread while it runs a call queued or posted from another thread: an event
// loop running then (a dialog's) is nested inside that call, which must return before what
// waits for it can end.
bool IsServingUiCall();

// Calls waiting in the queue, not yet served (diagnostics).
size_t QueuedUiCalls();

}  // namespace velmora
