/*
 * Drives the choice list dialog, both through the prompt by name, with JSON in and out, and
 * directly as a widget. Run starts the named dialog and lets a callback operate it while the call
 * blocks. The direct tests look at the start address field: which characters it accepts, and which
 * addresses the OK button refuses.
 */
#include "writer/ChoiceListDlg.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "program/ProgramFileLoader.h"
#include "testkit/UiTestHelpers.h"
#include "writer/WriterDialogs.h"

namespace velmora {

namespace {

class ChoiceListDlgTest : public testing::Test {
 protected:
  // The bridge is started before the dialogs are registered, and TearDown undoes the two in
  // reverse order.
  void SetUp() override {
    StartUiBridge();
    RegisterWriterDialogs();
  }
  void TearDown() override {
    UnregisterPromptDialog(kSelectChipDialog);
    StopUiBridge();
  }

  // Runs the named dialog through the prompt and acts on it once it shows.
  int Run(const char* name, const std::string& in, std::string& out,
          std::function<void(CChoiceListDlg&)> act) {
    // RunDialog blocks until the dialog closes, so a timer has to reach the dialog from inside its
    // event loop. The act callback must close the dialog, or Run doesn't return.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<CChoiceListDlg*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      // Stopped before acting, since a message box opened by act would run the event loop and let
      // the timer fire again.
      timer.stop();
      act(*dialog);
    });
    timer.start(5);
    return m_prompt.RunDialog(name, in, out);
  }

  CQtPrompt m_prompt;
};

TEST_F(ChoiceListDlgTest, ChipChoiceOffersTheSortedCatalogueAndReturnsBodyAndStart) {
  std::string out;
  QStringList offered;
  const int result = Run(kSelectChipDialog, R"({"bodies":["VLX8B16","VLX32M128","VLX8A04"]})", out,
                         [&](CChoiceListDlg& dialog) {
                           for (int i = 0; i < dialog.List()->count(); ++i)
                             offered << dialog.List()->itemText(i);
                           dialog.List()->setCurrentText(QStringLiteral("VLX8B16"));
                           dialog.StartEdit()->setText(QStringLiteral("7C004"));
                           dialog.OkButton()->click();
                         });
  EXPECT_EQ(result, IDOK);
  // The order is that of the text, not of the numbers: VLX32M128 comes before VLX8A04 because 3
  // sorts before 8. The input was in neither order.
  EXPECT_EQ(offered, (QStringList{"VLX32M128", "VLX8A04", "VLX8B16"}));
  EXPECT_EQ(out, R"({"body":"VLX8B16","start":"7C004"})");
}

// A typed address and the message expected in answer to it.
struct AddressRow {
  const char* name;
  const char* typed;
  const char* told;
};

class StartAddressTest : public ChoiceListDlgTest, public testing::WithParamInterface<AddressRow> {};

TEST_P(StartAddressTest, RefusedAddressKeepsTheDialogOpen) {
  CChoiceListDlg dialog(
      {QStringLiteral("BIN文件配置"), QString(), {QStringLiteral("VLX8A04")}, QStringLiteral("确定"), true});
  dialog.show();
  dialog.StartEdit()->setText(QString::fromUtf8(GetParam().typed));
  // The watcher must be in place before the click, because the click doesn't return until the
  // message box has been dismissed.
  ModalBoxWatcher watcher(Press(IDOK));
  dialog.OkButton()->click();
  EXPECT_EQ(watcher.SeenText(), QString::fromUtf8(GetParam().told));
  EXPECT_TRUE(dialog.isVisible());
  // Rejected is also the result of a dialog that hasn't finished, so together with the visible
  // check it shows that OK didn't accept.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// 7C002 is valid hexadecimal but lies 2 past a multiple of 4, so it gets the alignment message and
// not the one for a missing address.
INSTANTIATE_TEST_SUITE_P(Addresses, StartAddressTest,
                         testing::Values(AddressRow{"Empty", "", "请输入16进制的起始地址"},
                                         AddressRow{"NotAligned", "7C002",
                                                    "起始地址为16进制，并且需要4字节对齐！"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChoiceListDlgTest, StartAddressTakesOnlyHexadecimalDigits) {
  CChoiceListDlg dialog({QString(), QString(), {}, QString(), true});
  // Of the eight keys the field keeps 7, C, 0 and 4, and drops g, the space, the dash and x. A
  // typed 0x prefix therefore leaves its zero behind.
  QTest::keyClicks(dialog.StartEdit(), QStringLiteral("7g C-0x4"));
  EXPECT_EQ(dialog.StartAddress(), QStringLiteral("7C04"));
}

}  // namespace

}  // namespace velmora
