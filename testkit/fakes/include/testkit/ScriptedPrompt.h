// A prompt for tests: answers from a list prepared in advance (and, for named dialogs, by
// name) and records every question. Questions left without an answer get the cancel result.
// Safe to ask from any thread.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace velmora {

struct PROMPT_QUESTION {
  enum class Kind { MessageBox, File, Folder, Dialog };
  Kind kind = Kind::MessageBox;
  std::string text;          // box text, folder title or dialog name
  std::string caption;       // box caption
  UINT type = 0;             // box type
  FILE_DIALOG_REQUEST file;  // file dialogs
  std::string input;         // start folder or the dialog's JSON input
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

  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  [[nodiscard]] bool AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) override;
  [[nodiscard]] bool AskFolder(const std::string& title, std::string& path) override;
  [[nodiscard]] int RunDialog(const std::string& name, const std::string& jsonIn,
                              std::string& jsonOut) override;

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
};

}  // namespace velmora
