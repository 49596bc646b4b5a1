// The station dialog of the write watch: the production station's identifier and the label
// settings of the write monitor, kept in the library's profile (section "FacDialog" of
// "Portavix"). With automatic printing on, OK insists on a printer, an interval and a label
// size above 0; cancel writes nothing.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <vector>

#include "platform/ui/kit/KitDialog.h"
#include "writer/EnumPrinters.h"

namespace velmora {

class CFacIdDlg : public CKitDialog {
 public:
  // The printers offered; by default the system's.
  explicit CFacIdDlg(const CEnumPrinters& printers = CEnumPrinters(), QWidget* parent = nullptr);

  // After IDOK: the values confirmed (and stored).
  QString m_strFacId;
  QString m_strPrinter;
  int32_t m_nAutoPrint = 0;
  int32_t m_nInterval = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;

  QLineEdit* FacIdEdit() const { return m_facId; }
  QCheckBox* AutoPrintBox() const { return m_autoPrint; }
  QComboBox* PrinterList() const { return m_printerList; }
  QLineEdit* IntervalEdit() const { return m_interval; }
  QLineEdit* WidthEdit() const { return m_width; }
  QLineEdit* HeightEdit() const { return m_height; }
  QPushButton* OkButton() const { return m_ok; }
  // Every control that only matters for labels: enabled while automatic printing is on.
  const std::vector<QWidget*>& LabelControls() const { return m_labelControls; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void EnableLabelControls(bool enable);

  CEnumPrinters m_printers;
  QLineEdit* m_facId;
  QCheckBox* m_autoPrint;
  QComboBox* m_printerList;
  QLineEdit* m_interval;
  QLineEdit* m_width;
  QLineEdit* m_height;
  QPushButton* m_ok;
  std::vector<QWidget*> m_labelControls;
};

}  // namespace velmora
