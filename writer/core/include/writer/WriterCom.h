// One writer the library knows of: its device path, and once opened its device and protocol
// executor, with a command queue and worker of its own. It runs the raw device read and write
// and the two server lists itself and hands every other command to its executor.
#pragma once

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "writer/CmdQueue.h"
#include "writer/ExecutorFactory.h"
#include "writer/MemoryAccessProxy.h"

namespace velmora {

class CWriterWebAPI;

class CWriterCom final : public CCmdQueue {
 public:
  // The path is kept as given (the manager upper-cases it); the creators must outlive the writer.
  CWriterCom(IWriterManager* owner, uint32_t writerId, std::string devicePath,
             const EXECUTOR_CREATORS& creators);
  // Also safe when Shutdown did not run: joins a worker that is left and releases the executor.
  ~CWriterCom() override;

  // Opens the device, picks the executor and starts the worker: 1 open, 0 failed.
  [[nodiscard]] int Open();
  // Once: notes the time, stops the worker after its current command and cancels the
  // executor. Only flags are set, so it may run while a command executes.
  void MarkRemoved();
  // Stops the worker, waits for every command still using the executor and releases it,
  // which closes the device. Call it without holding the manager's lock.
  void Shutdown();

  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;
  int IsSupported(const char* command) override;

  bool IsOpen();
  bool IsRemoved() const { return removed_.load(); }
  // The tick count of the removal; meaningful once IsRemoved.
  uint32_t RemovalTick() const { return removalTick_.load(); }
  const std::string& DevicePath() const { return devicePath_; }
  // The memory viewer's view of this writer; it outlives the writer when the holder keeps it.
  const std::shared_ptr<CMemoryAccessProxy>& MemoryAccess() const { return memoryAccess_; }

  // The progress, success and failure texts (the server's reason follows) of a server list.
  struct SERVER_LIST_TEXTS {
    const char* start;
    const char* done;
    std::string_view failed;
  };

 private:
  // Keeps the executor from being released while a command uses it.
  class CExecutorUse {
   public:
    explicit CExecutorUse(CWriterCom& writer);
    ~CExecutorUse();
    CExecutorUse(const CExecutorUse&) = delete;
    CExecutorUse& operator=(const CExecutorUse&) = delete;
    CProtocolExecutor* operator->() const { return executor_; }
    CProtocolExecutor& operator*() const { return *executor_; }
    explicit operator bool() const { return executor_ != nullptr; }

   private:
    CWriterCom& writer_;
    CProtocolExecutor* executor_;
  };

  [[nodiscard]] int DeviceRead(int checkOnly, CProtocolExecutor& executor, const Json::Value& command,
                               Json::Value& result);
  [[nodiscard]] int DeviceWrite(int checkOnly, CProtocolExecutor& executor, const Json::Value& command,
                                Json::Value& result);
  [[nodiscard]] int ListFromServer(int checkOnly, CProtocolExecutor& executor, const SERVER_LIST_TEXTS& texts,
                                   const std::function<int(CWriterWebAPI&)>& fetch);
  [[nodiscard]] int ListFirmwareVersions(int checkOnly, CProtocolExecutor& executor, Json::Value& result);
  [[nodiscard]] int ListPrograms(int checkOnly, CProtocolExecutor& executor, Json::Value& result);
  int NotifyFormat(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

  const std::string devicePath_;
  const EXECUTOR_CREATORS& creators_;
  const std::shared_ptr<CMemoryAccessProxy> memoryAccess_;
  std::atomic<bool> removed_{false};
  std::atomic<uint32_t> removalTick_{0};
  std::mutex executorMutex_;
  std::condition_variable executorReleased_;
  CProtocolExecutor* executor_ = nullptr;
  int executorUsers_ = 0;
};

}  // namespace velmora
