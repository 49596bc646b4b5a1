// Dialog 110 "更新固件程序": the firmware versions a writer can be given, as the server lists
// them ("ListFirmVer") or as they lie in the local cache "<program folder>/<catalog>/firmdata/
// <version>/", each described by its "_remark.txt". A version chosen from the server is
// downloaded into the cache first, so it is afterwards available offline. The dialog's result
// is the chosen version number, which the main dialog hands to "firm.update".
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velmora/WriterCommander.h"
#include "views/VStyleDlg.h"

class QPlainTextEdit;
class QPushButton;

namespace velmora {

class CKitListCtrl;

inline constexpr char kFirmwareRemarkFile[] = "_remark.txt";
inline constexpr char kFirmwareListWidthKey[] = "FirmVerSelDlg_ListWidth";
// Lets firmware come from the server over plain http ([Global] of the configuration).
inline constexpr char kConfigAllowHttpFirmware[] = "AllowHttpFirmware";

// The digits in a final "(...)" of the version name, else the whole name.
std::string ParseVersionNumber(const std::string& text);
// The URLs of a version's line-feed separated file list: the first line as it stands, the
// others beside it in its folder. False for a list without a line.
[[nodiscard]] bool SplitFirmwareFileList(const std::string& text, std::vector<std::string>& files);
// "<program folder>/<catalog>/firmdata"; empty when the catalog is not one plain name.
std::string FirmwareCacheFolder(const std::string& catalog);

class CFirmVerSelDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kListId = 1011;
  static constexpr int kRemarkId = 1026;
  static constexpr int kRowHeight = 22;
  static constexpr int kColumnCount = 6;

  // commander: the server's list through the writer library; null: the local cache.
  CFirmVerSelDlg(IWriterCommander* commander, uint32_t writerId, std::string catalog,
                 QWidget* parent = nullptr);

  // The chosen version number once the dialog ended with IDOK.
  const std::string& ChosenVersion() const { return m_strChosenVersion; }
  bool IsLocalMode() const { return m_bLocalMode; }
  const Json::Value& Versions() const { return m_versions; }

  // False for no row, an outdated version and one without a name.
  bool CanDownload(int row) const;
  // The version entry of a row, null for none.
  const Json::Value* Entry(int row) const;

  CKitListCtrl* List() const { return m_pList; }
  QPlainTextEdit* Remark() const { return m_pRemark; }
  QPushButton* OkButton() const { return m_pOk; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  // Saves the column widths as the dialog goes.
  void done(int result) override;

 private:
  void LoadLocalVersions();
  void FillList();
  void UpdateSelection();
  // Server mode: the version's files into its cache folder and its entry beside them; true
  // when the version is ready to be flashed.
  bool DownloadVersion(const Json::Value& entry, const std::string& version);

  IWriterCommander* const m_pCommander;
  const uint32_t m_nWriterId;
  const std::string m_strCatalog;
  bool m_bLocalMode = false;
  Json::Value m_versions;
  // The rows' entries, in the document.
  std::vector<const Json::Value*> m_rows;
  std::string m_strChosenVersion;

  CKitListCtrl* m_pList;
  QPlainTextEdit* m_pRemark;
  QPushButton* m_pOk;
  QPushButton* m_pCancel;
};

}  // namespace velmora
