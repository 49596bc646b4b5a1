/*
 * Tests the way of a JSON request from the views to the library and back: what CallWriter sends
 * and returns, how a failure code becomes a text, and whether a text goes to a running script or
 * to a message box. The fixture starts the UI bridge and makes a scripted prompt the current one,
 * so the boxes are recorded and answered without a user. A fake commander records requests and
 * plays back the replies a test gave it. The last two tests cover the script-end signal and the
 * wait cursor guard.
 */
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/JsonHelpers.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "platform/ui/bridge.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/ScriptedPrompt.h"
#include "views/CommandView.h"
#include "views/HostRequests.h"
#include "views/WaitCursor.h"

namespace velmora {

namespace {

class HostRequestsTest : public testing::Test {
 protected:
  void SetUp() override {
    StartUiBridge();
    m_pOld = SetCurrentPrompt(&m_prompt);
  }
  // The panes are locals of the test bodies and already gone here, so the global message pane is
  // cleared along with the prompt before the bridge stops.
  void TearDown() override {
    SetCurrentPrompt(m_pOld);
    SetMessagePane(nullptr);
    StopUiBridge();
  }

  Json::Value Request() {
    Json::Value request;
    request["cmd"] = "query.devinfo";
    request["caller"] = "CTavistoUxDlg";
    request["target"] = 7u;
    return request;
  }

  CFakeWriterCommander m_commander;
  CScriptedPrompt m_prompt;
  IPrompt* m_pOld = nullptr;
};

struct CallRow {
  const char* name;
  bool idle;
  int result;
  // Without a value the call yields no reply text at all, which is a valid answer and not a parse
  // error.
  std::optional<std::string> replyText;
  // CallWriter's own result. It differs from the library's where nothing was sent (-49) or the
  // reply text is not JSON (-34).
  int expected;
  bool sent;
  const char* errorMsg;  // of the parsed reply; null: the reply stays null
};

TEST_F(HostRequestsTest, CallWriterAnswersByIdleStateAndReplyText) {
  const CallRow rows[] = {
      {"busy library: nothing sent", false, 1, std::string("{}"), -49, false, nullptr},
      {"accepted without reply text", true, 1, std::nullopt, 1, true, nullptr},
      {"reply parsed", true, -45, std::string(R"({"errorCode":-45,"errorMsg":"x"})"), -45, true, "x"},
      {"reply not JSON", true, 1, std::string("{not json"), -34, true, nullptr},
      {"library result 0", true, 0, std::string("null\n"), 0, true, nullptr},
  };
  for (const CallRow& row : rows) {
    SCOPED_TRACE(row.name);
    CFakeWriterCommander commander;
    commander.SetIdle(row.idle);
    commander.SetReply("query.devinfo", row.result, row.replyText);
    // The start value shows who wrote to the reply: a refused call leaves it alone, while a sent
    // call without text resets it to null.
    Json::Value reply("untouched");
    EXPECT_EQ(CallWriter(&commander, Request(), reply, true), row.expected);
    EXPECT_EQ(commander.Requests().size(), row.sent ? 1u : 0u);
    EXPECT_EQ(commander.OutstandingReplies(), 0u);
    if (!row.sent) {
      EXPECT_EQ(reply.asString(), "untouched");
    } else if (row.errorMsg != nullptr) {
      EXPECT_EQ(reply["errorMsg"].asString(), row.errorMsg);
    } else if (row.expected != -34) {
      // After a parse failure (-34) the reply's content is left open, so no branch checks it.
      EXPECT_TRUE(reply.isNull());
    }
  }
}

TEST_F(HostRequestsTest, CallWriterSendsOneLineOfCompactJsonWithTheAsyncFlag) {
  Json::Value reply;
  ASSERT_EQ(CallWriter(&m_commander, Request(), reply, false), 1);
  const auto requests = m_commander.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].async);
  // jsoncpp keeps members sorted by key, so "caller" comes before "cmd" although Request() sets
  // "cmd" first.
  EXPECT_EQ(requests[0].text, R"({"caller":"CTavistoUxDlg","cmd":"query.devinfo","target":7})"
                              "\n");
}

TEST_F(HostRequestsTest, CallWriterWithoutCommanderIsAnInvalidArgument) {
  Json::Value reply;
  // The result 0 can also come from the library itself, so the last error tells the two apart; it
  // is cleared first to rule out an old value.
  SetLastError(0);
  EXPECT_EQ(CallWriter(nullptr, Request(), reply, false), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
}

TEST_F(HostRequestsTest, NestedCallOnTheUiThreadAnswersBusyButAWorkerGoesThrough) {
  int nested = 1;
  int fromWorker = 0;
  // The handler runs inside the outer call on the UI thread. Its check of "cmd" lets the worker's
  // "chip.verify" pass without nesting again.
  m_commander.SetOnExec([&](const Json::Value& request) {
    if (request["cmd"] != "query.devinfo") return;
    Json::Value inner = Request();
    inner["cmd"] = "chip.verify";
    Json::Value reply;
    nested = CallWriter(&m_commander, inner, reply, false);
    // Joined at once, so the worker's call runs while the outer one is still open: the refusal
    // depends on the calling thread.
    std::thread worker([&] {
      Json::Value workerReply;
      fromWorker = CallWriter(&m_commander, inner, workerReply, false);
    });
    worker.join();
    EXPECT_TRUE(IsInsideLibraryCall());
  });
  Json::Value reply;
  EXPECT_EQ(CallWriter(&m_commander, Request(), reply, false), 1);
  EXPECT_EQ(nested, -49);
  EXPECT_EQ(fromWorker, 1);
  EXPECT_FALSE(IsInsideLibraryCall());
  // One of the two inner calls arrived; the one answered with -49 was never sent.
  EXPECT_EQ(m_commander.RequestsOf("chip.verify").size(), 1u);
}

struct FormatRow {
  const char* name;
  int code;
  const char* errorMsg;  // null: no reply
  const char* expected;
};

// A non-empty errorMsg of the reply comes first, otherwise the code alone decides. Code -34 gives
// the table's text without a reply and the server's with one; code 1 gives nothing even then.
TEST(FormatRequestErrorTest, ReplyTextWinsOverTheProgramsAndTheTablesTexts) {
  const FormatRow rows[] = {
      {"success never has a text", 1, "ignored", ""},
      {"code 0 has the program's text", 0, nullptr, "参数错误或内部错误!"},
      {"-45 without reply", -45, nullptr, "请先登录服务器!"},
      {"-45 with an empty errorMsg", -45, "", "请先登录服务器!"},
      {"-49 has the program's text", -49, nullptr, "正在执行任务，请执行完任务后再进行该操作!"},
      {"-3 has no text anywhere", -3, nullptr, ""},
      {"table text", -34, nullptr, "数据格式错误"},
      {"reply's errorMsg wins", -34, "服务器拒绝", "服务器拒绝"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value reply(Json::objectValue);
    if (row.errorMsg != nullptr) reply["errorMsg"] = row.errorMsg;
    EXPECT_EQ(FormatRequestError(row.code, row.errorMsg != nullptr ? &reply : nullptr), row.expected);
  }
}

class ScriptPane : public CCommandView, public IScriptMessageReceiver {
 public:
  void Run(bool running) { SetRunState(running, 0); }
  void OnScriptMessage(const char* text) override { received.emplace_back(text); }
  std::vector<std::string> received;
};

TEST_F(HostRequestsTest, ShowMessageGoesToTheRunningScriptsReceiverElseToAWarningBox) {
  EXPECT_EQ(ShowMessage(nullptr), 0);
  EXPECT_EQ(ShowMessage(""), 0);
  EXPECT_TRUE(m_prompt.Asked().empty());

  ScriptPane pane;
  SetMessagePane(&pane);
  m_prompt.Answer(IDOK);
  EXPECT_EQ(ShowMessage("不运行时弹框"), IDOK);
  pane.SetMessageReceiver(&pane);
  pane.Run(true);
  EXPECT_EQ(ShowMessage("给脚本"), 0);
  // The receiver stays set, so it is the end of the run that sends the next message to a box
  // again.
  pane.Run(false);
  ShowRequestError(0, nullptr);

  ASSERT_EQ(m_prompt.Asked().size(), 2u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "不运行时弹框");
  EXPECT_EQ(m_prompt.Asked()[0].type, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(m_prompt.Asked()[1].text, "参数错误或内部错误!");
  EXPECT_EQ(pane.received, std::vector<std::string>{"给脚本"});
}

TEST_F(HostRequestsTest, ScriptRunEndIsAnnouncedOnce) {
  ScriptPane pane;
  int ended = 0;
  QObject::connect(&pane, &CCommandView::ScriptEnded, [&] { ++ended; });
  pane.Run(true);
  EXPECT_TRUE(pane.IsScriptRunning());
  pane.Run(false);
  // The state does not change here, so the signal must not come a second time.
  pane.Run(false);
  EXPECT_EQ(ended, 1);
}

TEST_F(HostRequestsTest, WaitCursorEndedTwiceRestoresOnceAndKeepsTheLastError) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetLastError(1234);
  {
    CWaitCursorGuard guard(20);
    EXPECT_EQ(GetLastError(), 1234u);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // End() must put back the 1234 found when the guard was made, over this newer value.
    SetLastError(99);
    guard.End();
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Override cursors form a stack. If the second End() or the destructor popped once more, this
    // cursor of somebody else would be lost.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    guard.End();
  }
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace

}  // namespace velmora
