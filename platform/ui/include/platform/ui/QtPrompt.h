// The prompt on Qt: the kit's message box, Qt's file dialogs in the kit's theme, and the named
// dialogs and windows that dialog modules register. Every question is asked on the UI thread
// through the bridge, from whatever thread it comes; window updates are posted, not waited for.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

#include "platform/prompt.h"

class QDialog;

namespace velmora {

// A named dialog: runs on the UI thread with its JSON input, fills its JSON output and returns
// its result (IDOK, IDCANCEL, ...). Dialogs run modally through ExecBridgedModal.
using PromptDialogHandler = std::function<int(const std::string& jsonIn, std::string& jsonOut)>;

// Registers (or replaces) the dialog of this name; safe from any thread.
void RegisterPromptDialog(const std::string& name, PromptDialogHandler handler);
void UnregisterPromptDialog(const std::string& name);

// A named modeless window: made on the UI thread from its JSON input, shown by the prompt and
// fed the updates its opener posts, in order, while it lives. The prompt owns the dialog: it is
// deleted once it finished (closed by the operator, its opener or a shutdown).
struct PROMPT_WINDOW {
  QDialog* dialog = nullptr;
  std::function<void(const std::string& jsonUpdate)> update;
};
using PromptWindowFactory = std::function<PROMPT_WINDOW(const std::string& jsonIn)>;

// Registers (or replaces) the window of this name; safe from any thread.
void RegisterPromptWindow(const std::string& name, PromptWindowFactory factory);
void UnregisterPromptWindow(const std::string& name);

class CQtPrompt final : public IPrompt {
 public:
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  [[nodiscard]] bool AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) override;
  [[nodiscard]] bool AskFolder(const std::string& title, std::string& path) override;
  [[nodiscard]] int RunDialog(const std::string& name, const std::string& jsonIn,
                              std::string& jsonOut) override;
  [[nodiscard]] int OpenWindow(const std::string& name, const std::string& jsonIn) override;
  void PostWindowUpdate(int window, const std::string& jsonUpdate) override;
  bool IsWindowOpen(int window) override;
  void CloseWindow(int window) override;
};

// A filter of the form "text|pattern[;pattern]|...||" as Qt name filters ("text (patterns)");
// an entry without its pattern ends the list.
QStringList QtNameFilters(const std::string& filter);

}  // namespace velmora
