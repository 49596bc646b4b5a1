// The contract between the main program and the writer library: requests go in as 8-bit JSON
// texts through IWriterCommander, events and results come back through the host's IWComUser.
// The slot order of every interface is fixed; add operations only at the end.
#pragma once

#include <cstdint>

namespace velmora {

// IWComUser::OnEvent kinds (2 and 6 are not used).
constexpr int WCOM_EVENT_DEVICE = 1;          // argument: writer id; value: DEVICE_*
constexpr int WCOM_EVENT_ERROR = 3;           // argument: text
constexpr int WCOM_EVENT_MESSAGE = 4;         // argument: text
constexpr int WCOM_EVENT_PROGRESS = 5;        // argument: text or null; value: total << 16 | done
constexpr int WCOM_EVENT_VIEW_DATA = 7;       // argument: view name or null; value: JSON text or null
constexpr int WCOM_EVENT_BUFFER_CHANGED = 8;  // argument: buffer id (0 the program)
constexpr int WCOM_EVENT_VIEW_VALUE = 9;      // argument: view name; value: activate << 16 | show

// Values of a WCOM_EVENT_DEVICE event.
constexpr int DEVICE_ARRIVED = 0;
constexpr int DEVICE_REMOVED = 1;
constexpr int DEVICE_OPENED = 2;
constexpr int DEVICE_CLOSED = 3;

// A writer executor's numbered buffers (0 the program file, 1 the writer, 2 to 17 the chips,
// 18 the writer information, 19 the writer's log) for the host's memory viewer.
class IMemoryAccess {
 public:
  [[nodiscard]] virtual int GetAddressRange(uint32_t* first, uint32_t* last) = 0;
  [[nodiscard]] virtual int GetChipAddressRange(uint32_t* first, uint32_t* last) = 0;
  // 1 data present, 0 inside the buffer but not loaded, 4 outside or no buffer.
  virtual int GetAddressState(int bufferId, uint32_t offset) = 0;
  [[nodiscard]] virtual int ReadMemory(int bufferId, uint32_t offset, uint8_t* destination,
                                       uint32_t count) = 0;
  [[nodiscard]] virtual int WriteMemory(int bufferId, uint32_t offset, const uint8_t* bytes,
                                        uint32_t count) = 0;

 protected:
  ~IMemoryAccess() = default;
};

// The host's callback interface. Called on whichever library thread runs the code in
// question; texts passed in are valid only during the call.
class IWComUser {
 public:
  // Answers 0 to stop the running operation. The argument and value hold a text or a number
  // depending on the kind.
  virtual int OnEvent(uint32_t deviceId, int kind, intptr_t argument, intptr_t value) = 0;
  virtual int OnCommandResult(uint32_t deviceId, const char* caller, const char* cmd, const char* reply) = 0;
  virtual int IsAvailable(intptr_t, intptr_t, intptr_t, intptr_t) = 0;
  [[nodiscard]] virtual int RunScript(uint32_t deviceId, const char* script, int isFile) = 0;
  // Length of the value's text; below 1 when the host has no such variable.
  [[nodiscard]] virtual int GetVariable(uint32_t deviceId, const char* name, char* buffer,
                                        int bufferSize) = 0;
  [[nodiscard]] virtual int PrintLabel(uint32_t deviceId, const char* printerName, int widthMm, int heightMm,
                                       const char* text, int kind) = 0;
  [[nodiscard]] virtual int GetViewItem(uint32_t deviceId, const char* view, const char* key, int column,
                                        char* buffer, int bufferSize) = 0;
  // A null value removes the row.
  [[nodiscard]] virtual int SetViewItem(uint32_t deviceId, const char* view, const char* key, int column,
                                        const char* value) = 0;

 protected:
  ~IWComUser() = default;
};

// What the writer library hands its host. Reply texts are the library's and go back through
// FreeString.
class IWriterCommander {
 public:
  [[nodiscard]] virtual int Exec(const char* request, int async) = 0;
  [[nodiscard]] virtual int ExecCommand(const char* request, char** reply, int async) = 0;
  virtual void FreeString(char* reply) = 0;
  // Writer id 0 asks about all writers.
  virtual int IsIdle(uint32_t writerId) = 0;
  virtual int IsNotBusy(uint32_t writerId) = 0;
  virtual IMemoryAccess* GetMemoryAccess(uint32_t writerId) = 0;
  // Stops every thread of the library and deletes the commander.
  virtual void Release() = 0;

 protected:
  ~IWriterCommander() = default;
};

// The writer library's exports, looked up by these names.
extern "C" {
// Returns 1 and the commander through `commander`, or 0.
using CreateWriterCommanderProc = int (*)(void* hostInstance, IWComUser* user, IWriterCommander** commander);
// Offers to merge the boot loader into a HEX program file; nonzero on success.
using CreateParseProgramProc = int (*)(const char* hexPath);
}

}  // namespace velmora
