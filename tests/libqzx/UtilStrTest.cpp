/*
 * Checks the text helpers: bounded copies, cutting and scanning lists, number parsing and
 * formatting, and clipboard text. Most cases sit on an edge such as a full buffer, an empty item,
 * a null argument or an overflowing number, because the helpers answer these in different ways.
 * Table-driven tests hold one input and its expected answer per row. The clipboard tests swap in
 * an in-memory clipboard for the length of each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "qzx/addr_t.h"
#include "qzx/qzxresult.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

TEST(StrCopyTest, StrCopyNCutsAndReportsTheSizeNeeded) {
  char buffer[8] = "zzzzzzz";
  // Size 4 leaves room for 3 characters and the null. With a null buffer the answer is instead the
  // size needed, 6 + 1 = 7, and a limit of 0 makes that 0.
  EXPECT_EQ(StrCopyN(buffer, 4, "abcdef", kWholeText), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(StrCopyN(nullptr, 4, "abcdef", kWholeText), 7u);
  EXPECT_EQ(StrCopyN(nullptr, 4, "abcdef", 0), 0u);
  EXPECT_EQ(StrCopyN(buffer, sizeof buffer, "abcdef", 2), 2u);
  EXPECT_STREQ(buffer, "ab");
  // Copying a buffer onto itself answers the size passed in, 8, and not the length of the text,
  // which is 2 here.
  EXPECT_EQ(StrCopyN(buffer, 8, buffer, kWholeText), 8u);
  SetLastError(0);
  // A null source leaves an empty string behind as well as setting the error, so the old text
  // cannot be taken for a result.
  EXPECT_EQ(StrCopyN(buffer, 8, nullptr, 3), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_STREQ(buffer, "");
}

TEST(StrCopyTest, StrCopyNNeverSplitsACharacter) {
  char buffer[8];
  // "a" then a 3-byte character: 3 bytes of room keep only "a".
  EXPECT_EQ(StrCopyN(buffer, 4, "a\xE4\xB8\xAD", kWholeText), 3u);
  // The call answers 3, the bytes there was room for, although the kept text has one byte; the
  // answer is not the text's length in this case.
  EXPECT_STREQ(buffer, "a");
}

TEST(StrCopyTest, StrCopyLenReportsATooSmallBuffer) {
  char buffer[8];
  // The size goes in as the buffer's capacity. It comes out as the length without the null on
  // success (6 for "abcdef"), or as the size needed including the null when no buffer is given (4
  // for "abc"). A cut copy still leaves usable text in the buffer.
  uint32_t size = 4;
  EXPECT_EQ(StrCopyLen(buffer, &size, "abcdef", kWholeText), QZ_E_BUFFERTOOSMALL);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(size, 4u);
  size = 7;
  EXPECT_EQ(StrCopyLen(buffer, &size, "abcdef", kWholeText), S_OK);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(size, 6u);
  size = 99;
  EXPECT_EQ(StrCopyLen(nullptr, &size, "abc", kWholeText), S_OK);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(StrCopyLen(buffer, nullptr, "abc", kWholeText), E_INVALIDARG);
  size = 0;
  EXPECT_EQ(StrCopyLen(buffer, &size, "abc", kWholeText), QZ_E_BUFFERTOOSMALL);
}

TEST(StrDuplicateTest, RoundsBlocksAndHonoursNullIfEmpty) {
  EXPECT_EQ(StrDuplicate(nullptr, 0), nullptr);
  // A second argument of 1 turns empty text into null; with 0 the caller gets an allocated empty
  // string, which must still go to StrFree.
  EXPECT_EQ(StrDuplicate("", 1), nullptr);
  char* empty = StrDuplicate("", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  StrFree(empty);
  // 127 characters and the null fill exactly 128 bytes.
  const std::string text(127, 'x');
  char* copy = StrDuplicate(text.c_str(), 1);
  EXPECT_EQ(copy, text);
  StrFree(copy);
}

TEST(FormatStringTest, FormatsLikePrintf) {
  EXPECT_EQ(FormatString("%s\\%s.xml", "body", "X1"), "body\\X1.xml");
  EXPECT_EQ(FormatString("%04d-%02d", 2024, 5), "2024-05");
  EXPECT_EQ(FormatString(nullptr), "");
  // Long results come back whole rather than being cut to a fixed size.
  EXPECT_EQ(FormatString("%s", std::string(1000, 'a').c_str()).size(), 1000u);
}

TEST(CutTest, CutsInPlaceAndMovesTheCursor) {
  // Must be a writable array, because the cut puts a null over the separator: "k=v" becomes "k"
  // and "v" in the same memory.
  char text[] = "k=v";
  char* cursor = text;
  EXPECT_STREQ(CutAtChar(&cursor, '='), "k");
  EXPECT_STREQ(cursor, "v");
  EXPECT_STREQ(CutAtChar(&cursor, '='), "v");
  EXPECT_EQ(*cursor, '\0');
  // Null marks the end of the text, while an empty piece, as before a leading separator, is an
  // empty string. Loops have to test for null, not for emptiness.
  EXPECT_EQ(CutAtChar(&cursor, '='), nullptr);
  char leading[] = "=v";
  cursor = leading;
  EXPECT_STREQ(CutAtChar(&cursor, '='), "");
  EXPECT_STREQ(cursor, "v");
  char any[] = "a|b/c";
  cursor = any;
  // With no set given, the bar is among the separators used; with "/" only the slash cuts.
  EXPECT_STREQ(CutAtAnyChar(&cursor, nullptr), "a");
  EXPECT_STREQ(CutAtAnyChar(&cursor, "/"), "b");
  EXPECT_STREQ(cursor, "c");
}

// Keeps the length beside the text so that a wrong count fails the comparison; the defaulted
// operator compares both members.
struct Item {
  std::string text;
  int32_t length;
  bool operator==(const Item&) const = default;
};

// Collects the items until NextListItem answers null. An item points into the list and is not
// ended by a null, so the text has to be built from the length.
std::vector<Item> Scan(const char* list, const char* separators) {
  std::vector<Item> items;
  const char* cursor = list;
  int32_t length = -1;
  while (const char* item = NextListItem(&cursor, separators, &length)) {
    items.push_back({std::string(item, static_cast<size_t>(length)), length});
  }
  return items;
}

TEST(ListScanTest, ItemsAreTrimmedExceptTheLastOnesTail) {
  // Blanks are trimmed around inner items, the double comma yields an empty one, and the last item
  // loses only its leading blank: "c " has length 2.
  EXPECT_EQ(Scan(" a , b ,, c ", nullptr), (std::vector<Item>{{"a", 1}, {"b", 1}, {"", 0}, {"c ", 2}}));
  EXPECT_EQ(Scan("x;y", ";"), (std::vector<Item>{{"x", 1}, {"y", 1}}));
  EXPECT_EQ(Scan("", ";"), std::vector<Item>{});
  const char* cursor = "p,q;r:s";
  int32_t length = 0;
  // Without a separator argument both comma and semicolon split the list, but the colon does not,
  // so "r:s" stays whole.
  EXPECT_EQ(std::string(NextListItem(&cursor, &length), 1), "p");
  EXPECT_EQ(std::string(NextListItem(&cursor, &length), 1), "q");
  EXPECT_EQ(std::string(NextListItem(&cursor, &length), 3), "r:s");
  cursor = "1|2";
  EXPECT_EQ(std::string(NextListItemByChar(&cursor, '|', &length), 1), "1");
}

// One search: expected is the zero-based position of the item, or -1 when it is not found.
struct FindCase {
  const char* name;
  const char* list;
  const char* item;
  const char* separators;
  int matchCase;
  int32_t expected;
};

class FindInListTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindInListTest, FindsTrimmedItems) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindInList(c.list, c.item, c.separators, c.matchCase), c.expected);
}

// Null or empty separators make the whole list a single item, so "Blue;" differs from "blue".
// Empty items keep their position, which puts b in "a,,b" at 2, and an item must match in full: ab
// is found at 1 behind abc.
INSTANTIATE_TEST_SUITE_P(Table, FindInListTest,
                         testing::Values(FindCase{"IgnoresCase", "Red; Green ;Blue", "green", ";", 0, 1},
                                         FindCase{"MatchesCase", "Red; Green ;Blue", "green", ";", 1, -1},
                                         FindCase{"WholeTextWithoutSeparators", "Blue", "blue", nullptr, 0,
                                                  0},
                                         FindCase{"WholeTextDiffers", "Blue;", "blue", "", 0, -1},
                                         FindCase{"CountsEmptyItems", "a,,b", "b", ",", 1, 2},
                                         FindCase{"PrefixIsNoMatch", "abc;ab", "ab", ";", 1, 1},
                                         FindCase{"EmptyName", "a;b", "", ";", 0, -1},
                                         FindCase{"NullList", nullptr, "a", ";", 0, -1}),
                         [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

TEST(FindInListTest, ProgramFormSplitsOnSemicolonAndComma) {
  EXPECT_EQ(FindInList("a;B,c", "b"), 1);
  // The character form takes one separator; passing the null character compares the whole text
  // instead.
  EXPECT_EQ(FindInListByChar("a|b", "B", '|', 0), 1);
  EXPECT_EQ(FindInListByChar("a|b", "a|B", '\0', 0), 0);
}

struct ParseCase {
  const char* name;
  const char* text;
  int64_t expected;
};

class ParseInt64Test : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseInt64Test, ReadsDecimalOrHex) { EXPECT_EQ(ParseInt64(GetParam().text), GetParam().expected); }

// Overflow keeps the low 64 bits. Of 17 hex digits the first is shifted out, leaving
// 0x23456789ABCDEF01, and the decimal 18446744073709551617, which is 2^64 + 1, gives 1. Text
// without digits, a bare prefix and null all read as 0, so 0 does not prove that a number was
// there.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseInt64Test,
    testing::Values(ParseCase{"Hex", "  0x1F", 31},
                    ParseCase{"HexKeepsLast16Digits", "0x123456789ABCDEF01", 0x23456789ABCDEF01},
                    ParseCase{"HexNeverNegative", "0xFFFFFFFFFFFFFFFF", -1},
                    ParseCase{"BlankAfterSign", "- 12", -12}, ParseCase{"StopsAtBlank", "-12 34", -12},
                    ParseCase{"PlusAndTrailingText", "+7abc", 7}, ParseCase{"NoDigits", "abc", 0},
                    ParseCase{"OnlyBlanks", "  ", 0}, ParseCase{"Null", nullptr, 0},
                    ParseCase{"PrefixWithoutDigits", "0x", 0},
                    ParseCase{"DecimalWraps", "18446744073709551617", 1}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParseTest, BoolWordsAndNumbers) {
  EXPECT_EQ(ParseBool("yes"), 1);
  EXPECT_EQ(ParseBool("True"), 1);
  EXPECT_EQ(ParseBool("False"), 0);
  // Numbers come back as their value and not as 1, so callers should test for non-zero.
  EXPECT_EQ(ParseBool("0x10"), 16);
  EXPECT_EQ(ParseBool("12abc"), 12);
  EXPECT_EQ(ParseBool(""), 0);
  EXPECT_EQ(ParseBool("-1"), -1);
  // A decimal too large for 32 bits gives -1, whereas the hex text in the last check keeps its low
  // 32 bits: 0x100000002 reads as 2.
  EXPECT_EQ(ParseBool("99999999999"), -1);
  EXPECT_EQ(TextToBool("TRUE"), 1);
  EXPECT_EQ(ParseInt32("0x100000002"), 2);
}

TEST(CharTest, DigitsEscapesAndBrackets) {
  // A character that is no hex digit gives 0 just as '0' does, so callers must check the digit
  // first.
  EXPECT_EQ(HexDigitValue('g'), 0);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(EscapeCharValue('n'), '\n');
  EXPECT_EQ(EscapeCharValue('v'), '\v');
  EXPECT_EQ(EscapeCharValue('q'), 0);
  EXPECT_EQ(MatchingBracket('}'), '{');
  EXPECT_EQ(MatchingBracket('<'), '>');
  EXPECT_EQ(MatchingBracket('x'), 0);
}

TEST(CompareTest, PrefixesAndTails) {
  EXPECT_EQ(StartsWith("abc", ""), 1);
  EXPECT_EQ(StartsWith("abc", "ab"), 1);
  EXPECT_EQ(StartsWith("abc", "abcd"), 0);
  // Zero means that the tail matches, as with strcmp, the reverse of StartsWith. A text shorter
  // than the tail is a mismatch.
  EXPECT_EQ(CompareTail("file.hex", ".hex"), 0);
  EXPECT_NE(CompareTail("file.bin", ".hex"), 0);
  EXPECT_NE(CompareTail("x", ".hex"), 0);
  EXPECT_EQ(IsBadText(""), 1);
  EXPECT_EQ(IsBadText(" "), 0);
}

TEST(NumberTextTest, EmptyWhenTheTextDoesNotFit) {
  // Room for three characters and the null: 123 fits, while 1234 needs five bytes and gives an
  // empty text instead of misleading leading digits.
  char buffer[4];
  CNumberText number(buffer, sizeof buffer);
  EXPECT_STREQ(number.FormatInt(1234), "");
  EXPECT_STREQ(number.FormatInt(123), "123");
  EXPECT_STREQ(number.FormatUInt(7, "%03u"), "007");
  EXPECT_STREQ(number.FormatAddrValue(0x1234, 0, 16), "");
  // Base 2 is written without a prefix, so 5 takes only "101"; base 16 adds "0x", which makes
  // 0x1234 too long for this buffer.
  EXPECT_STREQ(number.FormatAddrValue(5, 0, 2), "101");
  char wide[32];
  CNumberText big(wide, sizeof wide);
  EXPECT_STREQ(big.FormatInt64(INT64_MIN), "-9223372036854775808");
  EXPECT_STREQ(big.FormatUInt64(UINT64_MAX), "18446744073709551615");
  addr_t address;
  address.FromUInt32(0xAB);
  // The 4 is the least number of digits, filled up with zeros after the prefix.
  EXPECT_STREQ(big.FormatAddr(address, 4, 16), "0x00ab");
}

class ClipboardTest : public testing::Test {
 protected:
  // Installs the fixture's clipboard for the helpers. TearDown must unset it, because m_clipboard
  // is destroyed right afterwards and a pointer to it would dangle.
  void SetUp() override { SetClipboard(&m_clipboard); }
  void TearDown() override { SetClipboard(nullptr); }
  CMemoryClipboard m_clipboard;
};

TEST_F(ClipboardTest, TextRoundTripsAndIsCutToTheBuffer) {
  EXPECT_EQ(SetClipboardText("hello \xE4\xB8\xAD", nullptr), 1);
  uint32_t size = 0;
  EXPECT_EQ(GetClipboardTextSize(&size, nullptr), 1);
  // Six bytes for "hello ", three for the character and one for the null.
  EXPECT_EQ(size, 10u);
  char buffer[16];
  EXPECT_EQ(GetClipboardText(buffer, sizeof buffer, nullptr), 1);
  EXPECT_STREQ(buffer, "hello \xE4\xB8\xAD");
  // Nine bytes leave eight for text, two short bytes of the three-byte character after "hello ",
  // so the character is dropped whole.
  EXPECT_EQ(GetClipboardText(buffer, 9, nullptr), 1);
  EXPECT_STREQ(buffer, "hello ");
  EXPECT_FALSE(m_clipboard.IsOpen());
}

TEST_F(ClipboardTest, NoTextAnswersZeroAndClosesTheClipboard) {
  char buffer[8] = "x";
  EXPECT_EQ(GetClipboardText(buffer, sizeof buffer, nullptr), 0);
  EXPECT_FALSE(m_clipboard.IsOpen());
  uint32_t size = 5;
  // Failure also resets the size, so the earlier 5 cannot pass for an answer.
  EXPECT_EQ(GetClipboardTextSize(&size, nullptr), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(m_clipboard.IsOpen());
}

TEST_F(ClipboardTest, ClipboardHeldElsewhereCannotBeUsed) {
  // Holds the clipboard open as another owner would, so the helpers' own attempt to open it fails.
  // With no clipboard installed at all, the call fails in the same way.
  ASSERT_TRUE(m_clipboard.Open(nullptr));
  EXPECT_EQ(SetClipboardText("x", nullptr), 0);
  char buffer[8];
  EXPECT_EQ(GetClipboardText(buffer, sizeof buffer, nullptr), 0);
  m_clipboard.Close();
  SetClipboard(nullptr);
  EXPECT_EQ(SetClipboardText("x", nullptr), 0);
}

}  // namespace

}  // namespace velmora
