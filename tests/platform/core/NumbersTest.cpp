/*
 * Pins down how text becomes numbers of fixed width, and how doubles are read and written. A table
 * drives the unsigned 32-bit parser through value and stop position, and single tests cover the
 * signed and 64-bit forms, hexadecimal digits and null text. The double functions are run under a
 * locale with a decimal comma to show that the process locale has no influence on them.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace velmora {

namespace {

struct UL32Case {
  const char* name;
  const char* text;
  int base;
  uint32_t expected;
  // Counts the characters from the start of the text to the reported end, with skipped blanks and
  // sign included: " \t 42" gives 5.
  int consumed;
};

class StrToUL32Test : public testing::TestWithParam<UL32Case> {};

TEST_P(StrToUL32Test, BehavesAsThe32BitLibrary) {
  const UL32Case& c = GetParam();
  const char* end = nullptr;
  EXPECT_EQ(StrToUL32(c.text, &end, c.base), c.expected);
  EXPECT_EQ(end - c.text, c.consumed);
}

// Values too large for 32 bits stop at 0xFFFFFFFF, yet their digits are still consumed. A minus
// sign negates modulo 2^32, so "-1" gives 0xFFFFFFFF, while "-4294967296" has already overflowed
// and does not wrap to 0. "0x" without digits reads just the zero and stops at the x. "zz" in base
// 36 is 35 * 36 + 35 = 1295.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToUL32Test,
    testing::Values(UL32Case{"Decimal", "123xyz", 10, 123, 3}, UL32Case{"LeadingBlanks", " \t 42", 10, 42, 5},
                    UL32Case{"HexAutoBase", "0x1F", 0, 31, 4},
                    UL32Case{"HexPrefixInBase16", "0XfF", 16, 255, 4},
                    UL32Case{"OctalAutoBase", "017", 0, 15, 3},
                    UL32Case{"Max", "4294967295", 10, 0xFFFFFFFFu, 10},
                    UL32Case{"SaturatesAbove32Bits", "4294967296", 10, 0xFFFFFFFFu, 10},
                    UL32Case{"NegativeWraps", "-1", 10, 0xFFFFFFFFu, 2},
                    UL32Case{"NegativeOverflowSaturates", "-4294967296", 10, 0xFFFFFFFFu, 11},
                    UL32Case{"NothingRead", "zz", 10, 0, 0}, UL32Case{"PrefixWithoutDigits", "0x", 16, 0, 1},
                    UL32Case{"Base36", "zz", 36, 1295, 2}),
    [](const testing::TestParamInfo<UL32Case>& info) { return info.param.name; });

TEST(NumbersTest, SignedFormsSaturateAtTheirWidths) {
  EXPECT_EQ(StrToL32("2147483647", nullptr, 10), 2147483647);
  EXPECT_EQ(StrToL32("2147483648", nullptr, 10), 2147483647);
  EXPECT_EQ(StrToL32("-2147483648", nullptr, 10), INT32_MIN);
  EXPECT_EQ(StrToL32("-9999999999", nullptr, 10), INT32_MIN);
  EXPECT_EQ(StrToI64("-9223372036854775808", nullptr, 10), INT64_MIN);
  EXPECT_EQ(StrToI64("9223372036854775808", nullptr, 10), INT64_MAX);
  EXPECT_EQ(StrToI64("0x7fffffffffffffff", nullptr, 0), INT64_MAX);
  EXPECT_EQ(StrToUI64("18446744073709551616", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(StrToUI64("-1", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(AToI32(nullptr), 0);
  EXPECT_EQ(AToI32(" -12ab"), -12);
}

TEST(NumbersTest, DoublesIgnoreTheProcessLocale) {
  // A null locale only asks for the current one. The answer is copied because a later setlocale
  // call may overwrite the returned string.
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  // The set-up script generates this locale; its decimal separator is a comma.
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  // Without a comma as separator the checks below would pass even for functions that follow the
  // locale.
  ASSERT_EQ(*localeconv()->decimal_point, ',');
  // A parser that followed this locale would stop at the point and return 3 after one character.
  // The expected result is 3.25 after four, ending at the comma.
  const char* text = "3.25,7";
  const char* end = nullptr;
  EXPECT_DOUBLE_EQ(StrToDouble(text, &end), 3.25);
  EXPECT_EQ(end - text, 4);
  EXPECT_EQ(FormatDouble(0.5), "0.5");
  EXPECT_EQ(FormatDouble(1234567.0, 10), "1234567");
  setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumbersTest, HexDigitReadsBothCasesAndRefusesTheRest) {
  EXPECT_EQ(HexDigit('0'), 0);
  EXPECT_EQ(HexDigit('9'), 9);
  EXPECT_EQ(HexDigit('a'), 10);
  EXPECT_EQ(HexDigit('F'), 15);
  EXPECT_EQ(HexDigit('g'), -1);
  EXPECT_EQ(HexDigit(' '), -1);
  // Where char is signed this byte is negative, so it must be refused and not used as a table
  // index.
  EXPECT_EQ(HexDigit('\xC3'), -1);
}

TEST(NumbersTest, NullTextReadsNothing) {
  // A non-null start value proves that the call itself sets the end pointer to null.
  const char* end = reinterpret_cast<const char*>(1);
  EXPECT_EQ(StrToUL32(nullptr, &end, 10), 0u);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(StrToDouble(nullptr, &end), 0.0);
}

}  // namespace

}  // namespace velmora
