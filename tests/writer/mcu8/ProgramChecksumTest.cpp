/*
 * Checks ProgramChecksum64 in two ways: against fixed numbers, and by comparing pairs of calls
 * that should or should not agree. A call takes the data, a count of units and two flags, the
 * first for a word image and the second for an exact one. It returns the CRC as two halves, upper
 * and lower, and a separate fold in value. The later tests flip one byte between two calls to show
 * which bytes reach the CRC and which reach the fold.
 */
#include "mcu8/ProgramChecksum.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace velmora {

namespace {

using velmora::mcu8v0::PROGRAM_CHECKSUM64;
using velmora::mcu8v0::ProgramChecksum64;
using Bytes = std::vector<uint8_t>;

// The i >> 8 term sets the 256-byte blocks apart: i * 7 alone repeats every 256 bytes, while here
// image[0] is 0 and image[256] is 1.
Bytes Image(size_t size) {
  Bytes image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return image;
}

TEST(ProgramChecksumTest, PlainImageIsTheEcma182CrcAndItsFold) {
  const std::string_view text = "123456789";
  const PROGRAM_CHECKSUM64 sum =
      ProgramChecksum64({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 9, false, false);
  // Together the halves are 0x6C40DF5F0B497347, the well-known check value of CRC-64/ECMA-182 for
  // these nine digits.
  EXPECT_EQ(sum.upper, 0x6C40DF5Fu);
  EXPECT_EQ(sum.lower, 0x0B497347u);
  EXPECT_EQ(sum.value, 0xB31780u);
}

TEST(ProgramChecksumTest, HalvesNeverHoldAZeroByte) {
  // A CRC of 0 comes back with both halves full of 0xFF, yet the fold stays 0.
  const PROGRAM_CHECKSUM64 empty = ProgramChecksum64({}, 0, false, false);
  EXPECT_EQ(empty.upper, 0xFFFFFFFFu);
  EXPECT_EQ(empty.lower, 0xFFFFFFFFu);
  EXPECT_EQ(empty.value, 0u);
  const Bytes zero = {0x00};
  EXPECT_EQ(ProgramChecksum64(zero, 1, false, false).lower, 0xFFFFFFFFu) << "the CRC of one zero byte is 0";
  EXPECT_EQ(ProgramChecksum64({}, 0, true, true).upper, 0xFFFFFFFFu) << "a word image of nothing";
}

TEST(ProgramChecksumTest, BytesBeyondTheDataCountAsFF) {
  const Bytes ff(6, 0xFF);
  const Bytes half(3, 0xFF);
  const PROGRAM_CHECKSUM64 whole = ProgramChecksum64(ff, 6, false, false);
  const PROGRAM_CHECKSUM64 short_ = ProgramChecksum64(half, 6, false, false);
  EXPECT_EQ(short_.value, whole.value);
  EXPECT_EQ(short_.upper, whole.upper);
}

TEST(ProgramChecksumTest, WordImageCountsTwiceTheUnitsLessOneOrTheUnitsLessOneWhenExact) {
  const Bytes image = Image(64);
  // Twice 20 units less one is 39 bytes; the exact image below takes 20 - 1 = 19.
  const PROGRAM_CHECKSUM64 word = ProgramChecksum64(image, 20, true, false);
  const PROGRAM_CHECKSUM64 plain = ProgramChecksum64(image, 39, false, false);
  EXPECT_EQ(word.upper, plain.upper);
  EXPECT_EQ(word.value, plain.value);
  const PROGRAM_CHECKSUM64 exact = ProgramChecksum64(image, 20, true, true);
  EXPECT_EQ(exact.upper, ProgramChecksum64(image, 19, false, false).upper);
}

TEST(ProgramChecksumTest, WordImageFoldSkipsTheBlockAt4096UnlessExact) {
  Bytes image = Image(12000);
  const PROGRAM_CHECKSUM64 before = ProgramChecksum64(image, 5000, true, false);
  const PROGRAM_CHECKSUM64 exactBefore = ProgramChecksum64(image, 9000, true, true);
  // Byte 5000 lies within the 9999 bytes counted for 5000 units and within the 8999 of the exact
  // image, so both CRCs cover it.
  image[5000] ^= 0x5A;
  const PROGRAM_CHECKSUM64 after = ProgramChecksum64(image, 5000, true, false);
  EXPECT_EQ(after.value, before.value);
  EXPECT_NE(after.upper ^ after.lower, before.upper ^ before.lower);
  EXPECT_NE(ProgramChecksum64(image, 9000, true, true).value, exactBefore.value);
}

TEST(ProgramChecksumTest, WordImageOf8192UnitsMarksItsLastBytesInTheFold) {
  Bytes image = Image(8192);
  image[8185] = 0x00;
  const PROGRAM_CHECKSUM64 before = ProgramChecksum64(image, 8192, true, true);
  // 8192 exact units count bytes 0 to 8190, so byte 8185 is among the last ones: the CRC sees its
  // change and the fold does not.
  image[8185] = 0xAA;
  const PROGRAM_CHECKSUM64 after = ProgramChecksum64(image, 8192, true, true);
  EXPECT_EQ(after.value, before.value);
  EXPECT_NE(after.upper ^ after.lower, before.upper ^ before.lower);
}

}  // namespace

}  // namespace velmora
