#include "writer/WriterDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "program/ProgramFileLoader.h"
#include "testhost/TestHost.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

class WriterDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    UnregisterAll();
    StartUiBridge();
  }
  void TearDown() override {
    host_.Release();
    UnregisterAll();
    StopUiBridge();
  }

  static void UnregisterAll() {
    UnregisterPromptDialog(kSelectChipDialog);
    UnregisterPromptDialog(kSelectPackageDialog);
  }

  CQtPrompt prompt_;
  testhost::CTestHost host_;
};

// The library is loaded as the main program loads it: its copy of the dialogs, not this
// executable's, has to reach the prompt.
TEST_F(WriterDialogsTest, LoadedLibraryRegistersItsDialogsWhenItMakesItsCommander) {
  std::string out;
  ASSERT_EQ(prompt_.RunDialog(kSelectPackageDialog, "{}", out), -1);
  ASSERT_TRUE(host_.Start());

  QString title;
  QStringList offered;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer.stop();
    title = dialog->windowTitle();
    const auto* list = dialog->findChild<QComboBox*>();
    for (int i = 0; list != nullptr && i < list->count(); ++i) offered << list->itemText(i);
    dialog->reject();
  });
  timer.start(5);

  EXPECT_EQ(prompt_.RunDialog(kSelectPackageDialog, R"({"packages":"SOP8;DIP8"})", out), IDCANCEL);
  EXPECT_EQ(title, QStringLiteral("选择封装"));
  EXPECT_EQ(offered, (QStringList{"DIP8", "SOP8"}));
  EXPECT_EQ(out, "");
}

}  // namespace

}  // namespace velmora
