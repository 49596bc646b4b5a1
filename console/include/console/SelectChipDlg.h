// The chip model and hexadecimal start address of a BIN program file ("BIN文件配置"), asked by the
// local program set-up. The list offers the chip catalogue; choosing a model shows where its
// file goes: the fixed NVDS place, the model's NVDS address, or the address last typed for it.
// The close box remembers the model and its address ("m_ChipType" in the settings); OK and
// Cancel remember nothing. A plain dialog, not drawn in the program's theme.
#pragma once

#include <string>

#include "platform/ui/StartAddressForm.h"
#include "platform/ui/kit/KitDialog.h"

namespace velmora {

class CSelectChipDlg : public CKitDialog {
  Q_OBJECT

 public:
  explicit CSelectChipDlg(QWidget* parent = nullptr);

  // After IDOK: the chosen model (empty when none was chosen) and the address text.
  const std::string& BodyName() const { return m_strBodyName; }
  const std::string& StartAddressText() const { return m_strStartAddress; }

  const CStartAddressForm& Form() const { return m_form; }

 protected:
  bool OnInitDialog() override;
  // Refuses an empty or unaligned address in a message box; the dialog stays open.
  void OnOK() override;
  // The close box: remembers the chosen model's index and its address, then cancels.
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnSelChangeChip();
  std::string ChosenModel() const;

  CStartAddressForm m_form;
  std::string m_strBodyName;
  std::string m_strStartAddress;
};

}  // namespace velmora
