// The prompt on Qt: the kit's message box, Qt's file dialogs in the kit's theme, and the named
// dialogs that dialog modules register. Every question is asked on the UI thread through the
// bridge, from whatever thread it comes.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

#include "platform/prompt.h"

namespace velmora {

// A named dialog: runs on the UI thread with its JSON input, fills its JSON output and returns
// its result (IDOK, IDCANCEL, ...). Dialogs run modally through ExecBridgedModal.
using PromptDialogHandler = std::function<int(const std::string& jsonIn, std::string& jsonOut)>;

// Registers (or replaces) the dialog of this name; safe from any thread.
void RegisterPromptDialog(const std::string& name, PromptDialogHandler handler);
void UnregisterPromptDialog(const std::string& name);

class CQtPrompt final : public IPrompt {
 public:
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  [[nodiscard]] bool AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) override;
  [[nodiscard]] bool AskFolder(const std::string& title, std::string& path) override;
  [[nodiscard]] int RunDialog(const std::string& name, const std::string& jsonIn,
                              std::string& jsonOut) override;
};

// A filter of the form "text|pattern[;pattern]|...||" as Qt name filters ("text (patterns)");
// an entry without its pattern ends the list.
QStringList QtNameFilters(const std::string& filter);

}  // namespace velmora
