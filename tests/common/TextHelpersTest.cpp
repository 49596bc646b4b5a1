/*
 * Checks the small text helpers: hex digits to bytes and back, splitting at a separator, integer
 * lists, and the formatting of versions, grouped digits and colours. Most of them are driven by
 * tables whose rows name the edge case they stand for. Output arguments are usually filled with
 * stale data first, so a result shows whether a helper replaces, appends or leaves things alone.
 */
#include "common/TextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

struct HexRow {
  const char* name;
  const char* text;
  int length;
  int result;
  Bytes bytes;
};

class HexToBytesTest : public testing::TestWithParam<HexRow> {};

TEST_P(HexToBytesTest, ReadsPairsAndStopsAtTheFirstBadOne) {
  // The old bytes show what the helper touched: they survive when the text is refused at the start
  // and are gone once reading begins.
  Bytes bytes{0x55, 0x66, 0x77};
  EXPECT_EQ(HexToBytes(GetParam().text, GetParam().length, bytes), GetParam().result);
  EXPECT_EQ(bytes, GetParam().bytes);
}

// A length of -1 means the whole text, and a result of -1 means failure. An odd length is refused
// before anything is written. A bad pair found later leaves the bytes before it and one zero byte
// in its place, so "01G2" gives 01 00. A terminator inside the given length counts as such a bad
// pair.
INSTANTIATE_TEST_SUITE_P(Table, HexToBytesTest,
                         testing::Values(HexRow{"MixedCase", "0a1B", -1, 2, {0x0A, 0x1B}},
                                         HexRow{"Empty", "", -1, 0, {}},
                                         HexRow{"OddLengthLeavesSequence", "abc", -1, -1, {0x55, 0x66, 0x77}},
                                         HexRow{"BadDigitKeepsBytesBefore", "01G2", -1, -1, {0x01, 0x00}},
                                         HexRow{"GivenLengthStopsEarly", "A1B2C3", 4, 2, {0xA1, 0xB2}},
                                         HexRow{"TerminatorInsideGivenLength", "A1", 4, -1, {0xA1, 0x00}}),
                         [](const testing::TestParamInfo<HexRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(HexTextTest, BytesToHexReplacesTheTextWithUpperCaseDigits) {
  const uint8_t bytes[] = {0x00, 0xAB, 0xF0};
  std::string text = "previous";
  BytesToHex(bytes, 3, text);
  EXPECT_EQ(text, "00ABF0");
  EXPECT_EQ(BytesToHexString(bytes, 0), "");
}

TEST(HexTextTest, HexPairToByteRefusesANonDigitWithByteZero) {
  uint8_t byte = 0x99;
  EXPECT_EQ(HexPairToByte('f', 'E', &byte), 1);
  EXPECT_EQ(byte, 0xFE);
  EXPECT_EQ(HexPairToByte('1', 'x', &byte), 0);
  // The earlier value FE must not remain, so a caller that ignores the result sees zero instead of
  // an old byte.
  EXPECT_EQ(byte, 0);
}

TEST(AppendBytesTest, AppendsAndACountOfZeroEmpties) {
  const uint8_t more[] = {3, 4};
  Bytes sequence{1, 2};
  AppendBytes(sequence, more, 2);
  EXPECT_EQ(sequence, (Bytes{1, 2, 3, 4}));
  // A count of zero empties the sequence instead of leaving it as it was, so a caller with nothing
  // to add must not make the call if it wants to keep the contents.
  AppendBytes(sequence, more, 0);
  EXPECT_TRUE(sequence.empty());
}

TEST(NextTokenTest, SkipsLeadingBlanksKeepsTrailingOnesAndReturnsTheRest) {
  std::string token = "stale";
  const char* rest = NextToken(" \tab c ;tail", ';', token);
  EXPECT_EQ(token, "ab c ");
  EXPECT_STREQ(rest, "tail");

  rest = NextToken("   ", ';', token);
  EXPECT_EQ(token, "");
  ASSERT_NE(rest, nullptr);
  // After the last token the rest points at the terminator and is not null. The next call, given
  // that empty text, returns null, which lets a loop tell an empty token from the end.
  EXPECT_EQ(*rest, '\0');

  token = "stale";
  EXPECT_EQ(NextToken("", ';', token), nullptr);
  // The token is emptied even when there is none to read, so the stale text cannot be taken for a
  // result.
  EXPECT_EQ(token, "");
  EXPECT_EQ(NextToken(nullptr, ';', token), nullptr);
}

struct SplitRow {
  const char* name;
  const char* text;
  std::vector<std::string> tokens;
};

class SplitStringTest : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitStringTest, AppendsEveryToken) {
  // The entry already in the list has to stay in front, since the helper appends.
  std::vector<std::string> list{"kept"};
  SplitString(GetParam().text, ',', list);
  std::vector<std::string> expected{"kept"};
  expected.insert(expected.end(), GetParam().tokens.begin(), GetParam().tokens.end());
  EXPECT_EQ(list, expected);
}

// An empty item between two separators counts, but nothing is added after a final one: "a,,b"
// gives three tokens and "a," gives one. Blanks are dropped before a token and kept after it.
INSTANTIATE_TEST_SUITE_P(Table, SplitStringTest,
                         testing::Values(SplitRow{"EmptyBetweenSeparators", "a,,b", {"a", "", "b"}},
                                         SplitRow{"NothingAfterFinalSeparator", "a,", {"a"}},
                                         SplitRow{"EmptyText", "", {}}, SplitRow{"NullText", nullptr, {}},
                                         SplitRow{"Blanks", " x , y", {"x ", "y"}}),
                         [](const testing::TestParamInfo<SplitRow>& info) {
                           return std::string(info.param.name);
                         });

struct IntListRow {
  const char* name;
  const char* text;
  std::vector<int32_t> values;
};

class ParseIntListTest : public testing::TestWithParam<IntListRow> {};

TEST_P(ParseIntListTest, ReadsUpToEightItems) {
  int32_t values[8];
  // Filled with 99 so that an item counted but not written shows up, above all the empty item,
  // which has to be stored as 0.
  std::fill(std::begin(values), std::end(values), 99);
  const int count = ParseIntList(GetParam().text, values);
  EXPECT_EQ(std::vector<int32_t>(values, values + count), GetParam().values);
}

// The first row reads as 1, then 0x10 = 16, then 0 for the empty item, then 7, with nothing after
// the final comma. A lone comma still gives one 0. The ninth number is dropped because the array
// holds eight.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntListTest,
    testing::Values(IntListRow{"HexBlanksEmptyItemAndFinalComma", "1, 0x10 ,,7,", {1, 16, 0, 7}},
                    IntListRow{"Words", "TRUE,yes,False", {1, 1, 0}}, IntListRow{"LoneComma", ",", {0}},
                    IntListRow{"Empty", "", {}}, IntListRow{"Null", nullptr, {}},
                    IntListRow{"NineItemsKeepEight", "1,2,3,4,5,6,7,8,9", {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const testing::TestParamInfo<IntListRow>& info) { return std::string(info.param.name); });

TEST(FormatTextTest, FormatsTextsLongerThanAnyFixedBuffer) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(FormatText("%s|%d", longText.c_str(), 7), longText + "|7");
}

struct VersionRow {
  const char* name;
  uint32_t version;
  int type;
  const char* text;
};

class VersionTextTest : public testing::TestWithParam<VersionRow> {};

TEST_P(VersionTextTest, FormatsByType) {
  // Both members start with values that must be overwritten, so an unknown type has to end with an
  // empty text and not with "stale".
  VERSION_TEXT out{0, "stale"};
  VersionText(out, GetParam().version, GetParam().type);
  EXPECT_EQ(out.type, GetParam().type);
  EXPECT_EQ(out.text, GetParam().text);
}

// Type 1 prints the four bytes as two hex digits each. Type 3 skips the top byte and reads the
// other three as packed decimal without leading zeros, so 0x99010203 gives 1.2.3.
INSTANTIATE_TEST_SUITE_P(Table, VersionTextTest,
                         testing::Values(VersionRow{"HexBytes", 0x01020304, 1, "01.02.03.04"},
                                         VersionRow{"HexBytesHigh", 0xFFA00B0C, 1, "FF.A0.0B.0C"},
                                         VersionRow{"Bcd", 0x00123456, 3, "12.34.56"},
                                         VersionRow{"BcdIgnoresTopByte", 0x99010203, 3, "1.2.3"},
                                         VersionRow{"OtherType", 0x01020304, 2, ""}),
                         [](const testing::TestParamInfo<VersionRow>& info) {
                           return std::string(info.param.name);
                         });

struct ThousandsRow {
  const char* name;
  const char* text;
  const char* expected;
};

class ThousandsTest : public testing::TestWithParam<ThousandsRow> {};

TEST_P(ThousandsTest, GroupsFromTheRight) {
  std::string text = GetParam().text;
  EXPECT_EQ(InsertThousandsSeparators(text), GetParam().expected);
}

// Groups of three are counted in characters from the right, and a sign counts as one of them.
// "-123456" therefore has seven characters and gets a comma right after the sign.
INSTANTIATE_TEST_SUITE_P(Table, ThousandsTest,
                         testing::Values(ThousandsRow{"SevenDigits", "1234567", "1,234,567"},
                                         ThousandsRow{"ThreeDigits", "123", "123"},
                                         ThousandsRow{"FourDigits", "1234", "1,234"},
                                         ThousandsRow{"SignBeforeSixDigits", "-123456", "-,123,456"},
                                         ThousandsRow{"Empty", "", ""}),
                         [](const testing::TestParamInfo<ThousandsRow>& info) {
                           return std::string(info.param.name);
                         });

struct HtmlColorRow {
  const char* name;
  const char* text;
  uint32_t expected;  // 0x00BBGGRR
};

class HtmlColorTest : public testing::TestWithParam<HtmlColorRow> {};

TEST_P(HtmlColorTest, ReadsRedGreenBlueIntoAColourValue) {
  EXPECT_EQ(ParseHtmlColor(GetParam().text), GetParam().expected);
}

// Red ends up in the lowest byte, so FF 80 00 becomes 0x0080FF. Missing or bad digits count as
// zero in their own place: "123" is read as 12, 30, 00 and gives 0x003012, while "1G2H3I" is read
// as 10, 20, 30 and gives 0x302010.
INSTANTIATE_TEST_SUITE_P(Table, HtmlColorTest,
                         testing::Values(HtmlColorRow{"Orange", "#FF8000", 0x0080FFu},
                                         HtmlColorRow{"LowerCaseWithoutHash", "ff8000", 0x0080FFu},
                                         HtmlColorRow{"ShortTextEndsInZeros", " \t#123", 0x003012u},
                                         HtmlColorRow{"BadDigitsCountAsZero", "#1G2H3I", 0x302010u},
                                         HtmlColorRow{"OnlyBlanks", "  #", 0u},
                                         HtmlColorRow{"Null", nullptr, 0u}),
                         [](const testing::TestParamInfo<HtmlColorRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora
