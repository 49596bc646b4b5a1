/*
 * Checks how the package dialog turns a list separated by semicolons into choices, and what its
 * choice or its cancel leads to. The text is upper-cased, split and sorted, and the chosen piece
 * is kept only on OK. The last test has the program loader ask from a worker thread, and cancels
 * from a timer on this thread, which must end the load.
 */
#include "writer/SelectPackageDlg.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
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

QStringList Offered(const CSelectPackageDlg& dialog) {
  QStringList offered;
  for (int i = 0; i < dialog.List()->count(); ++i) offered << dialog.List()->itemText(i);
  return offered;
}

TEST_F(DialogTest, PackagesAreUpperCasedSortedAndTheEmptyPieceDropped) {
  // Splits into SOP8, an empty piece and DIP8. After dropping and sorting, DIP8 is at index 0 and
  // SOP8 at index 1, which is the one chosen below.
  CSelectPackageDlg dialog(QStringLiteral("sop8;;dip8"));
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择封装"));
  // A resizable window got a window manager's light resizing strip along its bottom edge.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed size";
  EXPECT_GE(dialog.width(), 260);
  EXPECT_EQ(Offered(dialog), (QStringList{"DIP8", "SOP8"}));
  EXPECT_EQ(dialog.List()->currentText(), QStringLiteral("DIP8"));
  dialog.List()->setCurrentIndex(1);
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.m_strPackage, QStringLiteral("SOP8"));
}

TEST_F(DialogTest, PackagePiecesKeepTheirBlanks) {
  CSelectPackageDlg dialog(QStringLiteral("qfn20; sot23-6"));
  dialog.show();
  // The piece after the semicolon keeps its leading blank, and a blank sorts before letters, so
  // SOT23-6 comes first here although S follows Q.
  EXPECT_EQ(Offered(dialog), (QStringList{" SOT23-6", "QFN20"}));
}

TEST_F(DialogTest, CancelledPackageChoiceKeepsNoPackage) {
  CSelectPackageDlg dialog(QStringLiteral("SOP8"));
  dialog.show();
  dialog.reject();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_TRUE(dialog.m_strPackage.isEmpty());
}

// The loader on a writer thread meets the real dialog; the operator's cancel stops the load.
TEST_F(DialogTest, CancelInTheDialogStopsTheProgramLoad) {
  testkit::CProgramFolder home(testkit::ProgramContent::kSampleData);
  CQtPrompt qtPrompt;
  SetCurrentPrompt(&qtPrompt);
  StartUiBridge();
  RegisterWriterDialogs();
  QStringList offered;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CSelectPackageDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer.stop();
    // Copied before the reject, while the dialog still exists.
    offered = Offered(*dialog);
    dialog->reject();
  });
  timer.start(5);
  CProgramFileLoader loader;
  BODY_XML body;
  PROGRAM_INFO program;
  const std::string path = (home.Path() / "samples/VLX8A04_demo.bin").string();
  // Starts true, so the false expected below has to come from Load itself.
  std::atomic<bool> loaded{true};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    loaded = loader.Load(path.c_str(), body, program);
    done = true;
  });
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  writer.join();
  StopUiBridge();
  EXPECT_FALSE(loaded.load());
  // Tells the operator's cancel apart from a load that failed for another reason.
  EXPECT_EQ(loader.cancelled, 1);
  EXPECT_EQ(offered, (QStringList{"DIP8", "SOP8", "SOT23-6"}));
}

}  // namespace

}  // namespace velmora
