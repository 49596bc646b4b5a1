// The command pane of the main window: an editor window that shows a transcript, everything
// before the last prompt "> " read-only, the text after it the operator's input. Enter hands
// the input to the script engine; the engine's output is pulled every 50 ms and appended; Up
// and Down browse the last 32 commands. Lines are coloured by the rules of
// "config/commandview.xml", and the editor's language properties come from "config/global.xml".
// The pane is also the engine's host (IVLSSite): the script commands it runs reach the main
// dialog through the owner's IConsoleHost.
//
// Threads: the pane lives on the UI thread. The site's operations, AppendOutput and the
// running and closing flags may be used from any thread.
#pragma once

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/msg/window.h"
#include "velmora/vls.h"
#include "views/MyEditorCtrl.h"
#include "views/ScriptCall.h"
#include "views/SourceEditorProxy.h"
#include "views/StyleDefine.h"
#include "views/WriterCommanderProxy.h"

namespace velmora {

class IConsoleHost;

// Takes the messages of a running script instead of a box.
class IScriptMessageReceiver {
 public:
  virtual void OnScriptMessage(const char* text) = 0;

 protected:
  ~IScriptMessageReceiver() = default;
};

class CCommandView : public QWidget, public IVLSSite {
  Q_OBJECT

 public:
  static constexpr int kEditorId = 1001;
  static constexpr int kHistorySize = 32;
  static constexpr int kTimerMs = 50;
  static constexpr const char* kPrompt = "> ";
  static constexpr const char* kBusyText = "正在执行脚本";

  explicit CCommandView(QWidget* parent = nullptr);
  ~CCommandView() override;

  // Set by the main dialog after construction; the writer library's commander (when it has
  // one) reaches scripts through the pane's proxy.
  void SetOwner(IConsoleHost* owner);
  IConsoleHost* Owner() const { return m_owner.load(); }
  // What GetWriter hands out; the main dialog detaches it right before it releases the library.
  CWriterCommanderProxy& WriterProxy() { return m_writerProxy; }

  // 1, or 0 for a null text. Any thread (others through the UI bridge).
  int AppendOutput(const char* text);
  // Writes the prompt (after a line end when the text does not end with one) unless a console
  // command runs and force is 0; returns UpdateReadOnly's answer.
  int ShowPrompt(int force);
  // Appends the clipboard's lines and runs each completed one in turn.
  int PasteCommands();

  // The engine's state (2 running), read by the main dialog.
  int EngineState() const { return m_engineState.load(); }
  bool IsRunning() const { return m_running.load() != 0; }
  bool IsClosing() const { return m_closing.load() != 0; }
  // A console command or any script the engine runs.
  bool IsScriptRunning() const { return IsRunning() || EngineState() == VLS_STATE_RUNNING; }
  // How often the engine has reported a script's end; any thread.
  uint64_t ScriptEnds() const { return m_scriptEnds.load(); }
  // Safe from any thread.
  IScriptMessageReceiver* MessageReceiver() const { return m_receiver.load(); }
  void SetMessageReceiver(IScriptMessageReceiver* receiver) { m_receiver.store(receiver); }
  const CSourceEditorProxy& Editor() const { return m_editor; }
  const std::vector<STYLEDEFINE>& Rules() const { return m_rules; }
  const std::deque<std::string>& History() const { return m_history; }
  // How long WriteFile waits for its program to load.
  void SetLoadTimeout(uint32_t milliseconds) { m_loadTimeoutMs = milliseconds; }
  // The first prompt is written once per process; tests start over.
  static void ForgetFirstPrompt();
  // The console closes for good: it takes no more script commands, output or input, and the
  // engine is stopped, waiting at most timeoutMs (negative: no limit). False when the engine
  // has not stopped: its threads may still reach the console and the main dialog.
  [[nodiscard]] bool StopScripts(int timeoutMs);

  // IVLSSite.
  int SetState(int state) override;
  int CallUI(VLSREQUEST* request) override;
  int GetWriter(IWriterCommander** commander, uint32_t* writerId) override;
  void FreeMemory(char* text) override;

  // Runs a script command (the closing console frees it unrun and answers 1) and writes the
  // reply into the request when there is one and it is not empty.
  int OnScriptCall(std::unique_ptr<SCRIPTCALL> call, VLSREQUEST* request);
  // A script ended: the rest of its output, a prompt (for a script started elsewhere only when
  // its output took the last line) and for a console command a history entry.
  int OnScriptFinished();
  // A script started: the main dialog checks its toolbar again.
  void OnScriptStarted();
  // Runs the line that Enter completed.
  int OnExecuteLine(int hadFocus);
  int OnTimer();
  int UpdateReadOnly();

 signals:
  // The engine reported a script's start or end (on the UI thread).
  void ScriptStarted();
  void ScriptEnded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A new theme's palette: the styles and properties are set again, so the editor takes its
  // colours.
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  struct PASTED_LINE {
    std::string text;
    bool complete;
  };

  static LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool OnKey(int key, Qt::KeyboardModifiers modifiers);
  int InputStart() const;
  // Whether the last line begins with the prompt, so the operator's input goes after it.
  bool LastLineIsInput() const;
  bool EditorHasFocus() const;
  void SubmitLine(bool send);
  void RunCommand(const std::string& text);
  void EndRun();
  void SubmitPastedLines();
  const char* StepHistory(bool backwards);
  void AppendOnUiThread(const char* text);
  void PullOutput();
  void LoadViewConfig();
  void LoadLanguage();
  void ApplyStyleRules(int position);

  std::atomic<IConsoleHost*> m_owner{nullptr};
  CHostWindow m_host;
  CSourceEditorProxy m_editor;
  CMyEditorCtrl m_editorCtrl;
  std::vector<STYLEDEFINE> m_rules;
  std::atomic<int> m_closing{0};
  std::atomic<int> m_running{0};
  int m_submitted = 0;
  std::deque<std::string> m_history;
  int m_historyPosition = -1;
  bool m_timerGuard = false;
  QTimer m_timer;
  std::string m_lastCommand;
  std::atomic<int> m_engineState{0};
  std::atomic<uint64_t> m_scriptEnds{0};
  std::deque<PASTED_LINE> m_pasted;
  CWriterCommanderProxy m_writerProxy;
  bool m_engineLoaded = false;
  std::atomic<uint32_t> m_loadTimeoutMs;
  std::atomic<IScriptMessageReceiver*> m_receiver{nullptr};
};

}  // namespace velmora
