// A thread that waits on device descriptors until it is told to stop: the reader of a
// channel, the watcher of a device manager, a simulated writer. Stopping waits for it; on the
// UI thread the wait keeps serving the UI bridge.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/devices/StopSignal.h"

namespace velmora {

namespace devices {

class CDeviceThread {
 public:
  CDeviceThread() = default;
  ~CDeviceThread() { Stop(); }
  CDeviceThread(const CDeviceThread&) = delete;
  CDeviceThread& operator=(const CDeviceThread&) = delete;

  // Runs body(stop signal) on a new thread. False (errno set) when no stop signal or thread
  // can be made, or when one already runs.
  [[nodiscard]] bool Start(std::function<void(const CStopSignal&)> body);
  // Sets the stop signal and waits for the thread without a time limit.
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }

 private:
  std::unique_ptr<CStopSignal> stop_;
  std::thread thread_;
  std::atomic<bool> done_{false};
};

}  // namespace devices

}  // namespace velmora
