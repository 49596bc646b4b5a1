/*
 * Checks how a 64-bit address value is written as text, read back from text, converted from the
 * integer types and tested against a range, and how numbers are cut out of a delimited string.
 * Formatting and parsing run over tables with one named test per row; conversions and tokens use
 * hand-written sequences. The token functions return the position for the next call, and null once
 * no token is left, so a loop can feed each result into the next call.
 */
#include <gtest/gtest.h>

#include <string>

#include "qzx/addr_t.h"

namespace velmora {

namespace {

struct FormatCase {
  const char* name;
  uint64_t value;
  int32_t width;
  int32_t radix;
  const char* expected;
};

class FormatAddrTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatAddrTextTest, WritesRadixAndWidth) {
  const FormatCase& c = GetParam();
  addr_t address;
  address.FromUInt64(c.value);
  char buffer[kAddrTextSize];
  EXPECT_STREQ(FormatAddrText(&address, buffer, c.width, c.radix), c.expected);
}

// Width counts digits without the 0x prefix: width 8 turns 0x1234 into 0x00001234, and width 2
// keeps just the low digits 34. Decimal text has no prefix and is filled with blanks, so 4660 gets
// four of them at width 8. Widths of -1 and 121 act like 0, the natural length, and radixes 1 and
// 37 fall back to hex.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatAddrTextTest,
    testing::Values(FormatCase{"HexNatural", 0x1234, 0, 16, "0x1234"},
                    FormatCase{"HexPadsWithZeros", 0x1234, 8, 16, "0x00001234"},
                    FormatCase{"WidthKeepsLowDigits", 0x1234, 2, 16, "0x34"},
                    FormatCase{"DecimalPadsWithBlanks", 0x1234, 8, 10, "    4660"},
                    FormatCase{"Binary", 5, 0, 2, "101"}, FormatCase{"Radix1IsHex", 255, 0, 1, "0xff"},
                    FormatCase{"Radix37IsHex", 255, 0, 37, "0xff"}, FormatCase{"Radix36", 35, 0, 36, "z"},
                    FormatCase{"WidthAbove120IsNatural", 1, 121, 16, "0x1"},
                    FormatCase{"NegativeWidthIsNatural", 1, -1, 16, "0x1"},
                    FormatCase{"AllOnesLowerCase", UINT64_MAX, 0, 16, "0xffffffffffffffff"},
                    FormatCase{"Zero", 0, 0, 10, "0"},
                    FormatCase{"LongestBinary", UINT64_MAX, 0, 2,
                               "1111111111111111111111111111111111111111111111111111111111111111"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(AddrTest, WidestTextFitsTheBuffer) {
  addr_t address;
  address.FromUInt32(1);
  char buffer[kAddrTextSize];
  // 120 digits plus the two characters of 0x make 122, and the buffer needs one more byte for the
  // terminator.
  EXPECT_EQ(std::string(FormatAddrText(&address, buffer, 120, 16)).size(), 122u);
  ADDR_TEXT record{};
  record.address.FromUInt32(0x20);
  EXPECT_STREQ(FormatToBuffer(record, 4, 16), "0x0020");
  std::string text;
  EXPECT_EQ(record.address.FormatToString(text), "0x20");
  EXPECT_EQ(record.address.FormatToString(text, 6, 2), "100000");
  // Leaving out the radix gives hex.
  EXPECT_STREQ(FormatAddrText(&record.address, buffer, 3), "0x020");
}

struct ParseCase {
  const char* name;
  const char* text;
  uint64_t expected;
};

class AddrParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(AddrParseTest, ReadsTheValue) {
  addr_t address;
  // Starting from 99 makes the empty and null rows fail if Parse leaves the old value in place
  // instead of storing 0.
  address.FromUInt64(99);
  EXPECT_EQ(address.Parse(GetParam().text).GetValue(), GetParam().expected);
  EXPECT_EQ(ParseAddr(GetParam().text).GetValue(), GetParam().expected);
}

// A decimal number with a minus keeps 32 bits, so -1 reads as 0xFFFFFFFF and not as 64 one bits,
// while the positive 4294967296 keeps its bit 32.
INSTANTIATE_TEST_SUITE_P(Table, AddrParseTest,
                         testing::Values(ParseCase{"Empty", "", 0}, ParseCase{"Null", nullptr, 0},
                                         ParseCase{"HexAfterBlanks", "  0x10", 16},
                                         ParseCase{"MinusOneKeepsLow32Bits", "-1", 0xFFFFFFFF},
                                         ParseCase{"NegativeHexIsZero", "-0x10", 0},
                                         ParseCase{"Above32Bits", "4294967296", 0x100000000},
                                         ParseCase{"TabsBeforeMinus", "\t-2", 0xFFFFFFFE}),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Signed sources fill the upper bits with their sign, so an int8_t of -1 becomes 64 one bits;
// unsigned ones are filled with zeros, so 0xFF stays 255.
TEST(AddrTest, ConversionsExtendBySign) {
  addr_t address;
  EXPECT_EQ(address.FromInt8(int8_t{-1}).GetValue(), UINT64_MAX);
  EXPECT_EQ(address.FromInt16(int16_t{-2}).GetValue(), UINT64_MAX - 1);
  EXPECT_EQ(address.FromInt32(-1).GetValue(), UINT64_MAX);
  EXPECT_EQ(address.FromLong(-1).GetValue(), UINT64_MAX);
  EXPECT_EQ(address.FromUInt8(uint8_t{0xFF}).GetValue(), 0xFFu);
  EXPECT_EQ(address.FromUInt16(uint16_t{0xFFFF}).GetValue(), 0xFFFFu);
  EXPECT_EQ(address.FromUInt32(0xFFFFFFFFu).GetValue(), 0xFFFFFFFFu);
  EXPECT_EQ(address.FromULong(0x80000000u).GetValue(), 0x80000000u);
  EXPECT_EQ(address.FromInt64(-3).GetValue(), UINT64_MAX - 2);
  // -3 is 0xFFFFFFFFFFFFFFFD, split here into its lower and upper 32 bits.
  EXPECT_EQ(address.low, 0xFFFFFFFDu);
  EXPECT_EQ(address.high, 0xFFFFFFFFu);
  addr_t other;
  EXPECT_EQ(other.Assign(address).GetValue(), UINT64_MAX - 2);
  EXPECT_EQ(other.Init().GetValue(), 0u);
}

TEST(AddrTest, RangeIsInclusiveAndUnsigned) {
  const addr_t low = ParseAddr("0x100");
  const addr_t high = ParseAddr("0x1FF");
  // Both bounds belong to the range, so one from 0x100 to 0x100 still holds 0x100.
  EXPECT_EQ(ParseAddr("0x100").IsInRange(low, low), 1);
  EXPECT_EQ(ParseAddr("0x101").IsInRange(low, low), 0);
  EXPECT_EQ(ParseAddr("0x1FF").IsInRange(low, high), 1);
  EXPECT_EQ(ParseAddr("0x200").IsInRange(low, high), 0);
  addr_t top;
  top.FromInt32(-1);
  EXPECT_EQ(top.IsInRange(low, ParseAddr("0x100000000")), 0);
}

// The blank before 20 is skipped, and both the empty token and x count as tokens with the value 0,
// which gives four results.
TEST(TokenTest, IntTokensWithEmptyAndBadOnes) {
  const char* text = "10, 20,,x";
  std::vector<int32_t> values;
  int32_t value = -1;
  while ((text = NextTokenInt(text, ",", &value)) != nullptr) values.push_back(value);
  EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 0, 0}));
  EXPECT_EQ(value, 0);
}

TEST(TokenTest, BlankTextGivesOneEmptyToken) {
  int32_t value = -1;
  const char* next = NextTokenInt("  ", ",", &value);
  ASSERT_NE(next, nullptr);
  // The returned position is the end of the text, not null: the blank token was counted, and the
  // next call reports that none is left.
  EXPECT_EQ(*next, '\0');
  EXPECT_EQ(value, 0);
  EXPECT_EQ(NextTokenInt(next, ",", &value), nullptr);
  EXPECT_EQ(NextTokenInt("1", nullptr, &value), nullptr);
}

// TRUE is followed by a delimiter and reads as 0, while yes ends its text and reads as 1.
TEST(TokenTest, WordsCountOnlyInTheLastToken) {
  int32_t value = -1;
  NextTokenInt("TRUE,5", ",", &value);
  EXPECT_EQ(value, 0);
  NextTokenInt(" yes", ",", &value);
  EXPECT_EQ(value, 1);
}

TEST(TokenTest, Int64TokensReadAtMost63Digits) {
  // The 63 zeros use up the digits that are read, so 1234567 is ignored, yet the next token still
  // starts after the semicolon. With 62 zeros the 9 is the 63rd digit and the 8 is dropped.
  const std::string digits = std::string(63, '0') + "1234567";
  int64_t value = -1;
  const std::string text = digits + ";0x7fffffffffffffff";
  const char* next = NextTokenInt64(text.c_str(), ";", &value);
  EXPECT_EQ(value, 0);
  NextTokenInt64(next, ";", &value);
  EXPECT_EQ(value, INT64_MAX);
  NextTokenInt64((std::string(62, '0') + "98").c_str(), ";", &value);
  EXPECT_EQ(value, 9);
}

TEST(TokenTest, DoubleTokensIgnoreTheLocale) {
  double value = -1;
  const char* next = NextTokenDouble(" 2.5 ; -1e3", ";", &value);
  EXPECT_DOUBLE_EQ(value, 2.5);
  NextTokenDouble(next, ";", &value);
  EXPECT_DOUBLE_EQ(value, -1000.0);
}

}  // namespace

}  // namespace velmora
