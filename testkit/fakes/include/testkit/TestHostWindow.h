// The parent an editor window reports to in tests: a top-level layer window that records
// every WM_NOTIFY (with a copy of its text) and WM_COMMAND, answers the styling request, and
// keeps the hook it installs in editor windows. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/msg/window.h"
#include "velmora/SourceEditor.h"

namespace velmora {

class CTestHostWindow {
 public:
  struct Notification {
    SourceEditorNotification record;
    // The bytes the record pointed to: length bytes, or up to the NUL when length is 0.
    std::string text;
  };
  struct Command {
    int id;
    int code;
    HWND from;
  };

  CTestHostWindow();
  ~CTestHostWindow();
  CTestHostWindow(const CTestHostWindow&) = delete;
  CTestHostWindow& operator=(const CTestHostWindow&) = delete;

  HWND Handle() const { return m_window; }
  const std::vector<Notification>& Notifications() const { return m_notifications; }
  std::vector<UINT> NotificationCodes() const;
  const std::vector<Command>& Commands() const { return m_commands; }
  void Clear();

  // Called for every notification after it is recorded; it may send the editor messages
  // and write the record's answer fields.
  void OnNotification(std::function<void(SourceEditorNotification&)> reaction) {
    m_reaction = std::move(reaction);
  }
  // The styling request: the styler colours (position, length) and says whether it did;
  // when it did, the host answers wParam 1. Without a styler the request is left unanswered.
  void AnswerStylingWith(std::function<bool(int position, int length)> styler) {
    m_styler = std::move(styler);
  }

  // The hook: stored in the editor window's user data; it records the messages it sees and
  // handles those given to HandleInHook.
  void InstallHook(HWND editor);
  void HandleInHook(UINT message, LRESULT answer, bool callDefaultFirst = false);
  const std::vector<UINT>& HookedMessages() const { return m_hooked; }
  // The editor's own result when the hook called the default procedure first.
  LRESULT DefaultResult() const { return m_defaultResult; }

 private:
  struct HookRule {
    UINT message;
    LRESULT answer;
    bool callDefaultFirst;
  };

  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT Hook(HWND window, UINT message, WPARAM wParam, SourceEditorHookInfo* info);
  LRESULT Notified(SourceEditorNotification& record);

  HWND m_window = nullptr;
  std::vector<Notification> m_notifications;
  std::vector<Command> m_commands;
  std::function<void(SourceEditorNotification&)> m_reaction;
  std::function<bool(int, int)> m_styler;
  std::vector<HookRule> m_rules;
  std::vector<UINT> m_hooked;
  LRESULT m_defaultResult = 0;
};

}  // namespace velmora
