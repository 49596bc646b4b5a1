// The main dialog as the console sees it, scripted: it records each operation with its
// arguments and the thread that called it, answers as the test says, keeps a caption, a set
// of control ids with their enabled state, pane values and a state board, and hands out a
// recording IWComUser. Safe from any thread (the state board only on the UI thread).
#pragma once

#include <json/value.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/RecordingUser.h"
#include "views/ConsoleHost.h"
#include "views/OutputStateMsgDlg.h"

namespace velmora {

struct CONSOLE_HOST_CALL {
  std::string operation;
  // The arguments written out, separated by '|' (null texts as "<null>").
  std::string arguments;
  std::thread::id thread;
};

class CFakeConsoleHost final : public IConsoleHost {
 public:
  CFakeConsoleHost();
  ~CFakeConsoleHost();

  std::atomic<IWriterCommander*> commander{nullptr};
  std::atomic<uint32_t> targetWriterId{0};
  std::atomic<int> programState{PROGRAM_STATE_NONE};
  std::atomic<bool> closing{false};
  std::atomic<bool> fullView{false};
  std::atomic<int> activeTab{LOWER_TAB_OUTPUT};
  std::atomic<int> loginResult{1};
  std::atomic<int> loadResult{1};
  std::atomic<int> downloadResult{1};
  // Run inside LoadProgram after it set the state to loading (a load that reports later).
  std::function<void()> onLoad;
  // The reply documents of Login and DownloadProgram.
  Json::Value loginReply;
  Json::Value downloadReply;
  CRecordingUser user;

  void SetPaneValue(const std::string& pane, const std::string& key, int column, const std::string& value);
  void AddControl(int controlId);
  // -1 without such a control, else 1 enabled or 0 disabled.
  int ControlState(int controlId) const;
  std::string Caption() const;
  std::vector<CONSOLE_HOST_CALL> Calls() const;
  // The operation names in order.
  std::vector<std::string> Operations() const;
  std::vector<Json::Value> PrintCommands() const;
  std::vector<std::string> Appended() const;

  IWriterCommander* Commander() override { return commander.load(); }
  uint32_t TargetWriterId() override { return targetWriterId.load(); }
  int ProgramState() override { return programState.load(); }
  // The state while the program last given to LoadProgram (or SetProgramId) is the one asked.
  int ProgramStateOf(const std::string& programId) override;
  void SetProgramId(const std::string& programId);
  bool IsClosing() override { return closing.load(); }
  void OnBnClickedDownload() override { Record("OnBnClickedDownload"); }
  void OnBnClickedLocalProgram() override { Record("OnBnClickedLocalProgram"); }
  void OnBnClickedCheckEmpty() override { Record("OnBnClickedCheckEmpty"); }
  void OnBnClickedAbout() override { Record("OnBnClickedAbout"); }
  void OnBnClickedFirmwareUpdate() override { Record("OnBnClickedFirmwareUpdate"); }
  void OnBnClickedCheckUpdate() override { Record("OnBnClickedCheckUpdate"); }
  void OnBnClickedWrite() override { Record("OnBnClickedWrite"); }
  void OnBnClickedErase() override { Record("OnBnClickedErase"); }
  void OnBnClickedRunScript() override { Record("OnBnClickedRunScript"); }
  void OnBnClickedVerify() override { Record("OnBnClickedVerify"); }
  void OnBnClickedNetProgram() override { Record("OnBnClickedNetProgram"); }
  void ClearActivePane() override { Record("ClearActivePane"); }
  bool IsFullView() override { return fullView.load(); }
  void SetFullView(int full) override;
  void SetActiveLowerTab(int tab) override;
  void RunPrintCommand(const Json::Value& command) override;
  int Login(const char* userId, const char* password, Json::Value& reply) override;
  int LoadProgram(const char* localPath, const char* programId, const char* designId, int writeCount,
                  int async, const char* bodyName, int mode, uint32_t startAddress) override;
  int DownloadProgram(Json::Value* reply, const char* programId) override;
  int GetPaneValue(const char* pane, const char* key, int column, std::string& value) override;
  IWComUser* ComUser() override { return &user; }
  std::string GetCaption() override;
  void SetCaption(const std::string& caption) override;
  int EnableControl(int controlId, bool enable) override;
  void ShowStateMessageDlg(int show) override;
  COutputStateMsgDlg* StateMessageDlg() override { return m_board.get(); }
  void AppendOutput(const char* text) override;

 private:
  void Record(const std::string& operation, const std::string& arguments = {});

  mutable std::mutex m_mutex;
  std::vector<CONSOLE_HOST_CALL> m_calls;
  std::vector<Json::Value> m_printCommands;
  std::vector<std::string> m_appended;
  std::map<std::string, std::string> m_paneValues;
  std::map<int, bool> m_controls;
  std::string m_caption;
  std::string m_programId;
  std::unique_ptr<COutputStateMsgDlg> m_board;
};

}  // namespace velmora
