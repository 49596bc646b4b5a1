/*
 * Turns a click into a command on the owner, chosen by the button's id; without an owner it does
 * nothing.
 */
#include "views/MyTabButton.h"

#include "platform/ui/kit/KitTabWnd.h"

namespace velmora {

CMyTabButton::CMyTabButton(int id, QWidget* parent) : CMyButton(parent), m_nId(id) {
  connect(this, &QAbstractButton::clicked, this, &CMyTabButton::OnClicked);
}

void CMyTabButton::OnClicked() {
  if (m_pOwner == nullptr) return;
  if (m_nId == kClearId) {
    m_pOwner->ClearActivePane();
  } else if (m_nId == kFullViewId) {
    // Switching tabs is skipped without a lower tab window; the view still toggles.
    if (CKitTabWnd* tabs = m_pOwner->LowerTabWnd()) tabs->SetActiveTab(kCommandLineTab);
    m_pOwner->SetFullView(!m_pOwner->IsFullView());
  }
}

}  // namespace velmora
