// Colouring patterns: compiled once, matched once from the line's start within its length.
#include <gtest/gtest.h>

#include <string>

#include "views/RegexPattern.h"

namespace velmora {

namespace {

struct SearchCase {
  const char* name;
  const char* pattern;
  std::string text;
  size_t length;
  bool compiles;
  int result;
  int first;
  int last;
};

// Each row of the table runs as its own test, named after its name field.
class RegexPatternSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(RegexPatternSearchTest, GivesTheFirstMatch) {
  const SearchCase& c = GetParam();
  RegexPattern pattern;
  // A row with a null pattern skips Compile, so Search runs on a pattern that was never compiled
  // and the row's compiles value isn't looked at.
  if (c.pattern != nullptr) {
    EXPECT_EQ(pattern.Compile(c.pattern), c.compiles);
  }
  // Both start at -7, which no match here yields, so a row expecting -7 shows that Search left
  // them unwritten.
  int first = -7;
  int last = -7;
  EXPECT_EQ(pattern.Search(c.text.data(), c.length, &first, &last), c.result);
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(last, c.last);
}

// Must stay above kSearchCases, whose initialiser takes its c_str(): objects in one file are
// initialised in the order they are defined.
const std::string kGroups20 = "(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)";

// Offsets count bytes and last is inclusive: "b+" in "abbbc" gives 1 and 3, and an empty match at
// 0 gives last -1. "失败" follows two characters of three bytes each, so it covers bytes 6 to 11.
const SearchCase kSearchCases[] = {
    {"Match", "b+", "abbbc", 5, true, 1, 1, 3},
    {"OnlyTheFirstMatchCounts", "x", "axbx", 4, true, 1, 1, 1},
    {"NoMatch", "z", "abc", 3, true, -1, -7, -7},
    {"NoPattern", nullptr, "abc", 3, false, -1, -7, -7},
    {"PatternThatDoesNotCompileNeverMatches", "(a", "(a", 2, false, -1, -7, -7},
    {"EmptyText", "a*", "", 0, true, -1, -7, -7},
    {"BytesPastTheLengthAreNotSeen", "X", "abcXdef", 3, true, -1, -7, -7},
    {"EmptyMatchAtTheStart", "q*", "abc", 3, true, 1, 0, -1},
    {"ChineseBytes", "失败", "写入失败", 12, true, 1, 6, 11},
    {"NineteenGroupsFit", "(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)", std::string(19, 'a'),
     19, true, 1, 0, 18},
    {"TwentyGroupsOverflowTheOffsetVector", kGroups20.c_str(), std::string(20, 'a'), 20, true, 0, -7, -7},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegexPatternSearchTest, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegexPattern, MovesAndFrees) {
  RegexPattern pattern;
  EXPECT_TRUE(pattern.Compile("a"));
  RegexPattern moved = std::move(pattern);
  // The moved-from object is read on purpose: it must report that it holds no pattern any more.
  EXPECT_FALSE(pattern.IsCompiled());
  EXPECT_EQ(moved.Search("a", 1, nullptr, nullptr), 1);
  moved.Free();
  EXPECT_EQ(moved.Search("a", 1, nullptr, nullptr), -1);
  EXPECT_FALSE(moved.Compile("["));
  EXPECT_FALSE(moved.IsCompiled());
}

}  // namespace

}  // namespace velmora
