// The base of every command queue: the manager's and each writer's. Asynchronous commands run
// one at a time on the queue's worker in arrival order, synchronous ones on the caller's
// thread; the execution lock serialises both. What a command does is the derived class's.
#pragma once

#include <json/value.h>

#include <atomic>
#include <deque>
#include <thread>

#include "common/RecursiveLock.h"
#include "writer/IWriterManager.h"

namespace velmora {

class CCmdQueue {
 public:
  // The owner gives the stop wait and the host; it must outlive the queue.
  CCmdQueue(IWriterManager* owner, uint32_t writerId);
  CCmdQueue(const CCmdQueue&) = delete;
  CCmdQueue& operator=(const CCmdQueue&) = delete;

  // 1 when the owner's stop event is set within the time.
  [[nodiscard]] virtual int Wait(uint32_t milliseconds);
  // 1 when the worker runs (also when it already did), 0 when it could not be created.
  [[nodiscard]] virtual int Start();
  // Waits for the worker without a time limit and drops the waiting commands. The worker leaves
  // at the stop event or its stop flag, or else after its current pause, since Stop takes back
  // its record first. Refused with 0 on the worker itself.
  [[nodiscard]] virtual int Stop();
  virtual void OnIdle();
  // Does not stop the worker: the owner calls Stop first.
  virtual ~CCmdQueue();
  virtual void SetLoginInfo(LOGIN_INFO* loginInfo);
  // Runs the command's check on the calling thread first; a result below 1 is returned at
  // once. Then an asynchronous command is queued (1), a synchronous one executed here.
  [[nodiscard]] virtual int PostCommand(const Json::Value& command, Json::Value& result, int async);
  // Sets the reply's "errorCode" (0 for a positive code, -33 for 0, else the code) and reports
  // the finished command to the host.
  virtual int OnCommandDone(int code, const Json::Value& command, Json::Value& result);
  // checkOnly nonzero: only whether the command may run; nothing is executed.
  [[nodiscard]] virtual int Execute(int checkOnly, const Json::Value& command, Json::Value& result) = 0;
  virtual int IsSupported(const char* command) = 0;

  // 0 while stopping or while another thread executes a command of this queue.
  int IsIdle();
  // True while some thread, the calling one included, executes a command of this queue.
  bool IsExecuting() const { return executingThread_.load() != std::thread::id{}; }
  // Events to the host: 1 when the host answered nonzero and the queue is not stopping.
  int Notify(int kind, const char* text);
  int NotifyValue(int kind, const char* text, intptr_t value);

  uint32_t GetWriterId() const { return writerId_; }
  IWriterManager* GetOwner() const { return owner_; }

 protected:
  // True on this queue's own worker, which cannot wait for its own end.
  bool OnOwnWorker();

  // Set when the writer is removed: the worker leaves after the cycle that sees it.
  std::atomic<int> stopFlag_{0};
  std::atomic<LOGIN_INFO*> loginInfo_{nullptr};
  // Guards the waiting commands and the worker record; the manager also guards its writer
  // list with it.
  CRecursiveLock queueLock_;

 private:
  // The worker's entry: nothing thrown below it ends the process.
  void ThreadProc();
  void Run();
  void RunIdleStep();
  // Executes and reports one command; an exception becomes a failed result (-33 with its
  // text in "errorMsg").
  [[nodiscard]] int ExecuteLocked(const Json::Value& command, Json::Value& result);
  void JoinWorker(std::thread& worker);

  IWriterManager* const owner_;
  const uint32_t writerId_;
  CRecursiveLock executionLock_;
  std::thread worker_;
  bool workerRecorded_ = false;
  std::atomic<bool> workerDone_{false};
  std::atomic<std::thread::id> executingThread_{};
  std::deque<Json::Value> waiting_;
};

}  // namespace velmora
