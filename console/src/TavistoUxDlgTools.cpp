// The main dialog's remaining commands: the tools menu, the update check and About buttons,
// script runs with the login placeholders filled in, the probe of the writer's command
// support, the one routine that enables the toolbar, and the shared text output.
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include <filesystem>

#include "console/AboutDlg.h"
#include "console/TavistoUxDlg.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "views/CommandView.h"
#include "views/MyButton.h"
#include "views/MyTabWnd.h"
#include "views/OutputStateMsgDlg.h"
#include "views/OutputView.h"
#include "views/ScriptEngine.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr char kDialogCaller[] = "CTavistoUxDlg";
constexpr char kScriptRunning[] = "正在执行脚本";
constexpr char kScriptListBroken[] = "解析脚本文件出错";
constexpr char kConnectFirst[] = "请先连接烧录器!";
constexpr char kScriptFilter[] = "VL脚本文件(*.vls)|*.vls|lua 文件(*.lua)|*.lua|All Files(*.*)|*.*||";
constexpr char kUserManual[] = "doc/TavistoUx_User's_Guide_cn.pdf";
constexpr char kCheckingText[] = "正在检查更新...";
constexpr uint32_t kUpdaterStarted = 0x10000000;
constexpr uint32_t kUpdaterFinished = 0x10;

// The placeholders a script may hold, walked in this order.
constexpr const char* kPlaceholders[] = {"$ACCOUNT$", "$FIRMWARE_CRC32$", "$PASSWORD$",
                                         "$TOTAL_PROGRAM_TIME$", "$UUID$"};

int WarningBox(const std::string& text) {
  return CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONWARNING);
}

// The desktop's opener shows the manual; when the file or an opener is missing the operator
// hears why nothing opened.
void OpenUserManual() {
  const std::string path = JoinPath(ProgramFolder(), kUserManual);
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be examined counts as missing.
  if (!std::filesystem::is_regular_file(path, error)) {
    static_cast<void>(WarningBox("找不到用户手册: " + path));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
    static_cast<void>(WarningBox("没有可以打开用户手册的程序: " + path));
}

}  // namespace

void CTavistoUxDlg::OnCommand(int id) {
  switch (id) {
    case kAboutId:
      OnBnClickedAbout();
      break;
    case kUpdateId:
      OnBnClickedCheckUpdate();
      break;
    case kRunScriptId:
      OnBnClickedRunScript();
      break;
    case kStopId:
      OnBnClickedStop();
      break;
    case kCheckEmptyId:
      OnBnClickedCheckEmpty();
      break;
    case kWriteId:
      OnBnClickedWrite();
      break;
    case kVerifyId:
      OnBnClickedVerify();
      break;
    case kEraseId:
      OnBnClickedErase();
      break;
    case kReadChipId:
      OnBnClickedReadChip();
      break;
    case kLocalProgramId:
      OnBnClickedLocalProgram();
      break;
    case kNetProgramId:
      OnBnClickedNetProgram();
      break;
    case kDownloadId:
      OnBnClickedDownload();
      break;
    case kFirmwareId:
      OnBnClickedFirmwareUpdate();
      break;
    default:
      break;
  }
}

// The two fixed commands are tested first; other nonzero ids are taken as positions in
// m_scriptList.
void CTavistoUxDlg::OnToolsMenuCommand(int id) {
  if (id == kUserManualCommand) {
    OpenUserManual();
    return;
  }
  if (id == kGenerateVlnCommand) {
    GenerateVlnFile();
    return;
  }
  if (id == 0) return;
  // Kept signed so that an id below the first script gives a negative index and is refused.
  // kFirstScriptCommand + 2 gives index 2, the third script, which needs a list of at least three.
  const int index = id - kFirstScriptCommand;
  if (index < 0 || index >= static_cast<int>(m_scriptList.size())) {
    static_cast<void>(WarningBox(kScriptListBroken));
    return;
  }
  if (m_pCommand->IsScriptRunning()) {
    static_cast<void>(WarningBox(kScriptRunning));
    return;
  }
  // Menu scripts run from the config folder as they are; no placeholders are filled in and no copy
  // is made, unlike in OnBnClickedRunScript.
  const std::string script =
      JoinPath(JoinPath(ProgramFolder(), "config"), m_scriptList[static_cast<size_t>(index)]);
  static_cast<void>(RunScriptFile(script.c_str()));
  if (m_pBottomTabs != nullptr) m_pBottomTabs->SetActiveTab(kCommandLineTab);
}

// The tool's own update needs no writer. The chip files do, because their check is made for
// m_strCatalog with a writer open.
void CTavistoUxDlg::CheckUpdate(bool modeless, bool chipFiles) {
  if (!chipFiles) {
    static_cast<void>(StartUpdateCheck(modeless, "GorvenUx", "temp", "更新烧录器工具软件",
                                       "工具软件已经是最新版本！", nullptr, this));
    return;
  }
  if (m_nOpenWriterId == 0) {
    static_cast<void>(ShowMessage(kConnectFirst));
    return;
  }
  static_cast<void>(StartUpdateCheck(modeless, m_strCatalog.c_str(), nullptr, "更新芯片配置文件",
                                     "芯片配置文件已经是最新版本！", "芯片配置文件已升级到最新版本！", this));
}

// With a writer open the button checks the chip files, without one the tool itself.
void CTavistoUxDlg::OnBnClickedCheckUpdate() { CheckUpdate(false, m_nOpenWriterId != 0); }

void CTavistoUxDlg::OnBnClickedAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CTavistoUxDlg::ResetPlaceholders() {
  // The index operator adds a missing key, so the later walks over m_placeholders meet every
  // listed name even on the first run.
  for (const char* placeholder : kPlaceholders) WipeText(m_placeholders[placeholder]);
}

void CTavistoUxDlg::OnBnClickedRunScript() {
  // 1.
  if (m_pCommand->IsScriptRunning()) {
    static_cast<void>(WarningBox(kScriptRunning));
    return;
  }
  // 2.
  FILE_DIALOG_REQUEST ask;
  ask.mode = FileDialogMode::Open;
  ask.filter = kScriptFilter;
  std::string chosen;
  // Cancelling returns before placeholder mode is switched on, so there is nothing to undo.
  if (!CurrentPrompt().AskFile(ask, chosen) || chosen.empty()) return;
  // 3.
  m_bPlaceholderMode = true;
  ResetPlaceholders();
  // 4. A placeholder needs the login and the network program it names.
  for (const auto& [placeholder, value] : m_placeholders) {
    // A script without placeholders needs neither writer nor login. The first one found is enough,
    // since one login and one choice serve them all, hence the break below.
    if (!FileContainsText(chosen.c_str(), placeholder.c_str())) continue;
    m_bNetChoiceMade = false;
    if (m_pCommander != nullptr) {
      if (m_nOpenWriterId == 0) {
        static_cast<void>(ShowMessage(kConnectFirst));
      } else {
        static_cast<void>(EnsureLogin(1));
      }
    }
    // Read straight after EnsureLogin, so the choice counts only if it was made before that call
    // returned. A missing writer or a cancelled choice leaves it false and ends the run.
    if (!m_bNetChoiceMade) {
      m_bPlaceholderMode = false;
      return;
    }
    break;
  }
  // 5. to 7.
  RunSubstitutedScript(chosen);
  // 8.
  if (m_pBottomTabs != nullptr) m_pBottomTabs->SetActiveTab(kCommandLineTab);
  m_bPlaceholderMode = false;
}

// Fills the values into a private copy and runs that, so the operator's own script is never
// written to. Each exit before the copy is listed removes it.
void CTavistoUxDlg::RunSubstitutedScript(const std::string& chosen) {
  const std::string copy = m_scriptRuns.NewCopyPath(std::filesystem::path(chosen).filename().string());
  bool made = !copy.empty();
  // The first pass reads the chosen file and writes the copy; later passes read and rewrite the
  // copy, so the replacements add up. Reading the chosen file each time would keep only the last
  // one.
  const std::string* source = &chosen;
  for (const auto& [placeholder, value] : m_placeholders) {
    if (!made) break;
    made = ReplaceTextInFile(source->c_str(), placeholder.c_str(), value.c_str(), copy.c_str());
    source = &copy;
  }
  if (!made) {
    // A missing or stale copy must never run.
    m_scriptRuns.RemoveRun(copy);
    static_cast<void>(WarningBox("无法读取或复制脚本文件: " + chosen));
    return;
  }
  // A script may have started while the file was chosen; the engine would queue this one
  // behind it, and that script's end would take the copy before it is read.
  if (m_pCommand->IsScriptRunning()) {
    m_scriptRuns.RemoveRun(copy);
    static_cast<void>(WarningBox(kScriptRunning));
    return;
  }
  // The engine may only queue the file and read it later: the copy stays until the engine
  // reports a script's end after this point.
  const uint64_t endsBefore = m_pCommand->ScriptEnds();
  // The end count must be taken before this call. Taken afterwards, it would already include a
  // script that ended at once, and the copy would wait for another script's end.
  static_cast<void>(RunScriptFile(copy.c_str()));
  if (!RunScriptReachable(true)) {
    m_scriptRuns.RemoveRun(copy);
    return;
  }
  // Listed before the clean-up below, which removes only listed copies.
  m_scriptCopies.push_back({endsBefore, copy});
  // An engine that ran the file at once has reported its end already.
  RemoveEndedScriptCopies();
}

void CTavistoUxDlg::RemoveEndedScriptCopies() {
  // The copy holds the password: it goes as soon as its run is over.
  const uint64_t ends = m_pCommand->ScriptEnds();
  // The test also does the removal: the file goes first, then its entry is dropped. Entries still
  // waiting are kept for a later call.
  std::erase_if(m_scriptCopies, [&](const SCRIPT_COPY& run) {
    // With 4 ends counted before the run, a count still at 4 keeps the copy; at 5 a script has
    // ended since, and the copy goes.
    if (run.endsBefore >= ends) return false;
    m_scriptRuns.RemoveRun(run.path);
    return true;
  });
}

// Asks the writer whether it knows a command and marks the button for UpdateControlStates to read.
// Without an open writer nothing is asked and the earlier mark stays.
void CTavistoUxDlg::ProbeCommandSupport(CMyButton* button, const char* command) {
  if (button == nullptr || m_nOpenWriterId == 0) return;
  Json::Value request;
  request["cmd"] = command;
  request["caller"] = kDialogCaller;
  request["target"] = m_nOpenWriterId.load();
  request["issupport"] = 1;
  Json::Value reply;
  // The call is synchronous because its result is used at once. Only exactly 0 marks the button
  // unsupported; a negative error leaves it usable.
  button->SetUnsupported(CallWriter(m_pCommander, request, reply, false) == 0);
}

// Works out the buttons and menu entries afresh from the current state, so it can be called after
// any change. It touches widgets and belongs on the UI thread; LoadProgram gets there through
// OnUiThread.
void CTavistoUxDlg::UpdateControlStates() {
  // Connection and script state are read once, so the buttons set below agree with each other.
  const bool open = m_nOpenWriterId != 0;
  const bool scriptRunning = m_pCommand->IsScriptRunning();
  auto usable = [&](int id) { return !Button(id)->IsUnsupported() && open && !scriptRunning; };
  const PROGRAM_RECORD program = ProgramSnapshot();
  Button(kDownloadId)
      ->setEnabled(
          usable(kDownloadId) && !program.programId.empty() &&
          (program.nState == PROGRAM_RECORD::kLoaded || program.nState == PROGRAM_RECORD::kDownloaded));
  for (int id : {kCheckEmptyId, kWriteId, kVerifyId, kReadChipId, kRunScriptId, kFirmwareId})
    Button(id)->setEnabled(usable(id));
  // Erase is left out of the loop above and hidden on each refresh, whatever the writer supports.
  Button(kEraseId)->setEnabled(false);
  Button(kEraseId)->hide();
  // Entries are found by the command id in their data; the others keep their state.
  for (QAction* action : m_loginMenu.actions()) {
    if (action->data().toInt() == kLogoutCommand) action->setEnabled(!LoggedInUser().empty());
  }
  for (QAction* action : m_toolsMenu.actions()) {
    if (action->data().toInt() == kGenerateVlnCommand) action->setEnabled(m_bSerialFileAllowed);
  }
}

// While a script runs the text goes to the command pane as well as the output pane. Null and empty
// texts are dropped.
void CTavistoUxDlg::AppendOutput(const char* text) {
  if (text == nullptr || *text == '\0') return;
  m_pOutput->AppendText(text);
  if (m_pCommand->IsScriptRunning()) m_pCommand->AppendOutput(text);
}

// The bits are tested one by one and others are ignored. If both arrive together, as 0x10000010,
// the text is set and then cleared, so the finish wins.
void CTavistoUxDlg::OnUpdaterProgress(uint32_t flags) {
  // The cast is unchecked, so the control stored under this id must be a QLabel.
  auto* status = static_cast<QLabel*>(m_controls.value(kUpdateStatusId));
  if ((flags & kUpdaterStarted) != 0) status->setText(QString::fromUtf8(kCheckingText));
  if ((flags & kUpdaterFinished) != 0) status->clear();
}

void CTavistoUxDlg::SetActiveLowerTab(int tab) {
  if (m_pBottomTabs != nullptr) m_pBottomTabs->SetActiveTab(tab);
}

std::string CTavistoUxDlg::GetCaption() { return windowTitle().toStdString(); }

void CTavistoUxDlg::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

// Returns 0 for an unknown id. For the controls that UpdateControlStates handles, the setting
// lasts only until its next run.
int CTavistoUxDlg::EnableControl(int controlId, bool enable) {
  // value() gives null for an unknown id without adding an entry.
  QWidget* control = m_controls.value(controlId);
  if (control == nullptr) return 0;
  control->setEnabled(enable);
  return 1;
}

void CTavistoUxDlg::ShowStateMessageDlg(int show) {
  // Made on the first call, even one that hides it, and then reused.
  if (m_pStateMsgDlg == nullptr) m_pStateMsgDlg = new COutputStateMsgDlg(this);
  m_pStateMsgDlg->setVisible(show != 0);
}

}  // namespace velmora
