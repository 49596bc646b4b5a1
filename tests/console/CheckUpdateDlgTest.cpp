/*
 * Runs the update check dialog against a local test server and checks its texts, its buttons and
 * the files it leaves in a temporary program folder. One server serves the whole process, and each
 * test keeps to a component named after itself, so files and request counts don't mix. A test
 * first serves a ver.txt list and its items, then shows the dialog and runs the event loop until
 * the cancel button reads "关闭", which marks a finished run. Cancelled and modeless runs end
 * differently and are awaited through IsFinished or the dialog's deletion.
 */
#include "console/CheckUpdateDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/bridge.h"
#include "testkit/PmServer.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::PmFault;
using testkit::ReadTextFile;
using testkit::WriteTextFile;

// The update server's address is taken once per process, so every check of the process
// talks to this one server; each test uses a component of its own.
testkit::CPmServer& Server() {
  // Both statics are set up on the first call only, so Start runs once. The check below them runs
  // on each call, so a server that failed to start shows up in every test that uses it.
  static testkit::CPmServer server;
  static const bool started = server.Start();
  EXPECT_TRUE(started);
  return server;
}

// An owner as the main dialog is one: it hears every progress flags word.
class OwnerWidget : public QWidget, public IUpdateCheckOwner {
 public:
  void OnUpdaterProgress(uint32_t flags) override { heard.push_back(flags); }
  std::vector<uint32_t> heard;
};

class CheckUpdateDlgTest : public testkit::ProgramFolderTest {
 protected:
  CheckUpdateDlgTest() : ProgramFolderTest(testkit::ProgramContent::kConfigFolder) {
    // Written in the constructor, before a test body can start a check, because the first check of
    // the process fixes the address for all later ones.
    WriteTextFile(home / "config/config.txt", "[Global]\nHomeURL=" + Server().BaseUrl() + "\n");
  }

  // The component's area on the server, named after the running test.
  std::string Component() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
  void Serve(const std::string& path, const std::string& bytes) {
    // The double slash is part of the path the dialog asks for, and RequestsFor counts exact
    // matches only, so both places must spell it the same way.
    Server().AddFile("upload/_update//" + Component() + "/" + path, bytes);
  }
  // The server's request list grows over the whole process; the component in the path is what
  // limits the count to the running test.
  size_t RequestsFor(const std::string& path) const {
    size_t count = 0;
    for (const testkit::PmRequest& request : Server().Requests())
      count += request.path == "/upload/_update//" + Component() + "/" + path ? 1 : 0;
    return count;
  }

  CCheckUpdateDlg::SETUP DialogSetup() const {
    // Filled by position: the last three strings are the window title, the text for "nothing to
    // update" and the text for "updated". Swapping two of them would still compile.
    return {false,
            Component(),
            "",
            "更新芯片配置文件",
            "芯片配置文件已经是最新版本！",
            "芯片配置文件已升级到最新版本！"};
  }
};

QString Status(const CCheckUpdateDlg& dialog) { return dialog.StatusText()->text(); }

TEST_F(CheckUpdateDlgTest, UpToDateEndsCompactWithTheTextAndAClosingButton) {
  // The server's list and the local one name the same version, so no item is fetched and a.bin
  // need not be served.
  Serve("ver.txt", "[a.bin]\nversion=1\n");
  fs::create_directories(home / Component());
  WriteTextFile(home / Component() / "ver.txt", "[a.bin]\nversion=1\n");
  CCheckUpdateDlg dialog(DialogSetup(), nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("更新芯片配置文件"));
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.CancelButton()->text() == QStringLiteral("关闭"); }));

  EXPECT_EQ(Status(dialog), QStringLiteral("芯片配置文件已经是最新版本！"));
  EXPECT_FALSE(dialog.IsExpanded());
  EXPECT_FALSE(dialog.ProgressBar()->isVisible());
  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(CheckUpdateDlgTest, InstalledItemsEndWithTheUpdatedText) {
  // There is no local ver.txt here, so version 1 on the server counts as new and a.bin is
  // installed.
  Serve("ver.txt", "[a.bin]\nversion=1\n");
  Serve("a.bin", "A");
  CCheckUpdateDlg dialog(DialogSetup(), nullptr);
  dialog.show();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.CancelButton()->text() == QStringLiteral("关闭"); }));
  EXPECT_EQ(Status(dialog), QStringLiteral("芯片配置文件已升级到最新版本！"));
  EXPECT_EQ(ReadTextFile(home / Component() / "a.bin"), "A");
}

TEST_F(CheckUpdateDlgTest, AListAnswered404IsReportedNotShownAsUpToDate) {
  // Nothing is served under this test's name, so the request for ver.txt is answered with 404.
  CCheckUpdateDlg dialog(DialogSetup(), nullptr);
  dialog.show();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.CancelButton()->text() == QStringLiteral("关闭"); }));
  EXPECT_EQ(Status(dialog), QStringLiteral("无法获取版本更新信息!"));
}

TEST_F(CheckUpdateDlgTest, CancelDuringAnItemStopsTheRunAndTheNextCancelCloses) {
  Serve("ver.txt", "[a.bin]\nversion=1\n[b.bin]\nversion=1\n");
  Serve("a.bin", std::string(200000, 'A'));
  Serve("b.bin", "B");
  // Faults are used up one per request, in this order: ver.txt is answered normally and the
  // request for a.bin then hangs. This holds the run in the middle of the first item until Cancel
  // is clicked.
  Server().InjectFault(PmFault::kNone);
  Server().InjectFault(PmFault::kStall);
  CCheckUpdateDlg dialog(DialogSetup(), nullptr);
  dialog.show();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.IsExpanded() && RequestsFor("a.bin") == 1; }));
  EXPECT_EQ(Status(dialog), QStringLiteral("共有2个更新，已更新0个"));
  EXPECT_EQ(dialog.DetailText()->text(), QStringLiteral("正在更新a.bin..."));
  EXPECT_TRUE(dialog.ProgressBar()->isVisible());

  dialog.CancelButton()->click();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.IsFinished(); }));
  // Gives a close that might still be queued the chance to happen, so that the dialog being
  // visible afterwards means something.
  QApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  // A cancelled run keeps "取消" on the button instead of changing to "关闭"; the second click closes
  // the dialog all the same.
  EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("取消"));
  EXPECT_EQ(Status(dialog), QStringLiteral("共有2个更新，已更新0个"));
  // The stop must end the whole run, not just the current item: b.bin is never asked for, and no
  // part of a.bin stays in the component's folder or in _temp.
  EXPECT_EQ(RequestsFor("b.bin"), 0u);
  EXPECT_FALSE(fs::exists(home / Component() / "a.bin"));
  EXPECT_FALSE(fs::exists(home / "_temp/a.bin"));

  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(CheckUpdateDlgTest, ModelessCheckShowsNothingTellsItsOwnerAndDeletesItself) {
  Serve("ver.txt", "[GorvenUx.bin]\nversion=2\n");
  Serve("GorvenUx.bin", "tool");
  OwnerWidget owner;
  ASSERT_TRUE(StartUpdateCheck(true, Component().c_str(), "temp", "更新烧录器工具软件",
                               "工具软件已经是最新版本！", nullptr, &owner));
  // The dialog is a child of the owner and deletes itself when done. QPointer turns null at that
  // moment, where a plain pointer would be left dangling.
  QPointer<CCheckUpdateDlg> dialog = owner.findChild<CCheckUpdateDlg*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isVisible());

  ASSERT_TRUE(RunEventsUntil([&] { return dialog.isNull(); }));
  // Awaited separately, since the last flags word may reach the owner only after the dialog is
  // gone.
  ASSERT_TRUE(RunEventsUntil([&] { return !owner.heard.empty() && (owner.heard.back() & 0x10) != 0; }));
  EXPECT_NE(owner.heard.front() & CCheckUpdateDlg::kRunStarted, 0u);
  // The third argument names a subfolder of the component, so the item lands in "temp" and not
  // beside ver.txt.
  EXPECT_EQ(ReadTextFile(home / Component() / "temp/GorvenUx.bin"), "tool");
}

TEST_F(CheckUpdateDlgTest, AModalCheckRunsUntilItsDialogCloses) {
  Serve("ver.txt", "[a.bin]\nversion=1\n");
  Serve("a.bin", "A");
  StartUiBridge();
  // StartUpdateCheck does not return until the dialog closes, so the click has to come from a
  // timer that fires inside the dialog's own event loop. It tries every 5 ms and clicks only once
  // the button shows that the run has ended.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<CCheckUpdateDlg*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog->CancelButton()->text() == QStringLiteral("关闭"))
      dialog->CancelButton()->click();
  });
  closer.start(5);
  EXPECT_TRUE(StartUpdateCheck(false, Component().c_str(), nullptr, nullptr, "最新", "已升级", nullptr));
  StopUiBridge();
  EXPECT_TRUE(fs::exists(home / Component() / "a.bin"));
  // An empty component name is refused with false at once; no timer click is needed to get past
  // it.
  EXPECT_FALSE(StartUpdateCheck(false, "", nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CheckUpdateDlgTest, AChangedServerAddressCountsFromTheNextStart) {
  Serve("ver.txt", "[a.bin]\nversion=1\n");
  // The first pass ends by writing an address where the test server does not listen. The second
  // pass still reaches that server, which makes two requests for ver.txt; reading the address anew
  // would leave the count at 1.
  for (int run = 0; run < 2; ++run) {
    CCheckUpdateDlg dialog(DialogSetup(), nullptr);
    dialog.show();
    ASSERT_TRUE(RunEventsUntil([&] { return dialog.CancelButton()->text() == QStringLiteral("关闭"); }));
    WriteTextFile(home / "config/config.txt", "[Global]\nHomeURL=http://127.0.0.1:1/\n");
  }
  EXPECT_EQ(RequestsFor("ver.txt"), 2u);
}

}  // namespace
}  // namespace velmora
