/*
 * Lets the operator pick one entry from a list, in one variant together with a hexadecimal start
 * address, and exposes this as two named prompt dialogs that speak JSON. RegisterChoiceListDialogs
 * puts both handlers in the prompt registry, from which CQtPrompt::RunDialog fetches them by name
 * and runs them on the UI thread. A handler reads its list from the input object, runs the dialog
 * modally and writes its output only when the dialog was accepted.
 */
#include "platform/ui/ChoiceListDlg.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitMessageBox.h"

namespace velmora {

namespace {

constexpr int kMaxAddressDigits = 8;

// Malformed text and JSON that is no object both give an empty object, so the handlers then see an
// empty list instead of an error.
QJsonObject ParseObject(const std::string& json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

std::string ToJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

int SelectChip(const std::string& jsonIn, std::string& jsonOut) {
  QStringList bodies;
  for (const QJsonValue& body : ParseObject(jsonIn).value(QStringLiteral("bodies")).toArray()) {
    // toString() gives an empty string for values that are not strings, so numbers and nulls are
    // dropped here too.
    if (!body.toString().isEmpty()) bodies << body.toString();
  }
  CChoiceListDlg dialog({QStringLiteral("BIN文件配置"), QStringLiteral("请选择芯片类型："), bodies,
                         QStringLiteral("确定"), true});
  // A bridge that no longer accepts calls answers Rejected without showing the dialog, so a
  // shutdown looks like a cancel and jsonOut stays untouched.
  if (ExecBridgedModal(dialog, QDialog::Rejected) != QDialog::Accepted) return IDCANCEL;
  jsonOut =
      ToJson({{QStringLiteral("body"), dialog.Choice()}, {QStringLiteral("start"), dialog.StartAddress()}});
  return IDOK;
}

int SelectPackage(const std::string& jsonIn, std::string& jsonOut) {
  QStringList packages;
  for (const QString& package :
       ParseObject(jsonIn).value(QStringLiteral("packages")).toString().split(u';')) {
    // Splitting keeps empty parts and blanks: "A; B;;" gives "A", " B" and two empty strings, of
    // which "A" and "B" remain.
    if (!package.trimmed().isEmpty()) packages << package.trimmed();
  }
  CChoiceListDlg dialog({QStringLiteral("选择封装"), QStringLiteral("请选择封装方法:"), packages,
                         QStringLiteral("选择"), false});
  if (ExecBridgedModal(dialog, QDialog::Rejected) != QDialog::Accepted) return IDCANCEL;
  jsonOut = ToJson({{QStringLiteral("package"), dialog.Choice()}});
  return IDOK;
}

}  // namespace

CChoiceListDlg::CChoiceListDlg(const SETUP& setup, QWidget* parent) : QDialog(parent) {
  setWindowTitle(setup.title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(setup.prompt, this));
  m_list = new QComboBox(this);
  QStringList items = setup.items;
  // Sorts case-sensitively, so "Z" comes before "a". The combo box preselects the first entry of
  // the sorted list.
  items.sort();
  m_list->addItems(items);
  layout->addWidget(m_list);
  // Only this variant creates m_start; accept() checks that pointer to decide whether there is an
  // address to validate.
  if (setup.askStartAddress) {
    layout->addWidget(new QLabel(QStringLiteral("起始地址："), this));
    m_start = new QLineEdit(this);
    m_start->setMaxLength(kMaxAddressDigits);
    m_start->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), m_start));
    layout->addWidget(m_start);
    layout->addWidget(new QLabel(QStringLiteral("(该起始地址为十六进制绝对地址)"), this));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_ok = new QPushButton(setup.okText, this);
  m_ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // QDialog::accept is virtual, so the click ends up in the override below and its address checks.
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returning without calling QDialog::accept keeps the dialog open, so the operator can correct the
// address after the message.
void CChoiceListDlg::accept() {
  if (m_start != nullptr) {
    const QString text = m_start->text();
    if (text.isEmpty()) {
      CKitMessageBox::Show(QStringLiteral("请输入16进制的起始地址"), QString(), MB_SYSTEMMODAL, this);
      return;
    }
    // "1002" is 4098, which leaves 2 and is refused; "1004" is 4100 and passes. Eight digits at
    // most cannot overflow the 64-bit value.
    if (text.toULongLong(nullptr, 16) % 4 != 0) {
      CKitMessageBox::Show(QStringLiteral("起始地址为16进制，并且需要4字节对齐！"), QString(), MB_SYSTEMMODAL,
                           this);
      return;
    }
  }
  QDialog::accept();
}

void RegisterChoiceListDialogs() {
  RegisterPromptDialog("SelectChip", SelectChip);
  RegisterPromptDialog("SelectPackage", SelectPackage);
}

}  // namespace velmora
