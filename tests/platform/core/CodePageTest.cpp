/*
 * Pins down how text is walked, cut and compared when the system code page is UTF-8. Length,
 * lead-byte and continuation checks come first, since stepping and cutting depend on the same
 * character boundaries. Malformed input matters as much as valid text: it has to yield a usable
 * step, not a failure. Case folding and escape letters are checked separately and cover ASCII
 * only.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace velmora {

namespace {

struct CharCase {
  const char* name;
  std::string text;
  size_t expected;
};

class Utf8CharLengthTest : public testing::TestWithParam<CharCase> {};

TEST_P(Utf8CharLengthTest, StepsWholeCharactersOnly) {
  const CharCase& c = GetParam();
  EXPECT_EQ(Utf8CharLength(c.text.data(), c.text.size()), c.expected);
}

// Every malformed sequence gives 1, so a scan still moves on and can pick up again at the next
// byte. The cut-short case has a valid lead byte that announces 3, but only 2 bytes are available.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8CharLengthTest,
    testing::Values(CharCase{"Ascii", "a", 1}, CharCase{"TwoBytes", "\xC3\xA9", 2},
                    CharCase{"ThreeBytes", "\xE4\xB8\xAD", 3}, CharCase{"FourBytes", "\xF0\x9F\x98\x80", 4},
                    CharCase{"CutShort", "\xE4\xB8", 1}, CharCase{"StrayContinuation", "\x80", 1},
                    CharCase{"Overlong", "\xC0\xAF", 1}, CharCase{"Surrogate", "\xED\xA0\x80", 1},
                    CharCase{"AboveMax", "\xF4\x90\x80\x80", 1},
                    CharCase{"BadContinuation", "\xE4\x41\xAD", 1}),
    [](const testing::TestParamInfo<CharCase>& info) { return info.param.name; });

// 0xC1 could only begin an overlong form and 0xF5 a value above U+10FFFF, so neither counts as a
// lead byte although their bit patterns resemble one.
TEST(CodePageTest, LeadBytesAnnounceTheirLengthAtTheEdgesOfEachRange) {
  const std::pair<unsigned char, int> cases[] = {{0x41, 0}, {0x80, 0}, {0xBF, 0}, {0xC1, 0},
                                                 {0xC2, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                                                 {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0}};
  for (const auto& [byte, length] : cases) {
    EXPECT_EQ(UTF8LeadLength(byte), length) << int{byte};
    EXPECT_EQ(IsDBCSLeadByte(byte), length != 0) << int{byte};
    EXPECT_EQ(IsUtf8Continuation(byte), byte >= 0x80 && byte <= 0xBF) << int{byte};
  }
}

TEST(CodePageTest, SystemCodePageIsUtf8) { EXPECT_EQ(GetACP(), CP_UTF8); }

TEST(CodePageTest, CharNextAndPrevWalkTheSameBoundaries) {
  // Characters start at offsets 0, 1, 4 and 6, and the terminator is at 7. Stepping back from 6
  // must give 4, and from 4 must give 1.
  const char* text = "a\xE4\xB8\xAD\xC3\xA9z";
  const char* p = text;
  p = CharNext(p);
  EXPECT_EQ(p - text, 1);
  p = CharNext(p);
  EXPECT_EQ(p - text, 4);
  p = CharNext(p);
  EXPECT_EQ(p - text, 6);
  EXPECT_EQ(CharPrev(text, p) - text, 4);
  EXPECT_EQ(CharPrev(text, text + 4) - text, 1);
  EXPECT_EQ(CharPrev(text, text + 1), text);
  // Both ends hold still: stepping back stops at the start and stepping forward stops at the
  // terminator.
  EXPECT_EQ(CharPrev(text, text), text);
  const char* end = text + std::strlen(text);
  EXPECT_EQ(CharNext(end), end);
}

TEST(CodePageTest, CutNeverSplitsACharacter) {
  // The literal is split because a hex escape takes every hex digit that follows, so the c would
  // otherwise join \xAD.
  const std::string text =
      "ab\xE4\xB8\xAD"
      "c";
  EXPECT_EQ(Utf8CutLength(text.data(), text.size(), 2), 2u);
  // The three-byte character fills offsets 2 to 4, so limits 3 and 4 fall back to 2, while 5 keeps
  // it whole.
  EXPECT_EQ(Utf8CutLength(text.data(), text.size(), 3), 2u);
  EXPECT_EQ(Utf8CutLength(text.data(), text.size(), 4), 2u);
  EXPECT_EQ(Utf8CutLength(text.data(), text.size(), 5), 5u);
  EXPECT_EQ(Utf8CutLength(text.data(), text.size(), 100), text.size());
}

TEST(CodePageTest, CompareNoCaseFoldsAsciiOnly) {
  EXPECT_EQ(CompareNoCase("Global", "GLOBAL"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(CompareNoCase("abc", "ab"), 0);
  // These are the small and capital forms of one accented letter; they differ in the second byte
  // and stay different.
  EXPECT_NE(CompareNoCase("\xC3\xA9", "\xC3\x89"), 0);
  EXPECT_EQ(CompareNoCaseN("KeyOne", "keytwo", 3), 0);
  // Null sorts before the empty string and equals only another null here.
  EXPECT_LT(CompareNoCase(nullptr, ""), 0);
  EXPECT_EQ(CompareNoCase(nullptr, nullptr), 0);
}

TEST(CodePageTest, EscapeLettersGiveTheirControlCodeAndOthersNone) {
  const std::string letters = "abfnrtv";
  const std::string codes = "\a\b\f\n\r\t\v";
  for (size_t i = 0; i < letters.size(); ++i)
    EXPECT_EQ(ControlEscapeValue(letters[i]), codes[i]) << letters[i];
  for (char other : {'0', 'e', 'N', '\\', '\0'}) EXPECT_EQ(ControlEscapeValue(other), -1) << other;
}

}  // namespace

}  // namespace velmora
