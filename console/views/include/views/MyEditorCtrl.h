// The host's wrapper around an editor window, where the kit would draw themed scroll bars over
// a plain window. The kit's style sheet already themes the editor's scroll bars, so its
// message filter takes nothing over; it keeps the editor's own procedure, which the host hook
// records, so the wrapper can hand a message to the editor itself.
#pragma once

#include <cstdint>

#include "platform/ui/msg/window.h"
#include "velmora/SourceEditor.h"

namespace velmora {

class CMyEditorCtrl {
 public:
  void Attach(HWND window) { m_window = window; }
  HWND Detach();
  HWND GetSafeHwnd() const { return m_window; }

  void SetDefaultProcedure(SourceEditorWindowProc procedure) { m_defaultProcedure = procedure; }
  SourceEditorWindowProc DefaultProcedure() const { return m_defaultProcedure; }
  // The editor's own handling of the message; 0 while no procedure was recorded.
  LRESULT CallDefault(UINT message, WPARAM wParam, LPARAM lParam) const;
  // Sets *handled for a message the wrapper answers itself and returns its answer; it answers
  // none.
  LRESULT FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, int32_t* handled);

 private:
  HWND m_window = nullptr;
  SourceEditorWindowProc m_defaultProcedure = nullptr;
};

}  // namespace velmora
