/*
 * Compares a component's version list on the server with the local one, installs the newer items
 * and shows the progress in a modal or modeless dialog. StartUpdateCheck makes the dialog, and its
 * OnInitDialog starts a worker thread that fills an UPDATE_RUN and passes it to RunUpdate. The
 * worker leaves the widgets alone: it changes the shared PROGRESS through ChangeProgress, and
 * OnProgressMessage applies the flagged changes on the dialog's thread under m_lock. Setting
 * m_bCancel ends a run early, and the destructor waits for the worker before the members go.
 */
#include "console/CheckUpdateDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/TextHelpers.h"
#include "console/SafeNames.h"
#include "console/SettingsHelpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/uithread.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr char kListInfoFailed[] = "无法获取版本更新信息!";
constexpr char kItemFailed[] = "更新%s失败";
// How long a cancel waits for the worker before the dialog goes back to its loop.
constexpr int kCancelWaitMs = 200;

// The template's layout; the compact one is made from it.
constexpr QRect kDialogRect(0, 0, 400, 150);
constexpr QRect kStatusRect(16, 14, 368, 22);
constexpr QRect kProgressRect(16, 46, 368, 18);
constexpr QRect kDetailRect(16, 72, 368, 22);
constexpr QRect kCancelRect(304, 108, 80, 28);
constexpr int kCompactMargin = 10;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The server's address is taken once per process: an edit of the configuration counts from
// the next start.
const std::string& UpdateBaseUrl() {
  static const std::string url = GetUpdateBaseUrl();
  return url;
}

// Names and paths as they go into a URL: every byte outside the unreserved characters and
// the path's slashes percent-encoded, a back-slash read as a slash.
std::string UrlPath(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Unsigned, or a byte above 0x7F could give a negative table index. A space becomes %20, and
    // the byte 0xE7 becomes %E7.
    const auto byte = static_cast<unsigned char>(c);
    if (IsPathSeparator(c)) {
      encoded += '/';
    } else if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

// A run without a dialog counts as not cancelled and reports nothing, so RunUpdate works without a
// window too.
bool Cancelled(const UPDATE_RUN& run) { return run.dialog != nullptr && run.dialog->IsCancelled(); }

template <class F>
void Report(const UPDATE_RUN& run, uint32_t flags, F&& change) {
  if (run.dialog != nullptr) run.dialog->ChangeProgress(flags, std::forward<F>(change));
}

// Removes the item's file when it is a plain file of its own (a link is not followed).
bool RemoveItemFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0;
}

// Replaces the entry in place, so the list keeps its order; a new name goes to the end. Obsolete
// items are recorded too: with the version stored, an unchanged server list does not offer them
// again.
void RecordInstalled(std::vector<UPDATEITEM>& local, const UPDATEITEM& item) {
  for (UPDATEITEM& installed : local) {
    if (installed.name == item.name) {
      installed = item;
      return;
    }
  }
  local.push_back(item);
}

void InstallItems(UPDATE_RUN& run, const std::vector<UPDATEITEM>& items) {
  const int count = static_cast<int>(items.size());
  std::error_code ignored;
  std::filesystem::create_directories(run.destFolder, ignored);
  Report(run,
         CCheckUpdateDlg::kStatusChanged | CCheckUpdateDlg::kDetailChanged | CCheckUpdateDlg::kShowProgress,
         [&](CCheckUpdateDlg::PROGRESS& p) {
           p.status = FormatText("共有%d个更新，已更新0个", count);
           p.detail.clear();
         });
  for (const UPDATEITEM& item : items) {
    if (Cancelled(run)) break;
    Report(run, CCheckUpdateDlg::kDetailChanged,
           [&](CCheckUpdateDlg::PROGRESS& p) { p.detail = FormatText("正在更新%s...", item.name.c_str()); });
    if (!UpdateOneItem(run, item)) {
      // A cancelled download also comes back as false, but it is no failure to report.
      if (!Cancelled(run)) run.message = FormatText(kItemFailed, item.name.c_str());
      break;
    }
    ++run.updated;
    Report(run, CCheckUpdateDlg::kStatusChanged, [&](CCheckUpdateDlg::PROGRESS& p) {
      p.updated = run.updated;
      p.status = FormatText("共有%d个更新，已更新%d个", count, run.updated);
    });
    RecordInstalled(run.local, item);
  }
}

// Removes the fetched list however the run ends.
class FetchedList {
 public:
  explicit FetchedList(const std::string& path) : path_(path) {}
  FetchedList(const FetchedList&) = delete;
  FetchedList& operator=(const FetchedList&) = delete;
  ~FetchedList() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

 private:
  // Only a reference: the string must outlive this object, as run.downloadedList does in
  // RunUpdate.
  const std::string& path_;
};

}  // namespace

// For component "X1" and sub-folder "en", the list comes from X1/ver.txt below the base URL and
// the files go to X1/en in the program folder. The sub-folder changes only the destination: the
// URLs and the local list X1/ver.txt do without it.
UPDATE_RUN MakeUpdateRun(const std::string& baseUrl, const std::string& component,
                         const std::string& subFolder) {
  const std::string program = ProgramFolder();
  UPDATE_RUN run;
  run.component = component;
  run.subFolder = subFolder;
  run.componentUrl = FormatText("%s/%s", baseUrl.c_str(), UrlPath(component).c_str());
  run.listUrl = run.componentUrl + "/ver.txt";
  run.localList = JoinPath(JoinPath(program, component), "ver.txt");
  run.destFolder = JoinPath(program, component);
  if (!subFolder.empty()) run.destFolder = JoinPath(run.destFolder, subFolder);
  run.downloadFolder = JoinPath(program, "_temp");
  run.downloadedList = JoinPath(run.downloadFolder, "_ver" + component + ".txt");
  return run;
}

// The outcome is left in run: message holds the reason of a failure, and updated counts the items
// done, which can be above 0 even with a message.
void RunUpdate(UPDATE_RUN& run) {
  // The component comes from a writer's catalog text and names folders that are written.
  if (!IsPlainName(run.component) || !IsPlainRelativePath(run.subFolder) || run.downloader == nullptr) {
    run.message = FormatText(kItemFailed, run.component.c_str());
    return;
  }
  // No local list is no error: run.local stays empty, and every downloaded item then counts as
  // new.
  [[maybe_unused]] const bool installed = ReadVersionList(run.localList, run.local);
  std::error_code ignored;
  std::filesystem::create_directories(run.downloadFolder, ignored);
  // Made before the download, so a partly written list is removed as well.
  const FetchedList fetched(run.downloadedList);
  if (!run.downloader->Download(run.listUrl.c_str(), run.downloadedList.c_str(), nullptr, nullptr)) {
    // A refused reply has no reason of its own; it must not read as "up to date".
    run.message = run.downloader->ErrorText();
    if (run.message.empty() && !Cancelled(run)) run.message = kListInfoFailed;
    return;
  }
  if (Cancelled(run)) return;
  if (!ReadVersionList(run.downloadedList, run.downloaded)) {
    run.message = kListInfoFailed;
    return;
  }
  std::vector<UPDATEITEM> items;
  FindNewerItems(run.local, run.downloaded, items);
  if (items.empty()) return;
  InstallItems(run, items);
  // Also written when a later item failed or the user cancelled; otherwise the next run would
  // install the finished items again. An earlier message is kept, as it tells what stopped the
  // run.
  if (run.updated > 0 && !WriteVersionList(run.localList, run.local) && run.message.empty())
    run.message = FormatText("无法保存%s", run.localList.c_str());
}

bool UpdateOneItem(UPDATE_RUN& run, const UPDATEITEM& item) {
  if (!IsSafeItem(item)) return false;
  const std::string relative = item.path.empty() ? item.name : JoinPath(item.path, item.name);
  const std::string itemFile = JoinPath(run.destFolder, relative);
  // The path comes from the downloaded list, so the joined result is checked too before a file is
  // removed or replaced.
  if (!LiesInside(itemFile, run.destFolder)) return false;
  if (item.obsolete != 0) return RemoveItemFile(itemFile);

  // Fetched beside the target tree first, so a failed download leaves the installed file as it
  // was. Path "fw" and name "a b.bin" give the URL ending fw/a%20b.bin, and the file is moved to
  // fw/a b.bin under destFolder.
  const std::string fetched = JoinPath(run.downloadFolder, item.name);
  const std::string url = run.componentUrl + "/" + UrlPath(relative);
  std::error_code error;
  if (run.downloader == nullptr ||
      !run.downloader->Download(url.c_str(), fetched.c_str(), UpdateProgressCallback, run.dialog)) {
    std::filesystem::remove(fetched, error);
    return false;
  }
  std::filesystem::create_directories(std::filesystem::path(itemFile).parent_path(), error);
  // An existing folder sets no error, so error is tested and not the call's result.
  if (error || !MoveFileOver(fetched, itemFile)) {
    std::filesystem::remove(fetched, error);
    return false;
  }
  return true;
}

// Answers 0 once the dialog is cancelled, otherwise 1. The context must be a CCheckUpdateDlg
// pointer, since the cast from void* checks nothing; with null no progress is recorded.
int UpdateProgressCallback(uint64_t total, uint64_t done, void* context) {
  auto* dialog = static_cast<CCheckUpdateDlg*>(context);
  if (dialog == nullptr) return 1;
  if (dialog->IsCancelled()) return 0;
  dialog->ChangeProgress(CCheckUpdateDlg::kProgressChanged, [&](CCheckUpdateDlg::PROGRESS& p) {
    p.done = done;
    p.total = total;
  });
  return 1;
}

// For a modal check true says only that the dialog ran, not that the update succeeded. A modeless
// dialog later deletes itself in ShowResult or OnCancel; it is deleted here only when its worker
// did not start.
bool StartUpdateCheck(bool modeless, const char* component, const char* subFolder, const char* title,
                      const char* upToDateText, const char* updatedText, QWidget* owner) {
  if (IsBadText(component)) return InvalidArgument(false);
  auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
  CCheckUpdateDlg::SETUP setup{modeless,    component,          text(subFolder),
                               text(title), text(upToDateText), text(updatedText)};
  if (!modeless) {
    CCheckUpdateDlg dialog(std::move(setup), owner);
    dialog.DoModal();
    return true;
  }
  auto* dialog = new CCheckUpdateDlg(std::move(setup), owner);
  if (dialog->StartModeless()) return true;
  delete dialog;
  return false;
}

CCheckUpdateDlg::CCheckUpdateDlg(SETUP setup, QWidget* owner)
    : CVStyleDlg(owner),
      m_setup(std::move(setup)),
      m_owner(owner),
      m_notified(dynamic_cast<IUpdateCheckOwner*>(owner)) {
  setWindowTitle(QStringLiteral("烧录工具更新程序"));
  m_status = new QLabel(QStringLiteral("正在检查更新，请稍候..."), this);
  m_progress = new QProgressBar(this);
  m_progress->setTextVisible(false);
  m_detail = new QLabel(this);
  m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
  m_status->setGeometry(kStatusRect);
  m_progress->setGeometry(kProgressRect);
  m_detail->setGeometry(kDetailRect);
  m_cancelButton->setGeometry(kCancelRect);
  m_progress->hide();
  m_detail->hide();
  setFixedSize(kDialogRect.size());
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// The worker uses this object until its end, and destroying a std::thread that is still joinable
// terminates the program.
CCheckUpdateDlg::~CCheckUpdateDlg() {
  m_bCancel = true;
  m_downloader.Cancel();
  WaitForWorker(-1);
}

// A thread stays joinable after its function returns until it is joined, so a very short run still
// counts as started.
bool CCheckUpdateDlg::StartModeless() { return OnInitDialog() && m_worker.joinable(); }

bool CCheckUpdateDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  if (!m_setup.title.empty()) setWindowTitle(Qs(m_setup.title));
  {
    CRecursiveLockGuard guard(&m_lock);
    m_progressState.flags = 0;
  }
  std::error_code ignored;
  std::filesystem::create_directories(JoinPath(ProgramFolder(), "_temp"), ignored);
  // Both must be taken before the first SetLayout, which resizes the window and moves the button.
  m_templateRect = QRect(QPoint(0, 0), size());
  m_cancelRect = m_cancelButton->geometry();
  SetLayout(false);
  // Reset before the thread exists, because the worker reads and sets these flags from its first
  // moment.
  m_bFinished = false;
  m_bCancel = false;
  try {
    m_worker = std::thread(&CCheckUpdateDlg::UpdateWorker, this);
  } catch (const std::system_error&) {
    // Not from inside the showing: a modal dialog's loop has not started yet.
    if (!m_setup.modeless) QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
    return false;
  }
  return true;
}

// The button has two roles: during a run it asks the worker to stop, and once m_bFinished is set
// it closes the dialog.
void CCheckUpdateDlg::OnCancel() {
  if (m_bFinished) {
    if (m_setup.modeless) {
      deleteLater();
    } else {
      EndDialog(IDCANCEL);
    }
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_bCancel = true;
  m_downloader.Cancel();
  WaitForWorker(kCancelWaitMs);
  QApplication::restoreOverrideCursor();
}

// After a timeout the thread stays joinable, so a later call can wait again. Does nothing if no
// worker started or it was already joined.
void CCheckUpdateDlg::WaitForWorker(int timeoutMs) {
  if (!m_worker.joinable()) return;
  if (WaitPumping([this] { return m_bWorkerEnded.load(); }, timeoutMs)) m_worker.join();
}

void CCheckUpdateDlg::UpdateWorker() {
  UPDATE_RUN run;
  try {
    ChangeProgress(kRunStarted, [](PROGRESS&) {});
    run = MakeUpdateRun(UpdateBaseUrl(), m_setup.component, m_setup.subFolder);
    run.downloader = &m_downloader;
    run.dialog = this;
    RunUpdate(run);
  } catch (const std::exception& error) {
    // An exception that left the thread function would terminate the program, so its text becomes
    // the result.
    run.message = error.what();
  }
  // Set before the result is posted, so that a click on the button relabelled by ShowResult closes
  // the dialog instead of cancelling.
  m_bFinished = true;
  if (!m_bCancel) {
    ChangeProgress(kRunFinished, [&](PROGRESS& p) {
      p.updated = run.updated;
      p.message = run.message;
    });
  }
  // Must stay the last access to the dialog: WaitForWorker joins as soon as it sees this.
  m_bWorkerEnded = true;
}

// Queued to the dialog's thread. If posts 4, 5 and 6 are waiting, OnProgressMessage skips 4 and 5
// and applies all changes at 6.
void CCheckUpdateDlg::PostProgress() {
  const uint64_t sequence = m_nNextSequence++;
  m_nLastPosted = sequence;
  QMetaObject::invokeMethod(
      this, [this, sequence] { OnProgressMessage(sequence); }, Qt::QueuedConnection);
}

// A burst of posts is taken in once, at its last, with all its changes.
void CCheckUpdateDlg::OnProgressMessage(uint64_t sequence) {
  CRecursiveLockGuard guard(&m_lock);
  if (sequence < m_nLastPosted) return;
  PROGRESS& state = m_progressState;
  // The flags are copied before they are cleared below, and the queued call reaches the owner only
  // after this method has released the lock.
  if (m_owner && m_notified != nullptr) {
    IUpdateCheckOwner* notified = m_notified;
    const uint32_t flags = state.flags;
    QMetaObject::invokeMethod(
        m_owner, [notified, flags] { notified->OnUpdaterProgress(flags); }, Qt::QueuedConnection);
  }
  state.flags &= ~kRunStarted;
  if (state.flags & kProgressChanged) {
    // 512 of 2048 bytes give 25; a total of 0 shows 0 instead of dividing by it.
    m_progress->setValue(state.total == 0 ? 0 : static_cast<int>(state.done * 100 / state.total));
    state.flags &= ~kProgressChanged;
  }
  if (state.flags & kStatusChanged) {
    m_status->setText(Qs(state.status));
    state.flags &= ~kStatusChanged;
  }
  if (state.flags & kDetailChanged) {
    m_detail->setText(Qs(state.detail));
    state.flags &= ~kDetailChanged;
  }
  if (state.flags & kShowProgress) {
    SetLayout(true);
    state.flags &= ~kShowProgress;
  }
  // Handled last, so the result text replaces a status from the same burst and the compact layout
  // wins over kShowProgress.
  if (state.flags & kRunFinished) {
    state.flags &= ~kRunFinished;
    ShowResult(state);
  }
}

void CCheckUpdateDlg::ShowResult(const PROGRESS& state) {
  if (m_setup.modeless) {
    // Deferred, because the caller still holds m_lock and a reference to the state in this object.
    deleteLater();
    return;
  }
  SetLayout(false);
  // A message wins over the count: two items installed before a failure still show the failure.
  const std::string& text = !state.message.empty() ? state.message
                            : state.updated > 0    ? m_setup.updatedText
                                                   : m_setup.upToDateText;
  // A component without a text of its own for a finished update keeps the count.
  if (!text.empty()) m_status->setText(Qs(text));
  m_cancelButton->setText(QStringLiteral("关闭"));
}

void CCheckUpdateDlg::SetLayout(bool expanded) {
  m_bExpanded = expanded;
  m_progress->setVisible(expanded);
  m_detail->setVisible(expanded);
  if (expanded) {
    m_progress->setRange(0, 100);
    m_cancelButton->setGeometry(m_cancelRect);
    setFixedSize(m_templateRect.size());
    return;
  }
  // Compact: the button moves beside the hidden bar. The bar spans y 46 to 63 with its centre at
  // 54, so the 28-pixel button covers 40 to 67, and the window becomes 67 + 1 + 10 = 78 high. The
  // 1 is there because QRect's bottom is the last row inside.
  const QRect bar = m_progress->geometry();
  QRect button = m_cancelRect;
  button.moveRight(bar.right());
  button.moveTop(bar.center().y() - button.height() / 2);
  m_cancelButton->setGeometry(button);
  setFixedSize(m_templateRect.width(), std::max(bar.bottom(), button.bottom()) + 1 + kCompactMargin);
}

}  // namespace velmora
