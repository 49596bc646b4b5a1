// What both MCU8 executors share on the executor base: how they tell the operator about each
// step and each failure, "dev.attr" with the display character of a buffer, and clearing the
// loaded program together with the host's program views.
#pragma once

#include <json/value.h>

#include <string>

#include "mcu8/Mcu8DownloadContext.h"
#include "writer/ProtocolExecutor.h"

namespace velmora::mcu8v0 {

class CMCU8ExecutorBase : public CProtocolExecutor {
 public:
  // Nothing is owned; the context is the executor's own.
  CMCU8ExecutorBase(CCmdQueue* writer, IDeviceObj* device, CWriterProtocol* protocol,
                    MCU8_DOWNLOAD_CTX* context);

  // Forgets the loaded program (the context's records stay for the views) and has the host
  // clear its program views.
  void ClearProgram();
  // "dev.attr": "method" "get" answers one empty text per ';'-separated name of "data"; "set"
  // hands each "name:value" item to SetDisplayChar for the buffer of "channel".
  [[nodiscard]] int DevAttr(int checkOnly, const Json::Value& request, Json::Value& result);
  // "displaychar": a value turns the buffer's display substitution on with that character
  // (ParseBool), an empty one off; the host is told the buffer changed. Other names do nothing.
  void SetDisplayChar(int bufferId, const std::string& name, const std::string& value);

 protected:
  // A progress text; when the host refuses it, "操作已取消" follows and the operation goes on.
  void Message(const std::string& text);
  // A hook that runs alongside a step ("...Before", "...After", "LoadAfter"): its answer
  // changes nothing.
  void RunHook(const char* name);
  // A step the frame layer failed: its result is kept as the error (with the frame layer's
  // text for it) and reported as the error text, or, for -35, only by "操作已取消". The result.
  [[nodiscard]] int Failed(int result, const std::string& text);
  // A step that failed here: the same, with the text kept as the error's.
  [[nodiscard]] int Refused(int result, const std::string& text);
  // A writer status other than 0: -36 kept and reported as "<text> 原因:<status text>。" (the
  // text alone for a status without a text).
  [[nodiscard]] int StatusFailed(int status, const std::string& text);
  // A check refused with code: its reason goes into the reply, since a check runs on the
  // requesting thread and leaves the executor's own error to the writer's thread.
  [[nodiscard]] static int CheckRefused(int code, Json::Value& result);

  MCU8_DOWNLOAD_CTX& Context() const { return *context_; }

 private:
  // The error event, or only "操作已取消" for -35.
  [[nodiscard]] int ReportFailure(int result, const std::string& text);

  MCU8_DOWNLOAD_CTX* const context_;
};

}  // namespace velmora::mcu8v0
