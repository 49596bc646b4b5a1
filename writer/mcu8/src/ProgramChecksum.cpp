/*
 * Computes two CRC-64 checksums over one padded copy of the data: the first over the plain image,
 * split into halves without zero bytes, the second after a word image has been altered.
 */
#include "mcu8/ProgramChecksum.h"

#include <algorithm>
#include <vector>

#include "program/Checksums.h"

namespace velmora::mcu8v0 {

namespace {

// Replaces each zero byte by 0xFF: 0x00120034 becomes 0xFF12FF34.
uint32_t NoZeroBytes(uint32_t half) {
  for (int shift = 0; shift < 32; shift += 8) {
    if ((half >> shift & 0xFF) == 0) half |= 0xFFu << shift;
  }
  return half;
}

}  // namespace

PROGRAM_CHECKSUM64 ProgramChecksum64(std::span<const uint8_t> data, uint32_t length, bool wordImage,
                                     bool exact) {
  const int64_t units = length;
  // Signed 64-bit arithmetic lets a length of 0 give -1, which the next line turns into an empty
  // image.
  const int64_t counted = !wordImage ? units : exact ? units - 1 : 2 * units - 1;
  const size_t count = counted > 0 ? static_cast<size_t>(counted) : 0;
  // Data shorter than the image is padded with 0xFF; longer data is cut.
  std::vector<uint8_t> image(count, 0xFF);
  std::copy_n(data.begin(), std::min(count, data.size()), image.begin());

  PROGRAM_CHECKSUM64 result;
  const uint64_t first = Crc64Ecma182(image.data(), count);
  result.upper = NoZeroBytes(static_cast<uint32_t>(first >> 32));
  result.lower = NoZeroBytes(static_cast<uint32_t>(first));
  // The word image's second pass does not see the block at 4096 (unless exact), and marks the
  // end of an 8192-unit image.
  for (size_t at = 0; wordImage && at < count; ++at) {
    if (!exact && at >= 4096 && at < 8192) image[at] = 0xFF;
    if (length == 8192 && at >= 8184 && at < 8192) image[at] |= 0xAA;
  }
  Crc64Ecma(image.data(), count, &result.value);
  return result;
}

}  // namespace velmora::mcu8v0
