#include "platform/ui/QtPrompt.h"

#include <QApplication>
#include <QFileDialog>

#include <map>
#include <mutex>

#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitMessageBox.h"

namespace velmora {

namespace {

struct DialogRegistry {
  std::mutex mutex;
  std::map<std::string, PromptDialogHandler> handlers;
};

DialogRegistry& Registry() {
  static DialogRegistry registry;
  return registry;
}

PromptDialogHandler FindDialog(const std::string& name) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.handlers.find(name);
  return it == r.handlers.end() ? PromptDialogHandler() : it->second;
}

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// Qt's own dialog, not the desktop's, so it follows the kit's theme.
void PrepareDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setWindowModality(Qt::ApplicationModal);
}

bool AskFileOnUiThread(const FILE_DIALOG_REQUEST& request, std::string& path) {
  const bool save = request.mode == FileDialogMode::Save;
  QString title = Qs(request.title);
  if (title.isEmpty()) title = save ? QStringLiteral("另存为") : QStringLiteral("打开");
  QFileDialog dialog(QApplication::activeWindow(), title);
  PrepareDialog(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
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
  QFileDialog dialog(QApplication::activeWindow(), title.empty() ? QStringLiteral("选择文件夹") : Qs(title));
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

int CQtPrompt::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return CallOnUiThread(
      [&] { return CKitMessageBox::Show(Qs(text), Qs(caption), type, QApplication::activeWindow()); },
      CancelResultOf(type));
}

bool CQtPrompt::AskFile(const FILE_DIALOG_REQUEST& request, std::string& path) {
  std::string chosen;
  if (!CallOnUiThread([&] { return AskFileOnUiThread(request, chosen); }, false)) return false;
  path = std::move(chosen);
  return true;
}

bool CQtPrompt::AskFolder(const std::string& title, std::string& path) {
  std::string chosen = path;
  if (!CallOnUiThread([&] { return AskFolderOnUiThread(title, chosen); }, false)) return false;
  path = std::move(chosen);
  return true;
}

int CQtPrompt::RunDialog(const std::string& name, const std::string& jsonIn, std::string& jsonOut) {
  jsonOut.clear();
  const PromptDialogHandler handler = FindDialog(name);
  if (!handler) return -1;
  std::string out;
  const int result = CallOnUiThread([&] { return handler(jsonIn, out); }, IDCANCEL);
  jsonOut = std::move(out);
  return result;
}

QStringList QtNameFilters(const std::string& filter) {
  const QStringList fields = Qs(filter).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    const QString& text = fields[i];
    const QString patterns = fields[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
    if (text.isEmpty() || patterns.isEmpty()) break;
    filters << QStringLiteral("%1 (%2)").arg(text, patterns);
  }
  return filters;
}

}  // namespace velmora
