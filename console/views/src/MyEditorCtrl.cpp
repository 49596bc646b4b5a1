/*
 * Wraps an editor window and the procedure behind it: CallDefault forwards messages to that
 * procedure and returns 0 once Detach has cleared the window.
 */
#include "views/MyEditorCtrl.h"

namespace velmora {

HWND CMyEditorCtrl::Detach() {
  const HWND window = m_window;
  m_window = nullptr;
  return window;
}

LRESULT CMyEditorCtrl::CallDefault(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (m_defaultProcedure == nullptr || m_window == nullptr) return 0;
  return m_defaultProcedure(m_window, message, wParam, lParam);
}

LRESULT CMyEditorCtrl::FilterMessage(UINT, WPARAM, LPARAM, int32_t*) { return 0; }

}  // namespace velmora
