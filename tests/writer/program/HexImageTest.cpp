/*
 * Checks HexTextImage, which turns the bytes of a hex text into one flat image or refuses them.
 * One test compares a whole image, and a parameterized one runs texts that must be refused, built
 * with the line helpers of HexText.h.
 */
#include "program/HexImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/HexFile.h"
#include "testkit/HexText.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(HexImageTest, TheImageStartsAtAddressZeroWithBlankGaps) {
  const Bytes text =
      HexBytes({DataLine(0x0004, {1, 2}), SegmentBaseLine(0x0001), DataLine(0x0000, {3}), kEndLine}, "\r\n");
  Bytes image;
  ASSERT_TRUE(HexTextImage(text, image));
  // Segment base 0x0001 counts in 16-byte steps, so the byte 3 lands at 0x10 and the image is 0x11
  // bytes long.
  Bytes expected(0x11, 0xFF);
  expected[4] = 1;
  expected[5] = 2;
  expected[0x10] = 3;
  EXPECT_EQ(image, expected);
}

struct REFUSED {
  const char* name;
  Bytes text;
};

class HexImageRefusedTest : public testing::TestWithParam<REFUSED> {};

TEST_P(HexImageRefusedTest, GivesNoImage) {
  // Starts with one byte, so the check for empty proves that a refusal clears what was there.
  Bytes image = {1};
  EXPECT_FALSE(HexTextImage(GetParam().text, image));
  EXPECT_TRUE(image.empty());
}

Bytes WrongChecksum() {
  std::string line = DataLine(0, {1, 2});
  // Swaps the last checksum digit for one that surely differs.
  line.back() = line.back() == '0' ? '1' : '0';
  return HexBytes({line, kEndLine}, "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, HexImageRefusedTest,
                         testing::Values(REFUSED{"FlatImage", Bytes{0x02, 0x3A, 0x30}},
                                         REFUSED{"Empty", Bytes{}}, REFUSED{"WrongChecksum", WrongChecksum()},
                                         REFUSED{"NoData", HexBytes({kEndLine}, "\r\n")},
                                         REFUSED{"BeyondTheLargestImage",
                                                 HexBytes({LinearBaseLine(kMaxProgramImageSize >> 16),
                                                           DataLine(0, {1}), kEndLine},
                                                          "\r\n")}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
