// The memory window: the tab page " Memory数据" of the main dialog, a tool row (go-to
// address, byte or word addresses, refresh, export of the writer's buffers, next difference,
// the shown buffers, the display style and the column count) over the memory grid. The main
// dialog gives it the commander, the chip channels, the open writer and the buffers it read.
#pragma once

#include <QMap>
#include <QMenu>

#include <cstdint>

#include "velmora/WriterCommander.h"
#include "views/VStyleDlg.h"

class QComboBox;
class QLabel;

namespace velmora {

class CKitMaskEdit;
class CMyButton;
class CMyMemoryCtrl;
class CMyMenuButton;

class CMemoryFrameDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  // Controls.
  static constexpr int kGridId = 2000;
  static constexpr int kGoToId = 1032;
  static constexpr int kDisplayId = 1033;
  static constexpr int kColumnsId = 1034;
  static constexpr int kSourceId = 1035;
  static constexpr int kNextDifferenceId = 1036;
  static constexpr int kExportId = 1037;
  static constexpr int kRefreshId = 1038;
  static constexpr int kByteId = 1039;
  static constexpr int kWordId = 1040;
  static constexpr int kLabelId = 1046;
  // Display menu commands.
  static constexpr int kCmdHex = 32784;
  static constexpr int kCmdSigned = 32786;
  static constexpr int kCmdUnsigned = 32787;
  static constexpr int kCmdUnit1 = 32788;
  static constexpr int kCmdUnit2 = 32789;
  static constexpr int kCmdUnit4 = 32790;
  static constexpr int kCmdUnit8 = 32791;
  static constexpr int kCmdText = 32792;
  static constexpr int kCmdAddress = 32793;
  static constexpr int kCmdFloat = 32795;
  static constexpr int kCmdBinary = 32796;
  static constexpr int kCmdLittleEndian = 32811;
  static constexpr int kCmdBigEndian = 32812;
  // Source menu: the command of buffer n is kCmdSource + n.
  static constexpr int kCmdSource = 32797;

  explicit CMemoryFrameDlg(QWidget* parent = nullptr);
  ~CMemoryFrameDlg() override;

  // ---- what the main dialog calls
  // Set once the writer library is bound (null when that failed); not owned.
  void SetCommander(IWriterCommander* commander) { m_pCommander = commander; }
  IWriterCommander* Commander() const { return m_pCommander; }
  // After each device query: the writer's chips + 2.
  void SetChannelCount(int count);
  int ChannelCount() const { return m_nChannelCount; }
  // After each device query (id 0 and unit 1 when the writer closes): binds the writer's
  // buffers, with its data alignment as the unit.
  void SetDataSource(uint32_t writerId, int unitSize);
  uint32_t WriterId() const { return m_nWriterId; }
  // After a buffer changed or was read: shows it and reads the data again.
  void ShowSource(int bufferId);
  // After a read of the buffer that did not end: its rows go, so that no earlier read's data
  // is taken for it.
  void HideSource(int bufferId);
  // From the grid's timer: 4 or 8 digits of a writer's data, 0 without (the tools go off).
  void SetAddressWidth(int width);
  int AddressWidth() const { return m_nAddressWidth; }

  // ---- the tool row's handlers
  void GoToTypedAddress();
  void OnColumnsChosen(int index);
  void OnDisplayCommand(int command);
  void OnSourceCommand(int command);
  void OnRefresh();
  void OnWordAddresses();
  void OnByteAddresses();
  void OnExport();
  void OnNextDifference();

  CMyMemoryCtrl* Grid() const { return m_pGrid; }
  QWidget* Control(int id) const { return m_controls.value(id); }
  QMenu* DisplayMenu() { return &m_displayMenu; }
  QMenu* SourceMenu() { return &m_sourceMenu; }

 protected:
  // Enter goes to the typed address; the window never closes.
  void OnOK() override;
  void OnCancel() override {}
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void LoadSourceMenu(int count);
  void UpdateDisplayChecks();
  void ChangeSource(int bufferId, bool show);
  void UpdateSourceChecks();
  void SyncAddressButtons();
  // The go-to box shows the top row's address, as its label does.
  void ShowTopAddress();
  void LayOutTools();
  CMyButton* IconButton(int id, int icon, int iconSize, const char* tip);

  IWriterCommander* m_pCommander = nullptr;
  int m_nChannelCount = 0;
  int m_nAddressWidth = 8;
  uint32_t m_nWriterId = 0;
  QMenu m_displayMenu;
  QMenu m_sourceMenu;
  CMyMemoryCtrl* m_pGrid = nullptr;
  CKitMaskEdit* m_pGoTo = nullptr;
  QLabel* m_pLabel = nullptr;
  CMyMenuButton* m_pDisplay = nullptr;
  CMyMenuButton* m_pSource = nullptr;
  QComboBox* m_pColumns = nullptr;
  CMyButton* m_pByte = nullptr;
  CMyButton* m_pWord = nullptr;
  QMap<int, QWidget*> m_controls;
};

}  // namespace velmora
