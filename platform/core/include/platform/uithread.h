// Registration of the UI thread and waits that keep serving it. A thread that waits while it
// is the registered UI thread pumps the UI bridge instead of blocking, so a worker that asks
// the UI thread for a dialog can never deadlock against it.
#pragma once

#include <functional>

namespace velmora {

// Serves pending UI-thread work, waiting at most maxWaitMs for some to arrive.
using UiPump = std::function<void(int maxWaitMs)>;

// Makes the calling thread the UI thread; the pump is called from waits on that thread.
void RegisterUiThread(UiPump pump);
// Forgets the UI thread (at shutdown); later waits block plainly.
void UnregisterUiThread();
// True on the registered UI thread.
bool IsUiThread();
// True when some thread is registered as the UI thread.
bool HasUiThread();

// Waits until predicate() is true or timeoutMs passes (negative = no limit), pumping the UI
// bridge when called on the UI thread. Returns the last value of predicate().
[[nodiscard]] bool WaitPumping(const std::function<bool()>& predicate, int timeoutMs);

}  // namespace velmora
