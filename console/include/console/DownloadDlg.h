// Downloads a list of files into one folder on a worker thread and shows how far it got; a
// downloaded zip package replaces the folder's content with its entries. Used to fetch the
// files of a writer firmware version into that version's folder.
#pragma once

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/RecursiveLock.h"
#include "console/HttpDownloader.h"
#include "platform/event.h"
#include "views/VStyleDlg.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class CDownloadDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  // Run states.
  static constexpr int kNotStarted = 0;
  static constexpr int kRunning = 1;
  static constexpr int kAllDone = 2;
  static constexpr int kFailed = -1;
  static constexpr int kCancelled = -2;

  // Controls, by their dialog ids.
  static constexpr int kProgressId = 1001;
  static constexpr int kFilesTextId = 1002;
  static constexpr int kFileTextId = 1003;
  static constexpr int kBytesTextId = 1004;

  static constexpr int kTimerMs = 50;

  CDownloadDlg(std::string targetFolder, std::vector<std::string> urls, QWidget* parent = nullptr);
  ~CDownloadDlg() override;

  // kAllDone once every file was downloaded and every package unpacked.
  int RunState() const;

  QLabel* Text(int id) const;
  QProgressBar* ProgressBar() const { return m_progress; }
  QPushButton* CancelButton() const { return m_cancelButton; }

 protected:
  bool OnInitDialog() override;
  // While the worker runs: asks it to stop; the timer closes the dialog once it has.
  void OnCancel() override;

 private:
  // Progress flags.
  static constexpr uint32_t kBytesChanged = 0x1;
  static constexpr uint32_t kFilesChanged = 0x2;
  static constexpr uint32_t kFailureToReport = 0x4;
  static constexpr uint32_t kUnpacking = 0x8;

  static int DownloadProgressCallback(uint64_t total, uint64_t done, void* dialog);

  void DownloadWorker();
  void RunDownloads();
  // The next file into the folder, unpacked when it is a package; false with the reason.
  [[nodiscard]] bool FetchFile(const std::string& url, std::string& reason);
  void EndRun(int state, const std::string& reason);
  void OnTimer();
  void ShowProgress();
  void WaitForWorker(int timeoutMs);

  const std::string m_strTargetFolder;
  const std::vector<std::string> m_urls;

  CHttpDownloader m_downloader;
  std::thread m_worker;
  std::atomic<bool> m_bWorkerEnded{false};
  Event m_cancelEvent{Event::Mode::ManualReset};
  QTimer m_timer;
  bool m_bTimerBusy = false;

  // Shared with the worker, under the lock.
  mutable CRecursiveLock m_lock;
  int m_nRunState = kNotStarted;
  int m_nFilesDone = 0;
  uint64_t m_nBytes = 0;
  uint32_t m_nFlags = 0;
  std::string m_strFailure;

  QLabel* m_filesText;
  QLabel* m_fileText;
  QLabel* m_bytesText;
  QProgressBar* m_progress;
  QPushButton* m_cancelButton;
};

}  // namespace velmora
