// Ctrl-C, a logout or a kill while one of the writer library's dialogs is open, on the loaded
// library and a simulated writer: the dialog ends with its cancel result, the call that opened
// it returns, and then the program closes as its close box closes it, without a wait and
// without the message that it could not close.
#include <signal.h>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

#include "DemoStation.h"
#include "ShellFixture.h"
#include "console/TerminationSignals.h"
#include "platform/folders.h"
#include "platform/ui/QtPrompt.h"
#include "views/MyPropList.h"

namespace velmora {

namespace shelltest {

namespace {

// Sends the signal to the process from inside the loop of the first modal dialog with one of
// the titles that shows, as the operator's Ctrl-C or the session's end arrives there.
class CSignalInDialog {
 public:
  CSignalInDialog(QStringList titles, int signal) : m_titles(std::move(titles)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, signal] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr || !dialog->isVisible() || !m_titles.contains(dialog->windowTitle())) return;
      m_timer.stop();
      m_dialog = dialog;
      m_raised = true;
      raise(signal);
    });
    m_timer.start(5);
  }
  bool Raised() const { return m_raised; }
  // The dialog the signal came in, while it still exists.
  QWidget* Dialog() const { return m_dialog; }

 private:
  QStringList m_titles;
  QTimer m_timer;
  QPointer<QWidget> m_dialog;
  bool m_raised = false;
};

class CloseDuringLibraryDialogTest : public ShellTest {
 protected:
  // The window on the station's writer with the sample program loaded; the library's package
  // question is answered by the test's prompt. A close that still waits gives up at once.
  CTavistoUxDlg& OpenWithSample() {
    m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"TSSOP20"})");
    CTavistoUxDlg& dialog = Open({10, 1, 500, 200}, LoadedWriterLibrary());
    EXPECT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
    DropSample();
    EXPECT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
        << Output().toStdString();
    return dialog;
  }
  void DropSample() {
    const std::string sample = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin");
    Drop(*m_dialog, {QUrl::fromLocalFile(QString::fromStdString(sample))});
  }
  // Closed as the close box closes it: the library released, the window gone, and no box.
  void ExpectClosedNormally(CTavistoUxDlg& dialog, const CSignalInDialog& signal) {
    EXPECT_TRUE(RunEventsUntil([&] { return dialog.Commander() == nullptr && !dialog.isVisible(); }));
    EXPECT_TRUE(signal.Dialog() == nullptr) << "the library's dialog is still there";
    for (const PROMPT_QUESTION& question : m_prompt.Asked())
      EXPECT_NE(question.kind, PROMPT_QUESTION::Kind::MessageBox) << question.text;
  }

  testkit::CSimStation m_station{testkit::ProgramContent::kSampleData};
  // The program's own dialogs in place of the test's answers; it outlives the window.
  CQtPrompt m_dialogs;
};

// Regression: the close ran inside the code-option editor's loop, waited for the library call
// below it on its own stack, and after the wait ended the program with exit code 1 and
// "烧录管理对象仍在执行命令, 程序无法正常关闭, 将直接退出。".
TEST_F(CloseDuringLibraryDialogTest, CtrlCInTheCodeOptionEditorClosesTheProgramNormally) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenWithSample();
  const CTerminationSignals termination(&dialog);
  const CSignalInDialog ctrlC({QStringLiteral("代码选项"), QStringLiteral("CodeOption")}, SIGINT);
  auto* options = static_cast<CMyPropList*>(dialog.FindPane("codeoption", 0)->pControl);
  // A synchronous command: the editor runs on this thread, inside the library call.
  options->ClickCommand(0);
  ASSERT_TRUE(ctrlC.Raised()) << "the code-option editor did not open";
  ExpectClosedNormally(dialog, ctrlC);
}

// The package question of a dropped program, asked by the writer's own thread: the logout's
// signal ends it, the load ends cancelled, and the program closes.
TEST_F(CloseDuringLibraryDialogTest, ALogoutDuringThePackageChoiceClosesTheProgramNormally) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = Open({10, 1, 500, 200}, LoadedWriterLibrary());
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  SetCurrentPrompt(&m_dialogs);
  const CTerminationSignals termination(&dialog);
  const CSignalInDialog logout({QStringLiteral("选择封装")}, SIGHUP);
  DropSample();
  ASSERT_TRUE(RunEventsUntil([&] { return logout.Raised(); })) << Output().toStdString();
  ExpectClosedNormally(dialog, logout);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
