/*
 * Gives the MCU8 executors their shared handling of failures, refusals and the display attribute
 * command. A failed step sets the error state, tells the host and hands back a code the caller can
 * return at once; ReportFailure ends the plain cases and ReasonFailed those with a reason to show.
 * The download context and the display states are changed under the buffer lock, which is released
 * before views or the host are told.
 */
#include "mcu8/MCU8ExecutorBase.h"

#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/WriterStatus.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/utilstr.h"
#include "writer/ViewDocument.h"

namespace velmora::mcu8v0 {

namespace {

constexpr char kCancelledText[] = "操作已取消";

// The value after the item's first colon, leading blanks and tabs skipped; the name before it.
void SplitItem(const std::string& item, std::string& name, std::string& value) {
  // Without a colon the whole item is the name and the value stays empty. "displaychar: 1" gives
  // "displaychar" and "1"; later colons belong to the value, and the name is not trimmed.
  const size_t colon = item.find(':');
  name = item.substr(0, colon);
  value.clear();
  if (colon == std::string::npos) return;
  const size_t start = item.find_first_not_of(" \t", colon + 1);
  if (start != std::string::npos) value = item.substr(start);
}

}  // namespace

CMCU8ExecutorBase::CMCU8ExecutorBase(CCmdQueue* writer, IDeviceObj* device, CWriterProtocol* protocol,
                                     MCU8_DOWNLOAD_CTX* context, MCU8_GENERATION generation)
    : CProtocolExecutor(writer, device, protocol, context), context_(context), generation_(generation) {
  // The operator's stop, a progress report the host refuses, ends a transfer either way.
  receiveCancel_ = 1;
  sendCancel_ = 1;
}

void CMCU8ExecutorBase::ClearProgram() {
  {
    auto lock = BufferLock();
    context_->Reset();
  }
  static_cast<void>(ClearViews(GetWriter()));
}

void CMCU8ExecutorBase::Message(const std::string& text) {
  // A removed writer's host refuses every report: no cancel of the operator's.
  if (ReportText(WCOM_EVENT_MESSAGE, text.c_str()) == 0 && IsCancelled() == 0)
    ReportText(WCOM_EVENT_MESSAGE, kCancelledText);
}

// The refusal is tested first, since it would also meet the second condition and lose the step's
// text. Otherwise the protocol's error is taken over only when its code is this result, so an
// older error of another step is not shown.
int CMCU8ExecutorBase::Failed(int result, const std::string& text) {
  CWriterProtocol* protocol = GetProtocol();
  // The frame layer keeps a writer's refusal with its status's text.
  if (protocol != nullptr && result == WRITER_E_BAD_PARAM && protocol->GetErrorCode() == result)
    return ReasonFailed(text, protocol->GetErrorText());
  // The test against 0 keeps a result of 0 from matching a protocol that holds code 0.
  if (protocol != nullptr && result != 0 && protocol->GetErrorCode() == result) {
    CopyError(*protocol);
  } else if (result < 0) {
    SetErrorCode(result);
  } else {
    // Nothing below says why; the step's own text does.
    SetErrorText(result, text);
  }
  return ReportFailure(result, text);
}

// The hook's result is dropped, so a failing script does not stop the step that runs it.
void CMCU8ExecutorBase::RunHook(const char* name) { static_cast<void>(RunScriptHook(name)); }

// For refusals decided here: unlike Failed, it does not consult the protocol's error.
int CMCU8ExecutorBase::Refused(int result, const std::string& text) {
  SetErrorText(result, text);
  return ReportFailure(result, text);
}

// A cancel goes out as a message and not as an error. The result comes back unchanged.
int CMCU8ExecutorBase::ReportFailure(int result, const std::string& text) {
  if (result == WRITER_E_CANCELLED) {
    ReportText(WCOM_EVENT_MESSAGE, kCancelledText);
  } else {
    ReportText(WCOM_EVENT_ERROR, text.c_str());
  }
  return result;
}

int CMCU8ExecutorBase::StatusFailed(int status, const std::string& text) {
  return ReasonFailed(text, WriterStatusText(status));
}

// The code is WRITER_E_BAD_PARAM whatever the status was. An empty reason, as status 0 has, leaves
// the step's text alone.
int CMCU8ExecutorBase::ReasonFailed(const std::string& text, const char* reason) {
  const std::string shown = *reason == '\0' ? text : FormatText("%s 原因:%s。", text.c_str(), reason);
  SetErrorText(WRITER_E_BAD_PARAM, shown);
  ReportText(WCOM_EVENT_ERROR, shown.c_str());
  return WRITER_E_BAD_PARAM;
}

// An errorMsg already present is kept. A code of 0 or more has no error text to look up, so the
// general failure's text stands in.
int CMCU8ExecutorBase::CheckRefused(int code, Json::Value& result) {
  if (result.isNull()) result = Json::Value(Json::objectValue);
  if (result.isObject() && !result.isMember("errorMsg"))
    result["errorMsg"] = GetErrorCodeText(code < 0 ? code : WRITER_E_FAILED);
  return code;
}

// Removal is tested first, so a removed writer answers as not open even after a firmware update.
int CMCU8ExecutorBase::CommandGate(bool firmwareUpdated) {
  if (IsCancelled() != 0) return WRITER_E_NOT_OPEN;
  return firmwareUpdated ? WRITER_E_FIRMWARE_UPDATED : 0;
}

// A check puts its reason in the JSON result and leaves the error state alone; a real run does the
// reverse.
int CMCU8ExecutorBase::RefuseCommand(int checkOnly, int code, Json::Value& result) {
  if (checkOnly != 0) return CheckRefused(code, result);
  SetErrorCode(code);
  return code;
}

// A check answers 1 or 0 and changes nothing. A run applies the items in order, so a later item
// for the same name wins.
int CMCU8ExecutorBase::DevAttr(int checkOnly, const Json::Value& request, Json::Value& result) {
  const std::string method = JsonToString(request["method"]);
  const std::string data = JsonToString(request["data"]);
  const bool get = CompareNoCase(method.c_str(), "get") == 0;
  const int bufferId = BufferIdFromName(JsonToString(request["channel"]).c_str());
  if (checkOnly != 0) {
    const bool known = get || CompareNoCase(method.c_str(), "set") == 0;
    // An unknown channel (-1) names no buffer whose display could change.
    const bool channel = bufferId >= 0 && bufferId < GetProtocol()->GetChipCount() + BUFFER_FIRST_CHIP;
    return known && !data.empty() && channel ? 1 : CheckRefused(0, result);
  }
  std::vector<std::string> items;
  SplitString(data.c_str(), ';', items);
  if (items.empty()) return InvalidArgument(0);
  if (get) {
    Json::Value& answers = result["result"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < items.size(); ++i) answers.append("");
    return 1;
  }
  std::string name;
  std::string value;
  for (const std::string& item : items) {
    SplitItem(item, name, value);
    SetDisplayChar(bufferId, name, value);
  }
  return 1;
}

// Other names, and buffer ids without a display state, are passed over without an error.
void CMCU8ExecutorBase::SetDisplayChar(int bufferId, const std::string& name, const std::string& value) {
  if (name != "displaychar" || bufferId < 0 || bufferId >= static_cast<int>(displayStates_.size())) return;
  {
    auto lock = BufferLock();
    DISPLAY_STATE& state = displayStates_[static_cast<size_t>(bufferId)];
    // An empty value turns masking off but leaves the last fill in place.
    state.masked = value.empty() ? 0 : 1;
    if (!value.empty()) state.fill = static_cast<uint8_t>(ParseBool(value.c_str()));
  }
  // The new state is already stored at this point; without a host only the notice is left out.
  if (Host() == nullptr) return InvalidArgument();
  ReportBufferChanged(bufferId);
}

}  // namespace velmora::mcu8v0
