/*
 * Runs the commands of one device on its own queue. Open gets the device, builds an executor on
 * it, starts the worker and then publishes the executor; Execute handles raw frame transfer and
 * two server lists itself and passes other commands to the executor. Each command pins the
 * executor through CExecutorUse, and executorMutex_ guards the pointer and the count of users.
 * MarkRemoved only cancels, while Shutdown takes the executor away, waits for its users and
 * releases it.
 */
#include "writer/WriterCom.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/ticks.h"
#include "platform/uithread.h"
#include "writer/WriterWebAPI.h"

namespace velmora {

namespace {

constexpr uint32_t kDefaultTimeoutMs = 1000;

constexpr char kBadHexText[] = "将写入的文本数据不能被转换为16进制数据，文本长度不是偶数或者不是16进制字符！";

constexpr CWriterCom::SERVER_LIST_TEXTS kFirmwareListTexts{
    "获取固件程序版本列表...", "获取固件程序版本列表成功！", "获取固件程序版本列表失败, "};
constexpr CWriterCom::SERVER_LIST_TEXTS kProgramListTexts{"获取可烧录程序列表...", "获取程序列表成功！",
                                                          "获取程序列表失败, "};

// Zero, negative and values beyond 32 bits become the default: 5000 stays 5000, while 0 and
// 4294967296 both give 1000 ms.
uint32_t TimeoutOf(const Json::Value& command) {
  const int64_t timeout = JsonToInt64(command["timeout"]);
  return timeout <= 0 || timeout > UINT32_MAX ? kDefaultTimeoutMs : static_cast<uint32_t>(timeout);
}

bool HasErrorMessage(const Json::Value& result) {
  return result.isObject() && !JsonToString(result["errorMsg"]).empty();
}

}  // namespace

// The pointer is read and the count raised under one lock, so Shutdown either waits for this user
// or has already left it a null executor. A null executor is not counted, and the destructor skips
// it to match.
CWriterCom::CExecutorUse::CExecutorUse(CWriterCom& writer) : writer_(writer) {
  std::lock_guard lock(writer_.executorMutex_);
  executor_ = writer_.executor_;
  if (executor_ != nullptr) ++writer_.executorUsers_;
}

CWriterCom::CExecutorUse::~CExecutorUse() {
  if (executor_ == nullptr) return;
  std::lock_guard lock(writer_.executorMutex_);
  if (--writer_.executorUsers_ == 0) writer_.executorReleased_.notify_all();
}

CWriterCom::CWriterCom(IWriterManager* owner, uint32_t writerId, std::string devicePath,
                       const EXECUTOR_CREATORS& creators)
    : CCmdQueue(owner, writerId),
      devicePath_(std::move(devicePath)),
      creators_(creators),
      memoryAccess_(std::make_shared<CMemoryAccessProxy>()) {}

CWriterCom::~CWriterCom() {
  // Only a writer that was opened while it was being shut down still has these here. Writers
  // are let go by the manager, never on their own worker, so Stop is not refused.
  static_cast<void>(Stop());
  // The proxy is shared and can outlive the writer, so it must lose its target before the executor
  // goes.
  memoryAccess_->SetTarget(nullptr);
  if (executor_ != nullptr) executor_->Release();
}

int CWriterCom::NotifyFormat(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  return Notify(kind, text.c_str());
}

bool CWriterCom::IsOpen() {
  std::lock_guard lock(executorMutex_);
  return executor_ != nullptr;
}

int CWriterCom::Open() {
  if (devicePath_.empty()) return InvalidArgument(0);
  const uint32_t id = GetWriterId();
  if (IsOpen()) {
    NotifyFormat(WCOM_EVENT_MESSAGE, "设备%u已经打开!", id);
    return 1;
  }
  IDeviceMangager* devices = GetOwner()->GetDeviceManager();
  IDeviceObj* device = nullptr;
  // Without a device manager no call has set an error, so one is set for the shared failure text
  // below.
  if (devices == nullptr) SetLastError(ERROR_NOT_READY);
  if (devices == nullptr || devices->Open(devicePath_.c_str(), id, &device) == 0) {
    char reason[128];
    GetSystemErrorText(GetLastError(), reason);
    NotifyFormat(WCOM_EVENT_ERROR, "打开设备%u失败! %s", id, reason);
    return 0;
  }
  CProtocolExecutor* executor = nullptr;
  if (CreateProtocolExecutor(creators_, this, device, &executor) == 0) {
    NotifyFormat(WCOM_EVENT_ERROR, "设备%u无法连接!", id);
    // No executor exists yet, so the device is closed here; the later failure path releases the
    // executor instead.
    device->Close();
    return 0;
  }
  // Without its worker the writer would take asynchronous commands that never run.
  if (Start() == 0) {
    char reason[128];
    GetSystemErrorText(GetLastError(), reason);
    NotifyFormat(WCOM_EVENT_ERROR, "打开设备%u失败! %s", id, reason);
    executor->Release();
    return 0;
  }
  {
    // MarkRemoved sets its flag and reads executor_ under the same lock. If it ran first, the
    // check below cancels; if it runs later, it finds the executor and cancels it itself.
    std::lock_guard lock(executorMutex_);
    executor_ = executor;
    // A removal that came while the device was being opened cancels the new executor too.
    if (removed_.load()) {
      executor->SetCancel();
      if (executor->GetProtocol() != nullptr) executor->GetProtocol()->SetCancel();
    }
  }
  memoryAccess_->SetTarget(executor);
  NotifyFormat(WCOM_EVENT_MESSAGE, "设备%u打开!", id);
  return 1;
}

// Cancels running work but releases nothing; the executor stays until Shutdown. A second call
// returns early, so the tick keeps the time of the first removal.
void CWriterCom::MarkRemoved() {
  CProtocolExecutor* executor = nullptr;
  {
    std::lock_guard lock(executorMutex_);
    if (removed_.load()) return;
    // Stored before the flag, because the manager reads the two in separate calls and must not
    // pair a set flag with an old tick.
    removalTick_.store(GetTickCount());
    removed_.store(true);
    stopFlag_.store(1);
    executor = executor_;
    if (executor != nullptr) {
      executor->SetCancel();
      if (executor->GetProtocol() != nullptr) executor->GetProtocol()->SetCancel();
    }
  }
  if (executor != nullptr) NotifyFormat(WCOM_EVENT_MESSAGE, "设备%u已移除!", GetWriterId());
}

void CWriterCom::Shutdown() {
  // The manager shuts writers down from its own threads, never from the writer's worker.
  static_cast<void>(Stop());
  memoryAccess_->SetTarget(nullptr);
  CProtocolExecutor* executor = nullptr;
  {
    // With executor_ null no new user can be counted, so the count can only fall. The condition
    // wait gives up the lock while it sleeps, which lets the last CExecutorUse get in and signal.
    std::unique_lock lock(executorMutex_);
    executor = executor_;
    executor_ = nullptr;
    if (!IsUiThread()) executorReleased_.wait(lock, [this] { return executorUsers_ == 0; });
  }
  // The UI thread waits for the same count, but through WaitPumping so that its messages are still
  // handled.
  if (IsUiThread()) {
    // Without a time-out it returns only once the last user has let go.
    static_cast<void>(WaitPumping(
        [this] {
          std::lock_guard lock(executorMutex_);
          return executorUsers_ == 0;
        },
        -1));
  }
  if (executor != nullptr) executor->Release();
}

// The four commands handled in this class are supported even before the writer is open; other
// names are the executor's to judge and give 0 without one.
int CWriterCom::IsSupported(const char* command) {
  if (removed_.load() || command == nullptr) return 0;
  if (std::strcmp(command, "dev.dread") == 0 || std::strcmp(command, "dev.dwrite") == 0 ||
      std::strcmp(command, "ListFirmVer") == 0 || std::strcmp(command, "program.list") == 0) {
    return 1;
  }
  CExecutorUse executor(*this);
  return executor ? executor->IsSupported(command) : 0;
}

int CWriterCom::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  // A writer that was never opened has nothing to run a command with, removed or not.
  CExecutorUse executor(*this);
  if (!executor) return InvalidArgument(0);
  if (removed_.load()) return WRITER_E_NOT_OPEN;
  const std::string name = command.isObject() ? JsonToString(command["cmd"]) : std::string();
  if (name == "dev.dread") return DeviceRead(checkOnly, *executor, command, result);
  if (name == "dev.dwrite") return DeviceWrite(checkOnly, *executor, command, result);
  if (name == "ListFirmVer") return ListFirmwareVersions(checkOnly, *executor, result);
  if (name == "program.list") return ListPrograms(checkOnly, *executor, result);
  const int code = executor->Execute(checkOnly, command, result);
  // The executor's general error text fills in only where a failed command left no message of its
  // own.
  if (code < 1 && !HasErrorMessage(result)) result["errorMsg"] = executor->GetErrorText();
  return code;
}

int CWriterCom::DeviceRead(int checkOnly, CProtocolExecutor& executor, const Json::Value& command,
                           Json::Value& result) {
  if (checkOnly != 0) return 1;
  IDeviceObj* device = executor.GetDevice();
  if (device == nullptr) return WRITER_E_IO_FAILED;
  const int size = device->GetFrameSize();
  // The buffer holds at least DEVICE_FRAME_SIZE bytes plus one, even for a device that reports a
  // smaller or zero frame size; only the reported size goes into the result.
  std::vector<uint8_t> frame(static_cast<size_t>(std::max(size, DEVICE_FRAME_SIZE)) + 1, 0);
  const int received = device->Read(frame.data(), TimeoutOf(command));
  if (received < 0 || received != size) return WRITER_E_IO_FAILED;
  result["frame_bytes"] = size;
  result["data"] = BytesToHexString(frame.data(), static_cast<size_t>(size));
  return size;
}

int CWriterCom::DeviceWrite(int checkOnly, CProtocolExecutor& executor, const Json::Value& command,
                            Json::Value& result) {
  // A number is its decimal text, read as hex digits like any other.
  const std::string data = JsonToString(command["data"]);
  // The check asks only for some text; whether it is valid hex shows when the command runs. The
  // text "0A1B" makes two bytes, and the command returns 2 once both are written.
  if (checkOnly != 0) return data.empty() ? 0 : 1;
  std::vector<uint8_t> bytes;
  if (HexToBytes(data.c_str(), static_cast<int>(data.size()), bytes) < 0) {
    result["errorMsg"] = kBadHexText;
    return WRITER_E_FAILED;
  }
  IDeviceObj* device = executor.GetDevice();
  if (device == nullptr) return WRITER_E_IO_FAILED;
  const int count = static_cast<int>(bytes.size());
  const int written = device->Write(bytes.data(), count, TimeoutOf(command));
  return written < 0 || written != count ? WRITER_E_IO_FAILED : count;
}

int CWriterCom::ListFromServer(int checkOnly, CProtocolExecutor& executor, const SERVER_LIST_TEXTS& texts,
                               const std::function<int(CWriterWebAPI&)>& fetch) {
  if (checkOnly != 0) return 1;
  EXECUTOR_INFO info;
  executor.GetInfo(info);
  CWriterWebAPI server(info, nullptr, nullptr);
  Notify(WCOM_EVENT_MESSAGE, texts.start);
  if (fetch(server) > 0) {
    Notify(WCOM_EVENT_MESSAGE, texts.done);
    return 1;
  }
  Notify(WCOM_EVENT_ERROR, (std::string(texts.failed) + server.GetErrorText()).c_str());
  return 0;
}

int CWriterCom::ListFirmwareVersions(int checkOnly, CProtocolExecutor& executor, Json::Value& result) {
  return ListFromServer(checkOnly, executor, kFirmwareListTexts, [&](CWriterWebAPI& server) {
    Json::Value versions;
    // The result is filled only after a successful fetch, so a failed one leaves it as it was.
    if (server.ListFirmwareVersions(versions) <= 0) return 0;
    result["VerList"] = versions;
    return 1;
  });
}

int CWriterCom::ListPrograms(int checkOnly, CProtocolExecutor& executor, Json::Value& result) {
  return ListFromServer(checkOnly, executor, kProgramListTexts, [&](CWriterWebAPI& server) {
    Json::Value bodies;
    Json::Value programs;
    if (server.ListPrograms(bodies, programs) <= 0) return 0;
    result["BodyList"] = bodies;
    result["ProductList"] = programs;
    return 1;
  });
}

}  // namespace velmora
