/*
 * Chooses where HID devices come from and converts between a device's identity and the
 * Windows-style path that names it. Backends build such paths when they list devices or report
 * changes, and take them apart again when a caller opens one, so HidDevicePath and
 * ParseHidDevicePath must stay in step. For example, vendor 0x1234, product 0x00AB and node
 * hidraw3 give \\?\HID#VID_1234&PID_00AB#hidraw3.
 */
#include "platform/devices/HidBackend.h"

#include <cstdio>
#include <cstdlib>

#include "NameParsing.h"
#include "platform/codepage.h"
#include "platform/devices/Hidraw.h"
#include "platform/devices/VirtualDevices.h"

namespace velmora {

namespace devices {

namespace {

constexpr std::string_view kPathPrefix = "\\\\?\\HID#VID_";
constexpr std::string_view kProductTag = "&PID_";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCaseN(text.data(), prefix.data(), prefix.size()) == 0;
}

// Four hexadecimal digits at the front of the text, which is moved past them.
std::optional<uint16_t> TakeHex4(std::string_view& text) {
  // ParseHex also accepts fewer digits, so the length is checked here first.
  const std::optional<uint32_t> value = text.size() >= 4 ? ParseHex(text.substr(0, 4), 4) : std::nullopt;
  if (value) text.remove_prefix(4);
  return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

}  // namespace

// An unset or empty variable selects the real hidraw devices.
std::shared_ptr<const IHidBackend> SelectHidBackend() {
  const char* folder = std::getenv(kSimFolderVariable);
  if (folder != nullptr && *folder != '\0') return std::make_shared<CVirtualBackend>(folder);
  return std::make_shared<CHidrawBackend>();
}

std::string HidDevicePath(uint16_t vendor, uint16_t product, std::string_view node) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "%04X&PID_%04X#", vendor, product);
  return std::string(kPathPrefix) + ids + std::string(node);
}

// The fixed parts match in either case, while the node keeps the case it was given in.
std::optional<HID_PATH_PARTS> ParseHidDevicePath(std::string_view path) {
  if (!StartsWithNoCase(path, kPathPrefix)) return std::nullopt;
  path.remove_prefix(kPathPrefix.size());
  HID_PATH_PARTS parts;
  const std::optional<uint16_t> vendor = TakeHex4(path);
  if (!vendor || !StartsWithNoCase(path, kProductTag)) return std::nullopt;
  path.remove_prefix(kProductTag.size());
  const std::optional<uint16_t> product = TakeHex4(path);
  if (!product || path.size() < 2 || path.front() != '#') return std::nullopt;
  path.remove_prefix(1);
  // With separators refused, a node stays a single name when a backend joins it to a folder.
  if (path.find_first_of("#/\\") != std::string_view::npos) return std::nullopt;
  parts.vendor = *vendor;
  parts.product = *product;
  parts.node = path;
  return parts;
}

}  // namespace devices

}  // namespace velmora
