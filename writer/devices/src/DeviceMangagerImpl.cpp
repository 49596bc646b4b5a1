/*
 * Finds, watches and opens writers, either HID devices or serial ports depending on the configured
 * kind. Start runs a watcher thread that passes hotplug changes to the owner's sink, filtered by
 * the same recognizer that Enumerate and Open use. Enumerate reports HID writers and falls back to
 * probing serial ports, which switches the kind that later Open calls follow. The kind and the
 * sink are shared with the watcher thread and are therefore accessed atomically.
 */
#include "writer/DeviceMangagerImpl.h"

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/errors.h"
#include "writer/ComDeviceObjImpl.h"
#include "writer/HidChannel.h"
#include "writer/HidDeviceObjImpl.h"

namespace velmora {

namespace {

// The port number of a serial writer's path "\\.\COM<n>" (any case); 0 for any other path.
uint32_t SerialPortOfPath(std::string_view path) {
  constexpr std::string_view kPrefix = "\\\\.\\COM";
  if (path.size() <= kPrefix.size() || UpperDevicePath(path.substr(0, kPrefix.size())) != kPrefix) return 0;
  uint32_t port = 0;
  const char* end = path.data() + path.size();
  const auto [next, error] = std::from_chars(path.data() + kPrefix.size(), end, port);
  // The digits must reach the end of the path: "\\.\COM12" gives 12, while "\\.\COM12x" or a
  // number too large for 32 bits gives 0.
  return error == std::errc() && next == end ? port : 0;
}

}  // namespace

CDeviceMangagerImpl::CDeviceMangagerImpl(const DEVICE_CONFIG& config)
    : config_(config), backend_(devices::SelectHidBackend()) {}

CDeviceMangagerImpl::~CDeviceMangagerImpl() { Stop(); }

// Read atomically because Enumerate may change the kind while the watcher thread checks a path.
int CDeviceMangagerImpl::Kind() { return std::atomic_ref<int32_t>(config_.kind).load(); }

int CDeviceMangagerImpl::IsWriterPath(const std::string& path) {
  const int kind = Kind();
  if ((kind != DEVICE_KIND_HID && kind != DEVICE_KIND_COM) || config_.recognizer == nullptr) return 0;
  // The recognizer gets the path in upper case and cut to kMaxDevicePath, so it can compare
  // without regard to the case the system delivers.
  return config_.recognizer->IsWriterDevice(UpperDevicePath(path).c_str());
}

int CDeviceMangagerImpl::Start(HINSTANCE module, IDeviceChangeNotify* sink) {
  // A sink that is already in place counts as started. A new sink with the same module replaces
  // the old one without restarting the watcher; another module stops everything first.
  if (sink == sink_.load()) return 1;
  if (module != module_) Stop();
  module_ = module;
  if (!watcher_.IsRunning() && !StartWatching()) return 0;
  // Stored only once the watcher runs, so a failed start does not install the new sink.
  sink_.store(sink);
  return 1;
}

bool CDeviceMangagerImpl::StartWatching() {
  // The monitor survives a failed thread start and is reused by the next attempt.
  if (!monitor_) {
    DWORD error = 0;
    monitor_ = backend_->CreateMonitor(&error);
    if (!monitor_) {
      SetLastError(error);
      return false;
    }
  }
  devices::IHotplugMonitor* watched = monitor_.get();
  if (watcher_.Start([this, watched](const devices::CStopSignal& stop) { WatchLoop(watched, stop); }))
    return true;
  SetLastError(Win32ErrorFromErrno(errno));
  return false;
}

void CDeviceMangagerImpl::Stop() {
  // The watcher thread uses the monitor through a raw pointer, so it ends before the monitor is
  // destroyed.
  watcher_.Stop();
  monitor_.reset();
  sink_.store(nullptr);
  module_ = nullptr;
}

void CDeviceMangagerImpl::WatchLoop(devices::IHotplugMonitor* monitor, const devices::CStopSignal& stop) {
  std::vector<devices::HOTPLUG_CHANGE> changes;
  try {
    // Both a stop request (0) and a failed wait (negative) end the loop.
    while (devices::WaitForInputOrStop(monitor->Descriptor(), stop) > 0) {
      changes.clear();
      monitor->TakeChanges(changes);
      for (const devices::HOTPLUG_CHANGE& change : changes) Announce(change);
    }
  } catch (...) {
    // The monitor itself failed: arrivals and removals go unseen until the next search.
  }
}

void CDeviceMangagerImpl::Announce(const devices::HOTPLUG_CHANGE& change) {
  IDeviceChangeNotify* sink = sink_.load();
  if (sink == nullptr) return;
  try {
    // Hotplug notices carry device id 0; the notice sent by Open carries the caller's id.
    if (IsWriterPath(change.path) != 0)
      sink->OnDeviceChange(0, change.path.c_str(), change.arrived ? DEVICE_ARRIVED : DEVICE_REMOVED);
  } catch (...) {
    // One change the owner could not take; the watching goes on.
  }
}

int CDeviceMangagerImpl::Enumerate(DEVICE_FOUND_PROC proc, void* user) {
  if (proc == nullptr) return InvalidArgument(0);
  // After a switch to serial, a further Enumerate returns 0 here without searching. A HID search
  // returns 1 even when it finds nothing.
  if (Kind() != DEVICE_KIND_HID) return 0;
  // From here on the manager opens that serial port rather than HID devices.
  if (WalkHidDevices(proc, user) == 0 && ScanSerialPorts(proc, user)) {
    std::atomic_ref<int32_t>(config_.kind).store(DEVICE_KIND_COM);
  }
  return 1;
}

uint32_t CDeviceMangagerImpl::WalkHidDevices(DEVICE_FOUND_PROC proc, void* user) {
  uint32_t count = 0;
  for (const std::string& path : backend_->Enumerate()) {
    if (!IsWriterPath(path)) continue;
    ++count;
    // The callback gets a running number from 1 and ends the walk by returning 0. The writer it
    // stopped at is already counted, so stopping early does not trigger the serial scan.
    if (proc(count, path.c_str(), user) == 0) break;
  }
  return count;
}

bool CDeviceMangagerImpl::ScanSerialPorts(DEVICE_FOUND_PROC proc, void* user) {
  auto* probe = new CComDeviceObjImpl(nullptr);
  uint32_t found = 0;
  // The preferred port is tried first, which spares the scan over all ports when the writer is
  // still there.
  if (config_.preferredPort != 0 && probe->OpenAndProbe(config_.preferredPort)) found = config_.preferredPort;
  if (found == 0) {
    if (config_.portCount == 0) config_.portCount = 256;
    for (uint32_t port = 1; port < config_.portCount && found == 0; ++port) {
      if (probe->OpenAndProbe(port)) found = port;
    }
  }
  // Copied because the name is needed after the probe object has been closed.
  const std::string name = probe->GetPath();
  // Closed before the owner hears of the port, so it can open the port at once.
  probe->Close();
  // Here the first argument is the port number, such as 7 for COM7, not a running number as for
  // HID devices.
  if (found != 0) proc(found, name.c_str(), user);
  return found != 0;
}

int CDeviceMangagerImpl::Open(const char* path, uint32_t deviceId, IDeviceObj** device) {
  // Cleared before the checks so that a failed open leaves the caller with a null device.
  if (device != nullptr) *device = nullptr;
  if (path == nullptr || *path == '\0' || device == nullptr) return InvalidArgument(0);
  if (!IsWriterPath(path)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Loaded once, so the opened device and the notice below use the same sink even if it is
  // replaced meanwhile.
  IDeviceChangeNotify* sink = sink_.load();
  IDeviceObj* opened =
      Kind() == DEVICE_KIND_COM ? OpenSerial(path, deviceId, sink) : OpenHid(path, deviceId, sink);
  if (opened == nullptr) return 0;
  if (sink != nullptr) sink->OnDeviceChange(deviceId, path, DEVICE_OPENED);
  *device = opened;
  return 1;
}

IDeviceObj* CDeviceMangagerImpl::OpenSerial(const char* path, uint32_t deviceId, IDeviceChangeNotify* sink) {
  // The port is the path's: a writer's id is its port number only while no other writer
  // holds that number.
  const uint32_t port = SerialPortOfPath(path);
  if (port == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  auto* opened = new CComDeviceObjImpl(sink);
  opened->SetDeviceId(deviceId);
  if (opened->OpenAndProbe(port)) return opened;
  // The error is fetched before Close, after which the object is no longer used, and set last so
  // that closing cannot overwrite it.
  const DWORD error = opened->LastError();
  opened->Close();
  SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
  return nullptr;
}

IDeviceObj* CDeviceMangagerImpl::OpenHid(const char* path, uint32_t deviceId, IDeviceChangeNotify* sink) {
  auto channel = std::make_unique<HID_CHANNEL>(deviceId, path, backend_);
  if (!channel->Open()) {
    SetLastError(channel->LastError());
    return nullptr;
  }
  return new CHidDeviceObjImpl(sink, std::move(channel));
}

void CDeviceMangagerImpl::Release() {
  Stop();
  delete this;
}

}  // namespace velmora
