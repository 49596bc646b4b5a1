// The About box (dialog 100): the tool's name and version, a rights line and a free remark,
// all read from the [About] section of the program's configuration, so a station can be
// labelled without rebuilding.
#pragma once

#include "views/VStyleDlg.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class CAboutDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kRemarkId = 1026;
  static constexpr int kLabel1Id = 1027;
  static constexpr int kLabel2Id = 1028;
  static constexpr int kIconId = 132;

  explicit CAboutDlg(QWidget* parent = nullptr);

  QLabel* Label1() const { return m_pLabel1; }
  QLabel* Label2() const { return m_pLabel2; }
  QPlainTextEdit* Remark() const { return m_pRemark; }
  QPushButton* OkButton() const { return m_pOk; }

 protected:
  bool OnInitDialog() override;

 private:
  QLabel* m_pIcon;
  QLabel* m_pLabel1;
  QLabel* m_pLabel2;
  QPlainTextEdit* m_pRemark;
  QPushButton* m_pOk;
};

}  // namespace velmora
