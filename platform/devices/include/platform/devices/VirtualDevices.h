// Simulated writers for tests and demonstrations. Each is a seqpacket socket in the folder
// that TAVISTO_SIM_DIR names, called "<vendor>_<product>_<tag>" (four hexadecimal digits
// each): a socket that appears is an arrival, one that goes is a removal, and one message is
// one 65-byte report, report id first. Nothing here is used unless that variable is set.
#pragma once

#include <string>
#include <string_view>

#include "platform/devices/HidBackend.h"

namespace velmora {

namespace devices {

constexpr const char* kSimFolderVariable = "TAVISTO_SIM_DIR";

// The socket name of a simulated writer; empty when the tag is empty or holds anything but
// letters, digits, '-' and '.'.
std::string SimSocketName(uint16_t vendor, uint16_t product, std::string_view tag);
// The vendor and product of a socket name, with the whole name as the node; nothing for any
// other name.
std::optional<HID_PATH_PARTS> ParseSimSocketName(std::string_view name);

class CVirtualBackend final : public IHidBackend {
 public:
  explicit CVirtualBackend(std::string folder) : folder_(std::move(folder)) {}

  // In name order.
  std::vector<std::string> Enumerate() const override;
  std::unique_ptr<IHotplugMonitor> CreateMonitor(DWORD* error) const override;
  std::unique_ptr<IDeviceLink> Open(const std::string& path, DWORD* error) const override;

 private:
  // A socket in the folder stands for a writer, so only a folder of the user's own that no
  // one else may write to is used (ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND).
  [[nodiscard]] bool CheckFolder(DWORD* error) const;
  std::vector<std::string> SocketNames() const;

  const std::string folder_;
};

}  // namespace devices

}  // namespace velmora
