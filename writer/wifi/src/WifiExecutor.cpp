/*
 * Runs the wireless writer's commands on top of the base executor. A request first passes the
 * refusals for a missing name and for the writer's state, then goes to the base if the base knows
 * the name, else through a table to a member function. A real run of a table command starts the
 * reader thread on first need and records its name; a check does neither and puts a refusal into
 * its reply. Failures of the protocol object are copied into this executor's error before the host
 * is told.
 */
#include "wifi/WifiExecutor.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "writer/ViewDocument.h"

namespace velmora::wifi {

namespace {

constexpr char kCancelledText[] = "操作已取消";

}  // namespace

CProtocolExecutor* CWifiExecutor::Create(CCmdQueue* writer, IDeviceObj* device) {
  return Create(writer, device, WIFI_TIMEOUTS{});
}

CProtocolExecutor* CWifiExecutor::Create(CCmdQueue* writer, IDeviceObj* device,
                                         const WIFI_TIMEOUTS& timeouts) {
  if (writer == nullptr || device == nullptr) {
    InvalidArgument();
    return nullptr;
  }
  // Owned here until the handshake succeeds, so a failed one destroys the executor; release then
  // hands it to the caller.
  auto executor = std::make_unique<CWifiExecutor>(writer, device, timeouts);
  if (executor->protocol_.ShakeHand() > 0) return executor.release();
  return nullptr;
}

// The base is constructed before protocol_ and context_, so the addresses it receives may only be
// kept, not used, during its constructor.
CWifiExecutor::CWifiExecutor(CCmdQueue* writer, IDeviceObj* device, const WIFI_TIMEOUTS& timeouts)
    : CProtocolExecutor(writer, device, &protocol_, &context_),
      protocol_(writer != nullptr ? writer->GetOwner() : nullptr, device, timeouts) {
  receiveCancel_ = 1;
  sendCancel_ = 1;
}

CWifiExecutor::~CWifiExecutor() { protocol_.StopReader(); }

void CWifiExecutor::Release() {
  protocol_.StopReader();
  CProtocolExecutor::Release();
}

void CWifiExecutor::GetInfo(EXECUTOR_INFO& info) {
  CProtocolExecutor::GetInfo(info);
  info.toolVersion = "0";
  info.firmwareVersion = FormatText("%s,%u", protocol_.GetFirmwareVersionText(), protocol_.ModuleType());
  info.protocolName = "wifi.V0";
  info.writerId = protocol_.WriterIdText();
  info.dataCatalog = "wifi";
}

int CWifiExecutor::IsSupported(const char* command) {
  if (command == nullptr) return 0;
  if (CProtocolExecutor::IsSupported(command) != 0) return 1;
  for (const char* name : {"writer.download", "program.load", "query.devinfo", "firm.update", "buffer.read",
                           "chip.write", "dev.attr", "ReportWriteState"}) {
    if (std::strcmp(command, name) == 0) return 1;
  }
  return 0;
}

int CWifiExecutor::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  const std::string name = command.isObject() ? JsonToString(command["cmd"]) : std::string();
  if (name.empty()) {
    InvalidArgument();
    return checkOnly != 0 ? CheckRefused(0, result) : 0;
  }
  // Removal is looked at first, so a writer that is both gone and updated answers
  // WRITER_E_NOT_OPEN.
  const int refusal = IsCancelled() != 0             ? WRITER_E_NOT_OPEN
                      : firmwareUpdated_.load() != 0 ? WRITER_E_FIRMWARE_UPDATED
                                                     : 0;
  if (refusal != 0) {
    if (checkOnly != 0) return CheckRefused(refusal, result);
    SetErrorCode(refusal);
    return refusal;
  }
  // Clears the previous command's error for base commands too. A check must leave it, since the
  // writer's thread may still be using it.
  if (checkOnly == 0) ResetError();
  // Base names win over the table below, and running one does not start the reader.
  if (CProtocolExecutor::IsSupported(name.c_str()) != 0)
    return CProtocolExecutor::Execute(checkOnly, command, result);

  static constexpr struct {
    const char* name;
    COMMAND run;
  } kCommands[] = {
      {"program.load", &CWifiExecutor::ProgramLoad}, {"writer.download", &CWifiExecutor::WriterDownload},
      {"chip.write", &CWifiExecutor::ChipWrite},     {"query.devinfo", &CWifiExecutor::QueryDevInfo},
      {"firm.update", &CWifiExecutor::FirmUpdate},   {"buffer.read", &CWifiExecutor::BufferRead},
      {"dev.attr", &CWifiExecutor::DevAttr},         {"ReportWriteState", &CWifiExecutor::ReportWriteState},
      {"LockOBDData", &CWifiExecutor::LockOBDData},
  };
  const auto* entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [&](const auto& known) { return name == known.name; });
  if (entry == std::end(kCommands)) {
    if (checkOnly != 0) return CheckRefused(WRITER_E_UNSUPPORTED, result);
    SetErrorCode(WRITER_E_UNSUPPORTED);
    return WRITER_E_UNSUPPORTED;
  }
  if (checkOnly != 0) return (this->*entry->run)(1, command, result);
  // A firmware update sent first runs before the reader, reading its replies directly.
  if (name != "firm.update" && readerStarted_ == 0) {
    // Set before the start and whatever its outcome, so a thread that cannot be made is not tried
    // again; frames are then read directly from the device.
    readerStarted_ = 1;
    static_cast<void>(protocol_.StartReader());
  }
  commandName_ = name;
  receivingBuffer_ = -1;
  const int code = (this->*entry->run)(0, command, result);
  commandName_.clear();
  receivingBuffer_ = -1;
  return code;
}

void CWifiExecutor::ClearProgram() {
  {
    // The lock ends with this block, so ClearViews does not run under it.
    auto lock = BufferLock();
    context_.Reset();
  }
  static_cast<void>(ClearViews(GetWriter()));
}

// The answer holds only for the moment of the call, as the lock is gone on return.
bool CWifiExecutor::ValidProgram() {
  auto lock = BufferLock();
  return context_.IsValid();
}

bool CWifiExecutor::HookTakesOver(const char* name) {
  // The running check comes first, so a step reached from inside a hook starts no second script
  // and counts as not taken over.
  return IsHookRunning() == 0 && RunScriptHook(name) != 0;
}

void CWifiExecutor::RunHook(const char* name) { static_cast<void>(HookTakesOver(name)); }

// ---- reporting

void CWifiExecutor::ShowProgress(const char* text, int total) {
  static_cast<void>(ReportProgress(text, 0, total));
}

void CWifiExecutor::Message(const std::string& text) {
  if (ReportText(WCOM_EVENT_MESSAGE, text.c_str()) == 0) ReportText(WCOM_EVENT_MESSAGE, kCancelledText);
}

// The protocol's error is copied only when its code is the one passed in, so a leftover error is
// not reported for another failure. Other negative codes are set on their own. Code 0 stays 0 but
// gets the text of WRITER_E_BAD_PARAM, so the host's message still has a reason.
int CWifiExecutor::Failed(int code, const char* text) {
  if (code != 0 && protocol_.GetErrorCode() == code) {
    CopyError(protocol_);
  } else if (code < 0) {
    SetErrorCode(code);
  } else {
    // A bad argument below says nothing of its own.
    SetErrorText(code, GetErrorCodeText(WRITER_E_BAD_PARAM));
  }
  if (code == WRITER_E_CANCELLED) {
    ReportText(WCOM_EVENT_MESSAGE, kCancelledText);
  } else {
    ReportFormat(WCOM_EVENT_ERROR, "%s, %s", text, GetErrorText());
  }
  return code;
}

// Unlike Failed, this never consults the protocol's error, and it reports every code as an error,
// cancellation included.
int CWifiExecutor::Refused(int code, const char* text, const std::string& reason) {
  SetErrorText(code, reason);
  ReportFormat(WCOM_EVENT_ERROR, "%s, %s", text, reason.c_str());
  return code;
}

int CWifiExecutor::CheckRefused(int code, Json::Value& result) {
  // Only a null reply is turned into an object; one of another kind stays as it is, and the
  // returned code alone tells of the refusal.
  if (result.isNull()) result = Json::Value(Json::objectValue);
  // A reason already in the reply is kept. Code 0, as for a request without a name, takes the text
  // of WRITER_E_BAD_PARAM.
  if (result.isObject() && !result.isMember("errorMsg"))
    result["errorMsg"] = GetErrorCodeText(code < 0 ? code : WRITER_E_BAD_PARAM);
  return code;
}

}  // namespace velmora::wifi
