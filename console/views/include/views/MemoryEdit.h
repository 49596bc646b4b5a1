// The in-place editor of one memory grid cell: takes only the characters of the display type,
// and hands its text to the grid when Tab, Enter or a loss of focus ends it (Esc cancels).
// It deletes itself once it has ended.
#pragma once

#include <QLineEdit>
#include <QString>

namespace velmora {

class CMemoryCtrl;

class CMemoryEdit : public QLineEdit {
  Q_OBJECT

 public:
  // filter: the allowed characters (empty: any).
  CMemoryEdit(CMemoryCtrl* grid, const QString& filter);

  // The characters a display type allows.
  static QString FilterOf(int displayType);

  virtual void EndEdit(int key);
  virtual void CancelEdit();
  // Ends without telling the grid (the grid is going away).
  void Abandon() { m_bDone = true; }

  const QString& StartingText() const { return m_startText; }
  bool IsDone() const { return m_bDone; }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Finish();

  CMemoryCtrl* m_pGrid;
  QString m_filter;
  QString m_startText;
  bool m_bDone = false;
  bool m_bFirstFocus = true;
};

}  // namespace velmora
