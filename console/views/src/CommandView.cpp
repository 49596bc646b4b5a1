#include "views/CommandView.h"

namespace velmora {

CCommandView::CCommandView(QWidget* parent) : QWidget(parent) {}

bool CCommandView::Create(QWidget* parent, QObject* owner) {
  setParent(parent);
  m_pOwner = owner;
  show();
  return true;
}

void CCommandView::SetRunState(bool running, int engineState) {
  m_nEngineState.store(engineState);
  const bool wasRunning = m_bRunning.exchange(running);
  if (wasRunning && !running) emit ScriptEnded();
}

void CCommandView::AppendOutput(const char*) {}

void CCommandView::ShowPrompt() {}

int RunScriptString(const char*) { return 0; }

int RunScriptFile(const char*) { return 0; }

}  // namespace velmora
