// A script engine for the host's tests: a small library exporting the VLS_* entries (built as
// libProbeMirtavel.so; tests copy it into a library folder of their own as libMirtavel.so). It
// records every entry call, answers as told, keeps the output it is given as pending, and
// calls the site from a thread of its own. VLS_Uninit waits for that thread, as an engine
// must. The test reaches it through the exported ProbeEngineControl.
#pragma once

#include <string>
#include <vector>

#include "velmora/vls.h"

namespace velmora {

struct PROBE_CALL_RESULT {
  bool done = false;
  int result = 0;
  // The reply text the site gave (freed through FreeMemory already), or empty.
  std::string reply;
  bool hadReply = false;
};

class IProbeEngine {
 public:
  // What VLS_Init and VLS_DoString / VLS_DoFile answer (1 and 0 unless set).
  virtual void SetInitResult(int result) = 0;
  virtual void SetRunResult(int result) = 0;
  // VLS_DoString calls SetState(3) on the calling thread before it returns.
  virtual void SetFinishOnRun(bool finish) = 0;
  // "VLS_Init", "VLS_DoString <text>", "VLS_DoFile <path>", "VLS_ReadOut <size>", "VLS_Uninit".
  virtual std::vector<std::string> Calls() = 0;
  virtual IVLSSite* Site() = 0;
  virtual void AddOutput(const std::string& text) = 0;
  // A read copies at most this many bytes (-1: all it is asked for), and the pending count it
  // reports is this much larger than what it has.
  virtual void SetReadLimit(int bytes) = 0;
  virtual void SetPendingLie(int extraBytes) = 0;
  // Calls site->CallUI on the engine's thread; the result comes into CallResult.
  virtual void CallFromThread(const std::string& command, const std::string& arguments,
                              bool hasArguments) = 0;
  virtual void SetStateFromThread(int state) = 0;
  virtual PROBE_CALL_RESULT CallResult() = 0;
  virtual void JoinThread() = 0;
  // While blocked, VLS_Uninit does not return: an engine that cannot stop its script.
  virtual void SetUninitBlocked(bool blocked) = 0;

 protected:
  ~IProbeEngine() = default;
};

extern "C" {
using ProbeEngineControlProc = IProbeEngine* (*)();
}

}  // namespace velmora
