#include "program/Checksums.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(Crc32MsbFirst(bytes.data(), bytes.size(), 0, 0), 0u);
  EXPECT_EQ(Crc32MsbFirst(nullptr, 0, 0x04C11DB7, 0), 0u);
}

}  // namespace
}  // namespace velmora
