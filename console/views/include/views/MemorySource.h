// The memory grid's data: a range of byte addresses that can be read, perhaps written, and
// asked for the state of each address.
#pragma once

#include <cstdint>

namespace velmora {

// States of an address (GetState): bit values, except kMemoryNoData, which stands alone.
constexpr int kMemoryReadable = 1;
constexpr int kMemoryWritable = 2;
constexpr int kMemoryNoData = 4;

class IMemorySource {
 public:
  // Nonzero when the source has data, with its first and last address (both inclusive).
  [[nodiscard]] virtual int GetRange(uint64_t* first, uint64_t* last) = 0;
  // Nonzero when the data can be shown.
  virtual int CanRead() = 0;
  // Nonzero when cells may be edited.
  virtual int CanWrite() = 0;
  // The number of bytes placed in buffer; -1 on failure.
  [[nodiscard]] virtual int Read(uint64_t address, uint8_t* buffer, int count) = 0;
  // The number of bytes written; -1 on failure.
  [[nodiscard]] virtual int Write(uint64_t address, const uint8_t* data, int count) = 0;
  virtual int GetState(uint64_t address) = 0;

 protected:
  ~IMemorySource() = default;
};

}  // namespace velmora
