/*
 * A button that pops up a menu below itself and reports the integer data of the chosen action
 * through MenuCommand. Left presses and keyboard clicks both end in ShowMenu, which blocks while
 * the menu is open and leaves the result in m_nMenuResult.
 */
#include "platform/ui/kit/KitMenuButton.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

constexpr int kArrowWidth = 12;

}  // namespace

CKitMenuButton::CKitMenuButton(QWidget* parent) : CKitButton(parent) {
  SetContentInsetRight(kArrowWidth);
  // Keyboard clicks open the menu too; mouse presses open it at once (below).
  connect(this, &QAbstractButton::clicked, this, &CKitMenuButton::ShowMenu);
}

void CKitMenuButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_pMenu == nullptr) {
    CKitButton::mousePressEvent(event);
    return;
  }
  // The base class does not see this press, so no click follows that would open the menu again;
  // the pressed look is set by hand instead.
  setDown(true);
  ShowMenu();
  setDown(false);
}

void CKitMenuButton::ShowMenu() {
  m_nMenuResult = 0;
  if (m_pMenu == nullptr) return;
  const QAction* chosen = m_pMenu->exec(mapToGlobal(rect().bottomLeft()));
  // An action without data converts to 0 and counts as no choice.
  m_nMenuResult = chosen != nullptr ? chosen->data().toInt() : 0;
  if (m_nMenuResult != 0) emit MenuCommand(this, m_nMenuResult);
}

void CKitMenuButton::paintEvent(QPaintEvent* event) {
  CKitButton::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int cx = width() - kArrowWidth / 2 - 2;
  const int cy = height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isEnabled() ? CKitVisualManager::TextColour() : CKitVisualManager::DisabledTextColour());
  painter.drawPolygon(QPolygon({QPoint(cx - 3, cy - 1), QPoint(cx + 4, cy - 1), QPoint(cx, cy + 3)}));
}

}  // namespace velmora
