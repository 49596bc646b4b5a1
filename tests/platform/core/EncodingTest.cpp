/*
 * Checks conversion between UTF-8 and named encodings in both directions. Input that cannot be
 * converted does not fail the call: it is replaced by a mark and counted, and conversion goes on
 * behind it. Only an encoding name that is unknown or null makes the call fail. Code page numbers
 * are turned into encoding names that the same conversions accept.
 */
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {

namespace {

struct ToUtf8Case {
  const char* name;
  const char* encoding;
  std::string bytes;
  std::string utf8;
  size_t replaced;
};

class ConvertToUtf8Test : public testing::TestWithParam<ToUtf8Case> {};

TEST_P(ConvertToUtf8Test, ReplacesWhatTheEncodingDoesNotRead) {
  const ToUtf8Case& c = GetParam();
  // The stale text and the 99 show that both outputs are overwritten, even for empty input.
  std::string utf8 = "stale";
  size_t replaced = 99;
  ASSERT_TRUE(ConvertToUtf8(c.bytes, c.encoding, utf8, &replaced));
  EXPECT_EQ(utf8, c.utf8);
  EXPECT_EQ(replaced, c.replaced);
}

// The mark is U+FFFD, the bytes EF BF BD. In GBK the bad 0xFF is skipped alone, so the b behind it
// survives; in UTF-8, C0 AF gives two marks, one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertToUtf8Test,
    testing::Values(ToUtf8Case{"Gbk", "GBK", "a\xD6\xD0\xCE\xC4", "a\xE4\xB8\xAD\xE6\x96\x87", 0},
                    ToUtf8Case{"CodePage936", "CP936", "\xD6\xD0", "\xE4\xB8\xAD", 0},
                    ToUtf8Case{"ShiftJis", "CP932", "\x82\xA0", "\xE3\x81\x82", 0},
                    ToUtf8Case{"Latin", "CP1252", "\xE9", "\xC3\xA9", 0},
                    ToUtf8Case{"Empty", "GBK", "", "", 0},
                    ToUtf8Case{"BadByteSkippedAlone", "GBK",
                               "a\xFF"
                               "b",
                               "a\xEF\xBF\xBD"
                               "b",
                               1},
                    ToUtf8Case{"CutAtTheEnd", "GBK", "a\xD6", "a\xEF\xBF\xBD", 1},
                    ToUtf8Case{"BadUtf8", "UTF-8", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2}),
    [](const testing::TestParamInfo<ToUtf8Case>& info) { return info.param.name; });

// The 10000 GBK bytes grow to 15000 in UTF-8, so an output buffer sized by the input would not
// hold the result.
TEST(EncodingTest, LongTextConvertsWhole) {
  std::string gbk;
  for (int i = 0; i < 5000; ++i) gbk += "\xD6\xD0";
  std::string utf8;
  ASSERT_TRUE(ConvertToUtf8(gbk, "GBK", utf8));
  EXPECT_EQ(utf8.size(), 15000u);
  std::string back;
  ASSERT_TRUE(ConvertFromUtf8(utf8, "GBK", back));
  EXPECT_EQ(back, gbk);
}

TEST(EncodingTest, FromUtf8MarksWhatTheEncodingCannotHold) {
  std::string bytes;
  size_t replaced = 0;
  ASSERT_TRUE(
      ConvertFromUtf8("a\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF"
                      "b",
                      "GBK", bytes, &replaced));
  // The four-byte character becomes one question mark, not four, and the stray 0xFF becomes the
  // other, which gives a count of 2.
  EXPECT_EQ(bytes, "a\xD6\xD0??b");
  EXPECT_EQ(replaced, 2u);
}

TEST(EncodingTest, UnknownEncodingIsRefused) {
  std::string out = "stale";
  EXPECT_FALSE(ConvertToUtf8("a", "NO-SUCH-ENCODING", out));
  // A refused conversion clears the old output, so a caller cannot mistake it for a result.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ConvertFromUtf8("a", nullptr, out));
  EXPECT_FALSE(IsKnownEncoding("NO-SUCH-ENCODING"));
  EXPECT_FALSE(IsKnownEncoding(nullptr));
  EXPECT_TRUE(IsKnownEncoding("GBK"));
}

TEST(EncodingTest, CodePagesHaveIconvNames) {
  EXPECT_EQ(CodePageEncoding(936), "CP936");
  EXPECT_EQ(CodePageEncoding(65001), "UTF-8");
  EXPECT_EQ(CodePageEncoding(0), "UTF-8");
  for (UINT codePage : {932u, 936u, 949u, 950u, 1361u})
    EXPECT_TRUE(IsKnownEncoding(CodePageEncoding(codePage).c_str()));
}

// The escape ESC $ B switches to two-byte Japanese and ESC ( B returns to ASCII. The closing
// escape appears only if the converter is flushed after the last character.
TEST(EncodingTest, StatefulEncodingEndsInItsInitialState) {
  std::string bytes;
  ASSERT_TRUE(ConvertFromUtf8("\xE3\x81\x82", "ISO-2022-JP", bytes));
  EXPECT_EQ(bytes, "\x1B$B$\"\x1B(B");
}

}  // namespace

}  // namespace velmora
