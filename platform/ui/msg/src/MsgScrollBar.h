// The scroll bar of a layer window. A window that sets its bar's range for every line it adds
// would have the bar painted again on every turn of the event loop, although once the thumb
// is at its smallest and at the end nothing it shows changes. So a change only notes that the
// bar may look different; just before its window is painted (or, when nothing else is to be
// painted, on a later turn), the bar asks for a paint if what it shows did change.
#pragma once

#include <QPointer>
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
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a style draws a bar from: its area and state, where the thumb is, and whether the
  // value stands at either end (styles may grey the arrows there).
  struct BAR_LOOK {
    QRect area;
    int state = 0;
    QRect thumb;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const BAR_LOOK&) const = default;
  };

  BAR_LOOK Look() const;
  void WatchWindow();
  void CheckLook();

  std::optional<BAR_LOOK> m_painted;
  bool m_checkDue = false;
  QPointer<QWidget> m_watched;
};

}  // namespace velmora
