// Dialog 186 "VLN File": the operator gives a writer's serial number and a write limit and
// chooses where the serial-number file goes; the main dialog then asks the writer library to
// make the file. The dialog itself neither reads nor writes a file.
#pragma once

#include <cstdint>
#include <string>

#include "views/VStyleDlg.h"

class QLineEdit;
class QPushButton;

namespace velmora {

class CGenerateVLNFileDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kSerialId = 1045;
  static constexpr int kLimitId = 1054;
  static constexpr int kMaxLimit = 65535;

  // sourcePath: the last local program's file, empty when none was loaded.
  explicit CGenerateVLNFileDlg(std::string sourcePath, QWidget* parent = nullptr);

  uint32_t SerialNumber() const { return m_nSerialNumber; }
  int32_t WriteLimit() const { return m_nWriteLimit; }
  const std::string& DestinationPath() const { return m_strDestination; }

  QLineEdit* SerialEdit() const { return m_pSerial; }
  QLineEdit* LimitEdit() const { return m_pLimit; }
  QPushButton* SaveButton() const { return m_pSave; }

  // The name the save dialog proposes: the source file's last path element with its last
  // extension replaced by ".vln"; empty for an empty source.
  static std::string ProposedFileName(const std::string& sourcePath);

 protected:
  void OnOK() override;
  // Typed characters of the serial edit other than hexadecimal digits, and beyond eight, are
  // dropped; the limit edit takes typed digits only.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const std::string m_strSourcePath;
  uint32_t m_nSerialNumber = 0;
  int32_t m_nWriteLimit = 0;
  std::string m_strDestination;

  QLineEdit* m_pSerial;
  QLineEdit* m_pLimit;
  QPushButton* m_pSave;
  QPushButton* m_pCancel;
};

}  // namespace velmora
