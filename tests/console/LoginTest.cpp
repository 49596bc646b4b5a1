/*
 * Checks how the main window logs a user in and out, and what it remembers, shows and sends on the
 * way. LoginTest works against a commander with prepared replies and recorded requests, while
 * ServerLoginTest loads the real writer library and lets it talk to a server in the test process.
 * The login dialog is modal and blocks the call that opens it, so a ModalDialogWatcher is set up
 * first and its callback fills in, checks and ends the dialog. EnsureLogin takes a mode: 0 only
 * logs in, 1 goes on to the network program and 2 to the server's firmware list.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ShellFixture.h"
#include "console/FirmVerSelDlg.h"
#include "console/LoginDlg.h"
#include "console/WriterLibrary.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "testkit/PmServer.h"
#include "testkit/WaitUntil.h"
#include "views/MyMenuButton.h"
#include "views/ScriptEngine.h"

namespace velmora {

namespace shelltest {

namespace {

std::string LoginUid() {
  return GetSettingString(CLoginDlg::kSettingsSection, CLoginDlg::kLoginUidKey, "<none>");
}

// Types the two texts into the dialog and presses "登录".
void TypeAndLogin(CLoginDlg& login, const char* user, const char* password) {
  // click() runs the button's handlers before it returns, so callers can check the outcome on the
  // next line.
  login.UserEdit()->setText(QString::fromUtf8(user));
  login.PasswordEdit()->setText(QString::fromUtf8(password));
  login.LoginButton()->click();
}

class LoginTest : public ShellTest {
 protected:
  QString LoginCaption() {
    return static_cast<CMyMenuButton*>(m_dialog->Control(CTavistoUxDlg::kLoginId))->text();
  }
  // Counts the login commands that reached the commander, which shows whether a refused or
  // cancelled login was sent after all.
  size_t LoginRequests() { return m_commander.RequestsOf("login").size(); }
};

// The real writer library, logging in at the test server.
class ServerLoginTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    // A failed start here ends SetUp, and the test body is then not run.
    ASSERT_TRUE(m_server.Start());
    Json::Value customer;
    customer["name"] = "示例客户";
    customer["type"] = 2;
    m_server.Catalogue().AddAccount({"demo", "demo123", customer});
  }
  // The server is named after the start, whose update check must not reach it.
  CTavistoUxDlg& OpenWithLibrary() {
    // The window gets the library through this factory, loaded from the folder of the built
    // binaries, in place of the commander with prepared replies.
    CTavistoUxDlg& dialog = Open(QuietTimers(), [](IWComUser* user, IWriterCommander** commander) {
      return CreateWriterCommanderFrom(BinaryFolder(), kWriterLibraryName, user, commander);
    });
    SetConfigValue(kConfigGlobal, kConfigHomeUrl, m_server.BaseUrl().c_str());
    return dialog;
  }

  testkit::CPmServer m_server;
};

TEST_F(ServerLoginTest, ALoginFillsCustomerTitleAndTheRememberedUserButNeverStoresThePassword) {
  CTavistoUxDlg& dialog = OpenWithLibrary();
  ModalDialogWatcher<CLoginDlg> watcher([](CLoginDlg& login) {
    EXPECT_EQ(login.windowTitle(), QStringLiteral("登录芯片程序管理系统"));
    EXPECT_EQ(login.UserEdit()->text(), QString());
    // The blanks around both texts are deliberate: the checks below expect "demo" and "demo123",
    // so both must be trimmed before they are sent and kept.
    TypeAndLogin(login, "  demo ", " demo123");
  });
  // 0 is a plain click on the button; the menu's logout comes through the same method with
  // kLogoutCommand.
  dialog.OnBnClickedLogin(0);
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_EQ(dialog.LoggedInUser(), "demo");
  EXPECT_EQ(dialog.Login().customerName, "示例客户");
  EXPECT_EQ(dialog.CustomerType(), 2);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora 烧录工具 - 示例客户"));
  EXPECT_EQ(LoginCaption(), QStringLiteral("demo"));
  EXPECT_EQ(LoginUid(), "demo");
  EXPECT_EQ(dialog.Placeholders().at("$ACCOUNT$"), "demo");
  EXPECT_EQ(dialog.Placeholders().at("$PASSWORD$"), "demo123");
  EXPECT_TRUE(Output().contains(QStringLiteral("用户demo登录成功!")));
  EXPECT_TRUE(m_prompt.Asked().empty());
  // The settings file is searched as raw text, so the password would be found under whatever key
  // it was stored. Finding the user first proves that the file was written and read; without that,
  // the missing password would prove nothing.
  std::ifstream settings(ProfileFilePath(kWriterProfile), std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("demo"), std::string::npos);
  EXPECT_EQ(stored.find("demo123"), std::string::npos);

  // The next login offers the remembered user and waits in the password.
  CLoginDlg next(dialog);
  // Shown without its own event loop, so the test goes on at once. focusWidget() names the field
  // that holds the focus inside the dialog even if the window isn't active.
  next.show();
  EXPECT_EQ(next.UserEdit()->text(), QStringLiteral("demo"));
  EXPECT_EQ(next.focusWidget(), next.PasswordEdit());
}

TEST_F(ServerLoginTest, AFailedLoginEmptiesAndFocusesThePasswordAndKeepsTheDialogOpen) {
  CTavistoUxDlg& dialog = OpenWithLibrary();
  ModalDialogWatcher<CLoginDlg> watcher([&](CLoginDlg& login) {
    TypeAndLogin(login, "demo", "wrong");
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.UserEdit()->text(), QStringLiteral("demo"));
    EXPECT_EQ(login.PasswordEdit()->text(), QString());
    EXPECT_EQ(login.focusWidget(), login.PasswordEdit());
    // The refused login left the dialog open, so it must be cancelled for EnsureLogin to return,
    // with 0 for not logged in.
    login.CancelButton()->click();
  });
  EXPECT_EQ(dialog.EnsureLogin(0), 0);
  EXPECT_EQ(watcher.Seen(), 1);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_FALSE(m_prompt.Asked()[0].text.empty());
  EXPECT_EQ(dialog.LoggedInUser(), "");
  EXPECT_EQ(LoginUid(), "<none>");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora 烧录工具 - 未登录"));
  // The placeholder doesn't exist at all before a first login; after a logout it exists but is
  // empty.
  EXPECT_EQ(dialog.Placeholders().count("$PASSWORD$"), 0u);
}

// A script's login is inside the real library, stalled by the server, when the window closes:
// the close waits for the login to end before it releases the library.
TEST_F(ServerLoginTest, ClosingDuringAScriptsStalledLoginReleasesTheLibraryAfterIt) {
  CTavistoUxDlg& dialog = OpenWithLibrary();
  m_server.InjectFault(testkit::PmFault::kStall);
  // Counted before the script starts, so that the wait below ends once the script's request has
  // arrived at the server.
  const size_t before = m_server.Requests().size();
  static_cast<void>(
      RunScriptString("local r = vls.call('LOGIN', {userid = 'demo', pwd = 'demo123'}) print('login', r)"));
  ASSERT_TRUE(RunEventsUntil([&] { return m_server.Requests().size() > before; }));
  // A stall the server has not begun yet would miss a single release: it is released until
  // the window has closed.
  std::atomic<bool> closed{false};
  // close() keeps this thread until the login has ended, so the stall has to be released from
  // another one. It first waits for IsClosing, since an earlier release could let the login finish
  // before the close begins.
  std::thread server([&] {
    EXPECT_TRUE(testkit::WaitUntil([&] { return dialog.IsClosing(); }));
    EXPECT_TRUE(testkit::WaitUntil([&] {
      m_server.ReleaseStalls();
      return closed.load();
    }));
  });
  dialog.close();
  // The flag must be set before the join, as it is what ends the releasing loop.
  closed = true;
  server.join();
  // The library is gone once the window has closed, and the login that ended during the close
  // logged nobody in.
  EXPECT_EQ(dialog.Commander(), nullptr);
  EXPECT_EQ(dialog.LoggedInUser(), "");
}

struct BlankRow {
  const char* name;
  const char* user;
  const char* password;
  const char* warning;
  // The id of the edit that must have the focus after the refusal, so that the user can correct it
  // at once.
  int focus;
};

TEST_F(LoginTest, BlankTextsAreRefusedBeforeAnythingIsSent) {
  CTavistoUxDlg& dialog = Open();
  const BlankRow rows[] = {
      {"user id of blanks", "   ", "pw", "请输入用户名!", CLoginDlg::kUserId},
      {"password of blanks", "op7", "  ", "请输入用户密码!", CLoginDlg::kPasswordId},
  };
  for (const BlankRow& row : rows) {
    SCOPED_TRACE(row.name);
    ModalDialogWatcher<CLoginDlg> watcher([&](CLoginDlg& login) {
      TypeAndLogin(login, row.user, row.password);
      EXPECT_TRUE(login.isVisible());
      EXPECT_EQ(login.focusWidget(),
                row.focus == CLoginDlg::kUserId ? login.UserEdit() : login.PasswordEdit());
      login.reject();
    });
    EXPECT_EQ(dialog.EnsureLogin(0), 0);
    ASSERT_FALSE(m_prompt.Asked().empty());
    // The questions of both rows add up in the same list, so the newest one is checked.
    EXPECT_EQ(m_prompt.Asked().back().text, row.warning);
    EXPECT_EQ(m_prompt.Asked().back().type, MB_OK | MB_ICONWARNING);
  }
  EXPECT_EQ(LoginRequests(), 0u);
  // At most 32 characters are taken.
  CLoginDlg login(dialog);
  // 40 characters are offered and the edit cuts them to 32.
  login.UserEdit()->setText(QString(40, QLatin1Char('u')));
  EXPECT_EQ(login.UserEdit()->text().size(), 32);
}

TEST_F(LoginTest, TheLoginRequestGoesToTheManagerWithoutATarget) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // A return of 1 with errorCode 0 is a successful login; the reply deliberately has no customer,
  // which gives the defaults checked below.
  m_commander.SetReply("login", 1, R"({"errorCode":0})");
  Json::Value reply;
  EXPECT_EQ(dialog.Login("op7", "pw", reply), 1);
  const auto requests = m_commander.Requests();
  // The text lists the request's members completely, so a target would show up here. The call must
  // also be synchronous, as Login returns its result.
  EXPECT_EQ(RequestMembers(requests.back().json), "caller=TavistoUxDlg;cmd=login;user_id=op7;user_pwd=pw;");
  EXPECT_FALSE(requests.back().async);
  // Without a customer: no name, type -1, the title ends in " - ".
  EXPECT_EQ(dialog.CustomerType(), -1);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora 烧录工具 - "));
  // A refused login changes nothing and shows the main program's text.
  m_commander.SetReply("login", -45, std::nullopt);
  EXPECT_EQ(dialog.Login("op8", "pw", reply), -45);
  EXPECT_EQ(dialog.LoggedInUser(), "op7");
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "请先登录服务器!");
}

// Regression: a press while logged out dropped the login menu with only a greyed "注销",
// and the login dialog came only after the menu was closed.
TEST_F(LoginTest, APressWhileLoggedOutOpensTheLoginDialogAndLoggedInTheLogoutMenu) {
  CTavistoUxDlg& dialog = Open();
  auto* button = static_cast<CMyMenuButton*>(dialog.Control(CTavistoUxDlg::kLoginId));
  int menus = 0;
  QTimer menuCloser;
  // An open menu keeps the mouse click from returning, so the timer closes it from within the
  // menu's own event loop and counts it. It runs during the login dialog too, where a menu would
  // be counted just the same.
  QObject::connect(&menuCloser, &QTimer::timeout, [&menus] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++menus;
      popup->close();
    }
  });
  menuCloser.start(5);
  ModalDialogWatcher<CLoginDlg> watcher([](CLoginDlg& login) { login.reject(); });
  QTest::mouseClick(button, Qt::LeftButton);
  // Logged out, the click must lead straight to the dialog without any menu.
  EXPECT_EQ(menus, 0);
  EXPECT_EQ(watcher.Seen(), 1);

  m_commander.SetReply("login", 1, R"({"errorCode":0})");
  Json::Value reply;
  ASSERT_EQ(dialog.Login("op7", "pw", reply), 1);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(menus, 1) << "the logout menu";
  EXPECT_EQ(watcher.Seen(), 1) << "a logged-in user is not asked again";
}

TEST_F(LoginTest, LogoutForgetsTheUserAndOpensAnEmptyLogin) {
  CTavistoUxDlg& dialog = Open();
  m_commander.SetReply("login", 1, R"({"errorCode":0,"customer":{"name":"客户","type":1}})");
  Json::Value reply;
  ASSERT_EQ(dialog.Login("op7", "secret", reply), 1);
  // The remembered user is written by the test itself, so that the logout has something to clear.
  ASSERT_TRUE(WriteSettingString(CLoginDlg::kSettingsSection, CLoginDlg::kLoginUidKey, "op7"));
  // For a user already logged in this opens no dialog but fills the placeholders, which the next
  // check reads.
  ASSERT_EQ(dialog.EnsureLogin(0), 1);
  EXPECT_EQ(dialog.Placeholders().at("$PASSWORD$"), "secret");
  QAction* logout = dialog.LoginMenu()->actions()[0];
  EXPECT_TRUE(logout->isEnabled());

  // The callback runs while the logout is still under way: user field and title must already be
  // reset when the dialog opens, not only after it closes.
  ModalDialogWatcher<CLoginDlg> watcher([&](CLoginDlg& login) {
    EXPECT_EQ(login.UserEdit()->text(), QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora 烧录工具 - 未登录"));
    login.reject();
  });
  dialog.OnBnClickedLogin(CTavistoUxDlg::kLogoutCommand);
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_EQ(dialog.LoggedInUser(), "");
  EXPECT_EQ(dialog.Login().password, "");
  EXPECT_EQ(dialog.Login().customerName, "");
  // at() throws for a missing key, so this also shows that the placeholder is kept and only
  // emptied.
  EXPECT_EQ(dialog.Placeholders().at("$PASSWORD$"), "");
  EXPECT_EQ(LoginUid(), "");
  EXPECT_EQ(LoginCaption(), QStringLiteral("点击登录..."));
  EXPECT_FALSE(logout->isEnabled());
  // The one request is the login at the start; the logout itself sends no login command.
  EXPECT_EQ(LoginRequests(), 1u);
}

TEST_F(LoginTest, ALoggedInUserIsNotAskedAgainAndModeOneGoesOnToTheNetworkProgram) {
  CTavistoUxDlg& dialog = Open();
  m_commander.SetReply("login", 1, R"({"errorCode":0})");
  Json::Value reply;
  ASSERT_EQ(dialog.Login("op7", "pw", reply), 1);
  ModalDialogWatcher<CLoginDlg> watcher([](CLoginDlg& login) { login.reject(); });
  EXPECT_EQ(dialog.EnsureLogin(0), 1);
  EXPECT_EQ(Output(), QString());
  // Mode 1 writes the separator and asks for the program, which needs a writer.
  EXPECT_EQ(dialog.EnsureLogin(1), 1);
  EXPECT_EQ(Output(), QString::fromUtf8(kSeparator));
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "请先连接烧录器!");
  // A plain click while logged in only refreshes the placeholders.
  dialog.OnBnClickedLogin(0);
  EXPECT_EQ(watcher.Seen(), 0);
}

TEST_F(LoginTest, ModeTwoGoesOnToTheFirmwareOfTheServer) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  m_commander.SetReply("login", 1, R"({"errorCode":0})");
  Json::Value reply;
  ASSERT_EQ(dialog.Login("op7", "pw", reply), 1);
  ModalDialogWatcher<CFirmVerSelDlg> versions([](CFirmVerSelDlg& choice) { choice.reject(); });
  // Rejecting the firmware choice doesn't change the result either, since the login stands.
  EXPECT_EQ(dialog.EnsureLogin(2), 1);
  EXPECT_EQ(versions.Seen(), 1);
  EXPECT_EQ(Output(), QString::fromUtf8(kSeparator));
  EXPECT_EQ(m_commander.RequestsOf("ListFirmVer").size(), 1u) << "the server's list";
}

TEST_F(LoginTest, CancellingTheLoginOfTheNetworkProgramEndsSilently) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  ModalDialogWatcher<CLoginDlg> watcher([](CLoginDlg& login) { login.CancelButton()->click(); });
  // The command needs a login first; once that is cancelled, neither the separator nor a message
  // about the program may follow.
  dialog.OnCommand(CTavistoUxDlg::kNetProgramId);
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_TRUE(m_prompt.Asked().empty());
  EXPECT_EQ(Output(), QString());
  EXPECT_EQ(LoginRequests(), 0u);
}

TEST_F(LoginTest, WithoutTheLibraryThereIsNoLoginAtAll) {
  // The factory reports failure and sets no commander, so the window runs without a library.
  CTavistoUxDlg& dialog = Open(QuietTimers(), [](IWComUser*, IWriterCommander**) { return 0; });
  ModalDialogWatcher<CLoginDlg> watcher([](CLoginDlg& login) { login.reject(); });
  // Cleared first, so that the code read below can't be left from an earlier call.
  SetLastError(0);
  EXPECT_EQ(dialog.EnsureLogin(1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  dialog.OnBnClickedLogin(0);
  dialog.OnCommand(CTavistoUxDlg::kNetProgramId);
  // None of the three ways to a login, the direct call, the button and the network program, may
  // open the dialog.
  EXPECT_EQ(watcher.Seen(), 0);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
