// The state-message window (dialog 184), first form: a small modeless window of the main
// dialog showing one text.
#pragma once

#include "views/VStyleDlg.h"

class QLabel;

namespace velmora {

class COutputStateMsgDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  explicit COutputStateMsgDlg(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const;

 private:
  QLabel* m_pText;
};

}  // namespace velmora
