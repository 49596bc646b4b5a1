/*
 * Lists, watches and opens HID devices through udev, sysfs and the /dev/hidraw nodes. Everything
 * rests on DescribeHidrawNode, which reads a node's vendor and product from sysfs and builds its
 * device path. Enumeration describes the nodes present now, and the monitor describes each one as
 * it arrives and remembers the path for its removal. Opening goes the other way, from path to
 * node, and describes the node once more before touching it.
 */
#include "platform/devices/Hidraw.h"

#include <fcntl.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>

#include "DescriptorLink.h"
#include "NameParsing.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace velmora {

namespace devices {

namespace {

constexpr const char* kSubsystem = "hidraw";

// One deleter for all the udev types used here, so that each early return releases what was
// acquired.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// "hidraw" followed by digits: the only node names a path may lead to.
bool IsHidrawNode(std::string_view node) {
  // The name must be longer than the prefix, so "hidraw" alone is refused; the digits are then
  // checked from the seventh character on.
  const std::string_view prefix = kSubsystem;
  if (node.size() <= prefix.size() || node.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(node.begin() + prefix.size(), node.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The sysfs paths of all hidraw devices. A failure gives an empty list, which callers cannot tell
// from having no devices.
std::vector<std::string> HidrawSysPaths(udev* context) {
  std::vector<std::string> paths;
  UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context));
  if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), kSubsystem) < 0 ||
      udev_enumerate_scan_devices(enumeration.get()) < 0) {
    return paths;
  }
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumeration.get()); entry != nullptr;
       entry = udev_list_entry_get_next(entry)) {
    paths.emplace_back(udev_list_entry_get_name(entry));
  }
  return paths;
}

// Nodes that cannot be described, such as one unplugged during the scan, are left out. Sorting by
// node name makes the order independent of the one udev lists them in.
std::vector<HIDRAW_NODE> PresentNodes(udev* context) {
  std::vector<HIDRAW_NODE> nodes;
  for (const std::string& sysPath : HidrawSysPaths(context)) {
    if (std::optional<HIDRAW_NODE> node = DescribeHidrawNode(sysPath)) nodes.push_back(std::move(*node));
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const HIDRAW_NODE& a, const HIDRAW_NODE& b) { return NaturalLess(a.node, b.node); });
  return nodes;
}

class CHidrawLink final : public CDescriptorLink {
 public:
  using CDescriptorLink::CDescriptorLink;

  // hidraw leaves out the report id of unnumbered reports: it goes back in front.
  [[nodiscard]] int Receive(uint8_t* buffer, DWORD* error) override {
    // Reading to buffer + 1 leaves byte 0 free for the report id, and asking for one byte less
    // keeps the read within kReceiveChunk. Results of 0 and -1 pass through with no report made.
    const int n = ReadSome(buffer + 1, kReceiveChunk - 1, error);
    return n > 0 ? ToHidReport(buffer + 1, static_cast<size_t>(n), buffer) : n;
  }
};

// Turns udev events into path changes. It needs the table in nodes_, because an event for a
// removed device no longer leads to its vendor and product.
class CHidrawMonitor final : public IHotplugMonitor {
 public:
  CHidrawMonitor(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor)
      : context_(std::move(context)), monitor_(std::move(monitor)) {
    // The monitor is already receiving when this scan runs, so a device plugged in meanwhile is
    // not missed. It may be both in the table and announced by an event, and its arrival is then
    // still reported.
    for (const std::string& sysPath : HidrawSysPaths(context_.get())) nodes_.Add(sysPath);
  }

  int Descriptor() const override { return udev_monitor_get_fd(monitor_.get()); }

  void TakeChanges(std::vector<HOTPLUG_CHANGE>& changes) override {
    // Takes events until none is waiting, so one wake-up of the descriptor can yield several
    // changes. Actions other than add and remove are consumed without a change.
    while (UdevPtr<udev_device> device{udev_monitor_receive_device(monitor_.get())}) {
      const std::string action = Text(udev_device_get_action(device.get()));
      std::optional<std::string> path;
      if (action == "add") path = nodes_.Add(Text(udev_device_get_syspath(device.get())));
      // Removal goes by the bare node name, the key under which Add stored the path.
      if (action == "remove") path = nodes_.Remove(Text(udev_device_get_sysname(device.get())));
      if (path) changes.push_back({action == "add", std::move(*path)});
    }
  }

 private:
  // udev answers null for a missing property, from which a std::string must not be built.
  static std::string Text(const char* text) { return text != nullptr ? text : ""; }

  UdevPtr<udev> context_;
  UdevPtr<udev_monitor> monitor_;
  CHidrawNodes nodes_;
};

}  // namespace

// Finds the line HID_ID=bus:vendor:product and ignores the bus. HID_ID=0003:00001234:000000AB
// gives vendor 0x1234 and product 0x00AB. The outputs are written only on success.
bool ParseHidUevent(std::string_view uevent, uint16_t* vendor, uint16_t* product) {
  constexpr std::string_view kKey = "HID_ID=";
  while (!uevent.empty()) {
    const size_t end = uevent.find('\n');
    std::string_view line = uevent.substr(0, end);
    // Moves on before the line is examined, so that a skipped line cannot be read twice; a last
    // line without a newline leaves the rest empty and ends the loop.
    uevent = end == std::string_view::npos ? std::string_view() : uevent.substr(end + 1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    const size_t first = line.find(':');
    // A missing first colon is carried over as npos, so one test covers both colons.
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    const std::optional<uint32_t> v = ParseHex(line.substr(first + 1, second - first - 1), 8);
    const std::optional<uint32_t> p = ParseHex(line.substr(second + 1), 8);
    // The fields are eight digits wide, but the ids must fit 16 bits; a larger value is refused
    // rather than cut to another device's id.
    if (!v || !p || *v > 0xFFFF || *p > 0xFFFF) return false;
    *vendor = static_cast<uint16_t>(*v);
    *product = static_cast<uint16_t>(*p);
    return true;
  }
  return false;
}

// Yields nothing if the name is no hidraw node, the uevent file cannot be read or it holds no
// usable ids. The identity is read afresh on each call, which Open relies on.
std::optional<HIDRAW_NODE> DescribeHidrawNode(const std::string& sysPath) {
  const std::string node(BaseName(sysPath));
  std::string uevent;
  uint16_t vendor = 0;
  uint16_t product = 0;
  if (!IsHidrawNode(node) || !ReadWholeFile(sysPath + "/device/uevent", &uevent) ||
      !ParseHidUevent(uevent, &vendor, &product)) {
    return std::nullopt;
  }
  return HIDRAW_NODE{node, HidDevicePath(vendor, product, node)};
}

std::optional<std::string> CHidrawNodes::Add(const std::string& sysPath) {
  std::optional<HIDRAW_NODE> node = DescribeHidrawNode(sysPath);
  if (!node) return std::nullopt;
  // A node number that is used again replaces the older entry, so a later removal reports the
  // device that was there last.
  paths_[node->node] = node->path;
  return std::move(node->path);
}

// Answers from the table alone, since the device's sysfs entry may be gone by now. An unknown
// node, or a second removal, gives nothing.
std::optional<std::string> CHidrawNodes::Remove(const std::string& node) {
  const auto found = paths_.find(node);
  if (found == paths_.end()) return std::nullopt;
  std::string path = std::move(found->second);
  paths_.erase(found);
  return path;
}

std::vector<std::string> CHidrawBackend::Enumerate() const {
  std::vector<std::string> paths;
  UdevPtr<udev> context(udev_new());
  if (!context) return paths;
  for (HIDRAW_NODE& node : PresentNodes(context.get())) paths.push_back(std::move(node.path));
  return paths;
}

std::unique_ptr<IHotplugMonitor> CHidrawBackend::CreateMonitor(DWORD* error) const {
  // Cleared so that a udev failure which sets no errno is not reported with a stale one; it
  // becomes ERROR_NOT_SUPPORTED below.
  errno = 0;
  UdevPtr<udev> context(udev_new());
  // The "udev" source delivers events after udev has handled them, when its rules have been
  // applied to the device node, unlike the "kernel" source.
  UdevPtr<udev_monitor> monitor(context ? udev_monitor_new_from_netlink(context.get(), "udev") : nullptr);
  if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), kSubsystem, nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor.get()) < 0) {
    *error = errno != 0 ? Win32ErrorFromErrno(errno) : ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  return std::make_unique<CHidrawMonitor>(std::move(context), std::move(monitor));
}

std::unique_ptr<IDeviceLink> CHidrawBackend::Open(const std::string& path, DWORD* error) const {
  const std::optional<HID_PATH_PARTS> parts = ParseHidDevicePath(path);
  // Callers may pass the path in another letter case, but node names under /dev are lower case. A
  // path that did not parse gives an empty node, which the next check refuses.
  const std::string node = parts ? Lower(parts->node) : std::string();
  if (!IsHidrawNode(node)) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // Node numbers are reused: after a replug the node may belong to another device.
  const std::optional<HIDRAW_NODE> present = DescribeHidrawNode("/sys/class/hidraw/" + node);
  // Compared with a path rebuilt from the parsed parts, not with the caller's text, so that
  // differences in letter case do not count as another device.
  if (!present || present->path != HidDevicePath(parts->vendor, parts->product, node)) {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return nullptr;
  }
  const int fd = open(("/dev/" + node).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = Win32ErrorFromErrno(errno);
    return nullptr;
  }
  return std::make_unique<CHidrawLink>(fd);
}

}  // namespace devices

}  // namespace velmora
