/*
 * Checks that the loaded library, and not this executable, makes the writer dialogs known to the
 * prompt. The names are cleared and seen to be unknown, then the host is started and each dialog
 * is opened by name and recognised by its caption. Dialogs run on this thread and are cancelled
 * from a timer; the monitor window is opened from a second thread and closed through the number it
 * was given.
 */
#include "writer/WriterDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "program/ProgramFileLoader.h"
#include "testhost/TestHost.h"
#include "testkit/UiTestHelpers.h"
#include "writer/LibraryDialogs.h"

namespace velmora {

namespace {

const char* const kDialogNames[] = {kSelectChipDialog, kSelectPackageDialog, kDownloadConfigDialog,
                                    kEraseConfigDialog, kFacIdDialog};

class WriterDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Names left by an earlier test in the same process would make the check for unknown names
    // fail.
    UnregisterAll();
    StartUiBridge();
  }
  void TearDown() override {
    host_.Release();
    UnregisterAll();
    StopUiBridge();
  }

  static void UnregisterAll() {
    for (const char* name : kDialogNames) UnregisterPromptDialog(name);
    UnregisterPromptWindow(kWriteMonitorWindow);
  }

  // Runs the named dialog and cancels it once it shows: its caption, empty when none showed.
  QString CancelledCaption(const char* name, const std::string& in) {
    QString title;
    QTimer timer;
    // RunDialog blocks below, so the timer has to be running before it and fires from the dialog's
    // own events.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      timer.stop();
      title = dialog->windowTitle();
      dialog->reject();
    });
    timer.start(5);
    std::string out;
    EXPECT_EQ(prompt_.RunDialog(name, in, out), IDCANCEL) << name;
    return title;
  }

  CQtPrompt prompt_;
  testhost::CTestHost host_;
};

// The library is loaded as the main program loads it: its copy of the dialogs, not this
// executable's, has to reach the prompt.
TEST_F(WriterDialogsTest, LoadedLibraryRegistersItsDialogsWhenItMakesItsCommander) {
  std::string out;
  // -1 means that no such name is registered. It has to be checked before the host starts, or the
  // captions later would prove nothing.
  for (const char* name : kDialogNames) ASSERT_EQ(prompt_.RunDialog(name, "{}", out), -1) << name;
  ASSERT_EQ(prompt_.OpenWindow(kWriteMonitorWindow, "{}"), -1);
  ASSERT_TRUE(host_.Start());

  EXPECT_EQ(CancelledCaption(kSelectChipDialog, R"({"bodies":["VLX8A04"]})"), QStringLiteral("BIN文件配置"));
  EXPECT_EQ(CancelledCaption(kSelectPackageDialog, R"({"packages":"SOP8;DIP8"})"),
            QStringLiteral("选择封装"));
  EXPECT_EQ(CancelledCaption(kDownloadConfigDialog, "{}"), QStringLiteral("下载配置"));
  EXPECT_EQ(CancelledCaption(kEraseConfigDialog, R"({"mode":1})"), QStringLiteral("配置"));
  EXPECT_EQ(CancelledCaption(kFacIdDialog, "{}"), QStringLiteral("输入生产机位标识"));

  int window = 0;
  std::thread loop([&] { window = prompt_.OpenWindow(kWriteMonitorWindow, "{}"); });
  EXPECT_TRUE(RunEventsUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
  // OpenWindow returns while the window is still open, so this join does not wait for it to be
  // closed.
  loop.join();
  ASSERT_GT(window, 0);
  EXPECT_EQ(QApplication::activeModalWidget()->windowTitle(), QStringLiteral("烧录状态监视"));
  prompt_.CloseWindow(window);
  // Closing may still need events on this thread, so they are run until the window is gone.
  EXPECT_TRUE(RunEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

}  // namespace

}  // namespace velmora
