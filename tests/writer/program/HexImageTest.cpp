#include "program/HexImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HexText.h"
#include "program/HexFile.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return Bytes(text.begin(), text.end());
}

TEST(HexImageTest, TheImageStartsAtAddressZeroWithBlankGaps) {
  const Bytes text = Text({DataLine(0x0004, {1, 2}), SegmentBaseLine(0x0001), DataLine(0x0000, {3}), kEndLine});
  Bytes image;
  ASSERT_TRUE(HexTextImage(text, image));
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
  Bytes image = {1};
  EXPECT_FALSE(HexTextImage(GetParam().text, image));
  EXPECT_TRUE(image.empty());
}

Bytes WrongChecksum() {
  std::string line = DataLine(0, {1, 2});
  line.back() = line.back() == '0' ? '1' : '0';
  return Text({line, kEndLine});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexImageRefusedTest,
    testing::Values(REFUSED{"FlatImage", Bytes{0x02, 0x3A, 0x30}}, REFUSED{"Empty", Bytes{}},
                    REFUSED{"WrongChecksum", WrongChecksum()}, REFUSED{"NoData", Text({kEndLine})},
                    REFUSED{"BeyondTheLargestImage",
                            Text({LinearBaseLine(kMaxProgramImageSize >> 16), DataLine(0, {1}), kEndLine})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
