#include "platform/ui/uiplatform.h"

#include <clocale>

#include "platform/prompt.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"

namespace velmora {

namespace {

CQtPrompt g_qtPrompt;

}  // namespace

void StartUiPlatform() {
  // QApplication sets the locale from the environment; numbers are read and written in "C".
  std::setlocale(LC_NUMERIC, "C");
  StartUiBridge();
  SetCurrentPrompt(&g_qtPrompt);
}

void StopUiPlatform() {
  if (&CurrentPrompt() == &g_qtPrompt) SetCurrentPrompt(nullptr);
  StopUiBridge();
}

}  // namespace velmora
