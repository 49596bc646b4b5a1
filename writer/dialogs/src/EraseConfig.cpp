/*
 * Lets the operator choose chip or page erase while the reset pin's setting is shown beside it.
 * The two constructors with fewer parameters delegate to a third, which builds the widgets.
 * OnInitDialog then sets defaults from m_nMode and corrects them from the flags and indices in
 * m_body. OnOK turns the checked buttons into m_nEraseChoice and m_nResetLevel for the caller.
 */
#include "writer/EraseConfig.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

// Starts m_nEraseChoice at 0, where the form with a mode starts it at 1; the value stands until
// OnOK runs.
CEraseConfig::CEraseConfig(const BODY_INFO& body, QWidget* parent) : CEraseConfig(body, 0, kNoMode, parent) {}

CEraseConfig::CEraseConfig(const BODY_INFO& body, int32_t mode, QWidget* parent)
    : CEraseConfig(body, 1, mode, parent) {}

CEraseConfig::CEraseConfig(const BODY_INFO& body, int32_t eraseChoice, int32_t mode, QWidget* parent)
    : CKitDialog(parent), m_nEraseChoice(eraseChoice), m_nMode(mode), m_body(body) {
  setWindowTitle(QStringLiteral("配置"));
  EnableVisualManagerStyle(true, true);
  // Radio buttons under one parent exclude one another, so separate group boxes keep the erase
  // choice and the reset level independent.
  auto* erase = new QGroupBox(QStringLiteral("擦除选项"), this);
  m_chipErase = new QRadioButton(QStringLiteral("全片擦除"), erase);
  m_pageErase = new QRadioButton(QStringLiteral("页面擦除"), erase);
  auto* eraseLayout = new QHBoxLayout(erase);
  eraseLayout->addWidget(m_chipErase);
  eraseLayout->addWidget(m_pageErase);
  eraseLayout->addStretch();
  auto* reset = new QGroupBox(QStringLiteral("reset脚功能"), this);
  m_low = new QRadioButton(QStringLiteral("低电平"), reset);
  m_high = new QRadioButton(QStringLiteral("高电平"), reset);
  m_unused = new QRadioButton(QStringLiteral("不启用"), reset);
  auto* resetLayout = new QHBoxLayout(reset);
  for (QRadioButton* level : {m_low, m_high, m_unused}) {
    // The chip sets the level; the operator only sees it.
    level->setEnabled(false);
    resetLayout->addWidget(level);
  }
  resetLayout->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(erase);
  layout->addWidget(reset);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("确认"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Later steps override earlier ones: the mode's default, then visibility from the body, then the
// selection. In mode 1 the page button is hidden, yet EnablePageErase 1 shows it again.
bool CEraseConfig::OnInitDialog() {
  if (m_nMode == 1) {
    m_pageErase->hide();
    m_chipErase->setChecked(true);
  } else if (m_nMode == 0) {
    m_pageErase->setChecked(true);
  } else {
    m_chipErase->setChecked(true);
  }
  m_low->setChecked(true);

  if (m_body.EnableChipErase == 0 || m_body.EnableChipErase == 1)
    m_chipErase->setVisible(m_body.EnableChipErase == 1);
  if (m_body.EnablePageErase == 0 || m_body.EnablePageErase == 1)
    m_pageErase->setVisible(m_body.EnablePageErase == 1);

  // When just one kind is enabled, it wins over SelectEraseIndex; with both or neither, an index
  // other than 0 or 1 leaves the mode's default.
  if (m_body.EnableChipErase == 0 && m_body.EnablePageErase == 1) {
    m_pageErase->setChecked(true);
  } else if (m_body.EnableChipErase == 1 && m_body.EnablePageErase == 0) {
    m_chipErase->setChecked(true);
  } else if (m_body.SelectEraseIndex == 0) {
    m_chipErase->setChecked(true);
  } else if (m_body.SelectEraseIndex == 1) {
    m_pageErase->setChecked(true);
  }

  QRadioButton* const levels[] = {m_low, m_high, m_unused};
  // An index outside 0 to 2 leaves the low level checked. Index 2 checks m_unused, which OnOK
  // reports as 3.
  if (m_body.SelectResetIndex >= 0 && m_body.SelectResetIndex <= 2)
    levels[m_body.SelectResetIndex]->setChecked(true);
  return true;
}

void CEraseConfig::OnOK() {
  m_nResetLevel = m_low->isChecked() ? 1 : m_high->isChecked() ? 2 : 3;
  // Hidden by this dialog, not merely not yet on screen.
  if (!m_chipErase->isHidden() && m_chipErase->isChecked()) {
    // The numbering is the reverse of SelectEraseIndex: index 0 checks chip erase, reported as 1,
    // and index 1 checks page erase, reported as 0.
    m_nEraseChoice = 1;
  } else if (!m_pageErase->isHidden() && m_pageErase->isChecked()) {
    m_nEraseChoice = 0;
  } else {
    // Reached when the checked button is hidden, as in mode 1 with SelectEraseIndex 1 and both
    // enable flags -1.
    m_nEraseChoice = 1;
  }
  EndDialog(IDOK);
}

}  // namespace velmora
