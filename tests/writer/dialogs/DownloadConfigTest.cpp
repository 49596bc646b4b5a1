/*
 * Checks the download configuration dialog directly on the test's thread and then through
 * RunDownloadConfig on a worker thread. The direct tests click the boxes and compare the four
 * state fields, while the scripted prompt of the base class answers the decrypt warning. The last
 * test installs the Qt prompt instead, so the UI thread has to run events and press the warning's
 * button too. The fields do not follow the boxes: they are read at a decrypt click and at OK.
 */
#include "writer/DownloadConfig.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DialogTestKit.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "testkit/UiTestHelpers.h"
#include "writer/LibraryDialogs.h"
#include "writer/WriterDialogs.h"

namespace velmora {

namespace {

class DownloadConfigTest : public DialogTest {
 protected:
  struct STATES {
    int32_t boot, app, option, decrypt;
    bool operator==(const STATES&) const = default;
  };
  // The order is boot, app, option, decrypt, which is how the expected literals below have to be
  // read.
  static STATES StatesOf(const CDownloadConfig& dialog) {
    return {dialog.m_nDownloadBoot, dialog.m_nDownloadApp, dialog.m_nDownloadOption, dialog.m_nDecrypt};
  }
};

TEST_F(DownloadConfigTest, HidingTheThreeShowFieldsLeavesOnlyTheBootChoice) {
  CDownloadConfig dialog;
  dialog.m_nShowApp = 0;
  dialog.m_nShowOption = 0;
  dialog.m_nShowDecrypt = 0;
  dialog.show();
  QStringList shown;
  for (const QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
    if (box->isVisible()) shown << box->text();
  }
  EXPECT_EQ(shown, QStringList{QStringLiteral("下载boot程序")});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("下载配置"));
}

TEST_F(DownloadConfigTest, CheckingDecryptWarnsOnceAndUncheckingDoesNot) {
  CDownloadConfig dialog;
  dialog.show();
  dialog.DecryptBox()->click();
  EXPECT_TRUE(dialog.DecryptBox()->isChecked());
  dialog.DecryptBox()->click();
  EXPECT_FALSE(dialog.DecryptBox()->isChecked());
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"勾选该选项将会擦除Boot区!"});
  EXPECT_EQ(Boxes()[0].type, MB_OK | MB_SYSTEMMODAL) << "no icon";
}

TEST_F(DownloadConfigTest, CancelKeepsTheStatesReadAtTheLastDecryptClick) {
  CDownloadConfig dialog;
  dialog.show();
  dialog.AppBox()->click();
  // This click reads all four boxes, giving 0, 1, 0, 1. The boot click after it is not read, so
  // boot stays 0 after the cancel.
  dialog.DecryptBox()->click();
  dialog.BootBox()->click();
  dialog.reject();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(StatesOf(dialog), (STATES{0, 1, 0, 1}));
}

TEST_F(DownloadConfigTest, CancelWithoutADecryptClickKeepsTheZeros) {
  CDownloadConfig dialog;
  dialog.show();
  dialog.AppBox()->click();
  dialog.BootBox()->click();
  dialog.OptionBox()->click();
  dialog.reject();
  EXPECT_EQ(StatesOf(dialog), (STATES{0, 0, 0, 0}));
}

TEST_F(DownloadConfigTest, OkReadsTheFourBoxes) {
  CDownloadConfig dialog;
  dialog.m_nDownloadOption = 1;
  dialog.show();
  EXPECT_TRUE(dialog.OptionBox()->isChecked()) << "the boxes start from the fields";
  dialog.BootBox()->click();
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(StatesOf(dialog), (STATES{1, 0, 1, 0}));
}

// The executors' road: a writer thread asks through the Qt prompt, the UI thread shows it.
TEST_F(DownloadConfigTest, WorkerAsksThroughTheQtPromptWhileTheUiThreadServes) {
  CQtPrompt qtPrompt;
  SetCurrentPrompt(&qtPrompt);
  StartUiBridge();
  RegisterWriterDialogs();
  bool appShown = true;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CDownloadConfig*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before the clicks, because the decrypt click brings up the warning and events keep
    // running while it is open.
    timer.stop();
    // Read while the dialog is still open; once it closes, its children count as invisible
    // whatever the field said.
    appShown = dialog->AppBox()->isVisible();
    dialog->BootBox()->click();
    dialog->DecryptBox()->click();
    dialog->OkButton()->click();
  });
  ModalBoxWatcher warning(Press(IDOK));
  timer.start(5);
  DOWNLOAD_CONFIG config;
  config.showApplication = 0;
  std::atomic<int> result{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    result = RunDownloadConfig(config);
    done = true;
  });
  // Joining before this would deadlock: the worker waits for a dialog that only this thread can
  // show.
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  writer.join();
  StopUiBridge();
  EXPECT_EQ(result.load(), IDOK);
  EXPECT_FALSE(appShown);
  EXPECT_EQ(warning.SeenText(), QStringLiteral("勾选该选项将会擦除Boot区!"));
  EXPECT_EQ(config.downloadBoot, 1);
  EXPECT_EQ(config.decrypt, 1);
  EXPECT_EQ(config.downloadApplication, 0);
}

}  // namespace

}  // namespace velmora
