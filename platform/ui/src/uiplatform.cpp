#include "platform/ui/uiplatform.h"

#include <clocale>

#include "platform/clipboard.h"
#include "platform/prompt.h"
#include "platform/ui/QtClipboard.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"

namespace velmora {

namespace {

CQtPrompt g_qtPrompt;
CQtClipboard g_qtClipboard;

}  // namespace

void StartUiPlatform() {
  // QApplication sets the locale from the environment; numbers are read and written in "C".
  std::setlocale(LC_NUMERIC, "C");
  StartUiBridge();
  SetCurrentPrompt(&g_qtPrompt);
  SetClipboard(&g_qtClipboard);
}

void StopUiPlatform() {
  if (&CurrentPrompt() == &g_qtPrompt) SetCurrentPrompt(nullptr);
  if (GetClipboard() == &g_qtClipboard) SetClipboard(nullptr);
  StopUiBridge();
}

}  // namespace velmora
