/*
 * Sends JSON requests to a writer commander and brings failures and messages to the user.
 * CallWriter refuses a request while the commander is busy or a UI-thread call is still running.
 * ShowRequestError turns a result code and reply into text for ShowMessage, which tries the
 * installed sink, then the receiver of a running script, and last a message box.
 */
#include "views/WriterCalls.h"

#include <atomic>
#include <mutex>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "platform/uithread.h"
#include "views/CommandView.h"

namespace velmora {

namespace {

std::mutex g_sinkMutex;
MessageSink g_sink;

// Depth of library calls on the UI thread: a nested event loop (a library dialog, a pumping
// wait) must not send a second request into a running executor.
int g_uiCallDepth = 0;

std::atomic<CCommandView*> g_messagePane{nullptr};

}  // namespace

int CallWriter(IWriterCommander* commander, const Json::Value& request, Json::Value& reply, bool async) {
  if (commander == nullptr) return InvalidArgument(0);
  const bool onUiThread = IsUiThread();
  if (commander->IsIdle(0) == 0 || (onUiThread && g_uiCallDepth > 0)) return WRITER_E_BUSY;
  // Written out before the reply is cleared, so request and reply may be the same object. The
  // refusals above leave the reply untouched.
  const std::string text = JsonToCompactText(request);
  reply = Json::Value();
  char* replyText = nullptr;
  if (onUiThread) ++g_uiCallDepth;
  int result = commander->ExecCommand(text.c_str(), &replyText, async ? 1 : 0);
  if (onUiThread) --g_uiCallDepth;
  if (replyText != nullptr) {
    if (!ParseJsonText(replyText, reply)) result = WRITER_E_BAD_DATA;
    // The text belongs to the commander, so it goes back there once parsed, even when parsing
    // failed.
    commander->FreeString(replyText);
  }
  return result;
}

// The thread is tested first because the depth is a plain int, read and changed only on the UI
// thread.
bool IsInsideLibraryCall() { return IsUiThread() && g_uiCallDepth > 0; }

std::string FormatRequestError(int code, const Json::Value* reply) {
  // Codes from 1 up are successes and give no text, so ShowRequestError stays silent for them.
  if (code >= 1) return {};
  if (reply != nullptr && reply->isObject() && reply->isMember("errorMsg")) {
    std::string message = JsonToString((*reply)["errorMsg"]);
    if (!message.empty()) return message;
  }
  switch (code) {
    case 0:
      return "参数错误或内部错误!";
    case WRITER_E_LOGIN_REQUIRED:
      return "请先登录服务器!";
    case WRITER_E_BUSY:
      return "正在执行任务，请执行完任务后再进行该操作!";
    default:
      return GetErrorCodeText(code);
  }
}

// Besides a cancellation, a 0 or WRITER_E_FAILED without an error message counts as abandoned.
bool IsAbandonedRequest(int code, const Json::Value& reply) {
  if (code == WRITER_E_CANCELLED) return true;
  if (code != 0 && code != WRITER_E_FAILED) return false;
  return !reply.isObject() || JsonToString(reply.get("errorMsg", Json::Value())).empty();
}

void ShowRequestError(int code, const Json::Value* reply) {
  const std::string text = FormatRequestError(code, reply);
  if (!text.empty()) ShowMessage(text.c_str());
}

void SetMessagePane(CCommandView* pane) { g_messagePane.store(pane); }

void SetMessageSink(MessageSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

int ShowMessage(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  MessageSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    // Copied so that it runs outside the lock; a sink may then call ShowMessage or SetMessageSink
    // itself.
    sink = g_sink;
  }
  if (sink) {
    sink(text);
    return 0;
  }
  if (CCommandView* pane = g_messagePane.load(); pane != nullptr && pane->IsScriptRunning()) {
    if (IScriptMessageReceiver* receiver = pane->MessageReceiver()) {
      receiver->OnScriptMessage(text);
      return 0;
    }
  }
  return CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONWARNING);
}

}  // namespace velmora
