// The command pane (control 1002), first form: an empty pane without a script engine, so every
// script run answers 0 and nothing ever runs. It carries what the main dialog reads of a
// script console: the running flag, the engine state and a script's message receiver.
#pragma once

#include <QWidget>

#include <atomic>

namespace velmora {

// Takes the messages of a running script instead of a box.
class IScriptMessageReceiver {
 public:
  virtual void OnScriptMessage(const char* text) = 0;

 protected:
  ~IScriptMessageReceiver() = default;
};

class CCommandView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kControlId = 1002;
  // The engine state that counts as running too.
  static constexpr int kEngineRunning = 2;

  explicit CCommandView(QWidget* parent = nullptr);

  // A visible child of parent; owner hears the pane (the main dialog).
  bool Create(QWidget* parent, QObject* owner);
  QObject* Owner() const { return m_pOwner; }

  // Safe from any thread.
  bool IsRunning() const { return m_bRunning.load(); }
  int EngineState() const { return m_nEngineState.load(); }
  // The running flag or engine state 2.
  bool IsScriptRunning() const { return IsRunning() || EngineState() == kEngineRunning; }
  IScriptMessageReceiver* MessageReceiver() const { return m_pReceiver.load(); }
  void SetMessageReceiver(IScriptMessageReceiver* receiver) { m_pReceiver.store(receiver); }

  // Without an editor window: nothing to show.
  bool HasEditor() const { return false; }
  void AppendOutput(const char* text);
  void ShowPrompt();

 signals:
  // A script run ended (the running flag went off).
  void ScriptEnded();

 protected:
  // What the engine reports: the running flag and its state; turning the flag off ends the
  // run.
  void SetRunState(bool running, int engineState);

 private:
  QObject* m_pOwner = nullptr;
  std::atomic<bool> m_bRunning{false};
  std::atomic<int> m_nEngineState{0};
  std::atomic<IScriptMessageReceiver*> m_pReceiver{nullptr};
};

// The script engine's entries; without an engine library both answer 0 and run nothing.
int RunScriptString(const char* text);
int RunScriptFile(const char* path);

}  // namespace velmora
