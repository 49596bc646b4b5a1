/*
 * Shows the login form, offers the stored user name and passes the typed credentials to the host.
 * OnInitDialog reads the stored name and picks the field to start in; OnOK checks both fields,
 * calls the host's Login and ends the dialog on a positive result. After any other result the
 * dialog stays open for another try.
 */
#include "console/LoginDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "views/ConsoleHost.h"
#include "views/WaitCursorGuard.h"

namespace velmora {

namespace {

constexpr QSize kDialogSize(320, 150);
constexpr QRect kUserLabelRect(20, 22, 90, 24);
constexpr QRect kUserRect(112, 22, 188, 24);
constexpr QRect kPasswordLabelRect(20, 58, 90, 24);
constexpr QRect kPasswordRect(112, 58, 188, 24);
constexpr QRect kLoginRect(132, 104, 80, 28);
constexpr QRect kCancelRect(220, 104, 80, 28);
constexpr uint32_t kWaitCursorHoldMs = 100;

void Warn(const char* text) {
  static_cast<void>(CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONWARNING));
}

}  // namespace

CLoginDlg::CLoginDlg(IConsoleHost& host, QWidget* parent)
    : CVStyleDlg(parent),
      m_host(host),
      m_pUserLabel(new QLabel(QStringLiteral("用户名(&n):"), this)),
      m_pUser(new QLineEdit(this)),
      m_pPasswordLabel(new QLabel(QStringLiteral("密码(&p):"), this)),
      m_pPassword(new QLineEdit(this)),
      m_pLogin(new QPushButton(QStringLiteral("登录"), this)),
      m_pCancel(new QPushButton(QStringLiteral("取消"), this)) {
  setWindowTitle(QStringLiteral("登录芯片程序管理系统"));
  setFixedSize(kDialogSize);
  m_pUserLabel->setGeometry(kUserLabelRect);
  m_pUserLabel->setBuddy(m_pUser);
  m_pUser->setGeometry(kUserRect);
  m_pUser->setMaxLength(kMaxTextLength);
  m_pPasswordLabel->setGeometry(kPasswordLabelRect);
  m_pPasswordLabel->setBuddy(m_pPassword);
  m_pPassword->setGeometry(kPasswordRect);
  m_pPassword->setMaxLength(kMaxTextLength);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pLogin->setGeometry(kLoginRect);
  m_pLogin->setDefault(true);
  m_pCancel->setGeometry(kCancelRect);
  connect(m_pLogin, &QPushButton::clicked, this, &CLoginDlg::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &CLoginDlg::reject);
}

// The typed password goes with the dialog.
CLoginDlg::~CLoginDlg() { m_pPassword->clear(); }

bool CLoginDlg::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  const std::string user = GetSettingString(kSettingsSection, kLoginUidKey, "");
  m_pUser->setText(QString::fromStdString(user));
  // With a name already filled in, just the password is left to type.
  if (user.empty()) {
    m_pUser->setFocus();
  } else {
    m_pPassword->setFocus();
  }
  return true;
}

void CLoginDlg::OnOK() {
  // 1.
  const std::string user = m_pUser->text().trimmed().toStdString();
  // Both texts are trimmed before the checks, so a field of blanks counts as empty, and a password
  // reaches the host without its outer blanks.
  std::string password = m_pPassword->text().trimmed().toStdString();
  // 2.
  if (user.empty()) {
    Warn("请输入用户名!");
    m_pUser->setFocus();
    return;
  }
  // 3.
  if (password.empty()) {
    Warn("请输入用户密码!");
    m_pPassword->setFocus();
    return;
  }
  // 4.
  int result = 0;
  {
    // The wait cursor guard lives as long as the login call; the end of the block releases it
    // before the result is handled.
    CWaitCursorGuard wait(kWaitCursorHoldMs);
    Json::Value reply;
    result = m_host.Login(user.c_str(), password.c_str(), reply);
  }
  std::fill(password.begin(), password.end(), '\0');
  // 5.
  if (result > 0) {
    // Stored after the host has accepted the name, so a failed try does not replace the one
    // offered next time.
    static_cast<void>(WriteSettingString(kSettingsSection, kLoginUidKey, user.c_str()));
    m_pPassword->clear();
    EndDialog(IDOK);
    return;
  }
  // The name stays in its field; just the password has to be typed again.
  m_pPassword->clear();
  m_pPassword->setFocus();
}

}  // namespace velmora
