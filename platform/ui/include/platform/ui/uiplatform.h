// Start and end of the UI platform in a process that shows windows.
#pragma once

namespace velmora {

// Right after the QApplication is made, on its thread: numbers stay locale-free, the bridge
// starts on this thread, and the Qt prompt and the desktop clipboard become the process's.
void StartUiPlatform();
// Last, before the QApplication goes: the bridge stops, the cancelling prompt returns and no
// clipboard is left.
// The main window's close handling calls ShutdownUiBridge earlier, while its loop runs.
void StopUiPlatform();

}  // namespace velmora
