// The base of the writer generations' frame layers: the error record, the device they talk
// over and the flag with which the writer's removal aborts a running exchange.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ErrorSupport.h"
#include "writer/Devices.h"
#include "writer/IWriterManager.h"

namespace velmora {

class CWriterProtocol : public CErrorSupport {
 public:
  // Neither the owner nor the device is owned.
  CWriterProtocol(IWriterManager* owner, IDeviceObj* device) : owner_(owner), device_(device) {}
  CWriterProtocol(const CWriterProtocol&) = delete;
  CWriterProtocol& operator=(const CWriterProtocol&) = delete;

  // Also drops what the device received and nobody read yet.
  void ResetError() override;
  // The own text; else the code's text; else the device's last system error.
  const char* GetErrorText() override;
  virtual const char* GetFirmwareVersionText() = 0;
  virtual const char* GetWriterModelName() = 0;

  IWriterManager* GetOwner() const { return owner_; }
  IDeviceObj* GetDevice() const { return device_; }
  // Set from the thread that removes the writer; never cleared.
  void SetCancel() { cancel_.store(1); }
  int IsCancelled() const { return cancel_.load(); }
  // Read by the host's memory viewer while the executing thread may learn it.
  int GetChipCount() const { return chipCount_.load(); }
  void SetChipCount(int count) { chipCount_.store(count); }

 private:
  IWriterManager* const owner_;
  IDeviceObj* const device_;
  std::atomic<int> cancel_{0};
  std::atomic<int> chipCount_{0};
};

}  // namespace velmora
