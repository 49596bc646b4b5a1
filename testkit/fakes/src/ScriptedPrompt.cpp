/*
 * Plays the user at message boxes, pickers, dialogs and windows, giving scripted answers and
 * recording what was asked. The blocking questions each build a PROMPT_QUESTION and pass it to
 * Ask, which picks the reply. Windows take no answer: they live in m_windows by handle, collecting
 * updates until something closes them. The lock guards this shared state; Ask takes it itself, so
 * the question methods call it without holding it.
 */
#include "testkit/ScriptedPrompt.h"

#include <utility>

namespace velmora {

void CScriptedPrompt::Answer(int result, std::string text) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back({result, std::move(text)});
}

void CScriptedPrompt::AnswerDialog(const std::string& name, int result, std::string jsonOut) {
  std::lock_guard lock(m_mutex);
  m_dialogAnswers[name] = {result, std::move(jsonOut)};
}

std::vector<PROMPT_QUESTION> CScriptedPrompt::Asked() const {
  std::lock_guard lock(m_mutex);
  return m_asked;
}

size_t CScriptedPrompt::UnusedAnswers() const {
  std::lock_guard lock(m_mutex);
  return m_answers.size();
}

// A named dialog answer is copied and stays, so it serves each later run of that dialog; a queued
// answer is used up by one question of whatever kind. With neither, the reply is cancelResult with
// empty text.
CScriptedPrompt::Reply CScriptedPrompt::Ask(PROMPT_QUESTION question, int cancelResult) {
  std::lock_guard lock(m_mutex);
  Reply reply{cancelResult, {}};
  const auto named = m_dialogAnswers.find(question.text);
  if (question.kind == PROMPT_QUESTION::Kind::Dialog && named != m_dialogAnswers.end()) {
    reply = named->second;
  } else if (!m_answers.empty()) {
    reply = std::move(m_answers.front());
    m_answers.pop_front();
  }
  m_asked.push_back(std::move(question));
  return reply;
}

int CScriptedPrompt::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  PROMPT_QUESTION q;
  q.kind = PROMPT_QUESTION::Kind::MessageBox;
  q.text = text;
  q.caption = caption;
  q.type = type;
  return Ask(std::move(q), CancelResultOf(type)).result;
}

bool CScriptedPrompt::AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) {
  PROMPT_QUESTION q;
  q.kind = PROMPT_QUESTION::Kind::File;
  q.text = request.title;
  q.file = request;
  Reply reply = Ask(std::move(q), IDCANCEL);
  // On any result but IDOK the caller's path stays as it was.
  if (reply.result != IDOK) return false;
  path = std::move(reply.text);
  return true;
}

bool CScriptedPrompt::AskFolder(const std::string& title, std::string& path) {
  PROMPT_QUESTION q;
  q.kind = PROMPT_QUESTION::Kind::Folder;
  q.text = title;
  q.input = path;
  Reply reply = Ask(std::move(q), IDCANCEL);
  if (reply.result != IDOK) return false;
  path = std::move(reply.text);
  return true;
}

int CScriptedPrompt::RunDialog(const std::string& name, const std::string& jsonIn, std::string& jsonOut) {
  PROMPT_QUESTION q;
  q.kind = PROMPT_QUESTION::Kind::Dialog;
  q.text = name;
  q.input = jsonIn;
  Reply reply = Ask(std::move(q), IDCANCEL);
  // Unlike the path pickers, this hands over the text whatever the result, so an unanswered dialog
  // empties jsonOut.
  jsonOut = std::move(reply.text);
  return reply.result;
}

void CScriptedPrompt::RefuseWindows(bool refuse) {
  std::lock_guard lock(m_mutex);
  m_refuseWindows = refuse;
}

void CScriptedPrompt::CloseWindowsAfter(size_t updates) {
  std::lock_guard lock(m_mutex);
  m_closeAfter = updates;
  for (auto& [handle, window] : m_windows) {
    if (window.updates.size() >= updates) window.open = false;
  }
}

void CScriptedPrompt::CloseWindowAsOperator(int window) {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(window);
  if (it != m_windows.end()) it->second.open = false;
}

int CScriptedPrompt::LastWindow() const {
  std::lock_guard lock(m_mutex);
  return m_lastWindow;
}

SCRIPTED_WINDOW CScriptedPrompt::Window(int window) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(window);
  return it == m_windows.end() ? SCRIPTED_WINDOW{} : it->second;
}

int CScriptedPrompt::OpenWindow(const std::string& name, const std::string& jsonIn) {
  std::lock_guard lock(m_mutex);
  PROMPT_QUESTION q;
  q.kind = PROMPT_QUESTION::Kind::Window;
  q.text = name;
  q.input = jsonIn;
  m_asked.push_back(std::move(q));
  // A refused window is still recorded as asked but takes no handle, so LastWindow keeps its
  // earlier value.
  if (m_refuseWindows) return 0;
  SCRIPTED_WINDOW& window = m_windows[++m_lastWindow];
  window.name = name;
  window.input = jsonIn;
  // With a limit of 0 the window must start closed, since PostWindowUpdate checks the limit only
  // after storing an update.
  window.open = m_closeAfter != 0;
  return m_lastWindow;
}

void CScriptedPrompt::PostWindowUpdate(int window, const std::string& jsonUpdate) {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(window);
  if (it == m_windows.end() || !it->second.open) return;
  it->second.updates.push_back(jsonUpdate);
  // The update that reaches the limit is kept: with a limit of 2, the second is stored and closes
  // the window, and a third is dropped above.
  if (it->second.updates.size() >= m_closeAfter) it->second.open = false;
}

bool CScriptedPrompt::IsWindowOpen(int window) {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(window);
  return it != m_windows.end() && it->second.open;
}

void CScriptedPrompt::CloseWindow(int window) {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(window);
  if (it == m_windows.end()) return;
  // Set only while the window is open, so one closed earlier by the operator or the limit is not
  // put down to its opener.
  if (it->second.open) it->second.closedByOpener = true;
  it->second.open = false;
}

}  // namespace velmora
