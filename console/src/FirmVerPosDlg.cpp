/*
 * Asks whether new firmware comes from a local folder or from the server. m_nChoice carries the
 * answer both ways: it picks the button checked at the start and holds the user's choice after
 * IDOK.
 */
#include "console/FirmVerPosDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/resources.h"

namespace velmora {

namespace {

constexpr int kIconId = 179;

constexpr QSize kDialogSize(320, 160);
constexpr QRect kIconRect(16, 16, 32, 32);
constexpr QRect kTextRect(60, 16, 244, 22);
constexpr QRect kLocalRect(60, 46, 244, 22);
constexpr QRect kServerRect(60, 72, 244, 22);
constexpr QRect kOkRect(136, 116, 80, 28);
constexpr QRect kCancelRect(224, 116, 80, 28);

}  // namespace

CFirmVerPosDlg::CFirmVerPosDlg(QWidget* parent)
    : CVStyleDlg(parent),
      m_pLocal(new QRadioButton(QStringLiteral("本地磁盘目录"), this)),
      m_pServer(new QRadioButton(QStringLiteral("网络服务器"), this)),
      m_pOk(new QPushButton(QStringLiteral("确认"), this)),
      m_pCancel(new QPushButton(QStringLiteral("取消"), this)) {
  setWindowTitle(QStringLiteral("更新固件程序"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(kDialogSize);
  auto* icon = new QLabel(this);
  icon->setGeometry(kIconRect);
  icon->setPixmap(ResourceIcon(kIconId).pixmap(kIconRect.size()));
  (new QLabel(QStringLiteral("您想从哪里更新固件程序:"), this))->setGeometry(kTextRect);
  m_pLocal->setGeometry(kLocalRect);
  m_pServer->setGeometry(kServerRect);
  m_pOk->setGeometry(kOkRect);
  m_pOk->setDefault(true);
  m_pCancel->setGeometry(kCancelRect);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Any value of m_nChoice other than kServerChoice checks the local button, so one of the two is
// checked from the start.
bool CFirmVerPosDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  (m_nChoice == kServerChoice ? m_pServer : m_pLocal)->setChecked(true);
  return true;
}

void CFirmVerPosDlg::OnOK() {
  // Stored before the dialog ends, so the caller can read the choice as soon as it gets IDOK.
  m_nChoice = m_pServer->isChecked() ? kServerChoice : kLocalChoice;
  EndDialog(IDOK);
}

}  // namespace velmora
