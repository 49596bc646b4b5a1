// Which chip channel of a writer to read, or all of them ("选择芯片"), asked by the main dialog's
// chip read for writers with two or more channels.
#pragma once

#include "views/VStyleDlg.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace velmora {

class CSelChipDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  CSelChipDlg(int chipCount, QWidget* parent = nullptr);

  // After IDOK: the chosen channel's index from 0, or -1 for every channel (also when no
  // entry of the list is chosen, as after typing into its edit field).
  int Result() const { return m_nResult; }

  QComboBox* List() const { return m_list; }
  QCheckBox* AllChips() const { return m_all; }
  QPushButton* OkButton() const { return m_ok; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int m_nChipCount;
  int m_nResult = -1;
  // Text typed into the list's edit field since an entry was last chosen: no entry counts.
  bool m_bTyped = false;
  QComboBox* m_list;
  QCheckBox* m_all;
  QPushButton* m_ok;
};

}  // namespace velmora
