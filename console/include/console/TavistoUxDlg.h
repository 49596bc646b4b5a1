// The program's main window: a fixed-size dialog with the chip-operation toolbar, the program
// and writer panes on the left, the memory window above the output and command panes on the
// right, and a status line with the progress bar. It is the writer library's host: it binds
// the library, queues the library's callbacks for the UI thread, connects to a writer by
// itself and shows what the library sends into its named panes.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/RecursiveLock.h"
#include "console/CheckUpdateDlg.h"
#include "console/ScriptRunFolder.h"
#include "console/SingleInstance.h"
#include "console/StopRequests.h"
#include "console/WuDataPool.h"
#include "program/BodyInfo.h"
#include "velmora/WriterCommander.h"
#include "views/ConsoleHost.h"
#include "views/MyTabButton.h"
#include "views/VStyleDlg.h"
#include "views/WriterCommanderProxy.h"

class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QProgressBar;
class QFrame;

namespace velmora {

class CCommandView;
class CKitProp;
class CKitPropList;
class CMemoryFrameDlg;
class CMyButton;
class CMyListCtrl;
class CMyMenuButton;
class CMyPropList;
class CMySplitterWnd;
class CMyTabWnd;
class COutputStateMsgDlg;
class COutputView;

// One named pane: the two property lists on the left and the tab panes of the upper tab
// window.
struct WRITERPROPWND {
  WRITERPROPWND(int builtIn, std::string name, std::string caption, QWidget* control, int isPropList,
                int imageIndex);

  int bBuiltIn;
  // Where the pane's tab was added; read through CTavistoUxDlg::PaneTabIndex, which finds
  // the tab by its page.
  int nTabIndex = -1;
  int nImageIndex;
  std::string name;
  std::string caption;
  QWidget* pControl;
  int bPropList;
  int nPendingCheckState = 0;
};

// The program's current program (the loading commands fill it).
struct PROGRAM_RECORD {
  static constexpr int kNone = 0;
  static constexpr int kLoadRequested = 1;
  static constexpr int kLoaded = 2;
  static constexpr int kDownloaded = 3;

  bool bLocal = false;
  std::string programId;
  std::string localPath;
  std::string netProgramId;
  int nWriteCount = 0;
  int nState = kNone;
};

// The logged-in user. The password lives here only (and in the "$PASSWORD$" placeholder while
// a script run needs it); it is wiped, not just dropped, on logout and at exit.
struct LOGIN_RECORD {
  std::string customerName;
  std::string userId;
  std::string password;
  int nCustomerType = -1;
};

// How the chips are being read into the memory window.
struct READ_CHIP_STATE {
  static constexpr int kNone = 0;
  static constexpr int kWriter = 1;
  static constexpr int kChips = 2;

  int nMode = kNone;
  int nChipIndex = 0;
  bool bAllChips = false;
};

class CTavistoUxDlg : public CVStyleDlg,
                      public IWComUser,
                      public IConsolePaneHost,
                      public IUpdateCheckOwner,
                      public IConsoleHost {
  Q_OBJECT

 public:
  // Controls of dialog 102.
  static constexpr int kAboutId = 1001;
  static constexpr int kUpdateId = 1002;
  static constexpr int kLoginId = 1003;
  static constexpr int kFirmwareId = 1004;
  static constexpr int kClearId = 1005;
  static constexpr int kFullViewId = 1006;
  static constexpr int kProgressId = 1007;
  static constexpr int kStopId = 1008;
  static constexpr int kDownloadId = 1009;
  static constexpr int kCheckEmptyId = 1010;
  static constexpr int kToolsId = 1011;
  static constexpr int kWriteId = 1012;
  static constexpr int kNoHandlerId = 1013;
  static constexpr int kEraseId = 1014;
  static constexpr int kReadChipId = 1015;
  static constexpr int kVerifyId = 1017;
  static constexpr int kNetProgramId = 1019;
  static constexpr int kWriterStatusId = 1023;
  static constexpr int kRunScriptId = 1026;
  static constexpr int kLocalProgramId = 1028;
  static constexpr int kProgramStatusId = 1030;
  static constexpr int kThemeId = 1035;
  static constexpr int kPercentId = 1036;
  static constexpr int kOperationTextId = 1037;
  static constexpr int kGroupProgramId = 1039;
  static constexpr int kProgramPaneId = 1040;
  static constexpr int kGroupRightId = 1041;
  static constexpr int kWriterPaneId = 1042;
  static constexpr int kSplitterAreaId = 1044;
  static constexpr int kGroupChipId = 1045;
  static constexpr int kGroupScriptId = 1046;
  static constexpr int kUpdateStatusId = 1047;
  // Menu commands.
  static constexpr int kAboutBoxCommand = 16;
  static constexpr int kFirstScriptCommand = 166;
  static constexpr int kLogoutCommand = 32774;
  static constexpr int kUserManualCommand = 32814;
  static constexpr int kGenerateVlnCommand = 32816;
  // The lower tab window's tabs.
  static constexpr int kOutputTab = 0;
  static constexpr int kCommandLineTab = 1;
  // The output line of a download the operator abandoned in one of the library's dialogs.
  static constexpr char kDownloadCancelled[] = "下载程序已取消!\r\n";

  // How the commander is made: 1 and the commander, or 0. The program's road loads the
  // writer library; tests hand in their own.
  using COMMANDER_FACTORY = std::function<int(IWComUser* user, IWriterCommander** commander)>;

  // Timer periods; tests may shorten the connection timers. Closing waits at most closeWaitMs
  // for the library calls in flight, and as long again for the script engine to stop.
  struct TIMINGS {
    int drainMs = 10;
    int firstConnectMs = 1000;
    int reconnectMs = 500;
    int closeWaitMs = 5000;
  };

  explicit CTavistoUxDlg(QWidget* parent = nullptr);
  ~CTavistoUxDlg() override;

  // Before the dialog is shown.
  void SetCommanderFactory(COMMANDER_FACTORY factory) { m_commanderFactory = std::move(factory); }
  void SetTimings(const TIMINGS& timings) { m_timings = timings; }
  // The start's lock holder; the dialog listens on its socket while it is up.
  void SetSingleInstance(CSingleInstance* instance) { m_pInstance = instance; }

  // ---- writer library (binding and requests)
  // 1 when the commander was created, else 0.
  int LoadWriterLibrary();
  // The proxy every request passes (null without a library, and once it is released); any
  // thread.
  IWriterCommander* Commander() override { return m_pCommander.load(); }

  // ---- IWComUser
  int OnEvent(uint32_t deviceId, int kind, intptr_t argument, intptr_t value) override;
  int OnCommandResult(uint32_t deviceId, const char* caller, const char* cmd, const char* reply) override;
  int IsAvailable(intptr_t, intptr_t, intptr_t, intptr_t) override;
  int RunScript(uint32_t deviceId, const char* script, int isFile) override;
  int GetVariable(uint32_t deviceId, const char* name, char* buffer, int bufferSize) override;
  int PrintLabel(uint32_t deviceId, const char* printerName, int widthMm, int heightMm, const char* text,
                 int kind) override;
  int GetViewItem(uint32_t deviceId, const char* view, const char* key, int column, char* buffer,
                  int bufferSize) override;
  int SetViewItem(uint32_t deviceId, const char* view, const char* key, int column,
                  const char* value) override;

  // ---- callback queue and events
  void ProcessEvent(const WUDATA& record);
  void ProcessCommandResult(const WUDATA& record);
  // 1 with the pane's value in out, else 0.
  int GetPaneValue(const char* pane, const char* key, int column, std::string& out) override;
  void ShowPane(const char* name, int show, int activate);
  size_t QueuedRecords();

  // ---- automatic connection and device information
  void AutoConnectWriter();
  void QueryDeviceInfo(uint32_t writerId);
  void ApplyDeviceInfo(const Json::Value& reply);
  void OnDeviceClosed(uint32_t deviceNumber);
  uint32_t OpenWriterId() const { return m_nOpenWriterId; }
  const std::string& Catalog() const { return m_strCatalog; }
  int MaxChipNum() const { return m_nMaxChipNum; }
  int DataAlign() const { return m_nDataAlign; }
  bool IsConnectTimerArmed() const { return m_nConnectTimer != 0; }
  int ConnectTimerInterval() const { return m_nConnectInterval; }

  // ---- frame
  void UpdateLoginCaption();
  void SetChipCount(int count);
  void SaveColumnWidths();
  void LoadColumnWidths();
  static int ClampColumnWidth(int width);

  // ---- panes
  void CreateDefaultPanes();
  QWidget* CreatePane(const char* name, const char* caption, bool propList, int imageIndex, bool addTab);
  WRITERPROPWND* FindPane(const char* name, int controlId);
  WRITERPROPWND* FindPaneOfControl(const QObject* control);
  // The pane's tab in the upper tab window, found by its page; -1 when it has none.
  int PaneTabIndex(const WRITERPROPWND& pane) const;
  void SetPaneContent(const char* name, const char* json);
  void ClearPanes(bool includeWriter);
  void FillListPane(CMyListCtrl& list, const Json::Value& value);
  void FillPropertyPane(CKitPropList& list, const Json::Value& value);
  void OnPropertyCommandClicked(CKitPropList* list, int index);
  void OnPropertyChanged(CKitPropList* list, CKitProp* prop);
  void ShowStateMessageDlg(const char* text);
  COutputStateMsgDlg* StateMessageDlg() override { return m_pStateMsgDlg; }

  // ---- IConsolePaneHost
  void ClearActivePane() override;
  CKitTabWnd* LowerTabWnd() override;
  bool IsFullView() const override { return m_bFullView; }
  void SetFullView(bool on) override;

  // ---- tools menu, script runs and command support
  void OnCommand(int id);
  void OnToolsMenuCommand(int id);
  void CheckUpdate(bool modeless, bool chipFiles);
  void OnBnClickedCheckUpdate() override;
  void OnBnClickedAbout() override;
  void OnBnClickedRunScript() override;
  void OnBnClickedStop();

  // ---- IConsoleHost (the console and its script commands)
  // Login, LoadProgram, DownloadProgram and ProgramState may run on the script engine's
  // thread: the program and login records are read and written under their lock, and the
  // widgets they change are updated on the UI thread.
  uint32_t TargetWriterId() override { return m_nOpenWriterId.load(); }
  int ProgramState() override;
  int ProgramStateOf(const std::string& programId) override;
  int Login(const char* userId, const char* password, Json::Value& reply) override;
  int LoadProgram(const char* localPath, const char* programId, const char* designId, int writeCount,
                  int async, const char* bodyName, int mode, uint32_t startAddress) override;
  int DownloadProgram(Json::Value* reply, const char* programId) override;
  void OnBnClickedDownload() override;
  void OnBnClickedLocalProgram() override;
  void OnBnClickedCheckEmpty() override;
  void OnBnClickedWrite() override;
  void OnBnClickedErase() override;
  void OnBnClickedVerify() override;
  void OnBnClickedNetProgram() override;
  bool IsFullView() override { return m_bFullView; }
  void SetFullView(int full) override { SetFullView(full != 0); }
  void SetActiveLowerTab(int tab) override;
  void RunPrintCommand(const Json::Value& command) override;
  IWComUser* ComUser() override { return this; }
  std::string GetCaption() override;
  void SetCaption(const std::string& caption) override;
  int EnableControl(int controlId, bool enable) override;
  void ShowStateMessageDlg(int show) override;
  void ResetPlaceholders();
  void ProbeCommandSupport(CMyButton* button, const char* command);
  void UpdateControlStates();
  void AppendOutput(const char* text) override;
  void AppendOutput(const std::string& text) { AppendOutput(text.c_str()); }
  void OnUpdaterProgress(uint32_t flags) override;

  // ---- chip operations
  void OnBnClickedReadChip();
  // One chip-buffer read for the current chip index; the read-all chain's next read is a
  // follow-up (SendFollowUp).
  void ReadChipBuffer(bool followUp = false);
  void ReadWriterBuffer();
  const READ_CHIP_STATE& ReadChipState() const { return m_readChip; }

  // ---- program loading
  // Runs the network program choice and loads it, or in placeholder mode only records it.
  void SelectNetProgram();
  // A file dropped on the window: loaded as a local program.
  void OnDropFiles(const std::string& path);

  // ---- login
  // 1 when a user is logged in afterwards (and the follow-up was started), else 0. Modes: 0
  // only log in, 1 then choose a network program, 2 then the firmware from the server.
  int EnsureLogin(int mode);
  // The login button after its menu closed: menuChoice is the chosen command, 0 for none.
  void OnBnClickedLogin(int menuChoice);
  std::string LoggedInUser();
  int CustomerType();

  // ---- firmware update, serial-number files and labels
  // Button 1004: where the firmware comes from, then the version to flash.
  void OnBnClickedFirmwareUpdate() override;
  // The version dialog on the server's list (fromServer) or the local cache, then "firm.update".
  void UpdateFirmware(bool fromServer);
  // Tools menu item 32816: the serial-number file dialog, then "GenerateVLNFile".
  void GenerateVlnFile();

  // ---- what tests and the later commands read
  QWidget* Control(int id) const { return m_controls.value(id); }
  CMyButton* Button(int id) const;
  CMyPropList* ProgramPane() const { return m_pProgramPane; }
  CMyPropList* WriterPane() const { return m_pWriterPane; }
  CMyTabWnd* UpperTabWnd() const { return m_pTopTabs; }
  CMemoryFrameDlg* MemoryWindow() const { return m_pMemory; }
  COutputView* OutputPane() const { return m_pOutput; }
  CCommandView* CommandPane() const { return m_pCommand; }
  const std::vector<std::unique_ptr<WRITERPROPWND>>& Panes() const { return m_panes; }
  QMenu* ToolsMenu() { return &m_toolsMenu; }
  QMenu* LoginMenu() { return &m_loginMenu; }
  QMenu* AboutMenu() { return &m_contextMenu; }
  const std::vector<std::string>& ScriptList() const { return m_scriptList; }
  const std::map<std::string, std::string>& Placeholders() const { return m_placeholders; }
  // The records as they are (UI thread, while no script calls in).
  PROGRAM_RECORD& Program() { return m_program; }
  LOGIN_RECORD& Login() { return m_login; }
  const BODY_INFO& ChipDescription() const { return m_chipDescription; }
  void SetChipDescription(const BODY_INFO& body) { m_chipDescription = body; }
  bool IsSerialFileAllowed() const { return m_bSerialFileAllowed.load(); }
  void SetSerialFileAllowed(bool allowed) { m_bSerialFileAllowed = allowed; }
  bool IsStopKeptHidden() const { return m_bKeepStopHidden; }
  bool IsClosing() override { return m_bClosing.load(); }
  const std::string& Title() const { return m_strTitle; }
  CScriptRunFolder& ScriptRuns() { return m_scriptRuns; }
  int RunOnDestroy();

 protected:
  bool OnInitDialog() override;
  // The main window closes only through its close box (or a termination signal); Enter and
  // Escape do not end it.
  void OnOK() override {}
  void OnCancel() override {}
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Frame.
  void CreateControls();
  void CreateFonts();
  void LayoutStatusTexts();
  void LayoutGroupLines();
  void SetupToolButton(CMyButton* button, int iconId, int iconSize, const char* toolTip);
  void SetupToolbar();
  void BuildToolsMenu();
  void CreatePropertyLists();
  void CreateConsolePanes();
  void CreateSplitterAndTabs();
  void CreateShortcuts();
  void OnThemeSelected(int index);
  void OnCreate();
  void OnDestroy();
  // True when a close cannot run now because the UI thread is inside a call it would wait
  // for: the call's dialogs are ended and the close is carried out once the call returned, or
  // given up as a stuck library call is when it has not returned within the close's wait.
  bool DeferCloseWhileNested();
  // A library call or the script engine did not end in time: tells the operator and ends the
  // process at once, without freeing anything those threads can still reach.
  [[noreturn]] void AbandonClose(const char* text);
  QColor BandColour() const;
  QRect ChildRect(int id) const;

  // Callbacks.
  void WaitQueueDrain();
  void QueueRecord(WUDATA* record);
  void DrainQueue();
  // A request that the end of a command asks for (the writer's information after it opened or
  // its firmware changed, the next chip of a read-all): sent asynchronously once the library
  // is idle, in order; while the library still counts the ended command as running, it waits
  // for the next drain tick instead of failing.
  void SendFollowUp(Json::Value request);
  void SendWaitingFollowUps();
  void OnTimer(int id);
  void ShowProgress(const WUDATA& record);
  void HideProgress();
  int GetViewItemOnUiThread(const char* view, const char* key, int column, char* buffer, int bufferSize);
  int SetViewItemOnUiThread(const char* view, const char* key, int column, const char* value);
  void ArmConnectTimer(int intervalMs);
  void KillConnectTimer();
  void OnActivateRequest(const ACTIVATION_TOKEN& token);

  // Panes.
  void AddPaneTab(WRITERPROPWND& pane);
  void AddPropertyItem(CKitProp& group, const std::string& name, const std::string& text, bool editable);

  // Script runs.
  void RunSubstitutedScript(const std::string& chosen);
  void RemoveEndedScriptCopies();

  // Chip operations: the request of cmd to the open writer, sent asynchronously.
  static constexpr int kChipChoiceCancelled = -2;
  // The chip to read: its index, -1 for all chips, or kChipChoiceCancelled.
  int AskChipChoice();
  void SendChipRequest(const char* cmd, bool waitCursor);
  // A read of the dialog's that did not end: the memory window drops the buffer's rows, which
  // would show an earlier read's bytes or a part of this one's.
  void HideUnfinishedRead(const WUDATA& record);
  Json::Value WriterRequest(const char* cmd) const;
  // Program loading: the record's state and id read together.
  PROGRAM_RECORD ProgramSnapshot();
  // Program ids (local paths, network ids) are compared without case.
  static bool IsSameProgram(const std::string& a, const std::string& b);
  // Work that changes widgets, from whatever thread: at once on the UI thread, else posted.
  void OnUiThread(std::function<void()> work);
  void WipeLogin();
  // Overwrites the text's bytes before it is emptied, so no copy of a password stays behind.
  static void WipeText(std::string& text);

  CRecursiveLock m_queueLock;
  int m_nDrainTimer = 0;
  int m_nConnectTimer = 0;
  int m_nConnectInterval = 0;
  bool m_bInTimer = false;
  bool m_bCloseDeferred = false;
  QElapsedTimer m_closeDeferredAt;
  std::atomic<bool> m_bClosing{false};
  CStopRequests m_stops;
  std::string m_strTitle;
  // Guards m_login and m_program, which script engine threads reach too.
  std::mutex m_recordLock;
  LOGIN_RECORD m_login;
  std::vector<std::string> m_scriptList;
  // The library's own commander, only released; every call passes m_libraryProxy, which
  // m_pCommander points to while the library may be used.
  IWriterCommander* m_pLibrary = nullptr;
  CWriterCommanderProxy m_libraryProxy;
  std::atomic<IWriterCommander*> m_pCommander{nullptr};
  // Read by engine threads (TargetWriterId).
  std::atomic<uint32_t> m_nOpenWriterId{0};
  std::string m_strCatalog;
  int m_nMaxChipNum = 0;
  int m_nDataAlign = 0;
  bool m_bKeepStopHidden = false;
  uint32_t m_nLastOpenedWriter = 0;
  CWuDataPool m_pool;
  std::vector<WUDATA*> m_queue;
  std::deque<Json::Value> m_followUps;
  std::map<std::string, std::string> m_placeholders;
  bool m_bPlaceholderMode = false;
  bool m_bNetChoiceMade = false;
  std::atomic<bool> m_bSerialFileAllowed{false};
  PROGRAM_RECORD m_program;
  READ_CHIP_STATE m_readChip;
  QMenu m_toolsMenu;
  QMenu m_loginMenu;
  QMenu m_contextMenu;
  QFont m_boldFont;
  QFont m_smallFont;
  QList<QIcon> m_tabImages;

  QMap<int, QWidget*> m_controls;
  CMyPropList* m_pProgramPane = nullptr;
  CMyPropList* m_pWriterPane = nullptr;
  CMySplitterWnd* m_pSplitter = nullptr;
  CMyTabWnd* m_pTopTabs = nullptr;
  CMyTabWnd* m_pBottomTabs = nullptr;
  BODY_INFO m_chipDescription;
  CMemoryFrameDlg* m_pMemory = nullptr;
  std::vector<std::unique_ptr<WRITERPROPWND>> m_panes;
  COutputView* m_pOutput = nullptr;
  CCommandView* m_pCommand = nullptr;

  bool m_bFullView = false;
  std::vector<QPointer<QWidget>> m_hiddenForFullView;
  QSize m_fullViewClientSize;
  QRect m_commandPaneRect;
  QRect m_fullViewButtonRect;
  QRect m_clearButtonRect;

  COutputStateMsgDlg* m_pStateMsgDlg = nullptr;

  COMMANDER_FACTORY m_commanderFactory;
  TIMINGS m_timings;
  CSingleInstance* m_pInstance = nullptr;
  CScriptRunFolder m_scriptRuns;
  // A substituted copy handed to the engine, and how many script ends the engine had reported
  // before: the first end after that is its run's.
  struct SCRIPT_COPY {
    uint64_t endsBefore;
    std::string path;
  };
  std::vector<SCRIPT_COPY> m_scriptCopies;
  bool m_bDestroyed = false;
};

// The first row whose first column equals text (letter case ignored), appended when missing
// and insert is set; -1 for an empty text or a missing row.
int FindListRow(CMyListCtrl& list, const char* text, bool insert);
// The item named name (letter case ignored), or "id:" and a number for the item of that
// property id, in top-level group number group; a missing named item is added at the end of
// the group with an empty value when create is set. Null for a null or empty name or a group
// outside the list.
CKitProp* FindPaneProperty(CKitPropList& list, int group, const char* name, bool create);

}  // namespace velmora
