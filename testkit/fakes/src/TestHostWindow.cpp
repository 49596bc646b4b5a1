/*
 * Gives an editor control a parent window that records the notifications and commands sent to it,
 * and can also hook the editor's own messages. Procedure finds its host through a pointer kept in
 * the window, while Hook finds it through the process-wide map that InstallHook fills. Rules added
 * with HandleInHook decide which hooked messages are answered here, and the styler and reaction
 * callbacks can act on a notification while the editor waits.
 */
#include "testkit/TestHostWindow.h"

#include <cstring>
#include <map>

namespace velmora {

namespace {

constexpr const char* kClass = "SETestHostWindow";

// Editor windows whose hook belongs to which host.
std::map<HWND, CTestHostWindow*>& Hooked() {
  static std::map<HWND, CTestHostWindow*> hooked;
  return hooked;
}

}  // namespace

CTestHostWindow::CTestHostWindow() {
  static const bool registered = [] {
    WNDCLASSEX windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    // Room for the host pointer at offset 0, which Procedure reads back. Until the constructor
    // stores it, messages fall through to DefWindowProc.
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.lpszClassName = kClass;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    return RegisterClassEx(&windowClass) != 0;
  }();
  if (!registered) return;
  m_window = CreateWindowEx(0, kClass, "test host", WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                            nullptr);
  SetWindowLongPtr(m_window, 0, reinterpret_cast<LONG_PTR>(this));
}

CTestHostWindow::~CTestHostWindow() {
  // InstallHook's function pointer stays in an editor that outlives its host; with the entry
  // erased, Hook finds no host and returns 0.
  for (auto it = Hooked().begin(); it != Hooked().end();) {
    it = it->second == this ? Hooked().erase(it) : std::next(it);
  }
  if (m_window != nullptr) {
    // Cleared first so that messages sent during destruction do not reach a host being torn down.
    SetWindowLongPtr(m_window, 0, 0);
    DestroyWindow(m_window);
  }
}

std::vector<UINT> CTestHostWindow::NotificationCodes() const {
  std::vector<UINT> codes;
  for (const Notification& n : m_notifications) codes.push_back(n.record.code);
  return codes;
}

void CTestHostWindow::Clear() {
  m_notifications.clear();
  m_commands.clear();
  m_hooked.clear();
}

void CTestHostWindow::InstallHook(HWND editor) {
  Hooked()[editor] = this;
  SetWindowLongPtr(editor, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&Hook));
}

void CTestHostWindow::HandleInHook(UINT message, LRESULT answer, bool callDefaultFirst) {
  m_rules.push_back({message, answer, callDefaultFirst});
}

LRESULT CTestHostWindow::Notified(SourceEditorNotification& record) {
  // Taken before the styler or reaction can change the record. The text is copied by length when
  // that is above 0, otherwise up to its terminating zero.
  Notification copy{record, {}};
  if (record.text != nullptr) {
    copy.text =
        record.length > 0 ? std::string(record.text, static_cast<size_t>(record.length)) : record.text;
  }
  m_notifications.push_back(copy);
  if (record.code == EDN_RANGE_STYLING_REQUEST && m_styler && m_styler(record.position, record.length)) {
    record.wParam = 1;
  }
  if (m_reaction) m_reaction(record);
  return 0;
}

LRESULT CTestHostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<CTestHostWindow*>(GetWindowLongPtr(window, 0));
  if (host != nullptr && message == WM_NOTIFY && lParam != 0) {
    return host->Notified(*reinterpret_cast<SourceEditorNotification*>(lParam));
  }
  if (host != nullptr && message == WM_COMMAND) {
    host->m_commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT CTestHostWindow::Hook(HWND window, UINT message, WPARAM wParam, SourceEditorHookInfo* info) {
  auto it = Hooked().find(window);
  if (it == Hooked().end()) return 0;
  CTestHostWindow& host = *it->second;
  host.m_hooked.push_back(message);
  // The first rule for the message wins; without one, info->handled is left alone.
  for (const HookRule& rule : host.m_rules) {
    if (rule.message != message) continue;
    if (rule.callDefaultFirst) {
      host.m_defaultResult = info->defaultProcedure(window, message, wParam, info->lParam);
    }
    info->handled = 1;
    return rule.callDefaultFirst ? host.m_defaultResult : rule.answer;
  }
  return 0;
}

}  // namespace velmora
