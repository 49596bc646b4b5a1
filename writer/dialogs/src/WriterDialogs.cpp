/*
 * Connects the writer's dialogs to the prompt system, which addresses them by name and exchanges
 * JSON text with them. RegisterWriterDialogs enters one function per dialog. Such a function reads
 * its request, runs the dialog modally, writes the answer as compact JSON and returns the dialog's
 * result. The write monitor differs: it is handed over as a window together with a function that
 * feeds it updates.
 */
#include "writer/WriterDialogs.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <string>

#include "platform/prompt.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "program/BodyInfo.h"
#include "program/ProgramFileLoader.h"
#include "writer/DownloadConfig.h"
#include "writer/EraseConfig.h"
#include "writer/FacIdDlg.h"
#include "writer/LibraryDialogs.h"
#include "writer/SelectChipDlg.h"
#include "writer/SelectPackageDlg.h"
#include "writer/WriteMonitorWnd.h"

namespace velmora {

namespace {

// Text that is not valid JSON, or not an object, gives an empty object, so the callers go on with
// their defaults instead of failing.
QJsonObject ParseObject(const std::string& json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

std::string ToJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The fallback also covers members of the wrong type: "showOption" given as the string "0" or as
// false yields absent, which is 1 in DownloadConfig. A fraction such as 1.5 yields absent as well.
int32_t Number(const QJsonObject& object, const char* name, int32_t absent) {
  const QJsonValue value = object.value(QLatin1String(name));
  return value.isDouble() ? static_cast<int32_t>(value.toInteger(absent)) : absent;
}

// Entries that are empty or not strings are left out of the list. The answer is written after IDOK
// alone; otherwise jsonOut stays untouched.
int SelectChip(const std::string& jsonIn, std::string& jsonOut) {
  QStringList bodies;
  for (const QJsonValue& body : ParseObject(jsonIn).value(QStringLiteral("bodies")).toArray()) {
    if (!body.toString().isEmpty()) bodies << body.toString();
  }
  portavix::CSelectChipDlg dialog(bodies);
  const int result = dialog.DoModal();
  if (result == IDOK) {
    jsonOut = ToJson({{QStringLiteral("body"), dialog.m_strBodyName},
                      {QStringLiteral("start"), dialog.m_strStartAddress}});
  }
  return result;
}

int SelectPackage(const std::string& jsonIn, std::string& jsonOut) {
  CSelectPackageDlg dialog(ParseObject(jsonIn).value(QStringLiteral("packages")).toString());
  const int result = dialog.DoModal();
  if (result == IDOK) jsonOut = ToJson({{QStringLiteral("package"), dialog.m_strPackage}});
  return result;
}

int DownloadConfig(const std::string& jsonIn, std::string& jsonOut) {
  const QJsonObject in = ParseObject(jsonIn);
  CDownloadConfig dialog;
  // A missing flag counts as 1, so a request has to send 0 to turn one off. The flags must be set
  // before DoModal to take effect in the dialog.
  dialog.m_nShowApp = Number(in, "showApplication", 1);
  dialog.m_nShowOption = Number(in, "showOption", 1);
  dialog.m_nShowDecrypt = Number(in, "showDecrypt", 1);
  const int result = dialog.DoModal();
  // The states count whatever the answer (a cancel keeps what a decrypt click read).
  jsonOut = ToJson({{QStringLiteral("downloadApplication"), dialog.m_nDownloadApp},
                    {QStringLiteral("downloadBoot"), dialog.m_nDownloadBoot},
                    {QStringLiteral("downloadOption"), dialog.m_nDownloadOption},
                    {QStringLiteral("decrypt"), dialog.m_nDecrypt}});
  return result;
}

int EraseConfig(const std::string& jsonIn, std::string& jsonOut) {
  const QJsonObject in = ParseObject(jsonIn);
  // A missing member becomes -1, which lies outside the values CEraseConfig tests for, so the
  // dialog keeps its own default there. Filling in 0 instead would hide an erase button or select
  // the first entry.
  BODY_INFO body;
  body.EnableChipErase = Number(in, "enableChipErase", -1);
  body.EnablePageErase = Number(in, "enablePageErase", -1);
  body.SelectEraseIndex = Number(in, "selectEraseIndex", -1);
  body.SelectResetIndex = Number(in, "selectResetIndex", -1);
  // Without a mode, the dialog's first form.
  const std::unique_ptr<CEraseConfig> dialog =
      in.contains(QStringLiteral("mode"))
          ? std::make_unique<CEraseConfig>(body, Number(in, "mode", CEraseConfig::kNoMode))
          : std::make_unique<CEraseConfig>(body);
  const int result = dialog->DoModal();
  if (result == IDOK) {
    jsonOut = ToJson({{QStringLiteral("erase"), dialog->m_nEraseChoice},
                      {QStringLiteral("reset"), dialog->m_nResetLevel}});
  }
  return result;
}

// The request is ignored because the dialog starts from its saved settings.
int FacId(const std::string&, std::string& jsonOut) {
  CFacIdDlg dialog;
  const int result = dialog.DoModal();
  if (result == IDOK) {
    jsonOut = ToJson({{QStringLiteral("facId"), dialog.m_strFacId},
                      {QStringLiteral("printer"), dialog.m_strPrinter},
                      {QStringLiteral("autoPrint"), dialog.m_nAutoPrint},
                      {QStringLiteral("interval"), dialog.m_nInterval},
                      {QStringLiteral("width"), dialog.m_nWidth},
                      {QStringLiteral("height"), dialog.m_nHeight}});
  }
  return result;
}

// The window gets no parent here, and the update function holds its bare address, so that function
// must not be called once the window is destroyed.
PROMPT_WINDOW WriteMonitor(const std::string&) {
  auto* window = new CWriteMonitorWnd;
  return {window, [window](const std::string& update) { window->ApplyUpdate(update); }};
}

}  // namespace

// Call this after the application object exists. Widgets need a QApplication; with none, or with a
// plain QCoreApplication, nothing is registered.
void RegisterWriterDialogs() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  RegisterPromptDialog(kSelectChipDialog, SelectChip);
  RegisterPromptDialog(kSelectPackageDialog, SelectPackage);
  RegisterPromptDialog(kDownloadConfigDialog, DownloadConfig);
  RegisterPromptDialog(kEraseConfigDialog, EraseConfig);
  RegisterPromptDialog(kFacIdDialog, FacId);
  RegisterPromptWindow(kWriteMonitorWindow, WriteMonitor);
}

}  // namespace velmora
