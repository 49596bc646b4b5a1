/*
 * Keeps the process-wide prompt through which code asks the user something. While none is
 * installed, CurrentPrompt falls back to a built-in one that answers at once as if the user had
 * cancelled, so callers need no null check.
 */
#include "platform/prompt.h"

#include <atomic>

namespace velmora {

namespace {

class CCancellingPrompt final : public IPrompt {
 public:
  int MessageBox(const std::string&, const std::string&, UINT type) override { return CancelResultOf(type); }
  bool AskFile(const FILE_DIALOG_REQUEST&, std::string&) override { return false; }
  bool AskFolder(const std::string&, std::string&) override { return false; }
  int RunDialog(const std::string&, const std::string&, std::string& jsonOut) override {
    jsonOut.clear();
    return IDCANCEL;
  }
  int OpenWindow(const std::string&, const std::string&) override { return 0; }
  void PostWindowUpdate(int, const std::string&) override {}
  bool IsWindowOpen(int) override { return false; }
  void CloseWindow(int) override {}
};

CCancellingPrompt g_cancellingPrompt;
std::atomic<IPrompt*> g_prompt{nullptr};

}  // namespace

// The mask strips icon and default-button flags, so MB_YESNO with an icon still gives IDNO. The
// result is always a button the box has: IDNO where there is no Cancel, IDOK for a plain message.
int CancelResultOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

// The reference outlives the atomic load, so a prompt that is being replaced must stay alive until
// callers already using it are done.
IPrompt& CurrentPrompt() {
  IPrompt* prompt = g_prompt.load();
  return prompt != nullptr ? *prompt : g_cancellingPrompt;
}

// Returns the previous prompt, null if none was set, so a caller can restore it later. Passing
// null brings back the cancelling prompt. Ownership stays with the caller.
IPrompt* SetCurrentPrompt(IPrompt* prompt) { return g_prompt.exchange(prompt); }

}  // namespace velmora
