// The chip model and hexadecimal start address of a program file without a header ("BIN文件配置"),
// asked by the program loader. The list offers the chip-id list's models, the first one chosen;
// the address is what the operator types, checked before the dialog closes. Nothing is
// remembered between runs.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/ui/StartAddressForm.h"
#include "platform/ui/kit/KitDialog.h"

namespace velmora {

// The writer library's form of the dialog; the main program has its own.
namespace portavix {

class CSelectChipDlg : public CKitDialog {
 public:
  explicit CSelectChipDlg(const QStringList& bodies, QWidget* parent = nullptr);

  // After IDOK: the chosen model (empty when the list offered none) and the address text.
  QString m_strBodyName;
  QString m_strStartAddress;

  const CStartAddressForm& Form() const { return m_form; }

 protected:
  bool OnInitDialog() override;
  // Refuses an empty or unaligned address in a system-modal box; the dialog stays open.
  void OnOK() override;

 private:
  QStringList m_bodies;
  CStartAddressForm m_form;
};

}  // namespace portavix

}  // namespace velmora
