// The network program choice ("选择烧录程序代码"): the open writer asks the program-management
// server for its program list once; the operator narrows it by chip type and product and picks
// a program version, whose write limits and validity dates decide whether it can be taken.
// Limits bind only factory customers (customer type 2), who also set how many chips to write.
#pragma once

#include <json/value.h>

#include <QPalette>

#include <cstdint>
#include <ctime>
#include <string>

#include "velmora/WriterCommander.h"
#include "views/VStyleDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class CMyListCtrl;

// Whether now lies between the date of begin at 00:00:01 and the date of end at 23:59:59
// (texts "year-month-day hours:minutes:seconds"; only the date counts). An empty end sets no
// bound; a begin or end text without a date reads as the date 0-0-0.
bool IsWithinValidityDates(const std::string& begin, const std::string& end, const std::tm& nowUtc);
// The same at the current time of the system clock, in UTC.
bool IsWithinValidityDates(const std::string& begin, const std::string& end);

class CProgramSelDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kFactoryCustomer = 2;
  static constexpr int kColumnCount = 13;
  static constexpr int kRowHeight = 21;

  // The customer type is the login's ("customer"."type"; -1 without a customer).
  CProgramSelDlg(IWriterCommander* commander, uint32_t writerId, int customerType, QWidget* parent = nullptr);
  // Remembers the column widths ("ProgramSelDlg_ListWidth") once the dialog has shown.
  ~CProgramSelDlg() override;

  // After IDOK: the chosen version's "guid" and "design_guid", the chip type, "file_crc" as
  // decimal text, and the number of chips to write (0 for customers other than factories).
  const std::string& ProgramId() const { return m_strProgramId; }
  const std::string& DesignId() const { return m_strDesignId; }
  const std::string& BodyName() const { return m_strBodyName; }
  const std::string& FirmwareCrc() const { return m_strFirmwareCrc; }
  int WriteCount() const { return m_nWriteCount; }

  // The version in the row can be written: it has a size, write counts left and is valid today.
  bool IsProgramUsable(int row) const;
  // The row is drawn dim: the list is disabled or the version cannot be written.
  bool IsRowDim(int row) const;
  // The text the row shows in the column.
  QString CellText(int row, int column) const;

  struct ROW_COLOURS {
    QColor background;
    QColor text;
  };
  // How a row is painted: highlighted only when selected, not dim and the list has the focus.
  static ROW_COLOURS RowColours(const QPalette& palette, bool dim, bool selected, bool focused);

  QComboBox* ChipTypes() const { return m_chipTypes; }
  QComboBox* Products() const { return m_products; }
  CMyListCtrl* Versions() const { return m_versions; }
  QPlainTextEdit* Remark() const { return m_remark; }
  QLineEdit* CountEdit() const { return m_count; }
  QLabel* CountCaption() const { return m_countCaption; }
  QLabel* LimitNote() const { return m_limitNote; }
  QPushButton* OkButton() const { return m_ok; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void InsertColumns();
  [[nodiscard]] bool FetchProgramList();
  void OnChipTypeChosen();
  void OnProductChosen();
  void UpdateSelectionState();
  // The reply's entry shown in the row; null for no row.
  const Json::Value* RowEntry(int row) const;
  int SelectedRow() const;
  void Refuse(const std::string& text) const;
  void RefuseCount(const std::string& text);

  IWriterCommander* m_pCommander;
  uint32_t m_nWriterId;
  int m_nCustomerType;
  Json::Value m_programList;
  bool m_bInitialised = false;

  std::string m_strProgramId;
  std::string m_strDesignId;
  std::string m_strBodyName;
  std::string m_strFirmwareCrc;
  int m_nWriteCount = 0;

  QComboBox* m_chipTypes;
  QComboBox* m_products;
  CMyListCtrl* m_versions;
  QPlainTextEdit* m_remark;
  QLabel* m_countCaption;
  QLineEdit* m_count;
  QLabel* m_limitNote;
  QPushButton* m_ok;
};

}  // namespace velmora
