// Helpers of the device tests: a raw report peer on the virtual HID back-end and recording
// stand-ins for the device manager's owner.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "writer/Devices.h"

namespace velmora {

namespace devicetest {

struct DEVICE_EVENT {
  uint32_t id;
  std::string path;
  int event;
  bool operator==(const DEVICE_EVENT&) const = default;
};

class CRecordingSink : public velmora::IDeviceChangeNotify {
 public:
  void OnDeviceChange(uint32_t deviceId, const char* path, int event) override;
  std::vector<DEVICE_EVENT> Events();
  // True once at least `count` events have come, within the time.
  [[nodiscard]] bool WaitForEvents(size_t count, int timeoutMs = 5000);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DEVICE_EVENT> events_;
};

// Takes the paths the writer manager takes: MCU8 version 0 HID writers and serial ports.
class CWriterRecognizer : public velmora::IDeviceRecognizant {
 public:
  int IsWriterDevice(const char* path) override;
  std::vector<std::string> Asked();

 private:
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

// The host's side of a virtual HID device, seen raw: every report as it went over the wire.
class CReportPeer {
 public:
  CReportPeer(const std::filesystem::path& folder, const std::string& name);
  // Unplugs: the socket goes.
  ~CReportPeer();

  // True when the host connected within the time.
  [[nodiscard]] bool Accept(int timeoutMs = 2000);
  // The next report the host sent; empty when none came in time.
  std::vector<uint8_t> NextReport(int timeoutMs = 2000);
  void Send(const std::vector<uint8_t>& report);
  void HangUp();

 private:
  std::filesystem::path path_;
  int listener_ = -1;
  int session_ = -1;
};

}  // namespace devicetest

}  // namespace velmora
