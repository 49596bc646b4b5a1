/*
 * Checks the form that asks for a chip body and a start address when a program file has no header.
 * One test lets the loader ask from a worker thread while this thread serves the dialog and fills
 * it from a timer; the others use the form directly under the scripted prompt. OK takes the
 * address only when it is hexadecimal and a multiple of 4, and a refusal leaves the form open for
 * another try.
 */
#include "writer/SelectChipDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "DialogTestKit.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "program/ProgramFileLoader.h"
#include "testkit/ProgramFolder.h"
#include "testkit/UiTestHelpers.h"
#include "writer/WriterDialogs.h"

namespace velmora {

namespace {

using portavix::CSelectChipDlg;

// Reads the texts in list order, so comparisons also check the sorting.
QStringList Offered(const CSelectChipDlg& dialog) {
  QStringList offered;
  for (int i = 0; i < dialog.Form().List()->count(); ++i) offered << dialog.Form().List()->itemText(i);
  return offered;
}

// The loader on a writer thread asks "SelectChip" through the Qt prompt and meets this form.
TEST_F(DialogTest, TheLoaderAsksTheReducedFormForTheBodyAndStartOfAFileWithoutHeader) {
  testkit::CProgramFolder home(testkit::ProgramContent::kSampleData);
  CQtPrompt qtPrompt;
  SetCurrentPrompt(&qtPrompt);
  StartUiBridge();
  RegisterWriterDialogs();
  QStringList offered;
  QString first;
  // Starts as the opposite of what is expected, so a timer that never reached the dialog fails the
  // test.
  bool topMost = true;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CSelectChipDlg*>(QApplication::activeModalWidget());
    // Returning without stopping the timer makes it look again 5 ms later.
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer.stop();
    offered = Offered(*dialog);
    first = dialog->Form().List()->currentText();
    topMost = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    dialog->Form().List()->setCurrentText(QStringLiteral("VLX8B16"));
    // Typed key by key as an operator would, instead of setting the text at once.
    QTest::keyClicks(dialog->Form().StartEdit(), QStringLiteral("7C004"));
    dialog->Form().OkButton()->click();
  });
  timer.start(5);
  CProgramFileLoader loader;
  std::string body;
  std::string start;
  std::atomic<bool> asked{false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    asked = loader.AskBinStart(body, start);
    done = true;
  });
  // AskBinStart blocks the worker until the dialog closes, and the dialog needs this thread's
  // events, so the join has to wait.
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  writer.join();
  UnregisterPromptDialog(kSelectChipDialog);
  StopUiBridge();
  EXPECT_TRUE(asked.load());
  EXPECT_EQ(offered, (QStringList{"VLX32M128", "VLX8A04", "VLX8B16", "VLX8B16S"}));
  EXPECT_EQ(first, QStringLiteral("VLX32M128"));
  EXPECT_FALSE(topMost);
  EXPECT_EQ(body, "VLX8B16");
  EXPECT_EQ(start, "7C004");
}

TEST_F(DialogTest, RefusedStartAddressesAreToldInSystemModalBoxesAndKeepTheDialogOpen) {
  CSelectChipDlg dialog({QStringLiteral("VLX8A04")});
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("BIN文件配置"));
  dialog.Form().OkButton()->click();
  // 0x7C002 leaves 2 when divided by 4 and is refused; 0x7C004 below divides evenly. The click
  // before this met an empty field and got the other text.
  dialog.Form().StartEdit()->setText(QStringLiteral("7C002"));
  dialog.Form().OkButton()->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"请输入16进制的起始地址", "起始地址为16进制，并且需要4字节对齐！"}));
  for (const PROMPT_QUESTION& box : Boxes()) EXPECT_NE(box.type & MB_SYSTEMMODAL, 0u);
  dialog.Form().StartEdit()->setText(QStringLiteral("7C004"));
  dialog.Form().OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.m_strBodyName, QStringLiteral("VLX8A04"));
  EXPECT_EQ(dialog.m_strStartAddress, QStringLiteral("7C004"));
}

TEST_F(DialogTest, AnEmptyChipListClosesWithoutABodyAndStoresNothing) {
  CSelectChipDlg dialog({});
  dialog.show();
  // 0x8000 is a good address, so only the missing body is tested. OK still closes the form, with
  // an empty name.
  dialog.Form().StartEdit()->setText(QStringLiteral("8000"));
  dialog.Form().OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_TRUE(dialog.m_strBodyName.isEmpty());
  EXPECT_TRUE(ProfileText().empty());
}

}  // namespace

}  // namespace velmora
