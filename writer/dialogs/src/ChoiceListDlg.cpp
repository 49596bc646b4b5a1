/*
 * Builds a dialog with a sorted choice list and, when asked for, a start-address field whose
 * content is checked before the dialog may close. Without that field the address pointer stays
 * null and acceptance needs no check.
 */
#include "writer/ChoiceListDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/ui/kit/KitMessageBox.h"

namespace velmora {

namespace {

constexpr int kMaxAddressDigits = 8;

}  // namespace

CChoiceListDlg::CChoiceListDlg(const SETUP& setup, QWidget* parent) : QDialog(parent) {
  setWindowTitle(setup.title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(setup.prompt, this));
  m_list = new QComboBox(this);
  QStringList items = setup.items;
  items.sort();
  m_list->addItems(items);
  layout->addWidget(m_list);
  if (setup.askStartAddress) {
    layout->addWidget(new QLabel(QStringLiteral("起始地址："), this));
    m_start = new QLineEdit(this);
    m_start->setMaxLength(kMaxAddressDigits);
    // Allows hex digits only, so neither a sign nor a "0x" prefix can be typed. With at most eight
    // digits the value cannot overflow the later conversion.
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
  // QDialog::accept is virtual, so the click still runs the address check of this class.
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CChoiceListDlg::accept() {
  if (m_start != nullptr) {
    const QString text = m_start->text();
    // Tested separately because empty text converts to 0, which would pass the alignment check.
    if (text.isEmpty()) {
      CKitMessageBox::Show(QStringLiteral("请输入16进制的起始地址"), QString(), MB_SYSTEMMODAL, this);
      return;
    }
    // "1002" is 4098 and leaves 2, so it is refused; "1004" is 4100 and passes.
    if (text.toULongLong(nullptr, 16) % 4 != 0) {
      CKitMessageBox::Show(QStringLiteral("起始地址为16进制，并且需要4字节对齐！"), QString(), MB_SYSTEMMODAL,
                           this);
      return;
    }
  }
  QDialog::accept();
}

}  // namespace velmora
