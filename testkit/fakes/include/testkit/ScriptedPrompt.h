// A prompt for tests: answers from a list prepared in advance (and, for named dialogs, by
// name) and records every question. Questions left without an answer get the cancel result.
// Windows open unless refused, record their updates and close when their opener or the test
// (as the operator) closes them. Safe to ask from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace velmora {

struct PROMPT_QUESTION {
  enum class Kind { MessageBox, File, Folder, Dialog, Window };
  Kind kind = Kind::MessageBox;
  std::string text;          // box text, folder title, dialog or window name
  std::string caption;       // box caption
  UINT type = 0;             // box type
  FILE_DIALOG_REQUEST file;  // file dialogs
  std::string input;         // start folder or the dialog's or window's JSON input
};

struct SCRIPTED_WINDOW {
  std::string name;
  std::string input;
  std::vector<std::string> updates;
  bool open = true;
  bool closedByOpener = false;
};

class CScriptedPrompt final : public IPrompt {
 public:
  // Queues the answer to the next question that no name answers: a box or dialog result,
  // or for file and folder questions IDOK with the chosen path (any other result cancels).
  // text is the path or the dialog's JSON output.
  void Answer(int result, std::string text = {});
  // Every later RunDialog of this name answers so, ahead of the list.
  void AnswerDialog(const std::string& name, int result, std::string jsonOut = {});
  std::vector<PROMPT_QUESTION> Asked() const;
  size_t UnusedAnswers() const;

  // Later windows do not open (OpenWindow answers 0, as a UI that cannot show them).
  void RefuseWindows(bool refuse);
  // The operator closes every window once it holds that many updates (0: as soon as it opens).
  void CloseWindowsAfter(size_t updates);
  void CloseWindowAsOperator(int window);
  // The handle of the window opened last (0 before any).
  int LastWindow() const;
  // A copy of the window's record (empty for an unknown handle).
  SCRIPTED_WINDOW Window(int window) const;

  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  [[nodiscard]] bool AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) override;
  [[nodiscard]] bool AskFolder(const std::string& title, std::string& path) override;
  [[nodiscard]] int RunDialog(const std::string& name, const std::string& jsonIn,
                              std::string& jsonOut) override;
  [[nodiscard]] int OpenWindow(const std::string& name, const std::string& jsonIn) override;
  void PostWindowUpdate(int window, const std::string& jsonUpdate) override;
  bool IsWindowOpen(int window) override;
  void CloseWindow(int window) override;

 private:
  struct Reply {
    int result;
    std::string text;
  };
  Reply Ask(PROMPT_QUESTION question, int cancelResult);

  mutable std::mutex m_mutex;
  std::deque<Reply> m_answers;
  std::map<std::string, Reply> m_dialogAnswers;
  std::vector<PROMPT_QUESTION> m_asked;
  std::map<int, SCRIPTED_WINDOW> m_windows;
  int m_lastWindow = 0;
  bool m_refuseWindows = false;
  // Updates after which the operator closes a window; none while unset.
  size_t m_closeAfter = SIZE_MAX;
};

}  // namespace velmora
