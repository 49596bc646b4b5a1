// A component for the module tests: it registers its window class when loaded and
// unregisters it when freed, as the editor component does.
#include "platform/library.h"
#include "platform/ui/msg/window.h"

namespace {

using namespace velmora;

LRESULT ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

void Startup() {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &ProbeProcedure;
  windowClass.lpszClassName = "MsgProbeWindow";
  [[maybe_unused]] const WORD atom = RegisterClassEx(&windowClass);
}

void Shutdown() { [[maybe_unused]] const BOOL gone = UnregisterClass("MsgProbeWindow", nullptr); }

const bool g_registered = (RegisterModuleEntries(&Startup, &Shutdown), true);

}  // namespace

extern "C" __attribute__((visibility("default"))) int MsgProbeRegistered() { return g_registered ? 1 : 0; }
