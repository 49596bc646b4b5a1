/*
 * Builds big-endian numbers from a byte range; a read reaching past the end gives 0 and sets a
 * flag.
 */
#include "mcu8/BufferReader.h"

namespace velmora::mcu8v0 {

uint32_t CBufferReader::Number(uint64_t at, size_t width) {
  if (at > bytes_.size() || width > bytes_.size() - at) {
    outside_ = true;
    return 0;
  }
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | bytes_[at + i];
  return value;
}

}  // namespace velmora::mcu8v0
