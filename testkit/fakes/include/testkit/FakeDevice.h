// A scripted writer device for tests and fuzz targets. Reads hand out queued input one piece
// per read (a whole HID report, or what a serial read would return) and answer "nothing in
// time" at once when none is left; answers queued for the writer arrive only with the next
// write, so the input flush that starts every exchange drops stale input but never the answer
// to come. Writes, reads, flushes and the close are recorded in a log that outlives the device.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "writer/Devices.h"

namespace velmora {

// What a fake device was asked. Safe to read from any thread.
class CFakeDeviceLog {
 public:
  std::vector<std::vector<uint8_t>> Writes() const;
  int Reads() const;
  int Flushes() const;
  bool Closed() const;

 private:
  friend class CFakeDevice;
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> writes_;
  int reads_ = 0;
  int flushes_ = 0;
  bool closed_ = false;
};

class CFakeDevice final : public IDeviceObj {
 public:
  // A version 0 writer with device id 3: HID "\\?\HID#VID_0483&PID_5751#FAKE", serial "\\.\COM3".
  explicit CFakeDevice(int kind = DEVICE_KIND_HID);
  ~CFakeDevice() override;
  CFakeDevice(const CFakeDevice&) = delete;
  CFakeDevice& operator=(const CFakeDevice&) = delete;

  // Input that has arrived: the next read returns these bytes (at most DEVICE_FRAME_SIZE; a
  // longer piece leaves its rest for the read after).
  void QueueInput(std::vector<uint8_t> bytes);
  // A read that answers code instead of bytes (-1 nothing in time, -2 device failure).
  void QueueReadResult(int code);
  // Queues the writer's answer to a write: writes take the queued answers in order, and an
  // answer's pieces arrive as input once its write is made.
  void QueueAnswer(std::vector<std::vector<uint8_t>> pieces);
  // Writes answer this from now on instead of their byte count.
  void SetWriteResult(int result);
  void SetPath(std::string path) { path_ = std::move(path); }
  void SetFrameSize(int frameSize) { frameSize_ = frameSize; }
  void SetLastErrorText(std::string text) { lastErrorText_ = std::move(text); }
  const std::shared_ptr<CFakeDeviceLog>& Log() const { return log_; }

  // The bytes as the 65-byte HID reports that carry them: report number 0, 64 bytes, zero
  // padding in the last.
  static std::vector<std::vector<uint8_t>> Reports(const std::vector<uint8_t>& bytes);

  int GetKind() override { return kind_; }
  int GetFlags() override { return 0; }
  const char* GetPath() override { return path_.c_str(); }
  uint32_t GetDeviceId() override { return 3; }
  const char* GetLastErrorText() override { return lastErrorText_.c_str(); }
  int GetFrameSize() override { return frameSize_; }
  [[nodiscard]] int Write(const uint8_t* bytes, int count, uint32_t timeoutMs) override;
  [[nodiscard]] int Read(uint8_t* buffer, uint32_t timeoutMs) override;
  [[nodiscard]] int Reopen() override { return 1; }
  void FlushInput() override;
  // Records the close and deletes the device, as the contract says: only for a device made
  // with new.
  void Close() override;

 private:
  struct INPUT {
    std::vector<uint8_t> bytes;
    int result = 0;
  };

  const int kind_;
  std::string path_;
  int frameSize_ = DEVICE_FRAME_SIZE;
  std::string lastErrorText_;
  std::shared_ptr<CFakeDeviceLog> log_ = std::make_shared<CFakeDeviceLog>();
  std::deque<INPUT> input_;
  std::deque<std::vector<std::vector<uint8_t>>> answers_;
  int writeResult_ = 0;
  bool fixedWriteResult_ = false;
};

}  // namespace velmora
