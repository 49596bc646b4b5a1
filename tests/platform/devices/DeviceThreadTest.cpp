#include "platform/devices/DeviceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace velmora {

namespace {

// A body that threw used to end the process; only its thread ends.
TEST(DeviceThreadTest, BodyThatThrowsEndsOnlyItsThread) {
  devices::CDeviceThread thread;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.Start([&](const devices::CStopSignal&) {
    ran = true;
    throw std::runtime_error("device gone");
  }));
  thread.Stop();
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.Start([](const devices::CStopSignal&) {}));
}

}  // namespace

}  // namespace velmora
