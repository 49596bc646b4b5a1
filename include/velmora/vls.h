// The contract between the main program and the outside script engine: the five engine entries
// the host calls, the host interface the engine calls back, and the record of one script
// command. The slot order of IVLSSite and the field order of VLSREQUEST are fixed.
#pragma once

#include <cstdint>

#include "velmora/WriterCommander.h"

namespace velmora {

// Engine states the host is told through IVLSSite::SetState.
constexpr int VLS_STATE_RUNNING = 2;
constexpr int VLS_STATE_FINISHED = 3;

// One script command the engine asks the host to run. The engine's own words are kept for it
// and not interpreted.
struct VLSREQUEST {
  intptr_t engineWord;
  const char* command;    // NUL-terminated name
  const char* arguments;  // NUL-terminated JSON text; may be null or empty
  char* reply;            // set by the host: JSON text the engine gives back through FreeMemory
  intptr_t context;       // copied into the host's call record
};
static_assert(sizeof(VLSREQUEST) == 5 * sizeof(void*));

// The host as the engine sees it. Any thread may call it.
class IVLSSite {
 public:
  // Stores the engine's state; 3 (a script ended) tells the console. 1, or 0 once it closes.
  virtual int SetState(int state) = 0;
  // Runs a script command: 0 for a name the host refuses; else the command's result (or, for a
  // command the host runs later, whether it was queued), with request->reply set or null.
  virtual int CallUI(VLSREQUEST* request) = 0;
  // The writer library's commander (null without one) and the writer the host's own requests
  // address. 0 with E_INVALIDARG for a null out pointer.
  virtual int GetWriter(IWriterCommander** commander, uint32_t* writerId) = 0;
  // Frees a reply of CallUI; null is ignored.
  virtual void FreeMemory(char* text) = 0;

 protected:
  ~IVLSSite() = default;
};

// The engine's exports, looked up by these names.
extern "C" {
// Nonzero when the engine started; it calls the site from then until VLS_Uninit returns.
using VLS_InitProc = int (*)(IVLSSite* site);
using VLS_DoStringProc = int (*)(const char* script);
using VLS_DoFileProc = int (*)(const char* path);
// A null buffer and size 0: the pending output bytes; else the bytes copied (at most size).
using VLS_ReadOutProc = int (*)(char* buffer, int size);
// Stops the engine; no thread of it touches the site after it returns.
using VLS_UninitProc = void (*)();
}

}  // namespace velmora
