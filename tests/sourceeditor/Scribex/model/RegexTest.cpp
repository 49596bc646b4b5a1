/*
 * Tests the expression engine first on plain strings, then through CSEDocument::SearchSpan, where
 * ranges, directions, lines and code pages come in. Compile returns nullptr or an error text,
 * Search fills in the groups, and CopyGroups must run before GroupText is read. Plain searches are
 * also compared with std::string and with a simple byte loop, at many places of the buffer's gap.
 * Backward searches are those whose range starts at its higher end.
 */
#include "model/research.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RecordingWatcher.h"
#include "model/document.h"
#include "model/utilclass.h"
#include "platform/codepage.h"

namespace velmora {

namespace {

// Lets the engine read a string through the same interface that a document offers. An index
// outside the string gives a zero byte instead of an invalid access.
class StringIndexer : public CCharacterIndexer {
 public:
  explicit StringIndexer(std::string text) : text_(std::move(text)) {}
  char CharAt(int index) const override {
    return index < 0 || index >= static_cast<int>(text_.size()) ? '\0' : text_[index];
  }
  int Length() const { return static_cast<int>(text_.size()); }

 private:
  std::string text_;
};

// The engine is given the table's address, so the tests declare the table first and it outlives
// the engine.
CCharClassTable DefaultClasses() {
  CCharClassTable classes;
  classes.SetDefault(true);
  return classes;
}

// Bits to be combined; kIgnoreCase is merely the absence of kCaseSensitive.
enum Options { kCaseSensitive = 1, kIgnoreCase = 0, kPlain = 2 };

struct MatchCase {
  const char* name;
  // A std::string rather than a pointer, because one pattern contains a zero byte.
  std::string pattern;
  int options;
  std::string subject;
  // -1 means that no match is expected, and then the length is not looked at.
  int start;
  int length;
  // nullptr leaves the first group unchecked.
  const char* group1;
};

class RegexMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTest, FindsTheFirstMatchAndItsGroups) {
  const MatchCase& c = GetParam();
  const CCharClassTable classes = DefaultClasses();
  CRegexEngine engine(&classes);
  ASSERT_EQ(engine.Compile(c.pattern.data(), static_cast<int>(c.pattern.size()),
                           (c.options & kCaseSensitive) != 0, (c.options & kPlain) != 0),
            nullptr);
  // The subject is searched whole, from 0 to its length.
  const StringIndexer subject(c.subject);
  const bool found = engine.Search(subject, 0, subject.Length());
  ASSERT_EQ(found ? engine.GroupStart(0) : -1, c.start);
  if (!found) return;
  EXPECT_EQ(engine.GroupEnd(0) - engine.GroupStart(0), c.length);
  ASSERT_TRUE(engine.CopyGroups(subject));
  if (c.group1 != nullptr) {
    ASSERT_NE(engine.GroupText(1), nullptr);
    EXPECT_STREQ(engine.GroupText(1), c.group1);
  }
}

// Some rules the cases fix: "[a-c-e]" finds 'd', since the second range runs from 'a' to 'e'. In
// "[-]a]+" the bracket after the leading dash is a member and the next one closes the set. An
// escaped letter keeps its case even when case is ignored, so "\q" skips 'Q' and matches at 1. In
// "a*ab" the repeat first takes all three letters of "aaab" and then gives one back. A second star
// after a star has no effect, and '?' stands for itself.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexMatchTest,
    testing::Values(
        MatchCase{"GroupOfARepeat", "a\\(b*\\)c", kCaseSensitive, "xabbbc", 1, 5, "bbb"},
        MatchCase{"DigitsPlus", "\\d+", kCaseSensitive, "ab123c", 2, 3, nullptr},
        MatchCase{"BackReference", "\\(a*\\)b\\1", kCaseSensitive, "xaabaa", 1, 5, "aa"},
        MatchCase{"PlainParentheses", "(a)\\1", kCaseSensitive | kPlain, "aa", 0, 2, "a"},
        MatchCase{"ParenthesesAreBytesByDefault", "(a)", kCaseSensitive, "x(a)", 1, 3, nullptr},
        MatchCase{"EscapedParenthesesAreBytesWhenPlain", "\\(a\\)", kCaseSensitive | kPlain, "x(a)", 1, 3,
                  nullptr},
        MatchCase{"IgnoringCase", "ABC", kIgnoreCase, "xaBc", 1, 3, nullptr},
        MatchCase{"EscapedLetterMatchesExactly", "\\q", kIgnoreCase, "Qq", 1, 1, nullptr},
        MatchCase{"InvertedSetExcludesBothCases", "[^a-c]", kIgnoreCase, "AbCd", 3, 1, nullptr},
        MatchCase{"SetClassEscape", "[\\d_]+", kCaseSensitive, "ab1_2c", 2, 3, nullptr},
        MatchCase{"SetStartingWithDashAndBracket", "[-]a]+", kCaseSensitive, "x]-a", 1, 3, nullptr},
        MatchCase{"RangeAfterRangeStartsFromItsFirstByte", "[a-c-e]", kCaseSensitive, "xd", 1, 1, nullptr},
        MatchCase{"WordStart", "\\<ab", kCaseSensitive, "cab ab", 4, 2, nullptr},
        MatchCase{"WordEnd", "ab\\>", kCaseSensitive, "abc ab", 4, 2, nullptr},
        MatchCase{"GreedyAny", "a.*c", kCaseSensitive, "abcabc", 0, 6, nullptr},
        MatchCase{"RepeatGivesBack", "a*ab", kCaseSensitive, "aaab", 0, 4, nullptr},
        MatchCase{"SecondClosureIgnored", "ab**", kCaseSensitive, "abbb", 0, 4, nullptr},
        MatchCase{"HexEscape", "\\x41", kCaseSensitive, "zA", 1, 1, nullptr},
        MatchCase{"ControlEscape", "\\t", kCaseSensitive, "a\tb", 1, 1, nullptr},
        MatchCase{"QuestionMarkIsAByte", "a?", kCaseSensitive, "xa?", 1, 2, nullptr},
        MatchCase{"NulInThePatternIsABackslash", std::string("a\0b", 3), kCaseSensitive, "a\\b", 0, 3,
                  nullptr},
        MatchCase{"LineStart", "^ab", kCaseSensitive, "ab", 0, 2, nullptr},
        MatchCase{"LineStartOnlyAtTheStart", "^b", kCaseSensitive, "ab", -1, 0, nullptr},
        MatchCase{"LineEnd", "b$", kCaseSensitive, "abb", 2, 1, nullptr},
        MatchCase{"LoneLineEndIsEmptyAtTheEnd", "$", kCaseSensitive, "abc", 3, 0, nullptr},
        MatchCase{"NoMatch", "q", kCaseSensitive, "abc", -1, 0, nullptr}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

struct ErrorCase {
  const char* name;
  std::string pattern;
  // Whether bare parentheses, rather than escaped ones, form groups; this also decides how the
  // error text spells them.
  bool plain;
  const char* error;
};

class RegexErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(RegexErrorTest, ReportsTheErrorAndKeepsNoProgram) {
  const CCharClassTable classes = DefaultClasses();
  CRegexEngine engine(&classes);
  const ErrorCase& c = GetParam();
  const char* error = engine.Compile(c.pattern.data(), static_cast<int>(c.pattern.size()), true, c.plain);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, c.error);
  // Compile with nullptr reuses the program it has. Being told that there is none shows that the
  // failed pattern left nothing behind.
  EXPECT_STREQ(engine.Compile(nullptr, 0, true, false), "No previous regular expression");
}

// "[-]" lacks its end because a bracket after the leading dash is a member. Nine groups are the
// most allowed, so the tenth is refused in both spellings. The pattern of 1005 letters is one over
// the limit that the next test reaches.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexErrorTest,
    testing::Values(ErrorCase{"EmptyClosure", "*a", false, "Empty closure"},
                    ErrorCase{"EmptyGroup", "a\\(\\)", false, "Null pattern inside \\(\\)"},
                    ErrorCase{"OpenGroup", "\\(a", false, "Unmatched \\("},
                    ErrorCase{"CloseWithoutOpen", "a\\)", false, "Unmatched \\)"},
                    ErrorCase{"OpenSet", "[ab", false, "Missing ]"},
                    ErrorCase{"SetEndingInDash", "[a-", false, "Missing ]"},
                    ErrorCase{"SetEndingInBackslash", "[a\\", false, "Missing ]"},
                    ErrorCase{"BracketAfterLeadingDash", "[-]", false, "Missing ]"},
                    ErrorCase{"ReferenceBeforeGroup", "\\1", false, "Undetermined reference"},
                    ErrorCase{"ReferenceInsideItsGroup", "\\(a\\1\\)", false, "Cyclical reference"},
                    ErrorCase{"ClosureOfLineStart", "^*", false, "Illegal closure"},
                    ErrorCase{"ClosureOfGroup", "\\(a\\)*", false, "Illegal closure"},
                    ErrorCase{"EmptyWord", "\\<\\>", false, "Null pattern inside \\<\\>"},
                    ErrorCase{"TenGroups",
                              "\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)", false,
                              "Too many \\(\\) pairs"},
                    ErrorCase{"PlainOpenGroup", "(a", true, "Unmatched ("},
                    ErrorCase{"PlainCloseWithoutOpen", "a)", true, "Unmatched )"},
                    ErrorCase{"PlainEmptyGroup", "a()", true, "Null pattern inside ()"},
                    ErrorCase{"PlainTenGroups", "(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)", true, "Too many () pairs"},
                    ErrorCase{"TooLong", std::string(1005, 'a'), false, "Pattern too long"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(RegexEngineTest, ProgramLimitAndReuse) {
  const CCharClassTable classes = DefaultClasses();
  CRegexEngine engine(&classes);
  EXPECT_STREQ(engine.Compile(nullptr, 0, true, false), "No previous regular expression");
  const std::string longest(1004, 'a');
  ASSERT_EQ(engine.Compile(longest.data(), 1004, true, false), nullptr);
  std::string sets;
  // 61 sets make a pattern of just 244 bytes, far below 1004, yet one more set is refused. The
  // limit is therefore on the compiled program, in which a set takes more room than a letter.
  for (int i = 0; i < 61; ++i) sets += "[ab]";
  EXPECT_EQ(engine.Compile(sets.data(), static_cast<int>(sets.size()), true, false), nullptr);
  EXPECT_STREQ(engine.Compile((sets + "[ab]").data(), static_cast<int>(sets.size()) + 4, true, false),
               "Pattern too long");

  ASSERT_EQ(engine.Compile("b+", 2, true, false), nullptr);
  // Keeps "b+" from the call before, as the match on "bb" from 1 to 3 then shows.
  ASSERT_EQ(engine.Compile(nullptr, 0, true, false), nullptr);
  const StringIndexer subject("abbc");
  ASSERT_TRUE(engine.Search(subject, 0, subject.Length()));
  EXPECT_EQ(engine.GroupStart(0), 1);
  EXPECT_EQ(engine.GroupEnd(0), 3);
}

TEST(RegexEngineTest, MatchesStayInsideTheRange) {
  const CCharClassTable classes = DefaultClasses();
  CRegexEngine engine(&classes);
  ASSERT_EQ(engine.Compile("b.*", 3, true, false), nullptr);
  const StringIndexer subject("abcdef");
  ASSERT_TRUE(engine.Search(subject, 0, 4));
  // The greedy ".*" stops at the range's end, 4, though the string goes on to 6.
  EXPECT_EQ(engine.GroupEnd(0), 4);
  // The one 'b' is at 1, before the range.
  EXPECT_FALSE(engine.Search(subject, 2, 6));
  ASSERT_EQ(engine.Compile("\\x00", 4, true, false), nullptr);
  // The indexer gives a zero byte past the end, and that byte must not be taken for a match.
  EXPECT_FALSE(engine.Search(subject, 0, 6));
}

// ---- Searching a document

class SearchTest : public testing::Test {
 protected:
  void Use(const std::string& text) { watched.Insert(0, text); }
  int Find(int from, int to, const std::string& pattern, int flags = 0, int* matched = nullptr) {
    // SearchSpan reads the pattern's length from this variable and writes the match's length back
    // into it.
    int length = static_cast<int>(pattern.size());
    const int found =
        doc().SearchSpan(from, to, pattern.c_str(), (flags & kCase) != 0, (flags & kWhole) != 0,
                         (flags & kStart) != 0, (flags & kRegex) != 0, flags & kPlainFlag, length);
    if (matched != nullptr) *matched = length;
    return found;
  }
  CSEDocument& doc() { return *watched.document; }

  static constexpr int kCase = 1;
  static constexpr int kWhole = 2;
  static constexpr int kStart = 4;
  static constexpr int kRegex = 8;
  // This one is handed on to SearchSpan as it is, so it must not share a bit with the four flags
  // above.
  static constexpr int kPlainFlag = SE_FIND_PLAIN_PARENTHESES;
  WatchedDocument watched;
};

TEST_F(SearchTest, PlainSearchBothWaysIgnoringCase) {
  Use("xAB");
  EXPECT_EQ(Find(0, 3, "ab"), 1);
  EXPECT_EQ(Find(3, 0, "ab"), 1);
  EXPECT_EQ(Find(0, 3, "ab", kCase), -1);
  // The match would end at 3, past the range.
  EXPECT_EQ(Find(0, 2, "ab"), -1);
  // An empty pattern finds nothing rather than an empty match.
  EXPECT_EQ(Find(0, 3, ""), -1);
}

TEST_F(SearchTest, WholeWordAndWordStart) {
  Use("ab_c ab");
  // The underscore is a word character, so the first "ab" is part of "ab_c". It does start that
  // word, which is enough for kStart.
  EXPECT_EQ(Find(0, 4, "ab", kWhole), -1);
  EXPECT_EQ(Find(0, 7, "ab", kWhole), 5);
  EXPECT_EQ(Find(0, 4, "ab", kStart), 0);
  EXPECT_EQ(Find(7, 0, "ab", kStart), 5);
}

TEST_F(SearchTest, PlainSearchCrossesLinesAndFindsTheNearestMatchBackwards) {
  Use("ab\r\ncd\r\nab");
  // A plain pattern may contain line ends, unlike the expressions tested further down.
  EXPECT_EQ(Find(0, doc().Length(), "\r\nc"), 2);
  EXPECT_EQ(Find(doc().Length(), 0, "ab"), 8);
  // The range stops at 7, before the "ab" at 8, so the nearest match backwards is at 0.
  EXPECT_EQ(Find(7, 0, "ab"), 0);
}

// The next edit's place, where the text's gap stays.
void MoveGap(CSEDocument& document, int position) {
  // The pair leaves the text as it was; just the gap has moved.
  document.InsertString(position, "#", 1);
  document.DeleteChars(position, 1);
}

TEST_F(SearchTest, PlainSearchFindsAMatchAcrossTheGap) {
  Use("xxneedleyyneedle");
  MoveGap(doc(), 5);
  int front = 0;
  // Sets front to the number of bytes that lie together from position 0 on, which shows where the
  // gap is.
  doc().Buffer().BytesAt(0, front);
  ASSERT_EQ(front, 5) << "the gap lies inside the first needle";
  EXPECT_EQ(Find(0, doc().Length(), "needle", kCase), 2);
  // Backwards from 9 the first needle, from 2 to 8, lies wholly in the range and on both sides of
  // the gap.
  EXPECT_EQ(Find(9, 0, "needle", kCase), 2);
  EXPECT_EQ(Find(doc().Length(), 0, "needle", kCase), 10);
  EXPECT_EQ(Find(0, 7, "needle", kCase), -1) << "the range ends inside the match";
  // The range starts inside the first needle, so the second is found.
  EXPECT_EQ(Find(3, doc().Length(), "needle", kCase), 10);
}

// Wherever the gap lies, a case-sensitive search both ways finds what a string search finds:
// the halves scanned in blocks, their tails and the starts whose bytes reach over the gap.
TEST_F(SearchTest, PlainSearchFindsWhatAStringSearchFindsWhereverTheGapLies) {
  const std::string text =
      "abcabxabcaby needle\nneedles ab \xE4\xB8\xADx abcabxabcabyab needle neeedle needle_x ab";
  const std::vector<std::string> patterns = {"a",        "ab",  "abcaby",       "needle",
                                             "needle_x", "yab", "\xE4\xB8\xADx"};
  Use(text);
  const int length = static_cast<int>(text.size());
  // Turns "not found" into the -1 that SearchSpan gives.
  auto expected = [](size_t found) { return found == std::string::npos ? -1 : static_cast<int>(found); };
  for (int gap = 0; gap <= length; ++gap) {
    MoveGap(doc(), gap);
    for (const std::string& pattern : patterns) {
      SCOPED_TRACE("gap " + std::to_string(gap) + ", pattern " + pattern);
      const int size = static_cast<int>(pattern.size());
      // 17 lies inside the first "needle" and 40 inside the second "abcabxabcaby". None of the
      // offsets falls inside the three-byte character at 31, where the search would first move its
      // start.
      for (int from : {0, 17, 40})
        EXPECT_EQ(Find(from, length, pattern, kCase), expected(text.find(pattern, from)));
      for (int from : {length, 52, 20}) {
        // rfind takes the highest allowed start, so a match that must end by from can start no
        // later than from - size. For a smaller from that would turn into a huge unsigned number,
        // hence the test before it.
        EXPECT_EQ(Find(from, 0, pattern, kCase),
                  from < size ? -1 : expected(text.rfind(pattern, from - size)));
      }
    }
  }
}

TEST(SearchCodePageTest, MatchesStartOnCharacters) {
  WatchedDocument utf8;
  utf8.Insert(0, "\xE4\xB8\xAD\xB8\xAD");
  int length = 2;
  // The two bytes also occur at 1, but there they are the tail of the first character, so the
  // answer is 3.
  EXPECT_EQ(utf8.document->SearchSpan(0, 5, "\xB8\xAD", true, false, false, false, 0, length), 3);

  // In GBK the trail byte of \xB0\x41 is an 'A'.
  WatchedDocument gbk(936);
  // Split so that the hex escape does not take in the 'A' and 'b' behind it. The 'A' at 1 is a
  // trail byte, and both searches must pass it and find the one at 4.
  gbk.Insert(0,
             "\xB0"
             "Ab A");
  length = 1;
  EXPECT_EQ(gbk.document->SearchSpan(0, 5, "A", true, false, false, false, 0, length), 4);
  EXPECT_EQ(gbk.document->SearchSpan(5, 0, "A", true, false, false, false, 0, length), 4);
}

// The plain search as a byte loop: every start in turn, case folded byte by byte, UTF-8 trail
// bytes stepped over, double-byte matches only on a character's first byte.
int SearchByBytes(const CSEDocument& doc, int rangeFrom, int rangeTo, const std::string& text, bool caseSensitive,
                  bool wholeWord, bool wordStart) {
  const int step = rangeFrom <= rangeTo ? 1 : -1;
  // A range end inside a character is first moved to its edge in the search direction, as the
  // positions compared depend on it.
  const int startPos = doc.SnapOutOfChar(rangeFrom, step, false, true);
  const int endPos = doc.SnapOutOfChar(rangeTo, step, false, true);
  const int length = static_cast<int>(text.size());
  // Forward, the limit is one past the last possible start: in a range from 0 to 10 a pattern of 3
  // bytes gives 8, so 7 is tried last. Backward, the limit is the lowest start and is itself
  // tried.
  const int limit = startPos <= endPos ? endPos - length + 1 : endPos;
  const int rangeEnd = std::max(startPos, endPos);
  auto fold = [caseSensitive](char c) { return caseSensitive ? c : ToUpperAscii(c); };
  auto accepts = [&](int pos) {
    // With both word flags set, passing either test is enough.
    const bool words = (!wholeWord && !wordStart) || (wholeWord && doc.IsWholeWord(pos, pos + length)) ||
                       (wordStart && doc.StartsWord(pos));
    const bool doubleByte = doc.CodePage() != 0 && doc.CodePage() != SE_CP_UTF8;
    // Moving out of a character leaves its first byte where it is, so an unchanged position is the
    // start of a character.
    return words && (!doubleByte || doc.SnapOutOfChar(pos, -1, false, true) == pos);
  };
  for (int pos = step > 0 ? startPos : startPos - 1; step > 0 ? pos < limit : pos >= limit;) {
    // A backward search starts at the byte before the range's upper end, where a longer pattern
    // would not fit.
    bool found = pos + length <= rangeEnd;
    for (int i = 0; i < length && found; ++i) found = fold(doc.CharAt(pos + i)) == fold(text[i]);
    if (found && accepts(pos)) return pos;
    pos += step;
    // A backward step from 0 gives -1, which ends the loop and must not be moved to a character
    // edge.
    if (doc.CodePage() != 0 && pos >= 0) pos = doc.SnapOutOfChar(pos, step, false, false);
  }
  return -1;
}

// Texts long enough for the wide scan and its tails, of letters in both cases, the bytes 0x20
// away from letters that are not letters themselves ('@' '`' '[' '{'), word breaks, line ends
// and multibyte characters (UTF-8 中 and GBK 癆 with an 'A' trail byte), with the gap anywhere.
TEST(SearchCodePageTest, PlainSearchFindsWhatTheByteLoopFinds) {
  // A lone \xB0 is malformed in UTF-8, while in GBK it can make the first byte of the next piece
  // its trail byte. The texts thus hold characters that the pieces alone do not show.
  const std::vector<std::string> pieces = {"a", "A", "b", "B", "z", "Z", "_", " ", "@", "`", "[", "{",
                                           "\r\n", "ab", "AB", "\xE4\xB8\xAD", "\xB0\x41", "\xB0"};
  std::mt19937 rng(45);
  // The output of mt19937 is fixed by the standard, and a plain remainder keeps it so; the same
  // texts arise with any library. The argument must be above 0.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (const int codePage : {0, SE_CP_UTF8, 936}) {
    for (int round = 0; round < 12; ++round) {
      std::string text;
      while (text.size() < 150 + 20 * static_cast<size_t>(round)) text += pieces[pick(static_cast<int>(pieces.size()))];
      WatchedDocument watched(codePage);
      watched.Insert(0, text);
      CSEDocument& doc = *watched.document;
      const int size = doc.Length();
      MoveGap(doc, pick(size + 1));
      for (int probe = 0; probe < 40; ++probe) {
        const int start = pick(size);
        // Cut from the text, so it occurs at least once as bytes, though perhaps from the middle
        // of a character. Its length is 1 to 6 and stays within the text.
        std::string pattern = text.substr(start, 1 + pick(std::min(6, size - start)));
        if (probe % 3 == 0) {
          // Swaps the case of letters and leaves other bytes alone, so one probe in three can tell
          // case-sensitive from case-blind search.
          for (char& c : pattern) c = c == ToUpperAscii(c) ? ToLowerAscii(c) : ToUpperAscii(c);
        }
        // The two ends are drawn independently, which gives both directions and now and then an
        // empty range.
        const int from = pick(size + 1);
        const int to = pick(size + 1);
        for (int flags = 0; flags < 8; ++flags) {
          const bool caseSensitive = (flags & 1) != 0;
          const bool wholeWord = (flags & 2) != 0;
          const bool wordStart = (flags & 4) != 0;
          SCOPED_TRACE("code page " + std::to_string(codePage) + ", text " + testing::PrintToString(text) +
                       ", pattern " + testing::PrintToString(pattern) + ", " + std::to_string(from) + " to " +
                       std::to_string(to) + ", flags " + std::to_string(flags));
          // Set anew for each flag combination, because SearchSpan may write to it.
          int length = static_cast<int>(pattern.size());
          EXPECT_EQ(doc.SearchSpan(from, to, pattern.c_str(), caseSensitive, wholeWord, wordStart, false, 0, length),
                    SearchByBytes(doc, from, to, pattern, caseSensitive, wholeWord, wordStart));
        }
      }
    }
  }
}

TEST_F(SearchTest, ExpressionMatchAndReplacement) {
  Use("xabbbc");
  int matched = 0;
  // Without a match to read from there is no replacement.
  EXPECT_EQ(doc().BuildMatchReplacement("x", matched), nullptr);
  EXPECT_EQ(Find(0, 6, "a\\(b*\\)c", kRegex, &matched), 1);
  EXPECT_EQ(matched, 5);
  int length = 6;
  // "\1" becomes the group "bbb" and "\t" a tab. The length goes in as that of the template and
  // comes out as that of the result.
  const char* replaced = doc().BuildMatchReplacement("[\\1]\\t", length);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(std::string(replaced, length), "[bbb]\t");
  // -1 lets the call measure the template itself. "\2" names a group that the pattern lacks and
  // becomes empty, while "\0", "\q" and the last backslash stay as written.
  length = -1;
  replaced = doc().BuildMatchReplacement("\\0\\2\\q\\", length);
  EXPECT_EQ(std::string(replaced, length), "\\0\\q\\");
}

TEST_F(SearchTest, ExpressionsStayWithinLines) {
  Use("bab\nxx\nx\r\nb");
  // The range starts in the middle of the first line, so "^b" matches neither at 1 nor at the 'b'
  // at 2, but at the last line's start.
  EXPECT_EQ(Find(1, doc().Length(), "^b", kRegex), 10);
  EXPECT_EQ(Find(0, doc().Length(), "x$", kRegex), 5);
  // '$' matches before a "\r\n" as well as before a lone line feed.
  EXPECT_EQ(Find(6, doc().Length(), "x$", kRegex), 7);
  EXPECT_EQ(Find(0, doc().Length(), "b.x", kRegex), -1);
  // The range's end at 5 is not the end of the line, so "x$" fails there.
  EXPECT_EQ(Find(0, 5, "x$", kRegex), -1);
  // A pattern that does not compile gives -1, like one that is not found.
  EXPECT_EQ(Find(0, doc().Length(), "\\(", kRegex), -1);
}

TEST_F(SearchTest, BackwardExpressionFindsTheLastMatchOnTheLine) {
  Use("abcb\nb");
  int matched = 0;
  EXPECT_EQ(Find(4, 0, "b", kRegex, &matched), 3);
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(Find(doc().Length(), 0, "b", kRegex), 5);
  // The 'b' at 3 would end at 4, outside the range, so the one at 1 is the last.
  EXPECT_EQ(Find(3, 0, "b", kRegex), 1);
}

// Repeated matching along the line once let ^ and \< match wherever a repeat began.
TEST_F(SearchTest, BackwardExpressionKeepsLineAndWordAnchors) {
  Use("aaa aa");
  // The search tries from the far end of the line, yet '^' must hold at 0 alone and "\<" at 0 and
  // 4 alone.
  EXPECT_EQ(Find(6, 0, "^a", kRegex), 0);
  EXPECT_EQ(Find(6, 0, "\\<a", kRegex), 4);
  EXPECT_EQ(Find(0, 6, "\\<a", kRegex), 0);
  // The range starts inside the first word; its edge does not count as a word start.
  EXPECT_EQ(Find(1, 6, "\\<a", kRegex), 4);
}

// The groups a replacement reads are those of the match reported, not of a later attempt.
TEST_F(SearchTest, ReplacementAfterBackwardSearchUsesTheReportedMatch) {
  Use("a1 a2 a3x");
  // The match runs from 6 to 8, so the group holds "3". Any group left from "a1" or "a2" would
  // show up in the replacement.
  EXPECT_EQ(Find(8, 0, "a\\([0-9]\\)", kRegex), 6);
  int length = 2;
  const char* replaced = doc().BuildMatchReplacement("\\1", length);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(std::string(replaced, length), "3");
}

TEST_F(SearchTest, ExpressionWithPlainParentheses) {
  Use("xaa");
  int matched = 0;
  EXPECT_EQ(Find(0, 3, "(a)\\1", kRegex | kPlainFlag, &matched), 1);
  EXPECT_EQ(matched, 2);
  // Without the flag the parentheses are ordinary bytes, so "\1" refers to no group and the
  // pattern does not compile.
  EXPECT_EQ(Find(0, 3, "(a)\\1", kRegex, &matched), -1);
}

}  // namespace

}  // namespace velmora
