// The writer library's devices: a device manager finds writers, watches them arrive and go,
// and opens them as device objects that send bytes and return what arrived. Which paths are
// writers is the owner's decision, through IDeviceRecognizant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wintypes.h"
#include "velmora/WriterCommander.h"

namespace velmora {

// Device kinds, as DEVICE_CONFIG and IDeviceObj::GetKind give them.
constexpr int DEVICE_KIND_HID = 1;
constexpr int DEVICE_KIND_COM = 2;

// The size of the buffer that IDeviceObj::Read fills at most.
constexpr int DEVICE_FRAME_SIZE = 65;

// Paths are cut to this many characters before they are upper-cased and compared.
constexpr size_t kMaxDevicePath = 499;

// The path as writers are recognised and compared by: cut to kMaxDevicePath, upper-cased.
std::string UpperDevicePath(std::string_view path);

class IDeviceRecognizant {
 public:
  // Nonzero when the upper-cased path belongs to a writer.
  virtual int IsWriterDevice(const char* path) = 0;

 protected:
  ~IDeviceRecognizant() = default;
};

class IDeviceChangeNotify {
 public:
  // event: DEVICE_ARRIVED, DEVICE_REMOVED (device id 0, or that of an open serial writer whose
  // link reports the device gone), DEVICE_OPENED or DEVICE_CLOSED.
  virtual void OnDeviceChange(uint32_t deviceId, const char* path, int event) = 0;

 protected:
  ~IDeviceChangeNotify() = default;
};

// An opened writer. Used by one thread at a time; Close ends it.
class IDeviceObj {
 public:
  virtual int GetKind() = 0;
  virtual int GetFlags() = 0;
  // HID: the upper-cased device path; serial: the port name "\\.\COM<n>".
  virtual const char* GetPath() = 0;
  // The writer id given to Open; a serial port that no writer opened: its port number.
  virtual uint32_t GetDeviceId() = 0;
  // The text of the last system error of the channel; empty when there was none.
  virtual const char* GetLastErrorText() = 0;
  virtual int GetFrameSize() = 0;
  // The count sent; 0 for no bytes or no channel. HID: -2 when a report is not written
  // whole. Serial: -1 when the time passed, -2 when the write failed.
  [[nodiscard]] virtual int Write(const uint8_t* bytes, int count, uint32_t timeoutMs) = 0;
  // Into a buffer of at least DEVICE_FRAME_SIZE bytes. HID: one whole report (report id
  // first), serial: what has arrived; -1 when nothing came in time, -2 when the device failed.
  [[nodiscard]] virtual int Read(uint8_t* buffer, uint32_t timeoutMs) = 0;
  // Closes and opens the channel again: 1, or 0 when it cannot be opened.
  [[nodiscard]] virtual int Reopen() = 0;
  // Drops every byte received and not yet read.
  virtual void FlushInput() = 0;
  // Reports DEVICE_CLOSED, closes the channel and deletes the object.
  virtual void Close() = 0;

 protected:
  virtual ~IDeviceObj() = default;
};

// The enumeration callback: nonzero to go on. HID devices come with their running number
// (1, 2, ...) among the writers and their path as the system gives it; a serial writer with
// its port number and port name.
using DEVICE_FOUND_PROC = int (*)(uint32_t index, const char* path, void* user);

class IDeviceMangager {
 public:
  // Starts watching arrivals and removals for the sink: 1 when watching (also when the sink
  // is the current one), 0 when it cannot. Must not run while holding a lock the sink takes.
  [[nodiscard]] virtual int Start(HINSTANCE module, IDeviceChangeNotify* sink) = 0;
  // Stops watching and forgets the sink, waiting for the watching thread; the same rule on
  // locks applies.
  virtual void Stop() = 0;
  // Reports the writers present (HID, else one serial writer): 1, or 0 when this manager does
  // not enumerate (serial only, or a serial writer was already found).
  [[nodiscard]] virtual int Enumerate(DEVICE_FOUND_PROC proc, void* user) = 0;
  // 1 and the device, owned by the caller until its Close; 0 with the thread's last error.
  [[nodiscard]] virtual int Open(const char* path, uint32_t deviceId, IDeviceObj** device) = 0;
  // Stops and deletes the manager; devices it opened stay valid.
  virtual void Release() = 0;

 protected:
  virtual ~IDeviceMangager() = default;
};

struct DEVICE_CONFIG {
  int32_t kind;                    // DEVICE_KIND_HID (with a serial fallback) or DEVICE_KIND_COM
  int32_t reserved;                // 0
  uint32_t portCount;              // ports 1 to portCount - 1 are scanned; 0 stands for 256
  uint32_t preferredPort;          // tried first; 0 none
  IDeviceRecognizant* recognizer;  // not owned
};

// 1 and a new manager with its own copy of the configuration; 0 for a null argument or a kind
// other than HID or serial.
[[nodiscard]] int CreateDeviceManager(const DEVICE_CONFIG* config, IDeviceMangager** manager);

}  // namespace velmora
