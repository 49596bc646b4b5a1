// The writer manager as its queues, executors and server requests see it: a stop event that
// WaitStop waits on, a recording host (or none), a login record and an optional device
// manager, all set by the test.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/event.h"
#include "testkit/RecordingUser.h"
#include "writer/IWriterManager.h"
#include "writer/LoginInfo.h"

namespace velmora {

class CFakeWriterManager final : public IWriterManager {
 public:
  // Counts the waits; 1 once the stop event is set.
  [[nodiscard]] int WaitStop(uint32_t milliseconds) override;
  // The recording host, or null while hasUser is false.
  IWComUser* GetUser() override { return hasUser.load() ? &user : nullptr; }
  IDeviceMangager* GetDeviceManager() override { return deviceManager; }
  LOGIN_INFO* GetLoginInfo() override { return &login; }

  Event stop{Event::Mode::ManualReset};
  std::atomic<int> waits{0};
  CRecordingUser user;
  std::atomic<bool> hasUser{true};
  LOGIN_INFO login;
  IDeviceMangager* deviceManager = nullptr;
};

}  // namespace velmora
