// Where HID writers come from: the hidraw devices of the system, or the simulated writers of
// the test kit. A back-end lists the devices present, watches arrivals and removals, and
// opens a device by its path. Paths keep the shape the writer recognition expects:
// "\\?\HID#VID_0483&PID_5751#<node>".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/DeviceLink.h"
#include "platform/wintypes.h"

namespace velmora {

namespace devices {

struct HOTPLUG_CHANGE {
  bool arrived = false;  // false: removed
  std::string path;
};

// Arrivals and removals, read on the thread that polls the descriptor.
class IHotplugMonitor {
 public:
  virtual ~IHotplugMonitor() = default;
  virtual int Descriptor() const = 0;
  // Appends the changes that have arrived, oldest first.
  virtual void TakeChanges(std::vector<HOTPLUG_CHANGE>& changes) = 0;
};

class IHidBackend {
 public:
  virtual ~IHidBackend() = default;
  // Paths of the HID devices present, in a stable order.
  virtual std::vector<std::string> Enumerate() const = 0;
  // Null with the error when arrivals and removals cannot be watched.
  virtual std::unique_ptr<IHotplugMonitor> CreateMonitor(DWORD* error) const = 0;
  // A path in any letter case; null with the error.
  virtual std::unique_ptr<IDeviceLink> Open(const std::string& path, DWORD* error) const = 0;
};

// The simulated writers when TAVISTO_SIM_DIR is set, else the system's hidraw devices.
std::shared_ptr<const IHidBackend> SelectHidBackend();

struct HID_PATH_PARTS {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string node;
};

// "\\?\HID#VID_%04X&PID_%04X#<node>".
std::string HidDevicePath(uint16_t vendor, uint16_t product, std::string_view node);
// The parts of such a path, in any letter case; nothing for any other text.
std::optional<HID_PATH_PARTS> ParseHidDevicePath(std::string_view path);

}  // namespace devices

}  // namespace velmora
