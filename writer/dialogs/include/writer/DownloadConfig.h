// Which parts of a program a download sends (application, boot program, code options) and
// whether the writer decrypts. The caller may hide the application, option and decrypt boxes
// before the run and reads the four states after it.
#pragma once

#include <QCheckBox>
#include <QPushButton>

#include <cstdint>

#include "platform/ui/kit/KitDialog.h"

namespace velmora {

class CDownloadConfig : public CKitDialog {
 public:
  explicit CDownloadConfig(QWidget* parent = nullptr);

  int32_t m_nDownloadBoot = 0;
  int32_t m_nDownloadApp = 0;
  int32_t m_nDownloadOption = 0;
  // Show commands: 0 hides the box.
  int32_t m_nShowOption = 1;
  int32_t m_nShowApp = 1;
  int32_t m_nShowDecrypt = 1;
  int32_t m_nDecrypt = 0;

  QCheckBox* AppBox() const { return m_app; }
  QCheckBox* BootBox() const { return m_boot; }
  QCheckBox* OptionBox() const { return m_option; }
  QCheckBox* DecryptBox() const { return m_decrypt; }
  QPushButton* OkButton() const { return m_ok; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnDecryptClicked();
  void ReadBoxes();
  void WriteBoxes();

  QCheckBox* m_app;
  QCheckBox* m_boot;
  QCheckBox* m_option;
  QCheckBox* m_decrypt;
  QPushButton* m_ok;
};

}  // namespace velmora
