// Login and logout: one login at a time, asked of the writer library (which checks it with the
// server), the user id remembered for the next start, the password kept in memory only; and
// the gate in front of every server operation.
#include <QEvent>
#include <QMouseEvent>

#include <string.h>

#include "common/JsonHelpers.h"
#include "console/LoginDlg.h"
#include "console/TavistoUxDlg.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "views/MyMenuButton.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// Keeps the login state in m_login under m_recordLock and copies account and password into
// m_placeholders when a server operation needs them. EnsureLogin is the central path: it shows the
// dialog only if no user is logged in, refreshes the placeholders and then starts the operation
// its mode names. Logging out has to clear both places.
constexpr char kLoginCaller[] = "TavistoUxDlg";
constexpr char kSeparator[] = "----------------------------------------------\r\n";
constexpr char kAccountPlaceholder[] = "$ACCOUNT$";
constexpr char kPasswordPlaceholder[] = "$PASSWORD$";

}  // namespace

// Clearing a string alone leaves its characters in memory. explicit_bzero overwrites them first
// and, unlike a plain memset, is not optimised away.
void CTavistoUxDlg::WipeText(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

// Nothing is stored before the library has accepted the login, so a failed attempt leaves the
// earlier login in force.
int CTavistoUxDlg::Login(const char* userId, const char* password, Json::Value& reply) {
  // 1.
  Json::Value request;
  request["cmd"] = "login";
  request["caller"] = kLoginCaller;
  request["user_id"] = userId != nullptr ? userId : "";
  request["user_pwd"] = password != nullptr ? password : "";
  const int result = CallWriter(m_pCommander, request, reply, false);
  // 3.
  if (result <= 0) {
    ShowRequestError(result, &reply);
    return result;
  }
  // 2.
  {
    std::lock_guard lock(m_recordLock);
    // Wiped before the assignment, which might otherwise move to a new buffer and leave the old
    // password behind.
    WipeText(m_login.password);
    m_login.userId = userId != nullptr ? userId : "";
    m_login.password = password != nullptr ? password : "";
    // Reset first, so that a reply without "customer" does not keep the previous user's data; -1
    // means no type is known.
    m_login.nCustomerType = -1;
    m_login.customerName.clear();
    if (reply.isObject() && reply.isMember("customer")) {
      const Json::Value& customer = reply["customer"];
      m_login.customerName = JsonToString(customer["name"]);
      m_login.nCustomerType = static_cast<int>(JsonToInt64(customer["type"]));
    }
  }
  // Runs after the lock is released, and on the UI thread because it changes controls.
  OnUiThread([this] {
    UpdateControlStates();
    UpdateLoginCaption();
  });
  return 1;
}

std::string CTavistoUxDlg::LoggedInUser() {
  std::lock_guard lock(m_recordLock);
  return m_login.userId;
}

int CTavistoUxDlg::CustomerType() {
  std::lock_guard lock(m_recordLock);
  return m_login.nCustomerType;
}

void CTavistoUxDlg::WipeLogin() {
  {
    std::lock_guard lock(m_recordLock);
    WipeText(m_login.password);
    m_login.userId.clear();
    m_login.customerName.clear();
    m_login.nCustomerType = -1;
  }
  // Uses find rather than the index operator, which would create an entry just to wipe it.
  if (auto placeholder = m_placeholders.find(kPasswordPlaceholder); placeholder != m_placeholders.end())
    WipeText(placeholder->second);
}

// Returns 1 with a user logged in, 0 after a cancelled dialog, and the invalid-argument result
// without a commander. Mode 1 goes on to the program selection, mode 2 to the firmware; mode 0
// only logs in.
int CTavistoUxDlg::EnsureLogin(int mode) {
  // 1.
  if (m_pCommander == nullptr) return InvalidArgument(0);
  // 2.
  if (LoggedInUser().empty()) {
    CLoginDlg login(*this, this);
    if (login.DoModal() != IDOK) return 0;
  }
  // 3.
  {
    std::lock_guard lock(m_recordLock);
    m_placeholders[kAccountPlaceholder] = m_login.userId;
    // The index operator creates an empty entry on first use, and WipeText accepts an empty text.
    WipeText(m_placeholders[kPasswordPlaceholder]);
    m_placeholders[kPasswordPlaceholder] = m_login.password;
  }
  // 4.
  if (mode == 1 || mode == 2) AppendOutput(kSeparator);
  if (mode == 1) SelectNetProgram();
  if (mode == 2) UpdateFirmware(true);
  // 5.
  return 1;
}

void CTavistoUxDlg::OnBnClickedLogin(int menuChoice) {
  // 1.
  if (menuChoice == kLogoutCommand) {
    // The remembered user id is removed even if nobody is logged in. The function then runs on to
    // EnsureLogin, so after a logout the login dialog opens.
    static_cast<void>(WriteSettingString(CLoginDlg::kSettingsSection, CLoginDlg::kLoginUidKey, ""));
    if (!LoggedInUser().empty()) {
      WipeLogin();
      UpdateControlStates();
      UpdateLoginCaption();
    }
  }
  // 2.
  static_cast<void>(EnsureLogin(0));
}

bool CTavistoUxDlg::eventFilter(QObject* watched, QEvent* event) {
  // A mouse press on the login button is its click: the kit's menu, then OnBnClickedLogin.
  if (watched == m_controls.value(kLoginId) && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    static_cast<CMyMenuButton*>(watched)->click();
    // Returning true consumes the press, so the button does not handle it a second time.
    return true;
  }
  return CVStyleDlg::eventFilter(watched, event);
}

}  // namespace velmora
