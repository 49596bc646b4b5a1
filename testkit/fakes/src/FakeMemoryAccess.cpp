/*
 * Serves reads and address questions from byte buffers held in memory and counts the calls of each
 * kind, including those that fail. Writes are counted but change nothing.
 */
#include "testkit/FakeMemoryAccess.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// The writer's information and log have no display range.
constexpr int kShownBuffers = 18;

}  // namespace

// The range runs from 0 to the end of the largest shown buffer: sizes 16 and 256 give 0 to 255.
// Without any bytes there is no last address, so the answer is 0 and the outputs stay untouched.
int CFakeMemoryAccess::GetAddressRange(uint32_t* first, uint32_t* last) {
  ++rangeCalls;
  if (!m_bUsable) return 0;
  size_t size = 0;
  for (const auto& [id, bytes] : m_buffers) {
    if (id >= 0 && id < kShownBuffers) size = std::max(size, bytes.size());
  }
  if (size == 0) return 0;
  if (first != nullptr) *first = 0;
  if (last != nullptr) *last = static_cast<uint32_t>(size - 1);
  return 1;
}

int CFakeMemoryAccess::GetChipAddressRange(uint32_t* first, uint32_t* last) {
  ++chipRangeCalls;
  if (!m_bUsable) return 0;
  if (first != nullptr) *first = m_nExcludedFirst;
  if (last != nullptr) *last = m_nExcludedLast;
  return 1;
}

// Answers 1 for an offset inside the buffer, and 4 for one past its end or for an unknown buffer.
int CFakeMemoryAccess::GetAddressState(int bufferId, uint32_t offset) {
  ++stateCalls;
  const auto found = m_buffers.find(bufferId);
  return found != m_buffers.end() && offset < found->second.size() ? 1 : 4;
}

int CFakeMemoryAccess::ReadMemory(int bufferId, uint32_t offset, uint8_t* destination, uint32_t count) {
  ++readCalls;
  if (destination == nullptr) return 0;
  uint32_t copied = 0;
  const auto found = m_buffers.find(bufferId);
  if (found != m_buffers.end() && offset < found->second.size()) {
    copied = std::min(static_cast<uint32_t>(found->second.size() - offset), count);
    std::memcpy(destination, found->second.data() + offset, copied);
  }
  // The part beyond the buffer gets the fill byte and the full count is still returned. With 10
  // bytes, offset 8 and count 4, two bytes are copied and two filled.
  std::memset(destination + copied, m_nFill, count - copied);
  return static_cast<int>(count);
}

int CFakeMemoryAccess::WriteMemory(int, uint32_t, const uint8_t*, uint32_t) {
  ++writeCalls;
  return 0;
}

}  // namespace velmora
