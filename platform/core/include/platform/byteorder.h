// Numbers kept most significant byte first, as the writers' frames and the program files
// store them, whatever the host's own order.
#pragma once

#include <cstdint>

namespace velmora {

// The count (1 to 4) bytes as one number.
constexpr uint32_t ReadBigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

constexpr uint32_t BigEndian32(const uint8_t* bytes) { return ReadBigEndian(bytes, 4); }

// The low count (1 to 4) bytes of the value.
constexpr void WriteBigEndian(uint8_t* bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

}  // namespace velmora
