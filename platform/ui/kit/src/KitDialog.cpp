/*
 * A dialog base that runs its one-time initialisation on its first show event and restyles its
 * whole widget tree when the kit look is switched.
 */
#include "platform/ui/kit/KitDialog.h"

#include <QStyle>

#include "platform/ui/bridge.h"

namespace velmora {

namespace {

// The style sheet picks the property up only when the widgets are polished again.
void Repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    child->style()->unpolish(child);
    child->style()->polish(child);
  }
}

}  // namespace

CKitDialog::CKitDialog(QWidget* parent) : QDialog(parent) {}

void CKitDialog::EnableVisualManagerStyle(bool enable, bool controls) {
  m_bVisualManagerStyle = enable;
  setAutoFillBackground(enable);
  setProperty("kitStyled", enable && controls);
  Repolish(this);
}

int CKitDialog::DoModal() { return ExecBridgedModal(*this, IDCANCEL); }

void CKitDialog::showEvent(QShowEvent* event) {
  if (!m_bInitialised) {
    // Set before the call, so a show event raised from inside OnInitDialog does not run it twice.
    m_bInitialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

}  // namespace velmora
