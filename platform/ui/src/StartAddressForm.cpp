/*
 * Lays out a list, a hexadecimal start address field and OK and Cancel buttons in a dialog
 * supplied by the caller. The dialog owns the widgets and the form only points to them, so the
 * form must not be used after the dialog is gone. SetEntries fills the list, and
 * StartAddressProblem gives the message for an unusable address or an empty string. The form does
 * not run that check itself when OK is clicked.
 */
#include "platform/ui/StartAddressForm.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

// A 32-bit address has at most eight digits.
constexpr int kMaxAddressDigits = 8;
constexpr int kAddressAlignment = 4;

// The digit's value, or -1 for a character that is no hexadecimal digit.
int HexadecimalValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  return -1;
}

bool IsHexadecimalDigit(QChar c) { return HexadecimalValue(c) >= 0; }

// Swallows typed characters that are not hexadecimal digits: returning true stops the key before
// the line edit sees it. Only key presses are examined, so text pasted from the clipboard is not
// filtered.
class CHexadecimalKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Keys that type nothing (arrows, Delete) and control characters (backspace, the
    // clipboard shortcuts) are no characters of the address.
    if (text.isEmpty() || !text.front().isPrint()) return false;
    return !std::all_of(text.begin(), text.end(), IsHexadecimalDigit);
  }
};

}  // namespace

CStartAddressForm::CStartAddressForm(QDialog& dialog, const QString& listPrompt) {
  auto* layout = new QVBoxLayout(&dialog);
  // A dialog of fixed size: the window manager draws it no resizing handle.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(8);
  fields->addWidget(new QLabel(listPrompt, &dialog), 0, 0);
  m_list = new QComboBox(&dialog);
  m_list->setMinimumWidth(180);
  fields->addWidget(m_list, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("起始地址："), &dialog), 1, 0);
  m_start = new QLineEdit(&dialog);
  m_start->setMaxLength(kMaxAddressDigits);
  KeepHexadecimalKeys(*m_start);
  fields->addWidget(m_start, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("(该起始地址为十六进制绝对地址)"), &dialog), 2, 1);
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_ok = new QPushButton(QStringLiteral("确定"), &dialog);
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("取消"), &dialog);
  for (QPushButton* button : {m_ok, m_cancel}) {
    button->setMinimumWidth(80);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  // accept is virtual, so a dialog that overrides it can check the input before closing.
  QObject::connect(m_ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(m_cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

void CStartAddressForm::SetEntries(QStringList entries) {
  entries.sort(Qt::CaseInsensitive);
  m_list->clear();
  m_list->addItems(entries);
  // Must follow addItems, which selects the first entry of an empty combo box. With -1 nothing is
  // preselected and the operator has to choose.
  m_list->setCurrentIndex(-1);
}

QString CStartAddressForm::StartAddressProblem(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("请输入16进制的起始地址");
  uint32_t value = 0;
  // Reading ends at the first character that is no digit: "12G4" is judged as 0x12, which is 18
  // and leaves 2, so it is refused. Longer input wraps at 32 bits, which does not change the
  // remainder by 4.
  for (const QChar c : text) {
    const int digit = HexadecimalValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value % kAddressAlignment != 0 ? QStringLiteral("起始地址为16进制，并且需要4字节对齐！") : QString();
}

void CStartAddressForm::KeepHexadecimalKeys(QLineEdit& edit) {
  // The filter is a child of the edit and is deleted with it.
  edit.installEventFilter(new CHexadecimalKeyFilter(&edit));
}

}  // namespace velmora
