/*
 * Simulates HID devices with Unix sockets in a folder, one socket per device, whose name carries
 * vendor, product and a tag. Listing, watching and opening all go through ParseSimSocketName, and
 * the whole socket name serves as the node in the device path, so a path leads back to its socket.
 * The folder's ownership and permissions are checked before each of these operations. An opened
 * socket then behaves like any other descriptor link.
 */
#include "platform/devices/VirtualDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DescriptorLink.h"
#include "NameParsing.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"

namespace velmora {

namespace devices {

namespace {

// Moves count as well as creation and deletion, since a socket may be renamed into or out of the
// folder. IN_ONLYDIR makes the watch fail on anything but a directory.
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR;

// These characters exclude '#', '/' and '\', which ParseHidDevicePath refuses in a node.
bool IsTagCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.';
}

// lstat does not follow links, so a symbolic link to a socket does not count.
bool IsSocket(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

class CSocketLink final : public CDescriptorLink {
 public:
  using CDescriptorLink::CDescriptorLink;

  [[nodiscard]] int Receive(uint8_t* buffer, DWORD* error) override {
    const int n = ReadSome(buffer, kReceiveChunk, error);
    // The first byte of a message holds the place of the report id. The n - 1 bytes after it are
    // the data, already at report + 1 where ToHidReport accepts them; a message of one byte
    // becomes a report of zeros.
    return n > 0 ? ToHidReport(buffer + 1, static_cast<size_t>(n - 1), buffer) : n;
  }

 protected:
  // A peer that hung up must fail the write, not raise SIGPIPE.
  [[nodiscard]] long WriteSome(const uint8_t* bytes, size_t count) override {
    return send(fd_, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
};

// Owns the inotify descriptor it is given. Sockets that existed before the watch produce no events
// and are found by Enumerate.
class CFolderMonitor final : public IHotplugMonitor {
 public:
  CFolderMonitor(std::string folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
  ~CFolderMonitor() override { close(fd_); }
  CFolderMonitor(const CFolderMonitor&) = delete;
  CFolderMonitor& operator=(const CFolderMonitor&) = delete;

  int Descriptor() const override { return fd_; }

  void TakeChanges(std::vector<HOTPLUG_CHANGE>& changes) override {
    // Aligned because the bytes are read in place as inotify_event records.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Reads until the non-blocking descriptor has nothing more, so no queued change waits for
      // the next wake-up.
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        Take(*event, changes);
        // Records vary in length: len counts the name and its padding, so a 16-byte header with
        // len 32 puts the next record 48 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  void Take(const inotify_event& event, std::vector<HOTPLUG_CHANGE>& changes) const {
    // Events without a name concern the folder itself or the queue, not an entry.
    if (event.len == 0) return;
    const std::optional<HID_PATH_PARTS> parts = ParseSimSocketName(event.name);
    if (!parts) return;
    const bool arrived = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    // Only arrivals can be checked for being a socket; a removed entry is gone, so its name alone
    // must do.
    if (arrived && !IsSocket(JoinPath(folder_, event.name))) return;
    changes.push_back({arrived, HidDevicePath(parts->vendor, parts->product, parts->node)});
  }

  const std::string folder_;
  const int fd_;
};

int ConnectSeqpacket(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array and must also hold the terminating zero. A longer path is refused,
  // as cutting it would name another socket.
  if (socketPath.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // SOCK_SEQPACKET keeps message boundaries, so each send arrives as one report. The socket turns
  // non-blocking only after connecting, so that connect may wait for a busy listener.
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

// An empty tag, or one with other characters, gives an empty name. Vendor 0x1234, product 0x00AB
// and tag "a" give 1234_00AB_a.
std::string SimSocketName(uint16_t vendor, uint16_t product, std::string_view tag) {
  if (tag.empty() || !std::all_of(tag.begin(), tag.end(), IsTagCharacter)) return {};
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04X_%04X_", vendor, product);
  return ids + std::string(tag);
}

std::optional<HID_PATH_PARTS> ParseSimSocketName(std::string_view name) {
  // Eleven characters are the minimum: two ids of four digits, two underscores and a tag of at
  // least one character.
  if (name.size() < 11 || name[4] != '_' || name[9] != '_') return std::nullopt;
  const std::optional<uint32_t> vendor = ParseHex(name.substr(0, 4), 4);
  const std::optional<uint32_t> product = ParseHex(name.substr(5, 4), 4);
  const std::string_view tag = name.substr(10);
  if (!vendor || !product || !std::all_of(tag.begin(), tag.end(), IsTagCharacter)) return std::nullopt;
  return HID_PATH_PARTS{static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*product), std::string(name)};
}

// The folder must be a directory that belongs to the effective user and that neither group nor
// others can write to, so that other ordinary users cannot place devices in it.
bool CVirtualBackend::CheckFolder(DWORD* error) const {
  struct stat status {};
  if (lstat(folder_.c_str(), &status) != 0) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  return true;
}

// A refused or unreadable folder gives an empty list. Each name returned has passed
// ParseSimSocketName, which lets Enumerate and Open use the parsed parts without a test.
std::vector<std::string> CVirtualBackend::SocketNames() const {
  std::vector<std::string> names;
  DWORD error = 0;
  DIR* folder = CheckFolder(&error) ? opendir(folder_.c_str()) : nullptr;
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    if (ParseSimSocketName(entry->d_name) && IsSocket(JoinPath(folder_, entry->d_name))) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(folder);
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

std::vector<std::string> CVirtualBackend::Enumerate() const {
  std::vector<std::string> paths;
  for (const std::string& name : SocketNames()) {
    const std::optional<HID_PATH_PARTS> parts = ParseSimSocketName(name);
    paths.push_back(HidDevicePath(parts->vendor, parts->product, parts->node));
  }
  return paths;
}

std::unique_ptr<IHotplugMonitor> CVirtualBackend::CreateMonitor(DWORD* error) const {
  if (!CheckFolder(error)) return nullptr;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The error is taken from errno before close can change it.
  if (fd < 0 || inotify_add_watch(fd, folder_.c_str(), kWatchedEvents) < 0) {
    *error = Win32ErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::make_unique<CFolderMonitor>(folder_, fd);
}

std::unique_ptr<IDeviceLink> CVirtualBackend::Open(const std::string& path, DWORD* error) const {
  const std::optional<HID_PATH_PARTS> wanted = ParseHidDevicePath(path);
  if (!wanted || !CheckFolder(error)) {
    if (!wanted) *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // Searches the names on disk rather than using the node from the path, so letter case may differ
  // and the connection still uses the real spelling. The ids in the path must also agree with
  // those in the name.
  for (const std::string& name : SocketNames()) {
    const std::optional<HID_PATH_PARTS> parts = ParseSimSocketName(name);
    if (CompareNoCase(name.c_str(), wanted->node.c_str()) != 0 || parts->vendor != wanted->vendor ||
        parts->product != wanted->product) {
      continue;
    }
    const int fd = ConnectSeqpacket(JoinPath(folder_, name));
    if (fd < 0) {
      *error = LinkError(errno);
      return nullptr;
    }
    return std::make_unique<CSocketLink>(fd);
  }
  *error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace devices

}  // namespace velmora
