#include "writer/WriterDialogs.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include "platform/prompt.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "program/ProgramFileLoader.h"
#include "writer/ChoiceListDlg.h"

namespace velmora {

namespace {

QJsonObject ParseObject(const std::string& json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

std::string ToJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

int SelectChip(const std::string& jsonIn, std::string& jsonOut) {
  QStringList bodies;
  for (const QJsonValue& body : ParseObject(jsonIn).value(QStringLiteral("bodies")).toArray()) {
    if (!body.toString().isEmpty()) bodies << body.toString();
  }
  CChoiceListDlg dialog({QStringLiteral("BIN文件配置"), QStringLiteral("请选择芯片类型："), bodies,
                         QStringLiteral("确定"), true});
  if (ExecBridgedModal(dialog, QDialog::Rejected) != QDialog::Accepted) return IDCANCEL;
  jsonOut =
      ToJson({{QStringLiteral("body"), dialog.Choice()}, {QStringLiteral("start"), dialog.StartAddress()}});
  return IDOK;
}

int SelectPackage(const std::string& jsonIn, std::string& jsonOut) {
  QStringList packages;
  for (const QString& package :
       ParseObject(jsonIn).value(QStringLiteral("packages")).toString().split(u';')) {
    if (!package.trimmed().isEmpty()) packages << package.trimmed();
  }
  CChoiceListDlg dialog({QStringLiteral("选择封装"), QStringLiteral("请选择封装方法:"), packages,
                         QStringLiteral("选择"), false});
  if (ExecBridgedModal(dialog, QDialog::Rejected) != QDialog::Accepted) return IDCANCEL;
  jsonOut = ToJson({{QStringLiteral("package"), dialog.Choice()}});
  return IDOK;
}

}  // namespace

void RegisterWriterDialogs() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  RegisterPromptDialog(kSelectChipDialog, SelectChip);
  RegisterPromptDialog(kSelectPackageDialog, SelectPackage);
}

}  // namespace velmora
