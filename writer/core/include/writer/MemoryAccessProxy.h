// What the host's memory viewer holds for a writer: it forwards to the writer's executor
// while there is one and answers "no buffer" afterwards, so the host's pointer stays safe
// after the writer is deleted.
#pragma once

#include <mutex>

#include "velmora/WriterCommander.h"

namespace velmora {

class CMemoryAccessProxy final : public IMemoryAccess {
 public:
  // Waits for a running call of the viewer before it changes the target.
  void SetTarget(IMemoryAccess* target);

  [[nodiscard]] int GetAddressRange(uint32_t* first, uint32_t* last) override;
  [[nodiscard]] int GetChipAddressRange(uint32_t* first, uint32_t* last) override;
  int GetAddressState(int bufferId, uint32_t offset) override;
  [[nodiscard]] int ReadMemory(int bufferId, uint32_t offset, uint8_t* destination, uint32_t count) override;
  [[nodiscard]] int WriteMemory(int bufferId, uint32_t offset, const uint8_t* bytes, uint32_t count) override;

 private:
  std::mutex mutex_;
  IMemoryAccess* target_ = nullptr;
};

}  // namespace velmora
