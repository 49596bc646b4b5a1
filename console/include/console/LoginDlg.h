// The login dialog (dialog 103): a user id and a password for the program-management server,
// checked by the main dialog's login on OK. The user id of the last successful login is
// offered again; the password is never stored.
#pragma once

#include <string>

#include "views/VStyleDlg.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class IConsoleHost;

class CLoginDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kUserId = 1002;
  static constexpr int kPasswordId = 1004;
  static constexpr int kMaxTextLength = 32;
  // Where the last user id that logged in is kept.
  static constexpr char kSettingsSection[] = "Settings";
  static constexpr char kLoginUidKey[] = "LoginUid";

  // host logs in on OK; it outlives the dialog.
  explicit CLoginDlg(IConsoleHost& host, QWidget* parent = nullptr);
  ~CLoginDlg() override;

  QLineEdit* UserEdit() const { return m_pUser; }
  QLineEdit* PasswordEdit() const { return m_pPassword; }
  QPushButton* LoginButton() const { return m_pLogin; }
  QPushButton* CancelButton() const { return m_pCancel; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  IConsoleHost& m_host;
  QLabel* m_pUserLabel;
  QLineEdit* m_pUser;
  QLabel* m_pPasswordLabel;
  QLineEdit* m_pPassword;
  QPushButton* m_pLogin;
  QPushButton* m_pCancel;
};

}  // namespace velmora
