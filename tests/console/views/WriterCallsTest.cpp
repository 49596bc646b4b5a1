/*
 * Checks the path of a request to the writer library and of its outcome to the user. CallWriter
 * sends a JSON request through a commander, parses the reply and gives the reply's memory back; a
 * failed code is turned into text, which goes to a script's receiver, a registered pane or a
 * warning box. The commander and the prompt are fakes that record what reaches them. Last error,
 * message sink and override cursor are shared by the process, so the tests set or reset them
 * around their checks.
 */
#include "views/WriterCalls.h"

#include <QApplication>
#include <QCursor>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/ui/bridge.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/UiTestHelpers.h"
#include "views/CommandView.h"
#include "views/WaitCursorGuard.h"

namespace velmora {

namespace {

Json::Value Request(const char* cmd) {
  Json::Value request;
  request["cmd"] = cmd;
  request["caller"] = "CMemoryFrameDlg";
  request["target"] = 1u;
  return request;
}

TEST(CallWriterTest, SendsCompactTextAndParsesTheReply) {
  CFakeWriterCommander commander;
  commander.SetReply("NextDifference", 1, std::string(R"({"errorCode":0,"found":1,"found_pos":309})"));
  // Filled beforehand, so the checks can tell a reply that was replaced or emptied from one that
  // was left alone.
  Json::Value reply = "stale";
  EXPECT_EQ(CallWriter(&commander, Request("NextDifference"), reply, false), 1);
  EXPECT_EQ(reply["found_pos"].asUInt(), 309u);
  ASSERT_EQ(commander.Requests().size(), 1u);
  // JsonCpp keeps members sorted by name, so "caller" comes before "cmd" although it was set
  // later.
  EXPECT_EQ(commander.Requests()[0].text,
            "{\"caller\":\"CMemoryFrameDlg\",\"cmd\":\"NextDifference\",\"target\":1}\n");
  EXPECT_FALSE(commander.Requests()[0].async);
  // The reply's text belongs to the library: once parsed, it must have been freed exactly once.
  EXPECT_EQ(commander.OutstandingReplies(), 0u);
  EXPECT_EQ(commander.FreedReplies(), 1);
}

TEST(CallWriterTest, AnAcceptedRequestWithoutAReplyLeavesTheReplyEmpty) {
  CFakeWriterCommander commander;
  Json::Value reply = "stale";
  EXPECT_EQ(CallWriter(&commander, Request("SaveBufferToFile"), reply, true), 1);
  // The old value must go even though nothing came back, or the caller would take it for this
  // request's reply.
  EXPECT_TRUE(reply.isNull());
  EXPECT_TRUE(commander.Requests()[0].async);
}

TEST(CallWriterTest, ABusyLibraryGetsNothing) {
  CFakeWriterCommander commander;
  commander.SetIdle(false);
  Json::Value reply = "kept";
  EXPECT_EQ(CallWriter(&commander, Request("NextDifference"), reply, false), WRITER_E_BUSY);
  EXPECT_TRUE(commander.Requests().empty());
  // Refused before anything was sent, so the caller's value stays, unlike after an accepted
  // request without a reply.
  EXPECT_EQ(reply.asString(), "kept");
}

TEST(CallWriterTest, AReplyThatIsNotJsonIsBadDataAndStillGivenBack) {
  CFakeWriterCommander commander;
  commander.SetReply("NextDifference", 1, std::string("{not json"));
  Json::Value reply;
  EXPECT_EQ(CallWriter(&commander, Request("NextDifference"), reply, false), WRITER_E_BAD_DATA);
  // The parse error must not skip the release of the reply's text.
  EXPECT_EQ(commander.OutstandingReplies(), 0u);
}

TEST(CallWriterTest, ANullCommanderIsAnInvalidArgument) {
  Json::Value reply;
  // Cleared first, so the code found afterwards can only come from this call.
  SetLastError(0);
  EXPECT_EQ(CallWriter(nullptr, Request("x"), reply, false), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

// A library call on the UI thread that runs a nested loop must not let a second request in.
TEST(CallWriterTest, ARequestNestedInALibraryCallOnTheUiThreadIsBusy) {
  StartUiBridge();
  CFakeWriterCommander commander;
  int nested = 0;
  int fromWorker = 0;
  bool inside = false;
  commander.SetOnExec([&](const Json::Value& request) {
    // The callback also runs for the worker's request and the last one; without this return they
    // would start nested requests of their own.
    if (request["cmd"].asString() != "outer") return;
    inside = IsInsideLibraryCall();
    Json::Value reply;
    nested = CallWriter(&commander, Request("inner"), reply, false);
    // A library thread's request is the library's to order.
    std::thread worker([&] {
      Json::Value workerReply;
      fromWorker = CallWriter(&commander, Request("worker"), workerReply, false);
    });
    // Joined inside the callback, so the worker's request is made while the outer call is still
    // open. It passes because only a request nested on the UI thread is held back.
    worker.join();
  });
  Json::Value reply;
  EXPECT_EQ(CallWriter(&commander, Request("outer"), reply, false), 1);
  EXPECT_EQ(nested, WRITER_E_BUSY);
  EXPECT_EQ(fromWorker, 1);
  EXPECT_TRUE(inside);
  // The mark ends with the outer call, so the next request goes through again.
  EXPECT_FALSE(IsInsideLibraryCall());
  EXPECT_EQ(CallWriter(&commander, Request("after"), reply, false), 1);
  StopUiBridge();
}

TEST(FormatRequestErrorTest, TextsOfFailedRequests) {
  Json::Value withMessage;
  withMessage["errorMsg"] = "服务器拒绝";
  Json::Value emptyMessage;
  emptyMessage["errorMsg"] = "";
  // JsonCpp can't look up a member by name in an array, so the formatter has to check the reply's
  // kind before asking for errorMsg.
  const Json::Value notAnObject(Json::arrayValue);
  // The rows follow the order of precedence: success has no text, then a non-empty message in the
  // reply wins, then the code decides. Thus -45 with an empty message still gives the login text,
  // and a code without an entry gives an empty text.
  const struct {
    const char* name;
    int code;
    const Json::Value* reply;
    std::string text;
  } rows[] = {
      {"SuccessHasNoText", 1, &withMessage, ""},
      {"TheReplysMessageWins", -37, &withMessage, "服务器拒绝"},
      {"ZeroIsAnInternalError", 0, nullptr, "参数错误或内部错误!"},
      {"LoginRequired", -45, nullptr, "请先登录服务器!"},
      {"AnEmptyMessageDoesNotCount", -45, &emptyMessage, "请先登录服务器!"},
      {"Busy", -49, nullptr, "正在执行任务，请执行完任务后再进行该操作!"},
      {"TheErrorTable", -34, &notAnObject, GetErrorCodeText(-34)},
      {"UnknownCodeHasNoText", -3, nullptr, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatRequestError(row.code, row.reply), row.text);
  }
}

// Puts a scripted prompt in place of the current one, so a warning box is recorded and answered
// without waiting for a user.
class MessageTest : public testing::Test {
 protected:
  void SetUp() override { previous_ = SetCurrentPrompt(&prompt_); }
  void TearDown() override {
    // A sink captures locals of its test by reference, so it must not stay registered once the
    // test has ended.
    SetMessageSink(nullptr);
    SetCurrentPrompt(previous_);
  }
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

TEST_F(MessageTest, MessagesGoToTheRegisteredPaneElseToAWarningBox) {
  EXPECT_EQ(ShowMessage(""), 0);
  EXPECT_EQ(ShowMessage(nullptr), 0);
  // The answer has to be queued before the box is asked for.
  prompt_.Answer(IDOK);
  EXPECT_EQ(ShowMessage("数据全部相同!"), IDOK);
  ASSERT_EQ(prompt_.Asked().size(), 1u);
  EXPECT_EQ(prompt_.Asked()[0].text, "数据全部相同!");
  EXPECT_EQ(prompt_.Asked()[0].type & MB_ICONMASK, MB_ICONWARNING);

  std::vector<std::string> pane;
  SetMessageSink([&](const std::string& text) { pane.push_back(text); });
  EXPECT_EQ(ShowMessage("芯片1: 校验失败"), 0);
  ShowRequestError(-49);
  // A success code has no text and so sends nothing, which is why the pane ends up with two
  // messages out of three calls.
  ShowRequestError(1);
  EXPECT_EQ(pane, (std::vector<std::string>{"芯片1: 校验失败", "正在执行任务，请执行完任务后再进行该操作!"}));
  // Still the one box from before: with a sink registered, messages no longer open boxes.
  EXPECT_EQ(prompt_.Asked().size(), 1u);
}

class ScriptReceiver : public IScriptMessageReceiver {
 public:
  void OnScriptMessage(const char* text) override { received.emplace_back(text); }
  std::vector<std::string> received;
};

TEST_F(MessageTest, ARunningScriptWithAReceiverTakesTheMessages) {
  CCommandView pane;
  ScriptReceiver receiver;
  SetMessagePane(&pane);
  int ended = 0;
  QObject::connect(&pane, &CCommandView::ScriptEnded, [&] { ++ended; });
  prompt_.Answer(IDOK);
  EXPECT_EQ(pane.SetState(VLS_STATE_RUNNING), 1);
  // A running script alone doesn't take the messages; without a receiver they still go to the box.
  EXPECT_EQ(ShowMessage("没有接收者时弹框"), IDOK) << "running without a receiver";
  pane.SetMessageReceiver(&receiver);
  EXPECT_EQ(ShowMessage("给脚本"), 0);
  EXPECT_EQ(pane.SetState(VLS_STATE_FINISHED), 1);
  // The end of the script is reported through the event loop, so events must run before the signal
  // can be counted.
  EXPECT_TRUE(RunEventsUntil([&] { return ended == 1; }));
  // Sent after the script has finished: the receiver is still set but must not get it, so the text
  // goes to a box.
  ShowRequestError(0, nullptr);
  // The pane is a local of this test and must be unregistered before it goes out of scope.
  SetMessagePane(nullptr);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(receiver.received, std::vector<std::string>{"给脚本"});
  ASSERT_EQ(prompt_.Asked().size(), 2u);
  EXPECT_EQ(prompt_.Asked()[0].text, "没有接收者时弹框");
  EXPECT_EQ(prompt_.Asked()[1].text, "参数错误或内部错误!");
}

// Tails of earlier tests' guards run out first.
bool NoWaitCursor() {
  // The override cursor belongs to the whole application, so a delayed guard from an earlier test
  // could still hold it.
  return RunEventsUntil([] { return QApplication::overrideCursor() == nullptr; });
}

TEST(WaitCursorGuardTest, EndsOnceAndKeepsTheLastError) {
  ASSERT_TRUE(NoWaitCursor());
  SetLastError(1234);
  {
    CWaitCursorGuard wait;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(GetLastError(), 1234u);
    // Stands for a failing call made during the wait; End must put back the 1234 from before the
    // guard.
    SetLastError(99);
    wait.End();
    EXPECT_EQ(GetLastError(), 1234u);
    // Ending again, and the destructor after it, must not restore once more: Qt keeps override
    // cursors on a stack, and a further pop could take someone else's.
    wait.End();
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitCursorGuardTest, ADelayKeepsTheCursorUpWithoutHoldingTheThread) {
  ASSERT_TRUE(NoWaitCursor());
  { CWaitCursorGuard wait(100); }
  // The scope is left at once although a delay of 100 was asked for; the cursor goes only when the
  // event loop runs.
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the tail runs after the scope";
  EXPECT_TRUE(NoWaitCursor());
}

}  // namespace

}  // namespace velmora
