/*
 * Checks the prompts through which worker threads question the operator: message boxes, file and
 * folder choosers, registered dialogs that exchange JSON, and windows that stay open and take
 * updates. AskFromWorker asks on a thread while the test thread runs events and shows the prompt.
 * A modal prompt blocks until it is answered, so a watcher or timer that answers it is set up
 * first. Windows that stay open are addressed by handle, and the worker learns of a close by
 * asking IsWindowOpen. The fixture starts the bridge before each test and stops it afterwards.
 */
#include "platform/ui/QtPrompt.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitDialog.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

// One filter string in the Windows form, with texts and patterns alternating between bars, and the
// list Qt should get from it. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct FilterRow {
  const char* name;
  const char* filter;
  QStringList expected;
};

class NameFilterTest : public testing::TestWithParam<FilterRow> {};

TEST_P(NameFilterTest, BecomesQtNameFilters) {
  EXPECT_EQ(QtNameFilters(GetParam().filter), GetParam().expected);
}

// Each text and pattern pair becomes one entry, with semicolons turned into spaces:
// "Programs|*.hex;*.bin||" gives "Programs (*.hex *.bin)". The closing bars may be missing, and a
// text without a pattern, such as Dangling, is dropped.
INSTANTIATE_TEST_SUITE_P(
    Filters, NameFilterTest,
    testing::Values(FilterRow{"Scripts",
                              "VL脚本文件(*.vls)|*.vls|lua 文件(*.lua)|*.lua|All Files(*.*)|*.*||",
                              {"VL脚本文件(*.vls) (*.vls)", "lua 文件(*.lua) (*.lua)",
                               "All Files(*.*) (*.*)"}},
                    FilterRow{"WithoutClosingBars", "Hex File(*.hex)|*.hex", {"Hex File(*.hex) (*.hex)"}},
                    FilterRow{"SeveralPatterns", "Programs|*.hex;*.bin||", {"Programs (*.hex *.bin)"}},
                    FilterRow{"TextWithoutPatternEndsTheList", "Hex|*.hex|Dangling||", {"Hex (*.hex)"}},
                    FilterRow{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class QtPromptTest : public testing::Test {
 protected:
  void SetUp() override { StartUiBridge(); }
  void TearDown() override { StopUiBridge(); }

  // Runs the question on a worker, as writer threads ask, and serves it here.
  template <class F>
  void AskFromWorker(F&& ask) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      ask();
      done = true;
    });
    // Joining straight away would hang, because the worker waits for this thread to show the
    // prompt. The join afterwards makes the variables that ask wrote ready to read and ends the
    // thread before the captured references expire.
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
    worker.join();
  }

  CQtPrompt m_prompt;
};

TEST_F(QtPromptTest, BoxShowsTheButtonSetAndTheApplicationTitleForAnEmptyCaption) {
  QString title;
  bool systemModal = false;
  bool hasNo = false;
  // Set up before the question is asked. Its callback gets the open box, and the click at its end
  // is what lets MessageBox return.
  ModalBoxWatcher watcher([&](CKitMessageBox& box) {
    title = box.windowTitle();
    // MB_SYSTEMMODAL shows up as a box that stays on top and has no parent.
    systemModal = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && box.parentWidget() == nullptr;
    // Button returns null for an id outside the chosen set, so a yes/no box has IDNO but no IDOK.
    hasNo = box.Button(IDNO) != nullptr && box.Button(IDOK) == nullptr;
    box.Button(IDNO)->click();
  });
  int answer = 0;
  AskFromWorker([&] {
    answer = m_prompt.MessageBox("当前固件版本过低,是否需要升级固件?", "", MB_YESNO | MB_SYSTEMMODAL);
  });
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(title, QStringLiteral("TavistoUx"));
  EXPECT_TRUE(systemModal);
  EXPECT_TRUE(hasNo);
}

// closes says whether Escape alone dismisses the box. result is the expected answer either way,
// and where Escape is ignored it also names the button to click.
struct EscapeRow {
  const char* name;
  UINT type;
  bool closes;
  int result;
};

// Combines the running bridge of QtPromptTest with a row of the table.
class BoxEscapeTest : public QtPromptTest, public testing::WithParamInterface<EscapeRow> {};

TEST_P(BoxEscapeTest, EscapeAnswersTheCancelResultWhereTheSetCanBeDismissed) {
  const EscapeRow& row = GetParam();
  bool stillOpen = false;
  ModalBoxWatcher watcher([&](CKitMessageBox& box) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
    stillOpen = box.isVisible();
    // A box that ignores Escape needs this click, or Show would not return.
    if (stillOpen) box.Button(row.result)->click();
  });
  EXPECT_EQ(CKitMessageBox::Show("?", "Caption", row.type), row.result);
  EXPECT_EQ(stillOpen, !row.closes);
}

// Escape answers IDCANCEL where the set has a Cancel button and IDOK where OK is the only one. The
// yes/no and abort/retry/ignore sets have neither, so Escape leaves them open.
INSTANTIATE_TEST_SUITE_P(ButtonSets, BoxEscapeTest,
                         testing::Values(EscapeRow{"Ok", MB_OK | MB_ICONWARNING, true, IDOK},
                                         EscapeRow{"OkCancel", MB_OKCANCEL, true, IDCANCEL},
                                         EscapeRow{"RetryCancel", MB_RETRYCANCEL | MB_ICONHAND, true,
                                                   IDCANCEL},
                                         EscapeRow{"YesNo", MB_YESNO, false, IDNO},
                                         EscapeRow{"AbortRetryIgnore", MB_ABORTRETRYIGNORE, false, IDIGNORE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtPromptTest, SaveDialogAppendsTheDefaultExtension) {
  const QString folder = QDir::tempPath();
  QTimer timer;
  // The chooser blocks in its own event loop, which still serves this timer. It tries every 5 ms
  // until the chooser is the active modal widget.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer.stop();
    dialog->setDirectory(folder);
    // The name is given without an extension, so the ".hex" in the result has to come from
    // defaultExt.
    dialog->selectFile(QStringLiteral("MergedFile"));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it; it checks the name itself
  });
  timer.start(5);
  FILE_DIALOG_REQUEST request;
  request.mode = FileDialogMode::Save;
  request.filter = "Hex File(*.hex)|*.hex||";
  request.defaultExt = "hex";
  request.fileName = "MergedFile.hex";
  std::string path;
  bool chosen = false;
  AskFromWorker([&] { chosen = m_prompt.AskFile(request, path); });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(QString::fromStdString(path), folder + QStringLiteral("/MergedFile.hex"));
}

TEST_F(QtPromptTest, CancelledFolderChoiceKeepsThePath) {
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      timer.stop();
      dialog->reject();
    }
  });
  timer.start(5);
  // The path and the flag start with values that a cancel must treat differently: the path stays
  // as it is, while chosen turns false.
  std::string path = "/start";
  bool chosen = true;
  AskFromWorker([&] { chosen = m_prompt.AskFolder("导出数据", path); });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(path, "/start");
}

TEST_F(QtPromptTest, NamedDialogsRunOnTheUiThreadWithTheirJson) {
  const std::thread::id ui = std::this_thread::get_id();
  bool onUi = false;
  // The handler captures locals by reference, so it has to be unregistered before the test
  // returns.
  RegisterPromptDialog("CStationDlg", [&](const std::string& in, std::string& out) {
    onUi = std::this_thread::get_id() == ui;
    out = in + "!";
    return IDOK;
  });
  int result = 0;
  std::string out;
  AskFromWorker([&] { result = m_prompt.RunDialog("CStationDlg", R"({"station":"A1"})", out); });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(out, R"({"station":"A1"}!)");
  EXPECT_TRUE(onUi);

  UnregisterPromptDialog("CStationDlg");
  // A name without a handler answers -1 and empties the output; the old text shows that nothing
  // stale is left for the caller.
  out = "stale";
  EXPECT_EQ(m_prompt.RunDialog("CStationDlg", "{}", out), -1);
  EXPECT_EQ(out, "");
}

// Regression: a refusal raised while a dialog that stays on top was open (a file too large for
// the local program set-up) took the active window as its owner, which lags behind a file
// chooser that has just closed: the box opened unowned, behind that dialog.
TEST_F(QtPromptTest, QuestionsOpenOverTheModalDialogAndStayOnTopWithIt) {
  CKitDialog setUp;
  setUp.setWindowFlag(Qt::WindowStaysOnTopHint);
  QWidget elsewhere;
  QWidget* boxOwner = nullptr;
  bool boxOnTop = false;
  ModalBoxWatcher watcher([&](CKitMessageBox& box) {
    boxOwner = box.parentWidget();
    boxOnTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box.Button(IDOK)->click();
  });
  QWidget* chooserOwner = nullptr;
  bool chooserOnTop = false;
  QTimer chooserWatch;
  QObject::connect(&chooserWatch, &QTimer::timeout, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (chooser == nullptr) return;
    chooserWatch.stop();
    chooserOwner = chooser->parentWidget();
    chooserOnTop = chooser->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    chooser->reject();
  });
  chooserWatch.start(5);
  // Queued before DoModal so that it runs inside the dialog's own loop. Both prompts are opened
  // there, one after the other, and the final reject lets DoModal return.
  QTimer::singleShot(0, &setUp, [&] {
    // The desktop still names another window active.
    elsewhere.show();
    elsewhere.activateWindow();
    FILE_DIALOG_REQUEST request;
    std::string path;
    // The answers do not matter here, only the owner and the flags that the two watchers record.
    static_cast<void>(m_prompt.AskFile(request, path));
    static_cast<void>(m_prompt.MessageBox("App文件加载失败, 超出文件限制，请核对文件", "", MB_OK));
    setUp.reject();
  });
  setUp.DoModal();
  EXPECT_EQ(chooserOwner, &setUp);
  EXPECT_TRUE(chooserOnTop);
  EXPECT_EQ(boxOwner, &setUp);
  EXPECT_TRUE(boxOnTop);
}

TEST_F(QtPromptTest, KitDialogResultsAreTheWindowsResults) {
  CKitDialog dialog;
  // Each zero-delay timer fires once DoModal runs its loop. The same dialog is run three times, so
  // a result must not carry over from the run before.
  QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  QTimer::singleShot(0, &dialog, [&] { dialog.EndDialog(IDRETRY); });
  EXPECT_EQ(dialog.DoModal(), IDRETRY);
}

// A window that records its input and its updates.
class PromptWindowTest : public QtPromptTest {
 protected:
  void SetUp() override {
    QtPromptTest::SetUp();
    // The factory returns the dialog together with the function that receives its updates. Both
    // lambdas capture the fixture, which is why TearDown unregisters the name before the fixture
    // goes away.
    RegisterPromptWindow("Probe", [this](const std::string& in) {
      auto* dialog = new CKitDialog;
      m_window = dialog;
      m_input = in;
      return PROMPT_WINDOW{
          dialog, [this](const std::string& update) { m_updates << QString::fromStdString(update); }};
    });
  }
  void TearDown() override {
    UnregisterPromptWindow("Probe");
    QtPromptTest::TearDown();
  }

  // Opens the window from a worker, as a writer's loop does.
  int OpenFromWorker() {
    int handle = 0;
    AskFromWorker([&] { handle = m_prompt.OpenWindow("Probe", R"({"station":"A1"})"); });
    return handle;
  }

  // Turns null when the dialog is deleted, which lets the tests see a close completed; the fixture
  // does not own the dialog.
  QPointer<QDialog> m_window;
  std::string m_input;
  QStringList m_updates;
};

TEST_F(PromptWindowTest, WorkerFeedsTheWindowWithoutWaitingAndSeesTheOperatorCloseIt) {
  const int handle = OpenFromWorker();
  ASSERT_GT(handle, 0);
  ASSERT_TRUE(m_window);
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_EQ(m_input, R"({"station":"A1"})");

  std::thread worker([&] {
    // No events run here until the worker is joined, so a post that waited for the UI thread would
    // hang the test.
    for (int i = 0; i < 20; ++i) m_prompt.PostWindowUpdate(handle, std::to_string(i));
  });
  worker.join();
  EXPECT_TRUE(m_updates.isEmpty()) << "the UI thread has not run its loop yet";
  ASSERT_TRUE(RunEventsUntil([&] { return m_updates.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(m_updates[i], QString::number(i));

  EXPECT_TRUE(m_prompt.IsWindowOpen(handle));
  // Plays the operator closing the window; the worker then finds out through IsWindowOpen.
  m_window->reject();
  bool open = true;
  AskFromWorker([&] { open = m_prompt.IsWindowOpen(handle); });
  EXPECT_FALSE(open);
  // An update or a close for a window that is already gone must do nothing, so the count below
  // stays at 20.
  m_prompt.PostWindowUpdate(handle, "late");
  AskFromWorker([&] { m_prompt.CloseWindow(handle); });
  // Closed outside any event loop here, so its deferred deletion is delivered by hand.
  EXPECT_TRUE(RunEventsUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_window.isNull();
  }));
  EXPECT_EQ(m_updates.size(), 20);
}

TEST_F(PromptWindowTest, OpenerClosesTheWindow) {
  const int handle = OpenFromWorker();
  ASSERT_GT(handle, 0);
  AskFromWorker([&] { m_prompt.CloseWindow(handle); });
  EXPECT_TRUE(RunEventsUntil([&] { return m_window.isNull(); }));
  EXPECT_FALSE(m_prompt.IsWindowOpen(handle));
}

TEST_F(PromptWindowTest, ShutdownClosesTheWindowAndRefusesNewOnes) {
  const int handle = OpenFromWorker();
  ASSERT_GT(handle, 0);
  ShutdownUiBridge();
  EXPECT_FALSE(m_prompt.IsWindowOpen(handle));
  // Deletion may still be pending after the shutdown, so a hidden window counts as closed too.
  EXPECT_TRUE(m_window.isNull() || !m_window->isVisible());
  int refused = -2;
  std::thread late([&] { refused = m_prompt.OpenWindow("Probe", "{}"); });
  // A plain join is enough, because after the shutdown OpenWindow must answer without the UI
  // thread.
  late.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(m_prompt.OpenWindow("Probe", "{}"), 0);
  // The two failures stay distinct even after the shutdown: 0 for a known window that can no
  // longer open, -1 for a name that was not registered.
  EXPECT_EQ(m_prompt.OpenWindow("Nobody", "{}"), -1);
  m_prompt.CloseWindow(handle);
}

}  // namespace

}  // namespace velmora
