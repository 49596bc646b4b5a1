// A simulated chip's areas: an image whose byte n belongs at address n lands in the area that
// holds the address, and a byte the chip has no place for fails the write.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "writersim/SimChip.h"

namespace velmora {

namespace {

using Bytes = std::vector<uint8_t>;
using writersim::CSimChip;
using writersim::SIM_CHIP_LAYOUT;

// The areas of the 32-bit sample chip, made small: application from 0, boot and option far above.
constexpr SIM_CHIP_LAYOUT kLayout = {{0, 0x100}, {0x300000, 0x10}, {0x100000, 0x20}};

// A blank image up to and with the bytes at the address.
Bytes ImageWith(Bytes image, size_t address, const Bytes& bytes) {
  if (image.size() < address + bytes.size()) image.resize(address + bytes.size(), 0xFF);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(address));
  return image;
}

TEST(SimChipTest, EachAreaTakesTheImageBytesAtItsAddresses) {
  CSimChip chip(kLayout);
  const Bytes image =
      ImageWith(ImageWith(ImageWith({}, 0, {1, 2}), 0x100000, {3, 4}), 0x300000, {0xA5, 0x5A, 0xFF, 0x00});
  ASSERT_TRUE(chip.Program(image));
  EXPECT_EQ(chip.Memory().size(), 0x100u);
  EXPECT_EQ(Bytes(chip.Memory().begin(), chip.Memory().begin() + 3), (Bytes{1, 2, 0xFF}));
  EXPECT_EQ(Bytes(chip.Boot().begin(), chip.Boot().begin() + 3), (Bytes{3, 4, 0xFF}));
  EXPECT_EQ(Bytes(chip.Option().begin(), chip.Option().begin() + 5), (Bytes{0xA5, 0x5A, 0xFF, 0x00, 0xFF}));
  EXPECT_TRUE(chip.Holds(image));
  EXPECT_FALSE(chip.Holds(ImageWith(image, 0x300004, {0x12}))) << "an option byte the chip lacks";
  EXPECT_EQ(chip.Checksum(4), 1u + 2u + 0xFF + 0xFF) << "over the application area";
  chip.Erase();
  EXPECT_TRUE(chip.IsBlank());
}

TEST(SimChipTest, ByteWhereTheChipHasNoAreaFailsTheWriteAndWritesNothing) {
  for (const size_t address : {size_t{0x100}, size_t{0x100020}, size_t{0x2FFFFF}, size_t{0x300010}}) {
    SCOPED_TRACE(address);
    CSimChip chip(kLayout);
    const Bytes image = ImageWith(ImageWith({}, 0, {1}), address, {0x7F});
    EXPECT_FALSE(chip.Program(image));
    EXPECT_TRUE(chip.IsBlank());
    EXPECT_FALSE(chip.Holds(image));
  }
  CSimChip chip(kLayout);
  EXPECT_TRUE(chip.Program(Bytes(0x200000, 0xFF))) << "0xFF outside the areas writes nothing";
}

TEST(SimChipTest, ChipWithoutABodyIsOneApplicationAreaFromZero) {
  CSimChip chip(0x10);
  EXPECT_TRUE(chip.Option().empty());
  EXPECT_TRUE(chip.Boot().empty());
  EXPECT_FALSE(chip.Program(Bytes(0x11, 0x00)));
  ASSERT_TRUE(chip.Program(Bytes(0x10, 0x0F)));
  EXPECT_FALSE(chip.Program(Bytes(0x10, 0xF0))) << "bits only clear";
}

}  // namespace

}  // namespace velmora
