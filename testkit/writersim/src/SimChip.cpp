#include "writersim/SimChip.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace velmora {

namespace writersim {

CSimChip::CSimChip(size_t size, std::optional<CHIP_ID> id) : memory_(size, 0xFF), id_(id) {}

void CSimChip::Erase() { std::fill(memory_.begin(), memory_.end(), 0xFF); }

bool CSimChip::Program(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > memory_.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) memory_[i] &= bytes[i];
  return Holds(bytes);
}

// Each byte equals the one after it and the first is blank: one pass of the C library's compare,
// where a byte loop of a debug or sanitizer build takes longer on a chip of megabytes than a
// test's reply time-out.
bool CSimChip::IsBlank() const {
  return memory_.empty() ||
         (memory_[0] == 0xFF && std::memcmp(memory_.data(), memory_.data() + 1, memory_.size() - 1) == 0);
}

bool CSimChip::Holds(const std::vector<uint8_t>& bytes) const {
  return bytes.size() <= memory_.size() && std::equal(bytes.begin(), bytes.end(), memory_.begin());
}

uint32_t CSimChip::Checksum(size_t count) const {
  const auto end = memory_.begin() + static_cast<long>(std::min(count, memory_.size()));
  return std::accumulate(memory_.begin(), end, uint32_t{0});
}

}  // namespace writersim

}  // namespace velmora
