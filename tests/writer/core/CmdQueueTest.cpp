/*
 * Exercises a command queue that runs a posted command either on the caller's thread or, in order
 * of arrival, on one worker thread. A command is first checked on the posting thread, then
 * executed, and its result goes to the host. In the test queue the command itself says what check
 * and execution return, and each completed run is recorded with its thread and times, so order and
 * overlap can be compared. The fixture adds a manager whose stop event ends the worker and a host
 * that records results. Tests that depend on an overlap hold the running command with events or a
 * short sleep.
 */
#include "writer/CmdQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/event.h"
#include "platform/uithread.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/RecordingUser.h"
#include "testkit/WaitUntil.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Execution {
  std::string name;
  std::thread::id thread;
  Clock::time_point start;
  Clock::time_point end;
};

// Commands say what their check and their execution return ("check", "result"); a test can
// give the execution a body of its own.
class TestQueue : public CCmdQueue {
 public:
  using CCmdQueue::CCmdQueue;

  int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override {
    if (checkOnly != 0) {
      // A command without "check" passes. Otherwise the given value is the refusal, and the
      // message shows that the check's result reaches the caller.
      if (!command.isMember("check")) return 1;
      result["errorMsg"] = "refused";
      return command["check"].asInt();
    }
    Execution execution{command["cmd"].asString(), std::this_thread::get_id(), Clock::now(), {}};
    // The body runs between the two time stamps and outside the lock. A body that posts a nested
    // command makes this method run again on the same thread, and holding the mutex here would
    // deadlock. If the body throws, the run is not recorded.
    if (body) body(command);
    execution.end = Clock::now();
    {
      std::lock_guard lock(mutex_);
      executions_.push_back(execution);
    }
    result["done"] = execution.name;
    return command.get("result", 1).asInt();
  }
  int IsSupported(const char*) override { return 1; }

  // Sets the flag alone and leaves the manager's stop event unset, so a test can tell the two ways
  // of stopping apart.
  void SetStopFlag() { stopFlag_ = 1; }
  std::vector<Execution> Executions() {
    std::lock_guard lock(mutex_);
    return executions_;
  }

  // The worker reads it without a lock, so set it before the queue starts.
  std::function<void(const Json::Value&)> body;

 private:
  std::mutex mutex_;
  std::vector<Execution> executions_;
};

Json::Value Command(const char* name, int result = 1) {
  Json::Value command;
  command["cmd"] = name;
  command["caller"] = "CTavistoUxDlg";
  command["result"] = result;
  return command;
}

class CmdQueueTest : public testing::Test {
 protected:
  ~CmdQueueTest() override {
    // Ends a worker that still runs before the members go away. Stop has to succeed as well for a
    // queue that was already stopped or never started.
    manager.stop.Set();
    EXPECT_EQ(queue.Stop(), 1);
  }

  int Post(const Json::Value& command, int async) {
    Json::Value result;
    return queue.PostCommand(command, result, async);
  }

  // The results once at least count came (or the wait gave up).
  std::vector<WCOM_RESULT_RECORD> WaitForResults(size_t count) {
    // The callers look at how many came.
    static_cast<void>(user.WaitForResults(count));
    return user.Results();
  }

  CFakeWriterManager manager;
  CRecordingUser& user = manager.user;
  // Declared after the manager it points to, so it is destroyed first. The 7 is the device id
  // expected in the results.
  TestQueue queue{&manager, 7};
};

TEST_F(CmdQueueTest, AsynchronousCommandsRunInArrivalOrderOnTheWorkerWithAPauseBetween) {
  ASSERT_EQ(queue.Start(), 1);
  // Starting a running queue again succeeds, and the check below that both commands ran on one
  // thread would catch a second worker taking one of them.
  EXPECT_EQ(queue.Start(), 1);
  EXPECT_EQ(Post(Command("A"), 1), 1);
  EXPECT_EQ(Post(Command("B"), 1), 1);
  const auto results = WaitForResults(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].cmd, "A");
  EXPECT_EQ(results[1].cmd, "B");
  EXPECT_EQ(results[0].deviceId, 7u);
  EXPECT_EQ(results[0].caller, "CTavistoUxDlg");

  const auto runs = queue.Executions();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].thread, std::this_thread::get_id());
  EXPECT_EQ(runs[0].thread, runs[1].thread);
  // Measured from the end of the first run to the start of the second, so the time the command
  // itself takes does not count.
  EXPECT_GE(runs[1].start - runs[0].end, 50ms);
}

struct RefusalRow {
  const char* name;
  int check;
  int async;
};

class CmdQueueRefusalTest : public CmdQueueTest, public testing::WithParamInterface<RefusalRow> {};

TEST_P(CmdQueueRefusalTest, FailedCheckReturnsAtOnceWithoutRunningOrReporting) {
  ASSERT_EQ(queue.Start(), 1);
  Json::Value command = Command("refused");
  command["check"] = GetParam().check;
  Json::Value result;
  // The caller gets the check's own value, be it 0 or an error code, and it is not turned into an
  // "errorCode" field as the result of an execution is.
  EXPECT_EQ(queue.PostCommand(command, result, GetParam().async), GetParam().check);
  EXPECT_EQ(result["errorMsg"].asString(), "refused");
  EXPECT_FALSE(result.isMember("errorCode"));

  // A later command's result proves the worker had its chance to run the refused one.
  EXPECT_EQ(Post(Command("next"), 1), 1);
  const auto results = WaitForResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].cmd, "next");
  EXPECT_EQ(queue.Executions().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, CmdQueueRefusalTest,
                         testing::Values(RefusalRow{"ZeroAsync", 0, 1}, RefusalRow{"ZeroSync", 0, 0},
                                         RefusalRow{"CodeAsync", WRITER_E_BAD_PARAM, 1},
                                         RefusalRow{"CodeSync", WRITER_E_BAD_PARAM, 0}),
                         [](const testing::TestParamInfo<RefusalRow>& info) {
                           return std::string(info.param.name);
                         });

// The code is what the execution returns, and errorCode is what the reply must then carry.
struct MappingRow {
  const char* name;
  int code;
  int errorCode;
};

class CmdQueueMappingTest : public CmdQueueTest, public testing::WithParamInterface<MappingRow> {};

TEST_P(CmdQueueMappingTest, ReplyErrorCodeFollowsTheResultWhileTheCallerGetsTheResult) {
  Json::Value result;
  // The worker is never started here: a synchronous command runs and reports on the calling thread
  // without it.
  EXPECT_EQ(queue.PostCommand(Command("op", GetParam().code), result, 0), GetParam().code);
  EXPECT_EQ(result["errorCode"].asInt(), GetParam().errorCode);
  const auto results = user.Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].json["errorCode"].asInt(), GetParam().errorCode);
  EXPECT_EQ(results[0].json["done"].asString(), "op");
  EXPECT_EQ(results[0].thread, std::this_thread::get_id());
}

// A result of 5 is reported as 0 and a result of 0 as WRITER_E_FAILED, while an error code passes
// unchanged. The caller still gets 5, 0 or the code itself.
INSTANTIATE_TEST_SUITE_P(Table, CmdQueueMappingTest,
                         testing::Values(MappingRow{"PositiveIsSuccess", 5, 0},
                                         MappingRow{"ZeroIsFailed", 0, WRITER_E_FAILED},
                                         MappingRow{"NegativeKept", WRITER_E_NOT_OPEN, WRITER_E_NOT_OPEN}),
                         [](const testing::TestParamInfo<MappingRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CmdQueueTest, ResultWithoutCallerOrForANonObjectCommandReportsEmptyTexts) {
  Json::Value result;
  // JsonCpp throws when a member is looked up by name in an array, so the command's type has to be
  // tested before its fields are read.
  EXPECT_EQ(queue.OnCommandDone(1, Json::Value(Json::arrayValue), result), 1);
  const auto results = user.Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].caller, "");
  EXPECT_EQ(results[0].cmd, "");
}

TEST_F(CmdQueueTest, SynchronousCommandWaitsForTheRunningOneThenRunsOnTheCaller) {
  std::atomic<bool> started{false};
  queue.body = [&](const Json::Value& command) {
    if (command["cmd"] != "slow") return;
    started = true;
    std::this_thread::sleep_for(100ms);
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("slow"), 1), 1);
  // Without this wait the synchronous command could run first, and there would be nothing to wait
  // for.
  ASSERT_TRUE(testkit::WaitUntil([&] { return started.load(); }));
  EXPECT_EQ(queue.IsIdle(), 0);
  EXPECT_EQ(Post(Command("sync"), 0), 1);

  const auto runs = queue.Executions();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].name, "sync");
  EXPECT_EQ(runs[1].thread, std::this_thread::get_id());
  // The synchronous command may start only after the slow one has ended, although it runs on
  // another thread.
  EXPECT_GE(runs[1].start, runs[0].end);
  EXPECT_EQ(WaitForResults(2).size(), 2u);
}

TEST_F(CmdQueueTest, PostingWhileACommandRunsChecksOnTheCallerWithoutWaitingForIt) {
  Event started(Event::Mode::ManualReset);
  Event release(Event::Mode::ManualReset);
  queue.body = [&](const Json::Value& command) {
    if (command["cmd"] != "slow") return;
    started.Set();
    // The slow command stays inside its execution until the test releases it. The time limit makes
    // a post that blocks fail the test instead of hanging it.
    EXPECT_TRUE(release.Wait(10000));
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("slow"), 1), 1);
  ASSERT_TRUE(started.Wait(10000));

  Json::Value refusal = Command("refused");
  refusal["check"] = WRITER_E_BAD_PARAM;
  EXPECT_EQ(Post(refusal, 1), WRITER_E_BAD_PARAM);
  EXPECT_EQ(Post(Command("queued"), 1), 1);
  // Both posts returned while the slow command still held the execution lock.
  EXPECT_TRUE(user.Results().empty());
  release.Set();
  const auto results = WaitForResults(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].cmd, "queued");
}

TEST_F(CmdQueueTest, SynchronousPostFromTheExecutingThreadReentersWithoutDeadlock) {
  std::atomic<int> idleInside{-1};
  queue.body = [&](const Json::Value& command) {
    if (command["cmd"] == "outer") {
      // Posted from inside an execution, this meets a lock its own thread already holds, so the
      // lock must allow the same thread to enter again.
      Json::Value result;
      EXPECT_EQ(queue.PostCommand(Command("inner"), result, 0), 1);
    } else {
      idleInside = queue.IsIdle();
    }
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("outer"), 1), 1);
  const auto results = WaitForResults(2);
  ASSERT_EQ(results.size(), 2u);
  // The nested command finishes and reports while the outer one is still running, so its result
  // comes first.
  EXPECT_EQ(results[0].cmd, "inner");
  EXPECT_EQ(results[1].cmd, "outer");
  // Asked from the executing thread, the queue calls itself idle; another thread gets 0 at such a
  // moment.
  EXPECT_EQ(idleInside.load(), 1);
}

TEST_F(CmdQueueTest, QueueStaysBusyAfterANestedSynchronousPostReturns) {
  Event nestedDone(Event::Mode::ManualReset);
  Event checked(Event::Mode::ManualReset);
  queue.body = [&](const Json::Value& command) {
    if (command["cmd"] != "outer") return;
    Json::Value result;
    EXPECT_EQ(queue.PostCommand(Command("inner"), result, 0), 1);
    nestedDone.Set();
    EXPECT_TRUE(checked.Wait(10000));
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("outer"), 1), 1);
  ASSERT_TRUE(nestedDone.Wait(10000));
  // The outer command is still held in its body. The end of the nested one must not clear the mark
  // that the queue is executing.
  EXPECT_EQ(queue.IsIdle(), 0);
  checked.Set();
  EXPECT_EQ(WaitForResults(2).size(), 2u);
}

// A command that threw on the worker used to end the host; one that threw on the caller left
// the queue marked as executing, so the writer looked busy for ever.
TEST_F(CmdQueueTest, ThrowingCommandFailsWithItsReasonAndTheQueueGoesOn) {
  queue.body = [](const Json::Value& command) {
    // The value is a string and not an object, so JsonCpp throws on the member lookup.
    if (command["cmd"] == "throws") Json::Value("text")["member"].asString();
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("throws"), 1), 1);
  ASSERT_EQ(Post(Command("after"), 1), 1);
  const auto results = WaitForResults(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].cmd, "throws");
  EXPECT_EQ(results[0].json["errorCode"].asInt(), WRITER_E_FAILED);
  // Searching backwards from position 0 finds the text only at the very start, so this tests the
  // prefix and leaves the reason behind it open.
  EXPECT_EQ(results[0].json["errorMsg"].asString().rfind("执行命令时发生异常: ", 0), 0u);
  EXPECT_EQ(results[1].cmd, "after");
  EXPECT_EQ(results[1].json["errorCode"].asInt(), 0);

  Json::Value result;
  EXPECT_EQ(queue.PostCommand(Command("throws"), result, 0), WRITER_E_FAILED);
  EXPECT_EQ(result["errorCode"].asInt(), WRITER_E_FAILED);
  EXPECT_FALSE(queue.IsExecuting());
  std::atomic<int> idleElsewhere{-1};
  // Asked on a thread of its own, because the thread that executed the command could be told it is
  // idle even if the mark had been left behind.
  std::thread([&] { idleElsewhere = queue.IsIdle(); }).join();
  EXPECT_EQ(idleElsewhere.load(), 1);
}

TEST_F(CmdQueueTest, StopEventEndsTheWorkerWithinOneWaitAndDropsWaitingCommands) {
  ASSERT_EQ(queue.Start(), 1);
  // The worker must have reached its wait, or the count taken below would say nothing about how
  // fast it reacts.
  ASSERT_TRUE(testkit::WaitUntil([this] { return manager.waits.load() > 0; }));
  manager.stop.Set();
  const int waitsAtStop = manager.waits.load();
  // A post after the stop signal is still accepted, but the command is dropped when the queue
  // stops.
  EXPECT_EQ(Post(Command("late"), 1), 1);
  EXPECT_EQ(queue.Stop(), 1);
  // One further wait is allowed, since the worker may just be entering it when the event is set.
  EXPECT_LE(manager.waits.load() - waitsAtStop, 1);

  // Restarted, the queue no longer holds the dropped command.
  manager.stop.Reset();
  ASSERT_EQ(queue.Start(), 1);
  EXPECT_EQ(Post(Command("fresh"), 1), 1);
  const auto results = WaitForResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].cmd, "fresh");
  EXPECT_EQ(queue.Executions().size(), 1u);
}

TEST_F(CmdQueueTest, StopFlagEndsTheWorkerAfterTheCycleThatSeesIt) {
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_TRUE(testkit::WaitUntil([this] { return manager.waits.load() > 0; }));
  queue.SetStopFlag();
  const int waitsAtStop = manager.waits.load();
  EXPECT_EQ(queue.Stop(), 1);
  EXPECT_LE(manager.waits.load() - waitsAtStop, 1);
  // With the stop flag set the queue does not count as idle, even though no worker runs any more.
  EXPECT_EQ(queue.IsIdle(), 0);
}

TEST_F(CmdQueueTest, StopWithoutAStopSignalStillEndsTheWorker) {
  ASSERT_EQ(queue.Start(), 1);
  // The test sets neither the event nor the flag, so Stop has to tell the worker to end by itself;
  // merely joining it would block.
  EXPECT_EQ(queue.Stop(), 1);
}

TEST_F(CmdQueueTest, StopCalledOnItsOwnWorkerIsRefused) {
  std::atomic<int> stopOnWorker{-1};
  std::atomic<DWORD> error{0};
  queue.body = [&](const Json::Value&) {
    // A thread cannot join itself, so Stop has to recognise its own worker and refuse.
    stopOnWorker = queue.Stop();
    // The last error belongs to the thread that made the call, so it is read here and not in the
    // test's thread.
    error = GetLastError();
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("self"), 1), 1);
  ASSERT_EQ(WaitForResults(1).size(), 1u);
  EXPECT_EQ(stopOnWorker.load(), 0);
  EXPECT_EQ(error.load(), ERROR_INVALID_FUNCTION);

  manager.stop.Set();
  EXPECT_EQ(queue.Stop(), 1);
}

TEST_F(CmdQueueTest, StopOnTheUiThreadKeepsServingItWhileTheWorkerFinishes) {
  // The running command needs the UI thread, as a dialog asked for by a writer would.
  Event uiServed(Event::Mode::ManualReset);
  std::atomic<bool> served{false};
  Event started(Event::Mode::ManualReset);
  queue.body = [&](const Json::Value&) {
    started.Set();
    served = uiServed.Wait(10000);
  };
  ASSERT_EQ(queue.Start(), 1);
  ASSERT_EQ(Post(Command("needs-ui"), 1), 1);
  ASSERT_TRUE(started.Wait(10000));

  // The callback runs only when this thread is served. A Stop that just joined the worker would
  // leave it waiting until the ten seconds are over, and served would be false.
  RegisterUiThread([&](int) { uiServed.Set(); });
  manager.stop.Set();
  EXPECT_EQ(queue.Stop(), 1);
  // The callback refers to a local event, so it is unregistered before the test returns.
  UnregisterUiThread();
  EXPECT_TRUE(served.load());
}

TEST_F(CmdQueueTest, StopOfAQueueNeverStartedDropsItsCommands) {
  // Posting succeeds without a worker; the command simply waits in the queue until Stop drops it.
  EXPECT_EQ(Post(Command("never"), 1), 1);
  EXPECT_EQ(queue.Stop(), 1);
  ASSERT_EQ(queue.Start(), 1);
  EXPECT_EQ(Post(Command("fresh"), 1), 1);
  const auto results = WaitForResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].cmd, "fresh");
}

TEST_F(CmdQueueTest, NotifyPassesTheHostsAnswerUntilTheQueueStops) {
  EXPECT_EQ(queue.Notify(WCOM_EVENT_MESSAGE, "step"), 1);
  user.eventAnswer = 0;
  EXPECT_EQ(queue.NotifyValue(WCOM_EVENT_PROGRESS, nullptr, 0x100001), 0);
  user.eventAnswer = 1;
  queue.SetStopFlag();
  // The host would still answer 1, so the 0 comes from the stopped queue itself.
  EXPECT_EQ(queue.Notify(WCOM_EVENT_MESSAGE, "step"), 0);
}

TEST_F(CmdQueueTest, WithoutAHostReportsFailWithInvalidArgument) {
  manager.hasUser = false;
  // Clears the error so that the value read afterwards must come from this call.
  SetLastError(0);
  EXPECT_EQ(queue.Notify(WCOM_EVENT_MESSAGE, "step"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));

  SetLastError(0);
  Json::Value result;
  // The missing host makes just the report fail: the command has run, and the caller still gets
  // its result 3.
  EXPECT_EQ(queue.PostCommand(Command("op", 3), result, 0), 3);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(queue.Executions().size(), 1u);
}

}  // namespace
}  // namespace velmora
