// The object behind the commander that the library hands its host. It keeps the writers the
// device manager found or announced, routes every request to its own queue (the manager
// commands "dev.search", "dev.list", "dev.open", "dev.close", "login") or to the addressed
// writers' queues, holds the login record and the stop event of all queues, and deletes
// writers a while after their removal.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event.h"
#include "writer/CmdQueue.h"
#include "writer/Devices.h"
#include "writer/ExecutorFactory.h"
#include "writer/LoginInfo.h"
#include "writer/WriterCom.h"

namespace velmora {

// How long a removed writer is kept before the idle step deletes it.
constexpr uint32_t kRemovedWriterLifetimeMs = 1000;

class CWriterManager final : public CCmdQueue,
                             public IDeviceChangeNotify,
                             public IWriterManager,
                             public IWriterCommander,
                             public IDeviceRecognizant {
 public:
  explicit CWriterManager(const EXECUTOR_CREATORS& creators);
  ~CWriterManager() override;

  // Keeps the host (the do-nothing user when null) and starts the manager's worker: 1, or 0
  // with everything undone.
  [[nodiscard]] int Init(HINSTANCE hostInstance, IWComUser* user);
  // Sets the stop event, joins every worker, releases the writers' executors and the device
  // manager. Nothing happens on a manager that is not initialised, and nothing but 0 with
  // ERROR_INVALID_FUNCTION on the manager's own worker (a host callback of a manager command).
  [[nodiscard]] int Stop() override;
  // Deletes the writers removed longer than kRemovedWriterLifetimeMs ago.
  void OnIdle() override;
  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;
  int IsSupported(const char* command) override;

  // Runs a parsed request: a manager command on the manager's queue, any other on the queues
  // of the live writers that "target" names (-41 when there is none).
  [[nodiscard]] int DispatchCommand(const Json::Value& command, Json::Value& result, int async);

  // IDeviceChangeNotify: arrivals add a writer, removals mark it removed; each is reported.
  void OnDeviceChange(uint32_t deviceId, const char* path, int event) override;

  // IWriterManager
  [[nodiscard]] int WaitStop(uint32_t milliseconds) override;
  IWComUser* GetUser() override;
  IDeviceMangager* GetDeviceManager() override;
  // The current login record. Records are never changed once handed out and live as long as
  // the manager, so a writer thread may read one while "login" publishes the next.
  LOGIN_INFO* GetLoginInfo() override;

  // IWriterCommander
  [[nodiscard]] int Exec(const char* request, int async) override;
  [[nodiscard]] int ExecCommand(const char* request, char** reply, int async) override;
  void FreeString(char* reply) override;
  int IsIdle(uint32_t writerId) override;
  int IsNotBusy(uint32_t writerId) override;
  // Valid until the commander is released, also after the writer was deleted.
  IMemoryAccess* GetMemoryAccess(uint32_t writerId) override;
  // Refused, leaving the manager working, where Stop is refused.
  void Release() override;

  // IDeviceRecognizant
  int IsWriterDevice(const char* path) override;

 private:
  using WriterPtr = std::shared_ptr<CWriterCom>;
  struct SEARCH_CONTEXT;

  // The writer that is not removed: by a nonzero id, else (or when the id is unknown) by path.
  WriterPtr FindWriterLocked(uint32_t writerId, const std::string& path) const;
  // wanted when no writer in the list holds it, else the next free counter value.
  uint32_t FreeWriterIdLocked(uint32_t wanted) const;
  WriterPtr AddWriterLocked(uint32_t writerId, const std::string& path);
  std::vector<WriterPtr> TargetsOf(const Json::Value& target, bool& several);
  void ListDevicesLocked(Json::Value& result) const;
  void ApplyLoginInfo();
  LOGIN_INFO* PublishLogin(LOGIN_INFO record);
  int NotifyFormat(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

  [[nodiscard]] int SearchDevices(int checkOnly, const Json::Value& command, Json::Value& result);
  [[nodiscard]] static int OnDeviceFound(uint32_t index, const char* path, void* context);
  [[nodiscard]] int ListDevices(int checkOnly, Json::Value& result);
  [[nodiscard]] int OpenCloseDevices(int checkOnly, const Json::Value& command, Json::Value& result,
                                     bool close);
  [[nodiscard]] int Login(int checkOnly, const Json::Value& command, Json::Value& result);

  const EXECUTOR_CREATORS creators_;
  Event stopEvent_{Event::Mode::ManualReset};
  std::atomic<bool> initialised_{false};
  std::atomic<HINSTANCE> hostInstance_{nullptr};
  std::atomic<IWComUser*> user_{nullptr};
  std::atomic<IDeviceMangager*> deviceManager_{nullptr};
  std::mutex loginMutex_;
  std::vector<std::unique_ptr<LOGIN_INFO>> loginRecords_;
  std::atomic<LOGIN_INFO*> login_{nullptr};
  // Guarded by the queue lock, the manager's lock.
  std::vector<WriterPtr> writers_;
  std::vector<std::shared_ptr<CMemoryAccessProxy>> handedOut_;
};

}  // namespace velmora
