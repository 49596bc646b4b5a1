/*
 * Lets the user pick a firmware version and makes sure its files are in the local cache. With a
 * commander the versions come from the writer and the chosen one is downloaded; without one the
 * cached versions are listed and nothing is fetched. Either way m_versions holds the JSON and
 * m_rows points into it, one pointer for each row. The list items are empty: the delegate asks the
 * dialog for the entry and draws it. A remark file, saved after the downloads, is what later makes
 * a cached version appear in the local list.
 */
#include "console/FirmVerSelDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "console/DownloadDlg.h"
#include "console/SafeNames.h"
#include "console/SettingsHelpers.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/programconfig.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/ui/kit/KitListCtrl.h"
#include "views/WaitCursorGuard.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr char kSettingsSection[] = "Settings";
constexpr char kDefaultWidths[] = "140;250;80;80;80;90";
constexpr char kChooseFirst[] = "请选择需要下载的固件程序!";
constexpr char kCannotDownload[] = "该固件程序不能下载!";
constexpr char kSaveFailed[] = "保存固件版本信息失败！";
constexpr char kHttpsOnly[] =
    "固件程序只能通过HTTPS从服务器下载，以确保其来源可信。\n拒绝下载: %s\n"
    "(在config.txt的[Global]中设置AllowHttpFirmware=1可允许HTTP)";

constexpr QSize kDialogSize(760, 440);
constexpr QRect kLabelRect(12, 10, 400, 20);
constexpr QRect kListRect(12, 32, 736, 268);
constexpr QRect kRemarkRect(12, 308, 736, 80);
constexpr QRect kOkRect(576, 400, 80, 28);
constexpr QRect kCancelRect(668, 400, 80, 28);

struct COLUMN {
  const char* heading;
  Qt::Alignment alignment;
};

// The index is the column number, so the order must match the cases of CellText and the widths in
// kDefaultWidths.
constexpr COLUMN kColumns[CFirmVerSelDlg::kColumnCount] = {
    {"版本", Qt::AlignLeft},        {"备注信息", Qt::AlignLeft},  {"修改时间", Qt::AlignHCenter},
    {"芯片系列", Qt::AlignHCenter}, {"联系人", Qt::AlignHCenter}, {"联系电话", Qt::AlignHCenter},
};

QString Qs(const std::string& text) { return QString::fromStdString(text); }

int WarningBox(const std::string& text) {
  return CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONWARNING);
}

// The cell's text of a version entry.
QString CellText(const Json::Value& entry, int column) {
  // Entries come from a reply or a file and may be of any JSON type; looking up a name in a
  // non-object is an error in JsonCpp.
  if (!entry.isObject()) return {};
  switch (column) {
    case 0:
      return Qs(JsonToString(entry["ver"]));
    case 1:
      // Drawn on one line.
      return Qs(JsonToString(entry["msg"]))
          .replace(QLatin1Char('\r'), QString())
          .replace(QLatin1Char('\n'), QLatin1Char(' '));
    case 2:
      // Keeps the first ten characters, which for a "YYYY-MM-DD hh:mm:ss" text is the day without
      // the time.
      return Qs(JsonToString(entry["u_time"]).substr(0, 10));
    case 3: {
      const std::string series = JsonToString(entry["bodyseries"]);
      return Qs(series.empty() ? "-" : series);
    }
    case 4:
      return Qs(JsonToString(entry["contact"]));
    case 5:
      return Qs(JsonToString(entry["tel"]));
    default:
      return {};
  }
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return CompareNoCaseN(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// Firmware runs in the writers: it comes only over a connection whose peer is checked, unless
// the station's configuration allows plain http.
bool IsAllowedFirmwareUrl(const std::string& url, bool allowHttp) {
  // Any other scheme, and a name without a scheme, is refused even when allowHttp is set.
  return StartsWithNoCase(url, "https://") || (allowHttp && StartsWithNoCase(url, "http://"));
}

// Draws the rows itself: unavailable versions grey, every cell on one line and cut with an
// ellipsis.
class CVersionDelegate final : public QStyledItemDelegate {
 public:
  // The list becomes the Qt parent and deletes the delegate; the dialog is only referenced and
  // must outlive it.
  CVersionDelegate(const CFirmVerSelDlg& dialog, CKitListCtrl& list)
      : QStyledItemDelegate(&list), m_dialog(dialog), m_list(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), CFirmVerSelDlg::kRowHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const int column = index.column();
    const QPalette& palette = m_list.palette();
    // Uses the same test as the download button, so a row drawn grey is one that OnOK refuses.
    const bool available = m_list.isEnabled() && m_dialog.CanDownload(row);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const bool focused = m_list.hasFocus();
    QColor background = palette.color(QPalette::Base);
    QColor text =
        available ? palette.color(QPalette::Text) : palette.color(QPalette::Disabled, QPalette::Text);
    // The highlight needs an available row and a focused list. A selected row that lacks either
    // gets the button colour and keeps its normal or grey text.
    if (selected && available && focused) {
      background = palette.color(QPalette::Highlight);
      text = palette.color(QPalette::HighlightedText);
    } else if (selected) {
      background = palette.color(QPalette::Button);
    }
    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, background);
    const Json::Value* entry = m_dialog.Entry(row);
    if (entry != nullptr && cell.width() > 2) {
      const int inset = column == 0 ? 4 : 2;
      const QRect area = cell.adjusted(inset, 0, -inset, 0);
      painter->setFont(QApplication::font());
      painter->setPen(text);
      // A narrow column can leave a negative width: 5 pixels less two insets of 4 gives -3, which
      // is raised to 0.
      const QString shown = painter->fontMetrics().elidedText(CellText(*entry, column), Qt::ElideRight,
                                                              std::max(area.width(), 0));
      const Qt::Alignment horizontal =
          kColumns[std::clamp(column, 0, CFirmVerSelDlg::kColumnCount - 1)].alignment;
      painter->drawText(area, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
    painter->restore();
  }

 private:
  const CFirmVerSelDlg& m_dialog;
  CKitListCtrl& m_list;
};

}  // namespace

// Takes the digits in a closing pair of parentheses: "V1.2(305)" gives "305". Text without such a
// pair, or with other characters in it, as in "V1.2(beta)", comes back whole.
std::string ParseVersionNumber(const std::string& text) {
  if (text.empty() || text.back() != ')') return text;
  const size_t open = text.rfind('(');
  if (open == std::string::npos) return text;
  // The 2 takes off both parentheses: in "V1.2(305)" the size is 9 and open is 4, which leaves 3
  // characters.
  const std::string digits = text.substr(open + 1, text.size() - open - 2);
  const bool allDigits =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return allDigits ? digits : text;
}

// Expects a full URL on the first line and bare names after it. With "x/fw/a.bin" and "b.bin" the
// second file becomes "x/fw/b.bin". The results are added to files, which is not cleared first.
bool SplitFirmwareFileList(const std::string& text, std::vector<std::string>& files) {
  std::vector<std::string> lines;
  SplitString(text.c_str(), '\n', lines);
  // A list written with CR LF line ends names the same files.
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (lines.empty()) return false;
  files.push_back(lines.front());
  const size_t slash = lines.front().find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : lines.front().substr(0, slash);
  for (size_t i = 1; i < lines.size(); ++i) {
    // Blank lines, such as one after a final line end, name no file; joined to the folder they
    // would give a URL ending in a slash.
    if (lines[i].empty()) continue;
    // The lines are URLs: a further file lies beside the first one.
    files.push_back(folder.empty() ? lines[i] : folder + "/" + lines[i]);
  }
  return true;
}

// An empty result means the catalog name is not a plain one. Callers must test for it before
// joining anything to the path.
std::string FirmwareCacheFolder(const std::string& catalog) {
  if (!IsPlainName(catalog)) return {};
  return JoinPath(JoinPath(ProgramFolder(), catalog), "firmdata");
}

CFirmVerSelDlg::CFirmVerSelDlg(IWriterCommander* commander, uint32_t writerId, std::string catalog,
                               QWidget* parent)
    : CVStyleDlg(parent),
      m_pCommander(commander),
      m_nWriterId(writerId),
      m_strCatalog(std::move(catalog)),
      m_pList(new CKitListCtrl(this)),
      m_pRemark(new QPlainTextEdit(this)),
      m_pOk(new QPushButton(QStringLiteral("下载(&D)"), this)),
      m_pCancel(new QPushButton(QStringLiteral("取消"), this)) {
  setWindowTitle(QStringLiteral("更新固件程序"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(kDialogSize);
  auto* label = new QLabel(QStringLiteral("可更新固件程序列表(&M):"), this);
  label->setGeometry(kLabelRect);
  label->setBuddy(m_pList);
  m_pList->setGeometry(kListRect);
  m_pList->setItemDelegate(new CVersionDelegate(*this, *m_pList));
  m_pRemark->setGeometry(kRemarkRect);
  m_pRemark->setReadOnly(true);
  m_pOk->setGeometry(kOkRect);
  // Stays disabled until UpdateSelection finds a row that can be downloaded.
  m_pOk->setEnabled(false);
  m_pOk->setDefault(true);
  m_pCancel->setGeometry(kCancelRect);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSelection(); });
}

bool CFirmVerSelDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  // 1.
  std::vector<std::string> widths;
  SplitString(GetSettingString(kSettingsSection, kFirmwareListWidthKey, kDefaultWidths).c_str(), ';', widths);
  for (int column = 0; column < kColumnCount; ++column) {
    const size_t at = static_cast<size_t>(column);
    // A missing or negative width becomes 60 and a large one is cut to 250: "300" gives 250, "-5"
    // gives 60. Text that is not a number reads as 0.
    int width = at < widths.size() ? std::atoi(widths[at].c_str()) : -1;
    width = width < 0 ? 60 : std::min(width, 250);
    m_pList->InsertColumn(column, QString::fromUtf8(kColumns[column].heading), kColumns[column].alignment,
                          width);
  }
  if (m_pCommander != nullptr) {
    // 2.
    Json::Value request;
    request["cmd"] = "ListFirmVer";
    request["caller"] = "FirmVerSelDlg";
    request["target"] = m_nWriterId;
    Json::Value reply;
    int result = 0;
    {
      // The inner block ends the guard before an error box can appear.
      CWaitCursorGuard wait(100);
      result = CallWriter(m_pCommander, request, reply, false);
    }
    if (result <= 0) {
      ShowRequestError(result, &reply);
      // Not from inside the showing: the dialog's loop has not started yet.
      QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
      return true;
    }
    m_versions = reply;
  } else {
    // 3.
    m_bLocalMode = true;
    m_pOk->setText(QStringLiteral("选择"));
    LoadLocalVersions();
  }
  // 4. and 5.
  FillList();
  UpdateSelection();
  return true;
}

// Builds m_versions in the shape of the writer's reply, an object with a VerList, so that the rest
// of the dialog need not know the source. A bad catalog name or an unreadable cache folder gives
// an empty list.
void CFirmVerSelDlg::LoadLocalVersions() {
  Json::Value list(Json::arrayValue);
  const std::string cache = FirmwareCacheFolder(m_strCatalog);
  std::vector<std::string> folders;
  std::error_code error;
  if (!cache.empty()) {
    for (std::filesystem::directory_iterator it(cache, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_directory(error)) folders.push_back(it->path().filename().string());
    }
  }
  // The directory iterator has no fixed order. The sort is by text, so "10" comes before "9".
  std::sort(folders.begin(), folders.end());
  for (const std::string& folder : folders) {
    Json::Value remark;
    const std::string path = JoinPath(JoinPath(cache, folder), kFirmwareRemarkFile);
    // DownloadVersion writes the remark last, so a folder left by a download that did not finish
    // has none from that run and is not listed on its account.
    if (LoadJsonFromConfigFile(path.c_str(), remark) == 0 || remark.isNull()) continue;
    if (remark.isObject() && remark.empty()) continue;
    // A remark may wrap the version entry in VERINFO or be the entry itself; the list takes the
    // inner one when there is one.
    list.append(remark.isObject() && remark.isMember("VERINFO") ? remark["VERINFO"] : remark);
  }
  m_versions = Json::Value(Json::objectValue);
  m_versions["VerList"] = list;
}

// The pointers in m_rows stay good only while m_versions is unchanged; whoever replaces or edits
// it must fill the rows again.
void CFirmVerSelDlg::FillList() {
  m_rows.clear();
  const Json::Value& list = m_versions["VerList"];
  if (list.isArray() || list.isObject()) {
    for (const Json::Value& entry : list) m_rows.push_back(&entry);
  }
  m_pList->setUpdatesEnabled(false);
  // The items carry no text, because CVersionDelegate draws every cell from Entry. Row numbers and
  // m_rows indexes must therefore stay equal.
  for (size_t row = 0; row < m_rows.size(); ++row) m_pList->InsertItem(static_cast<int>(row), QString());
  m_pList->setUpdatesEnabled(true);
}

// Gives null for a row out of range, including the negative row of an empty selection, so callers
// can pass the selected row unchecked.
const Json::Value* CFirmVerSelDlg::Entry(int row) const {
  return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

// A version needs a name and must not be marked outdated; a missing "outdated" is meant to count
// as 0.
bool CFirmVerSelDlg::CanDownload(int row) const {
  const Json::Value* entry = Entry(row);
  if (entry == nullptr || !entry->isObject()) return false;
  if (JsonToInt64((*entry)["outdated"]) != 0) return false;
  return !JsonToString((*entry)["ver"]).empty();
}

void CFirmVerSelDlg::UpdateSelection() {
  const int row = m_pList->GetSelectedRow();
  m_pOk->setEnabled(CanDownload(row));
  const Json::Value* entry = Entry(row);
  // Shows the message with its line breaks, which the list cell leaves out.
  m_pRemark->setPlainText(entry != nullptr && entry->isObject() ? Qs(JsonToString((*entry)["msg"]))
                                                                : QString());
}

void CFirmVerSelDlg::OnOK() {
  const int row = m_pList->GetSelectedRow();
  // 1. and 2.
  if (row < 0) {
    WarningBox(kChooseFirst);
    return;
  }
  if (!CanDownload(row)) {
    WarningBox(kCannotDownload);
    return;
  }
  // 3. The version and the catalog name folders the program writes and the writer library
  // reads: only plain names keep that inside the cache.
  const Json::Value& entry = *Entry(row);
  const std::string version = ParseVersionNumber(JsonToString(entry["ver"]));
  if (!IsPlainName(version) || FirmwareCacheFolder(m_strCatalog).empty()) {
    WarningBox(kCannotDownload);
    return;
  }
  // 4. and 5.
  if (!m_bLocalMode && !DownloadVersion(entry, version)) return;
  m_strChosenVersion = version;
  EndDialog(IDOK);
}

// Returns true only when all files have arrived and the remark is saved. It runs its own modal
// dialog on top of this one.
bool CFirmVerSelDlg::DownloadVersion(const Json::Value& entry, const std::string& version) {
  std::vector<std::string> files;
  // A version without files would be cached as complete and flash nothing.
  if (!SplitFirmwareFileList(JsonToString(entry["filelist"]), files)) {
    WarningBox(kCannotDownload);
    return false;
  }
  const bool allowHttp = ReadConfigBool(kConfigGlobal, kConfigAllowHttpFirmware, false);
  // All URLs are checked before the first is fetched, so one refused line stops the version with
  // nothing downloaded.
  for (const std::string& url : files) {
    if (!IsAllowedFirmwareUrl(url, allowHttp)) {
      WarningBox(FormatText(kHttpsOnly, url.c_str()));
      return false;
    }
  }
  const std::string folder = JoinPath(FirmwareCacheFolder(m_strCatalog), version);
  CDownloadDlg download(folder, files, this);
  download.DoModal();
  // Read after the dialog has closed; a cancelled run, a failed one and one that never started all
  // count as no download.
  if (download.RunState() != CDownloadDlg::kAllDone) return false;
  // Works on a copy, so the entry in the list keeps its filelist and can be downloaded again.
  Json::Value remark = entry;
  remark.removeMember("filelist");
  // Must stay after the downloads: LoadLocalVersions takes a folder with a remark as a version it
  // can offer.
  if (SaveJsonToConfigFile(remark, JoinPath(folder, kFirmwareRemarkFile).c_str()) == 0) {
    WarningBox(kSaveFailed);
    return false;
  }
  return true;
}

// Saves the column widths in the form OnInitDialog reads, such as "140;250;80;80;80;90;", before
// the base class closes the dialog.
void CFirmVerSelDlg::done(int result) {
  std::string widths;
  for (int column = 0; column < m_pList->GetColumnCount(); ++column)
    widths += std::to_string(m_pList->GetColumnWidth(column)) + ";";
  // A list without columns gives an empty text, which would otherwise replace the saved widths.
  if (!widths.empty())
    static_cast<void>(WriteSettingString(kSettingsSection, kFirmwareListWidthKey, widths.c_str()));
  CVStyleDlg::done(result);
}

}  // namespace velmora
