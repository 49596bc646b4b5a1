#include "platform/devices/DeviceThread.h"

#include <cerrno>
#include <system_error>

#include "platform/uithread.h"

namespace velmora {

namespace devices {

bool CDeviceThread::Start(std::function<void(const CStopSignal&)> body) {
  if (thread_.joinable()) {
    errno = EBUSY;
    return false;
  }
  auto stop = std::make_unique<CStopSignal>();
  if (!stop->IsValid()) return false;
  done_.store(false);
  try {
    thread_ = std::thread([this, signal = stop.get(), body = std::move(body)] {
      try {
        body(*signal);
      } catch (...) {
        // The body turns its failures into its own results; nothing may end the process.
      }
      done_.store(true);
    });
  } catch (const std::system_error& failure) {
    errno = failure.code().value();
    return false;
  }
  stop_ = std::move(stop);
  return true;
}

void CDeviceThread::Stop() {
  if (!thread_.joinable()) return;
  stop_->Set();
  // Without a time-out it returns only once the thread is done.
  if (IsUiThread()) static_cast<void>(WaitPumping([this] { return done_.load(); }, -1));
  thread_.join();
  stop_.reset();
}

}  // namespace devices

}  // namespace velmora
