/*
 * Compares the table-driven checksums with results got in other ways: published check values for
 * the text 123456789, zlib's crc32 and the bit-by-bit CRC-32 of Checks.h. Empty input is tested as
 * well, with a null pointer for the CRC-32 functions, and must still give a defined result.
 */
#include "program/Checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Checks.h"

namespace velmora {
namespace {

const std::string kCheckInput = "123456789";
const auto* kCheckBytes = reinterpret_cast<const uint8_t*>(kCheckInput.data());

TEST(ChecksumsTest, Crc64IsThePublishedEcma182AndFoldsItsHalves) {
  EXPECT_EQ(Crc64Ecma182(kCheckBytes, 9), 0x6C40DF5F0B497347ULL);
  uint32_t fold = 0;
  Crc64Ecma(kCheckBytes, 9, &fold);
  // High half 0x6C40DF5F folds to 0xB31, low half 0x0B497347 to 0x780.
  EXPECT_EQ(fold, 0xB31780u);
  EXPECT_EQ(Crc64CheckValue(kCheckBytes, 9), 0x1780);
  // The variable still holds 0xB31780 here, so a zero count has to write the fold, not just
  // return.
  Crc64Ecma(kCheckBytes, 0, &fold);
  EXPECT_EQ(fold, 0u);
}

TEST(ChecksumsTest, Crc32IsNonReflectedFromTheStartValue) {
  // CRC-32/MPEG-2 starts at all ones without reflection or final XOR.
  EXPECT_EQ(Crc32MsbFirst(kCheckBytes, 9, 0x04C11DB7, 0xFFFFFFFF), 0x0376E6E7u);
  const std::vector<uint8_t> bytes = {0x00, 0x80, 0xFF, 0x12, 0x34};
  for (const uint32_t polynomial : {0x04C11DB7u, 0x631Cu, 0x80000001u}) {
    EXPECT_EQ(Crc32MsbFirst(bytes.data(), bytes.size(), polynomial, 0), BitwiseCrc32(bytes, polynomial, 0))
        << polynomial;
  }
  // A zero polynomial feeds nothing back: each byte is shifted out and a zero start stays zero.
  EXPECT_EQ(Crc32MsbFirst(bytes.data(), bytes.size(), 0, 0), 0u);
  EXPECT_EQ(Crc32MsbFirst(nullptr, 0, 0x04C11DB7, 0), 0u);
}

TEST(ChecksumsTest, Crc32IsZlibsAndCrc32UpdateItsComplement) {
  EXPECT_EQ(Crc32(kCheckBytes, 9), 0xCBF43926u);
  std::vector<uint8_t> bytes(1000);
  // Adding i >> 3 keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 32.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  for (const size_t count : {size_t{1}, size_t{2}, size_t{255}, bytes.size()}) {
    const auto standard = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(count)));
    EXPECT_EQ(Crc32(bytes.data(), count), standard) << count;
    EXPECT_EQ(Crc32Update(bytes.data(), count), ~standard) << count;
  }
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(Crc32Update(nullptr, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace velmora
