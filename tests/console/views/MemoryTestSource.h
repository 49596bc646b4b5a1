// A flat, optionally writable IMemorySource for the grid's tests: bytes from a first address,
// states by address where the test sets them, and a record of reads and writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "views/MemorySource.h"

namespace velmora {

class CTestMemorySource final : public IMemorySource {
 public:
  // The pattern makes neighbouring bytes differ: 1, 4, 7 and so on, wrapping at 256, so byte 85 is
  // 0.
  explicit CTestMemorySource(size_t size, uint64_t first = 0) : first(first), bytes(size) {
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 3 + 1);
  }

  // For an empty source the last address comes out one below the first, so the range means
  // something only when 1 is returned.
  [[nodiscard]] int GetRange(uint64_t* rangeFirst, uint64_t* rangeLast) override {
    *rangeFirst = first;
    *rangeLast = first + bytes.size() - 1;
    return bytes.empty() ? 0 : 1;
  }
  int CanRead() override { return 1; }
  int CanWrite() override { return writable ? 1 : 0; }
  [[nodiscard]] int Read(uint64_t address, uint8_t* buffer, int count) override {
    // Counted before the failure check, so failed reads are included.
    ++reads;
    if (failReads) return -1;
    for (int i = 0; i < count; ++i) {
      // An address below the first wraps to a huge unsigned value, so the one comparison with the
      // size covers both ends. Bytes outside read as 0.
      const uint64_t at = address + static_cast<uint64_t>(i) - first;
      buffer[i] = at < bytes.size() ? bytes[at] : 0;
    }
    return count;
  }
  [[nodiscard]] int Write(uint64_t address, const uint8_t* data, int count) override {
    if (failWrites) return -1;
    // The whole request is recorded, including bytes that fall outside the buffer and are not
    // stored. A failed write leaves no record.
    writes.emplace_back(address, std::vector<uint8_t>(data, data + count));
    for (int i = 0; i < count; ++i) {
      const uint64_t at = address + static_cast<uint64_t>(i) - first;
      if (at < bytes.size()) bytes[at] = data[i];
    }
    return count;
  }
  // A state set for an address wins over the one derived from the writable flag.
  int GetState(uint64_t address) override {
    const auto found = states.find(address);
    if (found != states.end()) return found->second;
    return writable ? kMemoryReadable | kMemoryWritable : kMemoryReadable;
  }

  uint64_t first;
  std::vector<uint8_t> bytes;
  std::map<uint64_t, int> states;
  bool writable = false;
  bool failReads = false;
  bool failWrites = false;
  int reads = 0;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> writes;
};

}  // namespace velmora
