// The scroll bar of a layer window. A window that sets its bar's range for every line it adds
// would have the bar painted again on every turn of the event loop although, with the thumb at
// its smallest and at the end, nothing it shows changes: it asks for a paint only when what it
// shows changes.
#pragma once

#include <QScrollBar>

#include <optional>

namespace velmora {

class CMsgScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  CMsgScrollBar(Qt::Orientation orientation, QWidget* parent);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What a style draws a bar from: its area and state, where the thumb is, and whether the
  // value stands at either end (styles grey the arrows there).
  struct BAR_LOOK {
    QRect area;
    int state = 0;
    QRect thumb;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const BAR_LOOK&) const = default;
  };

  BAR_LOOK Look() const;

  std::optional<BAR_LOOK> m_painted;
};

}  // namespace velmora
