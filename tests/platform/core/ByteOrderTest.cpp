/*
 * Checks that integers are read and written most significant byte first, from any offset and at
 * partial widths.
 */
#include "platform/byteorder.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(ByteOrderTest, MostSignificantByteComesFirst) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(BigEndian32(bytes), 0x12345678u);
  EXPECT_EQ(BigEndian32(bytes + 1), 0x3456789Au);
  EXPECT_EQ(ReadBigEndian(bytes, 2), 0x1234u);
  uint8_t out[4] = {};
  WriteBigEndian(out, 0xCAFEF00Du, 4);
  EXPECT_EQ(BigEndian32(out), 0xCAFEF00Du);
  // A width of 2 stores the low 16 bits, 0xF00D, and drops 0xCAFE.
  WriteBigEndian(out, 0xCAFEF00Du, 2);
  EXPECT_EQ(out[0], 0xF0);
  EXPECT_EQ(out[1], 0x0D);
}

}  // namespace

}  // namespace velmora
