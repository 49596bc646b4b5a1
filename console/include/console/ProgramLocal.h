// The local program set-up ("程序", dialog 189): the operator picks a chip model, up to three
// program files (the application image, a boot or NVDS image, an EFUSE image) and the write
// mode. OK checks the files against the chip's ranges and limits, turns BIN files into HEX in
// the program folder's "config" folder (all but an 8-bit program image, which goes as it is),
// merges several files into one and hands back one program path, the body name, the mode, the
// start address and the chip's description.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>

#include "console/HexMerge.h"
#include "console/ProgramLocalChecks.h"
#include "program/BodyInfo.h"
#include "program/ChipGroups.h"
#include "views/VStyleDlg.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora {

class CProgramLocal : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kChipListId = 1040;
  static constexpr int kUseFile1Id = 1059;
  static constexpr int kFile1EditId = 1045;
  static constexpr int kOpenFile1Id = 1060;
  static constexpr int kUseFile2Id = 1048;
  static constexpr int kFile2EditId = 1055;
  static constexpr int kOpenFile2Id = 1061;
  static constexpr int kUseEfuseId = 1050;
  static constexpr int kEfuseEditId = 1056;
  static constexpr int kOpenEfuseId = 1062;
  static constexpr int kStartCaptionId = 1064;
  static constexpr int kStartEditId = 1030;
  static constexpr int kStartHintId = 1063;
  static constexpr int kEncryptionId = 1065;
  // The mode buttons, in the order of kModes.
  static constexpr std::array<int, 6> kModeIds = {1042, 1043, 1044, 1046, 1047, 1049};
  static constexpr std::array<int, 6> kModes = {1, 4, 8, 2, 12, 13};

  static constexpr char kChipPlaceholder[] = "请选择芯片型号";

  explicit CProgramLocal(QWidget* parent = nullptr);

  // After IDOK.
  const std::string& FilePath() const { return m_strFile1; }
  const std::string& BodyName() const { return m_strBodyName; }
  int Mode() const { return m_nMode; }
  uint32_t StartAddress() const { return m_nStartAddress; }
  const BODY_INFO& ChipDescription() const { return m_body; }

  // The control of the number, for tests and pictures (null for an unknown number).
  QWidget* Control(int id) const;
  QPushButton* OkButton() const { return m_pOk; }
  QComboBox* ChipList() const { return m_pChipList; }
  QLabel* ChipWarning() const { return m_pChipWarning; }

  // The handlers, as the controls call them.
  void OnBnClickedOk();
  void OnBnClickedOpenFile1();
  void OnBnClickedOpenFile2();
  void OnBnClickedOpenEfuseFile();
  void OnSelChangeChip();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { OnBnClickedOk(); }

 private:
  struct CHOSEN_FILES {
    bool file1 = false;
    bool file2 = false;
    bool efuse = false;
  };

  void BuildControls();
  void OnUseFileToggled();
  void OnModeClicked(int index);
  void UpdateControls();
  std::string SelectedChip() const;
  // Whether the name or the description's base body name is one of the group's models.
  bool IsModel(ChipGroup group, const std::string& name) const;
  [[nodiscard]] bool AskFile(const char* filter, const char* defaultExt, std::string& path);
  void ShowFile2Controls(bool show);
  void ShowStartControls(bool show);
  void Refuse(const std::string& text);

  // The steps of OK; each false has shown its message.
  [[nodiscard]] bool LoadDescriptionForOk();
  [[nodiscard]] bool ConvertBinFile2(const CHOSEN_FILES& chosen);
  [[nodiscard]] bool ConvertBinFile1(const CHOSEN_FILES& chosen);
  // Whether the BIN file is a program image of the chosen 8-bit body, its program header
  // naming that body.
  [[nodiscard]] bool IsProgramImage(const std::string& path) const;
  [[nodiscard]] bool PlaceBin(const std::string& path, uint32_t& start);
  [[nodiscard]] bool Convert(std::string& path, const char* tempName, uint32_t start);
  [[nodiscard]] bool CheckRanges(const CHOSEN_FILES& chosen, CHexFileCache& files);
  [[nodiscard]] bool CheckFileRanges(const std::string& path, uint32_t maxSize, uint32_t minAddr,
                                     uint32_t maxAddr, const char* failure, CHexFileCache& files);
  [[nodiscard]] bool CollectAndMerge(const CHOSEN_FILES& chosen, CHexFileCache& files);

  QComboBox* m_pChipList;
  QLabel* m_pChipWarning;
  QCheckBox* m_pUseFile1;
  QLineEdit* m_pFile1;
  QPushButton* m_pOpenFile1;
  QCheckBox* m_pUseFile2;
  QLineEdit* m_pFile2;
  QPushButton* m_pOpenFile2;
  QCheckBox* m_pUseEfuse;
  QLineEdit* m_pEfuse;
  QPushButton* m_pOpenEfuse;
  QLabel* m_pStartCaption;
  QLineEdit* m_pStartAddress;
  QLabel* m_pStartHint;
  QCheckBox* m_pEncryption;
  QGroupBox* m_pModeGroup;
  QLabel* m_pChipCaption;
  std::array<QRadioButton*, 6> m_modeButtons{};
  QButtonGroup* m_pModeButtons;
  QPushButton* m_pOk;
  QPushButton* m_pCancel;

  std::string m_strFile1;
  std::string m_strFile2;
  std::string m_strEfuse;
  // File 1 as the operator chose it, before any conversion.
  std::string m_strChosenFile1;
  std::string m_strStartAddressText;
  std::string m_strBodyName;
  int m_nMode = 12;
  uint32_t m_nStartAddress = 0;
  bool m_bFile1IsHex = false;
  // File 1 is a program image handed on as it is, with nothing to convert or merge.
  bool m_bFile1Image = false;
  // Hidden choices take no part in OK.
  bool m_bFile2Shown = false;
  bool m_bEfuseShown = false;
  BODY_INFO m_body;
  CHexMergeSet m_mergeSet;
};

}  // namespace velmora
