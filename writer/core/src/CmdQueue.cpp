#include "writer/CmdQueue.h"

#include <exception>
#include <string>
#include <system_error>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/uithread.h"

namespace velmora {

namespace {

// The worker's pause between two cycles, busy or not.
constexpr uint32_t kCycleWaitMs = 50;

constexpr char kExceptionText[] = "执行命令时发生异常: %s";
constexpr char kUnknownExceptionText[] = "执行命令时发生未知异常";

const Json::Value& Field(const Json::Value& command, const char* name) {
  static const Json::Value missing;
  return command.isObject() ? command[name] : missing;
}

int ReplyErrorCode(int code) {
  if (code > 0) return 0;
  return code == 0 ? WRITER_E_FAILED : code;
}

// What a command that threw answers: a failure that says so, never the end of the host.
int FailedByException(Json::Value& result, const std::string& text) {
  result = Json::Value(Json::objectValue);
  result["errorMsg"] = text;
  return WRITER_E_FAILED;
}

// Puts the executing thread back however the command ends, or the queue looks busy for ever.
class ExecutingThreadScope {
 public:
  explicit ExecutingThreadScope(std::atomic<std::thread::id>& executing)
      : executing_(executing), previous_(executing.exchange(std::this_thread::get_id())) {}
  ~ExecutingThreadScope() { executing_.store(previous_); }
  ExecutingThreadScope(const ExecutingThreadScope&) = delete;
  ExecutingThreadScope& operator=(const ExecutingThreadScope&) = delete;

 private:
  std::atomic<std::thread::id>& executing_;
  const std::thread::id previous_;
};

}  // namespace

CCmdQueue::CCmdQueue(IWriterManager* owner, uint32_t writerId) : owner_(owner), writerId_(writerId) {}

CCmdQueue::~CCmdQueue() = default;

int CCmdQueue::Wait(uint32_t milliseconds) { return owner_->WaitStop(milliseconds); }

int CCmdQueue::Start() {
  CRecursiveLockGuard guard(&queueLock_);
  if (workerRecorded_) return 1;
  executingThread_.store(std::thread::id{});
  workerDone_.store(false);
  try {
    // The worker takes the queue lock before its first cycle, so it sees itself recorded.
    worker_ = std::thread(&CCmdQueue::ThreadProc, this);
  } catch (const std::system_error& failure) {
    SetLastError(Win32ErrorFromErrno(failure.code().value()));
    return 0;
  }
  workerRecorded_ = true;
  return 1;
}

bool CCmdQueue::OnOwnWorker() {
  CRecursiveLockGuard guard(&queueLock_);
  return worker_.get_id() == std::this_thread::get_id();
}

int CCmdQueue::Stop() {
  std::thread worker;
  {
    CRecursiveLockGuard guard(&queueLock_);
    if (OnOwnWorker()) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return 0;
    }
    worker = std::move(worker_);
    workerRecorded_ = false;
  }
  if (worker.joinable()) JoinWorker(worker);
  CRecursiveLockGuard guard(&queueLock_);
  waiting_.clear();
  executingThread_.store(std::thread::id{});
  return 1;
}

void CCmdQueue::JoinWorker(std::thread& worker) {
  // Without a time-out it returns only once the worker is done.
  if (IsUiThread()) static_cast<void>(WaitPumping([this] { return workerDone_.load(); }, -1));
  worker.join();
}

void CCmdQueue::OnIdle() {}

void CCmdQueue::SetLoginInfo(LOGIN_INFO* loginInfo) { loginInfo_.store(loginInfo); }

void CCmdQueue::ThreadProc() {
  try {
    Run();
  } catch (...) {
    // Only the pause or the stop test can get here; the worker ends as if stopped.
  }
  workerDone_.store(true);
}

void CCmdQueue::RunIdleStep() {
  try {
    OnIdle();
  } catch (...) {
    // The next cycle tries again.
  }
}

void CCmdQueue::Run() {
  for (;;) {
    Json::Value command;
    bool taken = false;
    {
      CRecursiveLockGuard guard(&queueLock_);
      if (!workerRecorded_) return;
      if (!waiting_.empty()) {
        command = std::move(waiting_.front());
        waiting_.pop_front();
        taken = true;
      }
    }
    if (taken) {
      Json::Value result;
      // The result went to the host with the finished command.
      static_cast<void>(ExecuteLocked(command, result));
    }
    RunIdleStep();
    if (stopFlag_.load() != 0 || Wait(kCycleWaitMs) != 0) return;
  }
}

int CCmdQueue::ExecuteLocked(const Json::Value& command, Json::Value& result) {
  CRecursiveLockGuard guard(&executionLock_);
  // A command that posts a synchronous command to its own queue is still executing after it.
  const ExecutingThreadScope executing(executingThread_);
  int code;
  try {
    code = Execute(0, command, result);
  } catch (const std::exception& failure) {
    code = FailedByException(result, FormatText(kExceptionText, failure.what()));
  } catch (...) {
    code = FailedByException(result, kUnknownExceptionText);
  }
  try {
    OnCommandDone(code, command, result);
  } catch (...) {
    // The command has run; only its report to the host is lost.
  }
  return code;
}

int CCmdQueue::PostCommand(const Json::Value& command, Json::Value& result, int async) {
  const int code = Execute(1, command, result);
  if (code < 1) return code;
  if (async != 0) {
    CRecursiveLockGuard guard(&queueLock_);
    waiting_.push_back(command);
    return 1;
  }
  return ExecuteLocked(command, result);
}

int CCmdQueue::OnCommandDone(int code, const Json::Value& command, Json::Value& result) {
  IWComUser* user = owner_->GetUser();
  if (user == nullptr) return InvalidArgument(0);
  result["errorCode"] = ReplyErrorCode(code);
  const std::string reply = JsonToCompactText(result);
  char caller[64];
  char cmd[64];
  return user->OnCommandResult(writerId_, JsonToText(Field(command, "caller"), caller),
                               JsonToText(Field(command, "cmd"), cmd), reply.c_str());
}

int CCmdQueue::IsIdle() {
  if (stopFlag_.load() != 0) return 0;
  const std::thread::id executing = executingThread_.load();
  return executing == std::thread::id{} || executing == std::this_thread::get_id() ? 1 : 0;
}

int CCmdQueue::Notify(int kind, const char* text) { return NotifyValue(kind, text, 0); }

int CCmdQueue::NotifyValue(int kind, const char* text, intptr_t value) {
  IWComUser* user = owner_->GetUser();
  if (user == nullptr) return InvalidArgument(0);
  const int answer = user->OnEvent(writerId_, kind, reinterpret_cast<intptr_t>(text), value);
  return answer != 0 && stopFlag_.load() == 0 ? 1 : 0;
}

}  // namespace velmora
