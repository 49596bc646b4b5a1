/*
 * Shows message boxes, file and folder choosers, named dialogs and named windows for callers on
 * any thread. Calls that need an answer go through CallOnUiThread with a fallback result, while
 * window updates and closes are posted and return at once. Dialog handlers and window factories
 * are found by name in mutex-guarded registries, so they must be registered before RunDialog or
 * OpenWindow asks for them. An opened window gets a handle into a shared table, through which
 * later calls find it.
 */
#include "platform/ui/QtPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitMessageBox.h"

namespace velmora {

namespace {

struct DialogRegistry {
  std::mutex mutex;
  std::map<std::string, PromptDialogHandler> handlers;
};

// A function-local static is built on first use, so registration works even from another file's
// static initialiser.
DialogRegistry& Registry() {
  static DialogRegistry registry;
  return registry;
}

// Returns a copy, so the lock is released before the handler runs. A dialog may stay open for
// long, and holding the mutex meanwhile would block every registration and lookup.
PromptDialogHandler FindDialog(const std::string& name) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.handlers.find(name);
  return it == r.handlers.end() ? PromptDialogHandler() : it->second;
}

struct WindowRegistry {
  std::mutex mutex;
  std::map<std::string, PromptWindowFactory> factories;
};

WindowRegistry& Windows() {
  static WindowRegistry registry;
  return registry;
}

PromptWindowFactory FindWindow(const std::string& name) {
  WindowRegistry& r = Windows();
  std::lock_guard lock(r.mutex);
  const auto it = r.factories.find(name);
  return it == r.factories.end() ? PromptWindowFactory() : it->second;
}

// One open window. Its dialog and update are touched on the UI thread only; its opener reads
// whether it still shows.
struct OpenWindowEntry {
  std::atomic<bool> open{true};
  // Becomes null once the dialog is deleted, so a late update or close can tell that there is
  // nothing left to act on.
  QPointer<QDialog> dialog;
  std::function<void(const std::string&)> update;
};

// Maps handles to windows. Handles count up from 1, which keeps them apart from the 0 and -1 that
// OpenWindow returns on failure. An entry outlives its finished window and leaves the table only
// through CloseWindow.
struct OpenWindowTable {
  std::mutex mutex;
  int lastHandle = 0;
  std::map<int, std::shared_ptr<OpenWindowEntry>> entries;
};

OpenWindowTable& OpenWindows() {
  static OpenWindowTable table;
  return table;
}

std::shared_ptr<OpenWindowEntry> FindOpenWindow(int window) {
  OpenWindowTable& t = OpenWindows();
  std::lock_guard lock(t.mutex);
  const auto it = t.entries.find(window);
  return it == t.entries.end() ? nullptr : it->second;
}

// Builds the window, shows it and enters it in the table; 0 means the factory made no dialog or
// the bridge refused to show it.
int OpenWindowOnUiThread(const PromptWindowFactory& factory, const std::string& jsonIn) {
  const PROMPT_WINDOW made = factory(jsonIn);
  if (made.dialog == nullptr) return 0;
  auto entry = std::make_shared<OpenWindowEntry>();
  entry->dialog = made.dialog;
  entry->update = made.update;
  QDialog* dialog = made.dialog;
  // The connection holds its own reference to the entry, so the flag can still be cleared after
  // CloseWindow has taken the entry out of the table. Deletion is deferred because the dialog is
  // still emitting the signal at this point.
  QObject::connect(dialog, &QDialog::finished, dialog, [entry, dialog] {
    entry->open.store(false);
    dialog->deleteLater();
  });
  if (!ShowBridgedWindow(*dialog)) {
    // The window was never shown, so finished will not fire and nothing else would delete it.
    delete dialog;
    return 0;
  }
  OpenWindowTable& t = OpenWindows();
  std::lock_guard lock(t.mutex);
  const int handle = ++t.lastHandle;
  t.entries[handle] = std::move(entry);
  return handle;
}

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// The window a question comes from: the modal dialog the operator is in, else the active
// window. The active window alone lags behind a dialog that has just closed (a file chooser)
// and may be none: the question then opened unowned, behind a dialog that stays on top and
// that took no clicks while the question waited.
QWidget* QuestionOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Qt's own dialog, not the desktop's, so it follows the kit's theme; above its owner.
void PrepareDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setWindowModality(Qt::ApplicationModal);
  // An owner that stays on top would otherwise cover its own file dialog.
  if (StaysOnTop(dialog.parentWidget())) dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
}

bool AskFileOnUiThread(const FILE_DIALOG_REQUEST& request, std::string& path) {
  const bool save = request.mode == FileDialogMode::Save;
  QString title = Qs(request.title);
  if (title.isEmpty()) title = save ? QStringLiteral("另存为") : QStringLiteral("打开");
  QFileDialog dialog(QuestionOwner(), title);
  PrepareDialog(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening must pick an existing one.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Qs(request.defaultExt));
  if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.fileName.empty()) dialog.selectFile(Qs(request.fileName));
  if (ExecBridgedModal(dialog, QDialog::Rejected) != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  path = chosen.first().toStdString();
  return true;
}

bool AskFolderOnUiThread(const std::string& title, std::string& path) {
  QFileDialog dialog(QuestionOwner(), title.empty() ? QStringLiteral("选择文件夹") : Qs(title));
  PrepareDialog(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!path.empty()) dialog.setDirectory(Qs(path));
  if (ExecBridgedModal(dialog, QDialog::Rejected) != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  path = chosen.first().toStdString();
  return true;
}

}  // namespace

// Registering a name again replaces its earlier handler.
void RegisterPromptDialog(const std::string& name, PromptDialogHandler handler) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  r.handlers[name] = std::move(handler);
}

void UnregisterPromptDialog(const std::string& name) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  r.handlers.erase(name);
}

void RegisterPromptWindow(const std::string& name, PromptWindowFactory factory) {
  WindowRegistry& r = Windows();
  std::lock_guard lock(r.mutex);
  r.factories[name] = std::move(factory);
}

void UnregisterPromptWindow(const std::string& name) {
  WindowRegistry& r = Windows();
  std::lock_guard lock(r.mutex);
  r.factories.erase(name);
}

// If the question cannot be put on the UI thread, the caller gets the cancel answer that fits the
// buttons in type.
int CQtPrompt::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return CallOnUiThread([&] { return CKitMessageBox::Show(Qs(text), Qs(caption), type, QuestionOwner()); },
                        CancelResultOf(type));
}

bool CQtPrompt::AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) {
  // The choice goes into a local first, so path keeps its old value when the operator cancels or
  // the call does not run.
  std::string chosen;
  if (!CallOnUiThread([&] { return AskFileOnUiThread(request, chosen); }, false)) return false;
  path = std::move(chosen);
  return true;
}

bool CQtPrompt::AskFolder(const std::string& title, std::string& path) {
  // Starts from the caller's path, because the chooser opens in that folder when it is not empty.
  std::string chosen = path;
  if (!CallOnUiThread([&] { return AskFolderOnUiThread(title, chosen); }, false)) return false;
  path = std::move(chosen);
  return true;
}

// Returns -1 for an unknown name, otherwise the handler's result, with IDCANCEL as the fallback.
// jsonOut is cleared first, so no earlier answer survives in it.
int CQtPrompt::RunDialog(const std::string& name, const std::string& jsonIn, std::string& jsonOut) {
  jsonOut.clear();
  const PromptDialogHandler handler = FindDialog(name);
  if (!handler) return -1;
  std::string out;
  const int result = CallOnUiThread([&] { return handler(jsonIn, out); }, IDCANCEL);
  jsonOut = std::move(out);
  return result;
}

// Returns a positive handle, 0 when the window did not open, or -1 for an unknown name. It waits
// for the window to be shown, not for it to be closed.
int CQtPrompt::OpenWindow(const std::string& name, const std::string& jsonIn) {
  const PromptWindowFactory factory = FindWindow(name);
  if (!factory) return -1;
  return CallOnUiThread([&] { return OpenWindowOnUiThread(factory, jsonIn); }, 0);
}

// Returns before the update is applied, so the posted work keeps its own copy of the text and a
// reference to the entry. The window may close in between, hence the second check on the UI
// thread.
void CQtPrompt::PostWindowUpdate(int window, const std::string& jsonUpdate) {
  std::shared_ptr<OpenWindowEntry> entry = FindOpenWindow(window);
  if (entry == nullptr || !entry->open.load()) return;
  // Refused only at shutdown, which closes the window anyway.
  static_cast<void>(PostToUiThread([entry = std::move(entry), jsonUpdate] {
    if (entry->dialog && entry->update) entry->update(jsonUpdate);
  }));
}

bool CQtPrompt::IsWindowOpen(int window) {
  const std::shared_ptr<OpenWindowEntry> entry = FindOpenWindow(window);
  return entry != nullptr && entry->open.load();
}

// Takes the entry out of the table at once, so IsWindowOpen is false for this handle even before
// the dialog has closed. An unknown or already closed handle is ignored. The lock ends before the
// post, so the table mutex is not held while the bridge takes its own.
void CQtPrompt::CloseWindow(int window) {
  std::shared_ptr<OpenWindowEntry> entry;
  {
    OpenWindowTable& t = OpenWindows();
    std::lock_guard lock(t.mutex);
    const auto it = t.entries.find(window);
    if (it == t.entries.end()) return;
    entry = std::move(it->second);
    t.entries.erase(it);
  }
  // A refused post means a shutdown, which rejected the window already.
  static_cast<void>(PostToUiThread([entry = std::move(entry)] {
    if (entry->dialog) entry->dialog->reject();
  }));
}

// Turns pairs of text and patterns separated by bars into Qt's form: "Images|*.bmp;*.png|All|*.*|"
// becomes "Images (*.bmp *.png)" and "All (*.*)". The trailing bar leaves a fifth, unpaired field,
// which the loop bound skips.
QStringList QtNameFilters(const std::string& filter) {
  const QStringList fields = Qs(filter).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    const QString& text = fields[i];
    const QString patterns = fields[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
    // An empty text or pattern field ends the list, so a closing double bar works as a terminator.
    if (text.isEmpty() || patterns.isEmpty()) break;
    // Both values go in with one arg() call, so a "%2" inside the text is not taken for a
    // placeholder.
    filters << QStringLiteral("%1 (%2)").arg(text, patterns);
  }
  return filters;
}

}  // namespace velmora
