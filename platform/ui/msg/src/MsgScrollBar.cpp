#include "MsgScrollBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace velmora {

namespace {

const QEvent::Type kCheckLook = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CMsgScrollBar::CMsgScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void CMsgScrollBar::sliderChange(SliderChange change) {
  // Transient bars show themselves on every change.
  if (!m_painted || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0) {
    QScrollBar::sliderChange(change);
    return;
  }
  if (m_checkDue) return;
  m_checkDue = true;
  WatchWindow();
  // Low priority: after the work the turn still has queued, which may change the bar again.
  QCoreApplication::postEvent(this, new QEvent(kCheckLook), Qt::LowEventPriority);
}

void CMsgScrollBar::paintEvent(QPaintEvent* event) {
  m_painted = Look();
  QScrollBar::paintEvent(event);
}

bool CMsgScrollBar::event(QEvent* event) {
  if (event->type() != kCheckLook) return QScrollBar::event(event);
  CheckLook();
  return true;
}

// The window's paint request: a paint asked for here joins the paint about to be made.
bool CMsgScrollBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watched && event->type() == QEvent::UpdateRequest) CheckLook();
  return QScrollBar::eventFilter(watched, event);
}

void CMsgScrollBar::WatchWindow() {
  QWidget* top = window();
  if (top == m_watched) return;
  if (m_watched != nullptr) m_watched->removeEventFilter(this);
  m_watched = top;
  if (top != this) top->installEventFilter(this);
}

void CMsgScrollBar::CheckLook() {
  if (!m_checkDue) return;
  m_checkDue = false;
  if (!m_painted || Look() != *m_painted) update();
}

CMsgScrollBar::BAR_LOOK CMsgScrollBar::Look() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  BAR_LOOK look;
  look.area = option.rect;
  look.state = static_cast<int>(option.state);
  look.thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  look.atMinimum = option.sliderValue == option.minimum;
  look.atMaximum = option.sliderValue == option.maximum;
  return look;
}

}  // namespace velmora
