// The device manager: lists the HID writers present (with one serial writer as the fallback),
// opens them, and reports arrivals and removals from a watching thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/devices/DeviceThread.h"
#include "platform/devices/HidBackend.h"
#include "writer/Devices.h"

namespace velmora {

class CDeviceMangagerImpl final : public IDeviceMangager {
 public:
  explicit CDeviceMangagerImpl(const DEVICE_CONFIG& config);

  // Arrivals and removals of writer paths reach the sink on the watching thread, which
  // Stop joins.
  [[nodiscard]] int Start(HINSTANCE module, IDeviceChangeNotify* sink) override;
  void Stop() override;
  [[nodiscard]] int Enumerate(DEVICE_FOUND_PROC proc, void* user) override;
  [[nodiscard]] int Open(const char* path, uint32_t deviceId, IDeviceObj** device) override;
  void Release() override;

 private:
  ~CDeviceMangagerImpl() override;

  int Kind();
  // Nonzero when the recognizer takes the path (cut and upper-cased).
  int IsWriterPath(const std::string& path);
  [[nodiscard]] bool StartWatching();
  // The watching thread's entry: nothing thrown below it ends the process.
  void WatchLoop(devices::IHotplugMonitor* monitor, const devices::CStopSignal& stop);
  void Announce(const devices::HOTPLUG_CHANGE& change);
  uint32_t WalkHidDevices(DEVICE_FOUND_PROC proc, void* user);
  [[nodiscard]] bool ScanSerialPorts(DEVICE_FOUND_PROC proc, void* user);
  // The port named by the path; events name the device by deviceId.
  IDeviceObj* OpenSerial(const char* path, uint32_t deviceId, IDeviceChangeNotify* sink);
  IDeviceObj* OpenHid(const char* path, uint32_t deviceId, IDeviceChangeNotify* sink);

  // The kind moves from HID to serial while the watching thread reads it.
  DEVICE_CONFIG config_;
  const std::shared_ptr<const devices::IHidBackend> backend_;
  HINSTANCE module_ = nullptr;
  std::unique_ptr<devices::IHotplugMonitor> monitor_;
  devices::CDeviceThread watcher_;
  std::atomic<IDeviceChangeNotify*> sink_{nullptr};
};

}  // namespace velmora
