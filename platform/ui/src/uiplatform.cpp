#include "platform/ui/uiplatform.h"

#include <clocale>

#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "platform/ui/msg/clipboard.h"

namespace velmora {

namespace {

CQtPrompt g_qtPrompt;
CDesktopClipboard g_clipboard;

}  // namespace

void StartUiPlatform() {
  // QApplication sets the locale from the environment; numbers are read and written in "C".
  std::setlocale(LC_NUMERIC, "C");
  StartUiBridge();
  SetCurrentPrompt(&g_qtPrompt);
  // The desktop's clipboard replaces any plain-text one installed before the windows came.
  SetClipboard(&g_clipboard);
}

void StopUiPlatform() {
  if (&CurrentPrompt() == &g_qtPrompt) SetCurrentPrompt(nullptr);
  if (GetClipboard() == &g_clipboard) SetClipboard(nullptr);
  StopUiBridge();
}

}  // namespace velmora
