/*
 * Fetches a list of URLs into one folder on a worker thread while a modal dialog shows the
 * progress. The worker touches no widget: it changes counters, state and flags under m_lock, and a
 * GUI timer turns the flags into text. The shared state is set before the thread starts. The
 * worker sets m_bWorkerEnded last, and after that the timer joins it and closes the dialog with
 * IDOK or IDCANCEL. A cancel sets m_cancelEvent, which the worker polls, and stops the running
 * transfer.
 */
#include "console/DownloadDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/TextHelpers.h"
#include "console/SafeNames.h"
#include "console/UnpackPackage.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "platform/uithread.h"

namespace velmora {

namespace {

// How long a cancel waits for the worker before the dialog goes back to its loop.
constexpr int kCancelWaitMs = 100;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The part of the URL after its last slash or back-slash.
std::string LastPart(const std::string& url) { return url.substr(url.find_last_of("/\\") + 1); }

// Goes by the text after the last dot, in any case: "fw.ZIP" is a package, "fw.zip.bin" is not. A
// dot in a folder name does no harm, as "v1.2/fw" gives "2/fw".
bool IsPackage(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const char* extension = path.c_str() + dot + 1;
  return CompareNoCase(extension, "zip") == 0 || CompareNoCase(extension, "rar") == 0;
}

}  // namespace

CDownloadDlg::CDownloadDlg(std::string targetFolder, std::vector<std::string> urls, QWidget* parent)
    : CVStyleDlg(parent), m_strTargetFolder(std::move(targetFolder)), m_urls(std::move(urls)) {
  setWindowTitle(QString());
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  layout->addWidget(new QLabel(QStringLiteral("正在下载固件程序，请稍候..."), this));
  m_progress = new QProgressBar(this);
  m_progress->setTextVisible(false);
  m_progress->setFixedHeight(16);
  layout->addWidget(m_progress);
  m_filesText = new QLabel(this);
  m_fileText = new QLabel(this);
  m_fileText->setMinimumWidth(360);
  m_bytesText = new QLabel(this);
  for (QLabel* text : {m_filesText, m_fileText, m_bytesText}) layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
  m_cancelButton->setMinimumWidth(80);
  buttons->addWidget(m_cancelButton);
  layout->addLayout(buttons);
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The thread must be joined before the members go: it uses them through this, and destroying a
// joinable std::thread ends the program.
CDownloadDlg::~CDownloadDlg() {
  m_cancelEvent.Set();
  m_timer.stop();
  m_downloader.Cancel();
  WaitForWorker(-1);
}

int CDownloadDlg::RunState() const {
  CRecursiveLockGuard guard(&m_lock);
  return m_nRunState;
}

QLabel* CDownloadDlg::Text(int id) const {
  switch (id) {
    case kFilesTextId:
      return m_filesText;
    case kFileTextId:
      return m_fileText;
    case kBytesTextId:
      return m_bytesText;
    default:
      return nullptr;
  }
}

bool CDownloadDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  {
    CRecursiveLockGuard guard(&m_lock);
    m_nFilesDone = 0;
    m_nRunState = kNotStarted;
    m_nBytes = 0;
    m_nFlags = kFilesChanged;
  }
  // The range starts at 1, so QProgressBar ignores the first setValue(0) and the bar moves only
  // once a file is done.
  m_progress->setRange(1, std::max<int>(1, static_cast<int>(m_urls.size())));
  for (QLabel* text : {m_filesText, m_fileText, m_bytesText}) text->clear();
  try {
    m_worker = std::thread(&CDownloadDlg::DownloadWorker, this);
  } catch (const std::system_error&) {
    CurrentPrompt().MessageBox("创建下载线程失败！", "", MB_ICONEXCLAMATION);
    // Not from inside the showing: the dialog's loop has not started yet.
    QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
    // The timer stays off here and the state stays kNotStarted, so a caller reading RunState does
    // not see kAllDone.
    return true;
  }
  m_timer.start(kTimerMs);
  return true;
}

// Only asks the worker to stop. The dialog is closed by a later OnTimer, whether or not the worker
// ends within the short wait.
void CDownloadDlg::OnCancel() {
  if (m_bWorkerEnded || !m_worker.joinable()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Set before the transfer is stopped, so that RunDownloads sees the event when Download fails
  // and records a cancel, not a failure.
  m_cancelEvent.Set();
  m_downloader.Cancel();
  WaitForWorker(kCancelWaitMs);
  QApplication::restoreOverrideCursor();
}

// Joins only once the worker has reported its end. After a timeout the thread stays joinable and a
// later call can finish the job; after a join, further calls return at once.
void CDownloadDlg::WaitForWorker(int timeoutMs) {
  if (!m_worker.joinable()) return;
  if (WaitPumping([this] { return m_bWorkerEnded.load(); }, timeoutMs)) m_worker.join();
}

void CDownloadDlg::DownloadWorker() {
  // An exception that left the thread function would end the program, so it becomes a failure that
  // the dialog reports.
  try {
    RunDownloads();
  } catch (const std::exception& error) {
    EndRun(kFailed, error.what());
  }
  m_bWorkerEnded = true;
}

void CDownloadDlg::RunDownloads() {
  {
    CRecursiveLockGuard guard(&m_lock);
    m_nRunState = kRunning;
  }
  for (const std::string& url : m_urls) {
    if (m_cancelEvent.Wait(0)) break;
    std::string reason;
    if (!FetchFile(url, reason)) {
      // A stopped transfer also comes back as false; the event tells the two cases apart, and
      // EndRun drops the reason of a cancel.
      EndRun(m_cancelEvent.Wait(0) ? kCancelled : kFailed, reason);
      return;
    }
    CRecursiveLockGuard guard(&m_lock);
    ++m_nFilesDone;
    // Here rather than when the count is shown, so the next file's first bytes are not lost.
    m_nBytes = 0;
    m_nFlags |= kFilesChanged;
  }
  EndRun(m_cancelEvent.Wait(0) ? kCancelled : kAllDone, {});
}

bool CDownloadDlg::FetchFile(const std::string& url, std::string& reason) {
  // For a URL without any slash, npos + 1 wraps to 0 and the whole text is taken as the name.
  const std::string name = LastPart(url);
  if (!IsPlainName(name)) {
    reason = FormatText("无效的文件名\"%s\"", name.c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(m_strTargetFolder, error);
  if (error) {
    reason = FormatText("无法创建文件夹%s: %s", m_strTargetFolder.c_str(), error.message().c_str());
    return false;
  }
  // A file of the folder is replaced only by a whole download.
  const std::string path = JoinPath(m_strTargetFolder, name);
  // For "fw.bin" the data goes to ".fw.bin.download" in the same folder, and the old "fw.bin"
  // stays until the move.
  const std::string partial = JoinPath(m_strTargetFolder, "." + name + ".download");
  if (!m_downloader.Download(url.c_str(), partial.c_str(), DownloadProgressCallback, this)) {
    reason = m_downloader.ErrorText();
    std::filesystem::remove(partial, error);
    return false;
  }
  if (!MoveFileOver(partial, path)) {
    reason = FormatText("无法保存文件%s", path.c_str());
    std::filesystem::remove(partial, error);
    return false;
  }
  if (!IsPackage(path)) return true;
  {
    CRecursiveLockGuard guard(&m_lock);
    m_nFlags |= kUnpacking;
  }
  // The package already has its final name by now, but a failed unpacking still fails the file and
  // so ends the run.
  return UnpackPackage(path, &reason);
}

void CDownloadDlg::EndRun(int state, const std::string& reason) {
  CRecursiveLockGuard guard(&m_lock);
  m_nRunState = state;
  if (state != kFailed) return;
  m_nFlags |= kFailureToReport;
  m_strFailure = reason;
}

// Runs during Download and returns 1 to go on or 0 to stop. It only stores the count and a flag;
// the text is left to the timer.
int CDownloadDlg::DownloadProgressCallback(uint64_t, uint64_t done, void* context) {
  auto* dialog = static_cast<CDownloadDlg*>(context);
  if (dialog == nullptr) return 0;
  CRecursiveLockGuard guard(&dialog->m_lock);
  if (dialog->m_cancelEvent.Wait(0)) {
    dialog->m_nRunState = kCancelled;
    return 0;
  }
  dialog->m_nBytes = done;
  dialog->m_nFlags |= kBytesChanged;
  return 1;
}

void CDownloadDlg::OnTimer() {
  // The message box in ShowProgress and the wait below can let further timer ticks in; the flag
  // turns those away.
  if (m_bTimerBusy) return;
  m_bTimerBusy = true;
  // Read first: everything the worker reports comes before it ends.
  const bool ended = m_bWorkerEnded;
  ShowProgress();
  if (ended) {
    m_timer.stop();
    WaitForWorker(-1);
    // The worker has ended, so the state read here is final.
    EndDialog(RunState() == kAllDone ? IDOK : IDCANCEL);
  }
  m_bTimerBusy = false;
}

void CDownloadDlg::ShowProgress() {
  std::string failure;
  {
    CRecursiveLockGuard guard(&m_lock);
    if (m_nRunState == kNotStarted) return;
    const int total = static_cast<int>(m_urls.size());
    if (m_nFlags & kFilesChanged) {
      m_filesText->setText(Qs(FormatText("文件数: %d / %d", m_nFilesDone, total)));
      // After the last file m_nFilesDone equals total and would index past the end of m_urls.
      if (m_nFilesDone < total)
        m_fileText->setText(Qs(FormatText("正在下载%s", m_urls[m_nFilesDone].c_str())));
      m_progress->setValue(m_nFilesDone);
      // A new file also resets the byte count, so the byte text is redrawn in the same pass.
      m_nFlags = (m_nFlags & ~kFilesChanged) | kBytesChanged;
    }
    if (m_nFlags & kBytesChanged) {
      m_bytesText->setText(Qs(FormatText("已下载字节数: %llu", static_cast<unsigned long long>(m_nBytes))));
      m_nFlags &= ~kBytesChanged;
    }
    if (m_nFlags & kUnpacking) {
      m_fileText->setText(QStringLiteral("正在解压缩文件..."));
      m_nFlags &= ~kUnpacking;
    }
    if (m_nFlags & kFailureToReport) {
      failure = FormatText("文件下载失败: %s", m_strFailure.c_str());
      m_nFlags &= ~kFailureToReport;
    }
  }
  // Shown after m_lock is released, so the worker is not held up while the box is open.
  if (!failure.empty()) CurrentPrompt().MessageBox(failure, "", MB_ICONEXCLAMATION);
}

}  // namespace velmora
