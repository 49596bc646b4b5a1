#include "MsgScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace velmora {

CMsgScrollBar::CMsgScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void CMsgScrollBar::sliderChange(SliderChange change) {
  // Transient bars show themselves on a change, whatever it looks like.
  const bool transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0;
  if (!transient && m_painted && Look() == *m_painted) return;
  QScrollBar::sliderChange(change);
}

void CMsgScrollBar::paintEvent(QPaintEvent* event) {
  m_painted = Look();
  QScrollBar::paintEvent(event);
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
