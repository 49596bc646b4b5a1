/*
 * Asks the operator for one chip or all of them. The constructor builds the controls and wires
 * their signals, OnInitDialog fills the list, and OnOK turns the choice into m_nResult: a
 * zero-based chip index, or -1 when no single listed chip is chosen. m_bTyped carries from the
 * signals to OnOK whether the text was typed since the selection last changed.
 */
#include "console/SelChipDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

CSelChipDlg::CSelChipDlg(int chipCount, QWidget* parent)
    : CVStyleDlg(parent),
      m_nChipCount(chipCount),
      m_list(new QComboBox(this)),
      m_all(new QCheckBox(QStringLiteral("选择所有"), this)),
      m_ok(new QPushButton(QStringLiteral("确认"), this)) {
  setWindowTitle(QStringLiteral("选择芯片"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  m_list->setEditable(true);
  m_list->setInsertPolicy(QComboBox::NoInsert);
  m_list->setMinimumWidth(140);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(10);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(8);
  fields->addWidget(new QLabel(QStringLiteral("芯片编号:"), this), 0, 0);
  fields->addWidget(m_list, 0, 1);
  fields->addWidget(m_all, 1, 1);
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  m_ok->setDefault(true);
  for (QPushButton* button : {m_ok, cancel}) {
    button->setMinimumWidth(80);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_all, &QCheckBox::toggled, this, [this](bool all) { m_list->setEnabled(!all); });
  // textEdited fires for the user's own edits, not when a selection changes the text, so picking
  // an entry does not set the flag.
  connect(m_list->lineEdit(), &QLineEdit::textEdited, this, [this] { m_bTyped = true; });
  connect(m_list, &QComboBox::currentIndexChanged, this, [this] { m_bTyped = false; });
}

bool CSelChipDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  // Entries count from 1 for the reader while the item data counts from 0: "芯片 3" carries 2.
  for (int i = 1; i <= m_nChipCount; ++i) m_list->addItem(QStringLiteral("芯片 %1").arg(i), i - 1);
  m_list->setCurrentIndex(m_nChipCount > 0 ? 0 : -1);
  return true;
}

void CSelChipDlg::OnOK() {
  const int index = m_bTyped ? -1 : m_list->currentIndex();
  // -1 covers the ticked box, typed text and an empty list alike.
  m_nResult = m_all->isChecked() || index < 0 ? -1 : m_list->itemData(index).toInt();
  EndDialog(IDOK);
}

}  // namespace velmora
