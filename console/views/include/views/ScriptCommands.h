// The script commands: which names a script may use and on which road each reaches the main
// dialog, and what each one does there. Names are matched without case.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>

namespace velmora {

class IConsoleHost;

// Dispatch modes.
constexpr int SCRIPT_CALL_DIRECT = 0;  // on the engine's thread, with a reply
constexpr int SCRIPT_CALL_POSTED = 1;  // later on the UI thread, never a reply
constexpr int SCRIPT_CALL_SENT = 2;    // on the UI thread while the engine waits, with a reply

// 1 accepted, 0 refused (a null or empty name too). The mode is written for every non-empty
// name, 0 when refused.
int ClassifyScriptCommand(const char* name, int* mode);

// What a command may wait for, and how long WriteFile waits for its program to load.
struct SCRIPT_DISPATCH {
  IConsoleHost* host = nullptr;
  // The console's closing flag (may be null).
  const std::atomic<int>* closing = nullptr;
  uint32_t loadTimeoutMs = 5 * 60 * 1000;
};

// Runs the command on the thread its mode chose: 1 or a positive value for success, 0 when the
// operation did not happen, -36 for unusable arguments (text that is not JSON, a selector
// missing), -37 for a name it does not know. The reply document starts null and may be filled.
// WriteFile downloads only the program it loaded: its wait for the load ends with -33 when the
// load fails, times out or another load takes its place, and -35 when the console or the main
// dialog closes.
int DispatchScriptCommand(const SCRIPT_DISPATCH& dispatch, const char* name, const char* arguments,
                          Json::Value& reply);

}  // namespace velmora
