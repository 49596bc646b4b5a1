// The package (chip housing) to use when a chip's description lists several: the list is
// upper-cased, split at ';' and offered sorted, without its empty pieces.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QString>

#include "platform/ui/kit/KitDialog.h"

namespace velmora {

class CSelectPackageDlg : public CKitDialog {
 public:
  explicit CSelectPackageDlg(const QString& packages, QWidget* parent = nullptr);

  QString m_strPackages;
  // After IDOK: the chosen package (empty when the list offered none).
  QString m_strPackage;

  QComboBox* List() const { return m_list; }
  QPushButton* OkButton() const { return m_ok; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QComboBox* m_list;
  QPushButton* m_ok;
};

}  // namespace velmora
