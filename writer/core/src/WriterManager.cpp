/*
 * Takes JSON requests from the host and runs them either on its own command queue or on those of
 * the writers they name. Searching, listing, opening, closing and login are its own commands;
 * others go through DispatchCommand to live, open writers. A device search and the device watch
 * fill the writer list, a removal only marks a writer, and OnIdle shuts it down once its time is
 * over. queueLock_ guards the list, and shared pointers copied out under it let slow work run
 * without it. Init comes before use, and Release ends with the deletion of the manager.
 */
#include "writer/WriterManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <sstream>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/programconfig.h"
#include "platform/ticks.h"
#include "qzx/utilstr.h"
#include "writer/ComUser.h"
#include "writer/WriteLogStore.h"
#include "writer/WriterGenerations.h"
#include "writer/WriterIdCounter.h"
#include "writer/WriterWebAPI.h"

namespace velmora {

namespace {

// Progress of a device search: total 16 in the high half, writers found in the low half.
constexpr intptr_t kSearchProgress = 0x100000;
// Serial ports scanned when the configuration sets no "ComPortNum".
constexpr uint32_t kDefaultComPortCount = 60;

}  // namespace

// Passed as a bare pointer through Enumerate to the static OnDeviceFound. The count covers every
// path reported in one search, including writers already in the list.
struct CWriterManager::SEARCH_CONTEXT {
  CWriterManager* manager;
  uint32_t found;
};

CWriterManager::CWriterManager(const EXECUTOR_CREATORS& creators) : CCmdQueue(this, 0), creators_(creators) {
  // An empty record is there from the start, because ApplyLoginInfo and Login follow login_
  // without a null check.
  PublishLogin({});
  // Each new manager restarts the one upload thread of the write log, under itself.
  CWriteLogStore::Instance().StartUpload(this);
}

CWriterManager::~CWriterManager() = default;

int CWriterManager::NotifyFormat(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  return Notify(kind, text.c_str());
}

// ---- life cycle

int CWriterManager::Init(HINSTANCE hostInstance, IWComUser* user) {
  if (initialised_.load()) return 1;
  // All of this is stored before Start, so the worker finds it from its first moment; a failed
  // Start takes it back.
  user_.store(user != nullptr ? user : &CComUser::Instance());
  hostInstance_.store(hostInstance);
  initialised_.store(true);
  if (Start() != 0) return 1;
  // No worker runs, so there is nothing to refuse.
  static_cast<void>(CCmdQueue::Stop());
  user_.store(nullptr);
  hostInstance_.store(nullptr);
  initialised_.store(false);
  return 0;
}

int CWriterManager::Stop() {
  if (!initialised_.load()) return 1;
  // Checked before the stop event, which would end every worker, is set.
  if (OnOwnWorker()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  stopEvent_.Set();
  // Not on its own worker: checked above.
  static_cast<void>(CCmdQueue::Stop());
  std::vector<WriterPtr> writers;
  {
    CRecursiveLockGuard guard(&queueLock_);
    // Swapping empties the list under the lock, so the shutdowns, which join workers, run without
    // it.
    writers.swap(writers_);
  }
  for (const WriterPtr& writer : writers) writer->Shutdown();
  writers.clear();
  // Joins the watching thread, which may be waiting for the manager's lock: not held here.
  if (IDeviceMangager* devices = deviceManager_.exchange(nullptr)) devices->Release();
  {
    CRecursiveLockGuard guard(&queueLock_);
    // The device watch could add writers until the device manager was released, so the list is
    // emptied a second time.
    writers.swap(writers_);
  }
  for (const WriterPtr& writer : writers) writer->Shutdown();
  // Cleared last, so that events sent during the shutdowns still find a user.
  user_.store(nullptr);
  hostInstance_.store(nullptr);
  initialised_.store(false);
  return 1;
}

void CWriterManager::Release() {
  // The worker cannot join itself, and deleting the manager under it would end the process.
  if (OnOwnWorker()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return;
  }
  // The upload thread was started with this manager, so it ends before the manager does.
  CWriteLogStore::Instance().StopUpload();
  // Not on its own worker: checked above.
  static_cast<void>(Stop());
  delete this;
}

void CWriterManager::OnIdle() {
  std::vector<WriterPtr> expired;
  {
    CRecursiveLockGuard guard(&queueLock_);
    const uint32_t now = GetTickCount();
    // Walking backwards keeps the remaining indexes right when an entry is erased.
    for (size_t i = writers_.size(); i-- > 0;) {
      const WriterPtr& writer = writers_[i];
      // The unsigned difference stays right when the tick counter wraps: a removal at 0xFFFFFF00
      // seen at 0x100 gives 0x200, or 512 ms.
      if (!writer->IsRemoved() || now - writer->RemovalTick() <= kRemovedWriterLifetimeMs) continue;
      // The copy comes before the erase, since writer refers to the very entry that is erased.
      expired.push_back(writer);
      writers_.erase(writers_.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  // Joining a worker and closing a device can take long and call the host: never under the
  // manager's lock, which the host's queries take.
  for (const WriterPtr& writer : expired) writer->Shutdown();
}

// ---- the owner interface

int CWriterManager::WaitStop(uint32_t milliseconds) {
  return stopEvent_.Wait(static_cast<int>(milliseconds)) ? 1 : 0;
}

IWComUser* CWriterManager::GetUser() { return user_.load(); }

IDeviceMangager* CWriterManager::GetDeviceManager() { return deviceManager_.load(); }

LOGIN_INFO* CWriterManager::GetLoginInfo() { return login_.load(); }

LOGIN_INFO* CWriterManager::PublishLogin(LOGIN_INFO record) {
  std::lock_guard lock(loginMutex_);
  // Older records stay in the list and each has its own allocation, so pointers that GetLoginInfo
  // gave out remain valid after a new login and when the vector grows.
  loginRecords_.push_back(std::make_unique<LOGIN_INFO>(std::move(record)));
  LOGIN_INFO* published = loginRecords_.back().get();
  login_.store(published);
  return published;
}

void CWriterManager::ApplyLoginInfo() {
  LOGIN_INFO* login = login_.load();
  // A record without a token counts as logged out and reaches the queues as null.
  LOGIN_INFO* handed = login->token.empty() ? nullptr : login;
  CRecursiveLockGuard guard(&queueLock_);
  SetLoginInfo(handed);
  for (const WriterPtr& writer : writers_) writer->SetLoginInfo(handed);
}

int CWriterManager::IsWriterDevice(const char* path) { return IsWriterDevicePath(path); }

// ---- the writer list

CWriterManager::WriterPtr CWriterManager::FindWriterLocked(uint32_t writerId, const std::string& path) const {
  // The id is tried first and a miss falls through to the path; an empty path limits the search to
  // the id. Removed writers are passed over, so a device that returns gets a new entry. The caller
  // holds queueLock_.
  if (writerId != 0) {
    for (const WriterPtr& writer : writers_) {
      if (!writer->IsRemoved() && writer->GetWriterId() == writerId) return writer;
    }
  }
  if (path.empty()) return nullptr;
  for (const WriterPtr& writer : writers_) {
    if (!writer->IsRemoved() && CompareNoCase(writer->DevicePath().c_str(), path.c_str()) == 0) return writer;
  }
  return nullptr;
}

uint32_t CWriterManager::FreeWriterIdLocked(uint32_t wanted) const {
  // Removed writers still in the list hold their ids too. If 5 is wanted while a removed writer
  // has it, NextWriterId supplies others until one is free.
  const auto held = [this](uint32_t id) {
    return std::any_of(writers_.begin(), writers_.end(),
                       [id](const WriterPtr& writer) { return writer->GetWriterId() == id; });
  };
  uint32_t id = wanted;
  while (id == 0 || held(id)) id = NextWriterId();
  return id;
}

CWriterManager::WriterPtr CWriterManager::AddWriterLocked(uint32_t writerId, const std::string& path) {
  writers_.push_back(std::make_shared<CWriterCom>(this, FreeWriterIdLocked(writerId), path, creators_));
  return writers_.back();
}

void CWriterManager::OnDeviceChange(uint32_t deviceId, const char* path, int event) {
  const std::string upper = UpperDevicePath(path != nullptr ? path : "");
  uint32_t reported = deviceId;
  WriterPtr writer;
  {
    CRecursiveLockGuard guard(&queueLock_);
    // A nonzero device id is looked up alone; the path decides only when the id is 0.
    writer = FindWriterLocked(deviceId, deviceId != 0 ? std::string() : upper);
    if (event == DEVICE_ARRIVED && writer == nullptr) writer = AddWriterLocked(deviceId, upper);
  }
  // The list may have given the writer another id than the device's, and the host must hear the
  // one it can address.
  if (writer != nullptr) reported = writer->GetWriterId();
  if (event == DEVICE_REMOVED && writer != nullptr) writer->MarkRemoved();
  IWComUser* user = GetUser();
  if (user == nullptr) {
    InvalidArgument();
    return;
  }
  user->OnEvent(0, WCOM_EVENT_DEVICE, static_cast<intptr_t>(reported), event);
}

void CWriterManager::ListDevicesLocked(Json::Value& result) const {
  Json::Value devices(Json::arrayValue);
  for (const WriterPtr& writer : writers_) {
    if (writer->IsRemoved()) continue;
    Json::Value entry;
    entry["id"] = static_cast<Json::UInt>(writer->GetWriterId());
    entry["name"] = writer->DevicePath();
    entry["state"] = writer->IsOpen() ? 1 : 0;
    devices.append(entry);
  }
  result["dev_num"] = static_cast<int>(devices.size());
  // Without devices the result has dev_num 0 and gets no devs member.
  if (!devices.empty()) result["devs"] = devices;
}

// ---- requests

int CWriterManager::Exec(const char* request, int async) { return ExecCommand(request, nullptr, async); }

// The reply is allocated here and must go back through FreeString. It is written only after a
// dispatch that returned, so an empty request, unreadable text or an exception leaves the caller's
// pointer as it was.
int CWriterManager::ExecCommand(const char* request, char** reply, int async) {
  if (request == nullptr || *request == '\0') return InvalidArgument(0);
  try {
    Json::Value command;
    if (!ParseJsonText(request, command)) return WRITER_E_BAD_COMMAND_TEXT;
    Json::Value result;
    const int code = DispatchCommand(command, result, async);
    if (reply != nullptr) {
      const std::string text = JsonToCompactText(result);
      *reply = new char[text.size() + 1];
      std::memcpy(*reply, text.c_str(), text.size() + 1);
    }
    return code;
  } catch (...) {
    // Nothing thrown inside may cross into the host.
    return WRITER_E_FAILED;
  }
}

void CWriterManager::FreeString(char* reply) { delete[] reply; }

int CWriterManager::DispatchCommand(const Json::Value& command, Json::Value& result, int async) {
  if (!command.isObject()) return 0;
  const std::string name = JsonToString(command["cmd"]);
  if (name.empty()) return 0;
  const int64_t issupport = JsonToInt64(command["issupport"]);
  // The manager's own names win before a target is looked at. A nonzero issupport only asks and
  // runs nothing.
  if (IsSupported(name.c_str()) != 0) return issupport != 0 ? 1 : PostCommand(command, result, async);
  if (!command.isMember("target")) return WRITER_E_NO_TARGET;
  bool several = false;
  // Pinned under the lock and posted without it, so a long synchronous command holds up
  // neither device changes nor the host's queries.
  const std::vector<WriterPtr> targets = TargetsOf(command["target"], several);
  if (issupport != 0)
    return targets.empty() ? WRITER_E_NO_TARGET : targets.front()->IsSupported(name.c_str());
  // This code stands when no target is live; with several, the code of the last one is returned.
  int code = WRITER_E_NO_TARGET;
  for (const WriterPtr& writer : targets) {
    code = writer->PostCommand(command, result, async);
    // Results of several writers are not merged: the object is emptied after each, the last one
    // included.
    if (several) result = Json::Value(Json::objectValue);
  }
  return code;
}

std::vector<CWriterManager::WriterPtr> CWriterManager::TargetsOf(const Json::Value& target, bool& several) {
  std::vector<WriterPtr> targets;
  CRecursiveLockGuard guard(&queueLock_);
  // Unknown, removed and closed writers drop out without an error. A repeated id is kept, so [3,3]
  // posts the command to writer 3 twice.
  const auto addLive = [&](const WriterPtr& writer) {
    if (writer != nullptr && !writer->IsRemoved() && writer->IsOpen()) targets.push_back(writer);
  };
  if (target.isArray()) {
    several = true;
    for (const Json::Value& element : target)
      addLive(FindWriterLocked(static_cast<uint32_t>(JsonToInt64(element)), {}));
  } else if (target.isString() && CompareNoCase(target.asCString(), "all") == 0) {
    several = true;
    for (const WriterPtr& writer : writers_) addLive(writer);
  } else {
    const uint32_t writerId = static_cast<uint32_t>(JsonToInt64(target));
    if (writerId != 0) addLive(FindWriterLocked(writerId, {}));
  }
  return targets;
}

int CWriterManager::IsSupported(const char* command) {
  if (command == nullptr) return 0;
  // These names must match the branches of Execute: DispatchCommand sends a name missing here to
  // the writers.
  for (const char* name : {"dev.search", "dev.open", "dev.close", "dev.list", "login"}) {
    if (std::strcmp(command, name) == 0) return 1;
  }
  return 0;
}

int CWriterManager::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  const std::string name = JsonToString(command["cmd"]);
  if (name == "dev.search") return SearchDevices(checkOnly, command, result);
  if (name == "dev.list") return ListDevices(checkOnly, result);
  if (name == "dev.open") return OpenCloseDevices(checkOnly, command, result, false);
  if (name == "dev.close") return OpenCloseDevices(checkOnly, command, result, true);
  if (name == "login") return Login(checkOnly, command, result);
  return WRITER_E_UNSUPPORTED;
}

// ---- host queries

int CWriterManager::IsIdle(uint32_t writerId) {
  CRecursiveLockGuard guard(&queueLock_);
  // Asked by id, a closed or unknown writer is not idle; asked for all with id 0, closed writers
  // do not count.
  if (writerId != 0) {
    const WriterPtr writer = FindWriterLocked(writerId, {});
    return writer != nullptr && writer->IsOpen() && writer->CCmdQueue::IsIdle() != 0 ? 1 : 0;
  }
  // A zero wait only tests the stop event, so a stopping manager does not report idle.
  if (WaitStop(0) != 0 || CCmdQueue::IsIdle() == 0) return 0;
  for (const WriterPtr& writer : writers_) {
    if (!writer->IsRemoved() && writer->IsOpen() && writer->CCmdQueue::IsIdle() == 0) return 0;
  }
  return 1;
}

int CWriterManager::IsNotBusy(uint32_t writerId) {
  CRecursiveLockGuard guard(&queueLock_);
  if (writerId != 0) {
    const WriterPtr writer = FindWriterLocked(writerId, {});
    return writer != nullptr && writer->IsOpen() && !writer->IsExecuting() ? 1 : 0;
  }
  if (IsExecuting()) return 0;
  for (const WriterPtr& writer : writers_) {
    if (!writer->IsRemoved() && writer->IsOpen() && writer->IsExecuting()) return 0;
  }
  return 1;
}

IMemoryAccess* CWriterManager::GetMemoryAccess(uint32_t writerId) {
  if (writerId == 0) return nullptr;
  CRecursiveLockGuard guard(&queueLock_);
  const WriterPtr writer = FindWriterLocked(writerId, {});
  if (writer == nullptr || !writer->IsOpen()) return nullptr;
  const std::shared_ptr<CMemoryAccessProxy>& proxy = writer->MemoryAccess();
  // The host keeps the pointer beyond the writer's life: the proxy stays with the manager.
  if (std::find(handedOut_.begin(), handedOut_.end(), proxy) == handedOut_.end()) handedOut_.push_back(proxy);
  return proxy.get();
}

// ---- manager commands

int CWriterManager::SearchDevices(int checkOnly, const Json::Value& command, Json::Value& result) {
  if (checkOnly != 0) return JsonToInt64(command["type"]) == DEVICE_KIND_HID ? 1 : WRITER_E_BAD_DEVICE_TYPE;
  // The exchange hides the old device manager before its release, so other threads no longer fetch
  // it. Writers from earlier searches stay in the list.
  if (IDeviceMangager* previous = deviceManager_.exchange(nullptr)) previous->Release();
  DEVICE_CONFIG config{};
  config.kind = DEVICE_KIND_HID;
  config.reserved = 0;
  config.portCount = ReadConfigNumber(kConfigGlobal, kConfigComPortNum, kDefaultComPortCount);
  config.preferredPort = ReadConfigNumber(kConfigGlobal, kConfigOpenComPort, 0);
  config.recognizer = this;
  IDeviceMangager* devices = nullptr;
  if (CreateDeviceManager(&config, &devices) == 0 || devices == nullptr) {
    Notify(WCOM_EVENT_ERROR, "创建设备管理器失败，也许连接方式不支持！");
    return 0;
  }
  // Published before the watch and the search, so a writer reported by either can already be
  // opened.
  deviceManager_.store(devices);
  // Without watching the search still finds every writer; arrivals and removals are then
  // seen at the next search, as after a watch that failed later.
  static_cast<void>(devices->Start(hostInstance_.load(), this));
  NotifyValue(WCOM_EVENT_PROGRESS, "开始搜索设备...", kSearchProgress);
  SEARCH_CONTEXT context{this, 0};
  // A new HID manager always enumerates.
  static_cast<void>(devices->Enumerate(&CWriterManager::OnDeviceFound, &context));
  NotifyValue(WCOM_EVENT_PROGRESS, nullptr, 0);
  CRecursiveLockGuard guard(&queueLock_);
  ListDevicesLocked(result);
  return 1;
}

int CWriterManager::OnDeviceFound(uint32_t index, const char* path, void* context) {
  if (path == nullptr || context == nullptr) return InvalidArgument(0);
  auto& search = *static_cast<SEARCH_CONTEXT*>(context);
  CWriterManager& manager = *search.manager;
  ++search.found;
  const std::string upper = UpperDevicePath(path);
  bool open = false;
  {
    CRecursiveLockGuard guard(&manager.queueLock_);
    // The lookup goes by path alone; the index is only the id wished for a new writer.
    WriterPtr writer = manager.FindWriterLocked(0, upper);
    if (writer == nullptr) writer = manager.AddWriterLocked(index, upper);
    open = writer->IsOpen();
  }
  IWComUser* user = manager.GetUser();
  if (user == nullptr) return InvalidArgument(0);
  const std::string text =
      FormatText("找到设备%u: %s [%s]", search.found, upper.c_str(), open ? "已打开" : "未打开");
  // The progress value joins total and count: the third device gives 0x100000 + 3 = 0x100003. The
  // mask keeps the count within the low half. The text is good only during the call.
  const int answer = user->OnEvent(0, WCOM_EVENT_PROGRESS, reinterpret_cast<intptr_t>(text.c_str()),
                                   kSearchProgress + static_cast<intptr_t>(search.found & 0xFFFF));
  // The search is told to go on only while the host answers nonzero and the queue is not stopping.
  return answer != 0 && manager.stopFlag_.load() == 0 ? 1 : 0;
}

int CWriterManager::ListDevices(int checkOnly, Json::Value& result) {
  if (checkOnly != 0) return 1;
  CRecursiveLockGuard guard(&queueLock_);
  ListDevicesLocked(result);
  return 1;
}

int CWriterManager::OpenCloseDevices(int checkOnly, const Json::Value& command, Json::Value& result,
                                     bool close) {
  if (checkOnly != 0) return deviceManager_.load() != nullptr && command.isMember("target") ? 1 : 0;
  const Json::Value& target = command["target"];
  std::vector<Json::Value> ids;
  if (target.isArray()) {
    for (const Json::Value& element : target) ids.push_back(element);
  } else {
    ids.push_back(target);
  }
  Json::Value devices(Json::arrayValue);
  for (const Json::Value& id : ids) {
    WriterPtr writer;
    {
      CRecursiveLockGuard guard(&queueLock_);
      // The lock covers only the lookup, as Open calls the device and the host.
      writer = FindWriterLocked(static_cast<uint32_t>(JsonToInt64(id)), {});
    }
    if (writer == nullptr) continue;
    // Closing only cancels and marks the writer; OnIdle releases it later. Only writers changed by
    // this call are listed, so one already open or failing to open is left out.
    if (close) {
      writer->MarkRemoved();
    } else if (writer->IsOpen() || writer->Open() == 0) {
      continue;
    }
    devices.append(id);
  }
  result["dev_num"] = static_cast<int>(devices.size());
  result["devs"] = devices;
  return 1;
}

int CWriterManager::Login(int checkOnly, const Json::Value& command, Json::Value& result) {
  // A number is its decimal text, as every text of a request.
  const std::string user = JsonToString(command["user_id"]);
  const std::string password = JsonToString(command["user_pwd"]);
  if (checkOnly != 0) {
    if (!user.empty() && !password.empty()) return 1;
    result["errorCode"] = 3;
    result["errorMsg"] = "请提供登录用户名和密码!";
    return 0;
  }
  // The current record is copied without its token and published first, so a failed login leaves
  // the user logged out.
  LOGIN_INFO loggedOut = *login_.load();
  loggedOut.token.clear();
  PublishLogin(std::move(loggedOut));
  Notify(WCOM_EVENT_MESSAGE, "开始登录服务器...");
  CWriterWebAPI server(this);
  LOGIN_INFO login;
  if (server.Login(user.c_str(), password.c_str(), login) > 0) {
    // Copied now because the record is moved away on the next line.
    const Json::Value customer = login.customer;
    PublishLogin(std::move(login));
    NotifyFormat(WCOM_EVENT_MESSAGE, "用户%s登录成功!", user.c_str());
    ApplyLoginInfo();
    result["customer"] = customer;
    return 1;
  }
  // The published record has no token now, so this hands null to the manager's queue and the
  // writers.
  ApplyLoginInfo();
  const std::string error = server.GetErrorText();
  result["errorMsg"] = error;
  NotifyFormat(WCOM_EVENT_ERROR, "登录失败, %s", error.c_str());
  return 0;
}

}  // namespace velmora
