/*
 * Checks how work gets from any thread to the UI thread and how callers are released when the
 * bridge shuts down. The test thread acts as the UI thread, so a queued call runs while the test
 * pumps events or waits with WaitPumping. Joining a worker before its call has been served or
 * cancelled would therefore block both threads.
 */
#include "platform/ui/bridge.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/prompt.h"
#include "platform/ui/QtPrompt.h"
#include "platform/uithread.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override { StartUiBridge(); }
  // Runs also after tests that have already shut the bridge down themselves.
  void TearDown() override { StopUiBridge(); }

  CQtPrompt m_prompt;
};

TEST_F(BridgeTest, CallOnTheUiThreadRunsAtOnce) {
  EXPECT_EQ(CallOnUiThread([] { return 7; }, -1), 7);
  EXPECT_EQ(QueuedUiCalls(), 0u);
}

// Four workers make 25 calls each, so 100 must be served. Each result is unique, for example 205
// for worker 2 and call 5, so an answer handed to the wrong caller is counted as wrong.
TEST_F(BridgeTest, CallsFromManyWorkersRunOnTheUiThreadInItsEventLoop) {
  const std::thread::id ui = std::this_thread::get_id();
  int servedOnUi = 0;  // touched only on the UI thread
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        const int got = CallOnUiThread(
            [&] {
              if (std::this_thread::get_id() == ui) ++servedOnUi;
              return w * 100 + i;
            },
            -1);
        if (got != w * 100 + i) ++wrong;
      }
      ++finished;
    });
  }
  EXPECT_TRUE(RunEventsUntil([&] { return finished.load() == 4; }));
  // Joined once the loop above has served the calls.
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(servedOnUi, 100);
}

// A writer command thread asks for a box while the UI thread waits for that thread: the wait
// pumps the bridge, the box runs its own loop on the UI thread, and both come back.
TEST_F(BridgeTest, WorkerAskingForABoxWhileTheUiThreadWaitsForItDoesNotDeadlock) {
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  // Must exist before the worker starts, so that it is there to press Yes when the box opens.
  ModalBoxWatcher watcher(Press(IDYES));
  std::thread worker([&] {
    answer = m_prompt.MessageBox("导入的文件不包含Boot程序，是否需要合成Boot程序？", "",
                                 MB_YESNO | MB_SYSTEMMODAL);
    done = true;
  });
  EXPECT_TRUE(WaitPumping([&] { return done.load(); }, 20000));
  worker.join();
  EXPECT_EQ(answer.load(), IDYES);
  EXPECT_EQ(watcher.SeenText(), QStringLiteral("导入的文件不包含Boot程序，是否需要合成Boot程序？"));
}

TEST_F(BridgeTest, PostedWorkRunsLaterInOrderWithTheWaitedCalls) {
  std::vector<int> ran;  // touched only on the UI thread
  EXPECT_TRUE(PostToUiThread([&] { ran.push_back(1); }));
  EXPECT_TRUE(ran.empty()) << "posted on the UI thread, it waits for the loop";
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_TRUE(PostToUiThread([&] { ran.push_back(2); }));
    // This call waits for its work, so done is set after 3 has run and, as the queue keeps its
    // order, after 2 as well.
    EXPECT_TRUE(RunOnUiThread([&] { ran.push_back(3); }));
    done = true;
  });
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(BridgeTest, ShutdownDropsPostedWorkAndRefusesMore) {
  bool ran = false;
  EXPECT_TRUE(PostToUiThread([&] { ran = true; }));
  ShutdownUiBridge();
  EXPECT_FALSE(PostToUiThread([&] { ran = true; }));
  // Gives dropped work a chance to run, so that ran staying false means something.
  QApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_EQ(QueuedUiCalls(), 0u);
}

TEST_F(BridgeTest, ShutdownCancelsQueuedCalls) {
  // 0 means no answer yet, 1 that the work ran and 2 that it was refused.
  std::atomic<int> result{0};
  bool ran = false;
  std::thread worker([&] { result = RunOnUiThread([&] { ran = true; }) ? 1 : 2; });
  // The UI thread neither pumps nor runs its loop, so the call stays queued.
  while (QueuedUiCalls() == 0) std::this_thread::yield();
  ShutdownUiBridge();
  worker.join();
  EXPECT_EQ(result.load(), 2);
  EXPECT_FALSE(ran);
  EXPECT_EQ(QueuedUiCalls(), 0u);
}

TEST_F(BridgeTest, ShutdownClosesOpenBridgedBoxesWithTheirCancelResultAndRefusesLaterCalls) {
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  // Shuts the bridge down from inside the open box, which must then close with IDCANCEL as if it
  // had been dismissed.
  ModalBoxWatcher watcher([](CKitMessageBox&) { ShutdownUiBridge(); });
  std::thread worker([&] {
    answer = m_prompt.MessageBox("打印标签?", "", MB_YESNOCANCEL | MB_ICONQUESTION);
    done = true;
  });
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), IDCANCEL);

  std::atomic<bool> refused{false};
  std::thread late([&] { refused = !RunOnUiThread([] {}); });
  // Nothing pumps events here, so a call that was queued instead of refused would hang this join.
  late.join();
  EXPECT_TRUE(refused.load());
  EXPECT_FALSE(RunOnUiThread([] {}));
  QDialog dialog;
  // The value passed in comes back as the result, without the dialog being shown.
  EXPECT_EQ(ExecBridgedModal(dialog, 42), 42);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BridgeTest, WorkThatThrowsCountsAsNotRunAndReleasesTheCaller) {
  // Starts as true so that the wait below ends when the failed call has returned false.
  std::atomic<bool> ran{true};
  std::thread worker([&] { ran = RunOnUiThread([] { throw std::runtime_error("boom"); }); });
  EXPECT_TRUE(WaitPumping([&] { return !ran.load(); }, 20000));
  worker.join();
  EXPECT_FALSE(RunOnUiThread([] { throw std::runtime_error("boom"); }));
}

// No fixture here, so no bridge is started. A Yes/No box has no Cancel button and answers No, and
// the folder question leaves the path as it was.
TEST(BridgeWithoutUiThreadTest, EveryQuestionAnswersItsCancelResultAtOnce) {
  CQtPrompt prompt;
  EXPECT_EQ(prompt.MessageBox("?", "", MB_YESNO), IDNO);
  int fromWorker = 0;
  std::thread worker([&] { fromWorker = prompt.MessageBox("?", "", MB_OKCANCEL); });
  worker.join();
  EXPECT_EQ(fromWorker, IDCANCEL);
  std::string path = "/keep";
  EXPECT_FALSE(prompt.AskFolder("", path));
  EXPECT_EQ(path, "/keep");
}

}  // namespace

}  // namespace velmora
