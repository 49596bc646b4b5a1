// What the HID and serial channels share: the open device link, the reader thread that keeps
// queueing what arrives, and reads that wait until enough has arrived.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/devices/DeviceLink.h"
#include "platform/devices/DeviceThread.h"
#include "platform/wintypes.h"

namespace velmora {

class CDeviceChannel {
 public:
  CDeviceChannel(const CDeviceChannel&) = delete;
  CDeviceChannel& operator=(const CDeviceChannel&) = delete;

  bool IsOpen() const { return link_ != nullptr; }
  // Ends the reader thread (waiting without a time limit) and closes the device.
  void Close();
  // Drops every byte received and not yet taken.
  void FlushInput();
  // The Win32 error of the last failed step; 0 when none failed.
  DWORD LastError() const { return lastError_; }
  void RecordError(DWORD error) { lastError_ = error; }
  // Called on the reader thread when the device went away under it (unplugged, hung up); set
  // before the channel is opened.
  void SetLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }

 protected:
  CDeviceChannel() = default;
  ~CDeviceChannel();

  // Takes over the opened device and starts the reader; an empty queue and no errors to
  // begin with. False, and closed, when no reader can be started.
  [[nodiscard]] bool Attach(std::unique_ptr<devices::IDeviceLink> link);
  // The count written, 0 when the time passed, -1 when the write failed.
  [[nodiscard]] int Send(const uint8_t* bytes, size_t count, uint32_t timeoutMs);
  // Waits up to the time until `minimum` bytes (at least one) are queued and takes up to
  // `size` of them: their count; 0 when not enough arrived in time (the bytes stay queued);
  // -1 when the device failed and not enough had arrived before.
  [[nodiscard]] int Receive(uint8_t* buffer, size_t size, size_t minimum, uint32_t timeoutMs);

 private:
  // The reader thread's entry: a failure, thrown or not, becomes the reader's error.
  void ReaderLoop(devices::IDeviceLink* link, const devices::CStopSignal& stop);
  // True when stopped; false with the error that ended the reading.
  [[nodiscard]] bool ReadUntilFailure(devices::IDeviceLink* link, const devices::CStopSignal& stop,
                                      DWORD* error);
  // True while the link stays usable; false with the error that ended it.
  [[nodiscard]] bool QueueWhatWaits(devices::IDeviceLink* link, DWORD* error);
  void WaitQueued(std::unique_lock<std::mutex>& lock, size_t needed, uint32_t timeoutMs);

  std::unique_ptr<devices::IDeviceLink> link_;
  std::function<void()> lostHandler_;
  devices::CDeviceThread reader_;
  DWORD lastError_ = 0;

  // The queue and the reader's error, shared with the reader thread.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<uint8_t> queue_;
  DWORD readerError_ = 0;
};

}  // namespace velmora
