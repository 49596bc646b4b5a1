// A writer's numbered buffers as the memory viewer reads them: buffers set by id, a fill byte
// for what lies past a buffer, a chip's excluded range, and counts of every call. Writing is
// not supported, as in the writer library. UI thread only, like the viewer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "velmora/WriterCommander.h"

namespace velmora {

class CFakeMemoryAccess final : public IMemoryAccess {
 public:
  void SetBuffer(int bufferId, std::vector<uint8_t> bytes) { m_buffers[bufferId] = std::move(bytes); }
  void RemoveBuffer(int bufferId) { m_buffers.erase(bufferId); }
  void Clear() { m_buffers.clear(); }
  // Stands for bytes past a buffer's end (0xFF by default).
  void SetFill(uint8_t fill) { m_nFill = fill; }
  // The chip's range whose bytes differ by design; (0, 0) for none.
  void SetExcludedRange(uint32_t first, uint32_t last) {
    m_nExcludedFirst = first;
    m_nExcludedLast = last;
  }
  // Answers 0 to every range question while unusable (the writer went away).
  void SetUsable(bool usable) { m_bUsable = usable; }

  int rangeCalls = 0;
  int chipRangeCalls = 0;
  int stateCalls = 0;
  int readCalls = 0;
  int writeCalls = 0;

  // 0..largest buffer - 1 of buffers 0 to 17; 0 when all are empty.
  [[nodiscard]] int GetAddressRange(uint32_t* first, uint32_t* last) override;
  [[nodiscard]] int GetChipAddressRange(uint32_t* first, uint32_t* last) override;
  // 1 inside a buffer, 4 past its end or for a buffer that does not exist.
  int GetAddressState(int bufferId, uint32_t offset) override;
  [[nodiscard]] int ReadMemory(int bufferId, uint32_t offset, uint8_t* destination, uint32_t count) override;
  [[nodiscard]] int WriteMemory(int bufferId, uint32_t offset, const uint8_t* bytes, uint32_t count) override;

 private:
  std::map<int, std::vector<uint8_t>> m_buffers;
  uint8_t m_nFill = 0xFF;
  uint32_t m_nExcludedFirst = 0;
  uint32_t m_nExcludedLast = 0;
  bool m_bUsable = true;
};

}  // namespace velmora
