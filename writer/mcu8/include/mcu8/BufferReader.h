// Big-endian numbers read from a buffer that the views take apart: a read that falls outside
// the buffer answers 0 and is remembered, so a view of a buffer too short for it is not sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::mcu8v0 {

class CBufferReader {
 public:
  explicit CBufferReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // width bytes (at most 4) from at, most significant first.
  uint32_t Number(uint64_t at, size_t width);
  uint8_t Byte(uint64_t at) { return static_cast<uint8_t>(Number(at, 1)); }
  uint16_t Word(uint64_t at) { return static_cast<uint16_t>(Number(at, 2)); }
  bool Outside() const { return outside_; }

 private:
  std::span<const uint8_t> bytes_;
  bool outside_ = false;
};

}  // namespace velmora::mcu8v0
