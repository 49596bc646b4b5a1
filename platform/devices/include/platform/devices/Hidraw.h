// The system's HID devices: hidraw nodes listed and watched through libudev, identified by
// their parent HID device's vendor and product, read and written as 65-byte reports.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/devices/HidBackend.h"

namespace velmora {

namespace devices {

// The vendor and product from a HID device's uevent text (its line "HID_ID=bus:vendor:product").
[[nodiscard]] bool ParseHidUevent(std::string_view uevent, uint16_t* vendor, uint16_t* product);

struct HIDRAW_NODE {
  std::string node;  // "hidraw3"
  std::string path;
};

// A hidraw device's sysfs folder (".../hidraw/hidraw3"), read through its parent's uevent
// ("device/uevent"); nothing when it has no HID parent.
std::optional<HIDRAW_NODE> DescribeHidrawNode(const std::string& sysPath);

// The path of every node seen, so a removal, whose sysfs folder is already gone, still gives
// the path of the device that arrived under that node.
class CHidrawNodes {
 public:
  // The path of the node that arrived; nothing when it is no HID device.
  std::optional<std::string> Add(const std::string& sysPath);
  // The path of the node removed; nothing when it was never added.
  std::optional<std::string> Remove(const std::string& node);

 private:
  std::map<std::string, std::string> paths_;
};

class CHidrawBackend final : public IHidBackend {
 public:
  // In node order (hidraw2 before hidraw10).
  std::vector<std::string> Enumerate() const override;
  std::unique_ptr<IHotplugMonitor> CreateMonitor(DWORD* error) const override;
  // Opens "/dev/<node>" only while the node still belongs to the vendor and product of the path.
  std::unique_ptr<IDeviceLink> Open(const std::string& path, DWORD* error) const override;
};

}  // namespace devices

}  // namespace velmora
