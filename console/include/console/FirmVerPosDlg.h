// Dialog 111 "更新固件程序": whether a writer's firmware comes from the local disk (choice 0)
// or from the server (choice 1).
#pragma once

#include "views/VStyleDlg.h"

class QPushButton;
class QRadioButton;

namespace velmora {

class CFirmVerPosDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kLocalChoice = 0;
  static constexpr int kServerChoice = 1;

  explicit CFirmVerPosDlg(QWidget* parent = nullptr);

  int Choice() const { return m_nChoice; }

  QRadioButton* LocalButton() const { return m_pLocal; }
  QRadioButton* ServerButton() const { return m_pServer; }
  QPushButton* OkButton() const { return m_pOk; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int m_nChoice = kLocalChoice;
  QRadioButton* m_pLocal;
  QRadioButton* m_pServer;
  QPushButton* m_pOk;
  QPushButton* m_pCancel;
};

}  // namespace velmora
