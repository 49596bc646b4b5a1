// The tool updater: brings a component's files (a folder of the program folder) up to the
// versions the update server lists for it, on a worker thread, and shows how far it got. The
// tool itself is checked at start-up without a window; the tool and the writer's chip
// configuration files on demand.
#pragma once

#include <QPointer>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/RecursiveLock.h"
#include "console/HttpDownloader.h"
#include "console/VersionList.h"
#include "views/VStyleDlg.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class CCheckUpdateDlg;

// The owner of an update check hears the flags word of every progress the dialog takes in,
// on the UI thread, after the dialog's own handling.
class IUpdateCheckOwner {
 public:
  virtual void OnUpdaterProgress(uint32_t flags) = 0;

 protected:
  ~IUpdateCheckOwner() = default;
};

// Starts the check of a component (installed into its sub-folder when one is given). Modal:
// runs the dialog and returns true when it closes. Modeless: the dialog's window is never
// shown and the dialog deletes itself when the run ends; false when it cannot start. The
// owner is the dialog's parent and, when it implements IUpdateCheckOwner, hears its progress.
// A null or empty component: false with E_INVALIDARG.
[[nodiscard]] bool StartUpdateCheck(bool modeless, const char* component, const char* subFolder,
                                    const char* title, const char* upToDateText, const char* updatedText,
                                    QWidget* owner);

// One run of the updater: where its files are, what it found and what it did.
struct UPDATE_RUN {
  std::string component;
  std::string subFolder;
  std::string componentUrl;    // the base URL followed by the component
  std::string listUrl;         // the server's version list
  std::string localList;       // the installed version list
  std::string destFolder;      // where the items go
  std::string downloadedList;  // the server's list, fetched
  std::string downloadFolder;  // where items are fetched to before they are moved in place
  std::vector<UPDATEITEM> local;
  std::vector<UPDATEITEM> downloaded;
  int updated = 0;
  std::string message;  // why the run ended early; empty when it did not
  CHttpDownloader* downloader = nullptr;
  CCheckUpdateDlg* dialog = nullptr;  // hears progress and asks to cancel; may be null
};

// The run's paths below the program folder, for the base URL of the update area.
UPDATE_RUN MakeUpdateRun(const std::string& baseUrl, const std::string& component,
                         const std::string& subFolder);

// Checks and installs: every newer item in turn, until one fails; the installed ones are
// recorded in the local version list. Leaves no fetched list behind.
void RunUpdate(UPDATE_RUN& run);
// One item: downloaded and moved in place, or, when obsolete, its file removed. Items that
// could name a file outside the destination folder fail.
[[nodiscard]] bool UpdateOneItem(UPDATE_RUN& run, const UPDATEITEM& item);
// The downloader's progress callback: 0 once the dialog (may be null) asks to cancel.
int UpdateProgressCallback(uint64_t total, uint64_t done, void* dialog);

class CCheckUpdateDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  // Flags of the progress state, also what the owner hears.
  static constexpr uint32_t kStatusChanged = 0x1;
  static constexpr uint32_t kDetailChanged = 0x2;
  static constexpr uint32_t kProgressChanged = 0x4;
  static constexpr uint32_t kShowProgress = 0x8;
  static constexpr uint32_t kRunFinished = 0x10;
  static constexpr uint32_t kRunStarted = 0x10000000;

  struct SETUP {
    bool modeless = false;
    std::string component;
    std::string subFolder;
    std::string title;
    std::string upToDateText;
    std::string updatedText;
  };

  CCheckUpdateDlg(SETUP setup, QWidget* owner);
  ~CCheckUpdateDlg() override;

  // The modeless start: the dialog is set up and its run started without showing the window.
  [[nodiscard]] bool StartModeless();

  // The worker's side: a change of the progress state, made under the lock and posted to the
  // dialog. The change may be empty.
  struct PROGRESS {
    uint32_t flags = 0;
    std::string status;
    std::string detail;
    std::string message;
    uint64_t done = 0;
    uint64_t total = 0;
    int updated = 0;
  };
  template <class F>
  void ChangeProgress(uint32_t flags, F&& change) {
    CRecursiveLockGuard guard(&m_lock);
    m_progressState.flags |= flags;
    change(m_progressState);
    PostProgress();
  }
  bool IsCancelled() const { return m_bCancel; }
  bool IsFinished() const { return m_bFinished; }

  bool IsExpanded() const { return m_bExpanded; }
  QLabel* StatusText() const { return m_status; }
  QLabel* DetailText() const { return m_detail; }
  QProgressBar* ProgressBar() const { return m_progress; }
  QPushButton* CancelButton() const { return m_cancelButton; }

 protected:
  bool OnInitDialog() override;
  // A finished run closes; a running one is asked to stop and the dialog stays open.
  void OnCancel() override;

 private:
  void UpdateWorker();
  void PostProgress();
  void OnProgressMessage(uint64_t sequence);
  void ShowResult(const PROGRESS& state);
  void SetLayout(bool expanded);
  void WaitForWorker(int timeoutMs);

  const SETUP m_setup;
  QPointer<QWidget> m_owner;
  IUpdateCheckOwner* m_notified;

  CHttpDownloader m_downloader;
  std::thread m_worker;
  std::atomic<bool> m_bCancel{false};
  std::atomic<bool> m_bFinished{false};
  std::atomic<bool> m_bWorkerEnded{false};

  mutable CRecursiveLock m_lock;
  PROGRESS m_progressState;
  uint64_t m_nLastPosted = 0;
  uint64_t m_nNextSequence = 1;

  bool m_bExpanded = true;
  QRect m_templateRect;
  QRect m_cancelRect;
  QLabel* m_status;
  QLabel* m_detail;
  QProgressBar* m_progress;
  QPushButton* m_cancelButton;
};

}  // namespace velmora
