// Searching, the target and the brace pair, driven by messages through the test editor.
#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"

namespace velmora {

namespace {

// These flags reach a search in two ways: EDM_FIND_TEXT takes them in its wParam, while the
// searches within the target use whatever EDM_SET_FIND_OPTIONS stored before.
constexpr WPARAM kMatchCase = 0x4;
constexpr WPARAM kRegularExpression = 0x200000;

class SearchTest : public EditorFixture {
 protected:
  // The limit is exclusive: Target(1, 4) on "abcdef" covers "bcd".
  void Target(int begin, int limit) {
    Send(EDM_SET_TARGET_BEGIN, static_cast<WPARAM>(begin));
    Send(EDM_SET_TARGET_LIMIT, static_cast<WPARAM>(limit));
  }
  int TargetBegin() { return static_cast<int>(Send(EDM_GET_TARGET_BEGIN)); }
  int TargetLimit() { return static_cast<int>(Send(EDM_GET_TARGET_LIMIT)); }
};

// The order of the two range ends gives the direction: 0 to 17 finds the "two" at 4, 17 to 0 finds
// the one at 14. A miss returns -1 and leaves the match fields as the caller set them, here -5.
TEST_F(SearchTest, FindTextFillsTheMatchOfTheRecord) {
  SetText("one two three two");
  SourceEditorFindRecord record{0, 17, "two", 0, 0};
  EXPECT_EQ(Send(EDM_FIND_TEXT, kMatchCase, &record), 4);
  EXPECT_EQ(record.matchStart, 4);
  EXPECT_EQ(record.matchEnd, 7);
  SourceEditorFindRecord backwards{17, 0, "two", 0, 0};
  EXPECT_EQ(Send(EDM_FIND_TEXT, kMatchCase, &backwards), 14);
  SourceEditorFindRecord missing{0, 17, "four", -5, -5};
  EXPECT_EQ(Send(EDM_FIND_TEXT, 0, &missing), -1);
  EXPECT_EQ(missing.matchStart, -5);
}

// The search starts at the stored find anchor and not at the selection, so selecting the match at
// 10 does not push the next search on to 18. The match is selected with the caret at its start,
// 10, and the anchor at its end, 13.
TEST_F(SearchTest, FindingFromTheAnchorTwiceFindsTheSameMatch) {
  SetText("0123456789abc xyz abc");
  Editor().SetSelection(0, 0);
  Send(EDM_SET_FIND_ANCHOR);
  EXPECT_EQ(Send(EDM_FIND_NEXT_FROM_ANCHOR, 0, "abc"), 10);
  EXPECT_EQ(Editor().caretPos, 10);
  EXPECT_EQ(Editor().anchor, 13);
  EXPECT_EQ(Send(EDM_FIND_NEXT_FROM_ANCHOR, 0, "abc"), 10);
  Send(EDM_SET_FIND_ANCHOR);
  // Position 11 is one past the start of the first match, so only the "abc" at 18 is still ahead.
  Editor().SetSelection(11, 11);
  Send(EDM_SET_FIND_ANCHOR);
  EXPECT_EQ(Send(EDM_FIND_NEXT_FROM_ANCHOR, 0, "abc"), 18);
}

TEST_F(SearchTest, FindingBackwardsFromZeroFindsNothing) {
  SetText("abc");
  Editor().SetSelection(0, 0);
  Send(EDM_SET_FIND_ANCHOR);
  EXPECT_EQ(Send(EDM_FIND_PREV_FROM_ANCHOR, 0, "abc"), -1);
  EXPECT_EQ(Editor().caretPos, 0);
}

// Beginning at 1 cuts off the "cat" at 0, so the one at 8 is found. The target then holds just the
// match, ready to be overwritten.
TEST_F(SearchTest, FindingWithinTheTargetNarrowsIt) {
  SetText("cat hat cat");
  Target(1, 11);
  Send(EDM_SET_FIND_OPTIONS, kMatchCase);
  EXPECT_EQ(Send(EDM_FIND_WITHIN_TARGET, 3, "cat"), 8);
  EXPECT_EQ(TargetBegin(), 8);
  EXPECT_EQ(TargetLimit(), 11);
}

TEST_F(SearchTest, AnEmptyOverwriteCollapsesTheTarget) {
  SetText("abcdef");
  Target(1, 4);
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, static_cast<WPARAM>(-1), ""), 0);
  EXPECT_EQ(Text(), "aef");
  EXPECT_EQ(TargetBegin(), 1);
  EXPECT_EQ(TargetLimit(), 1);
}

// The wParam counts the characters to take: 2 uses "XY" of "XYZ", and the limit becomes 1 + 2 = 3.
TEST_F(SearchTest, OverwritingTheTargetReplacesIt) {
  SetText("abcdef");
  Target(1, 4);
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, 2, "XYZ"), 2);
  EXPECT_EQ(Text(), "aXYef");
  EXPECT_EQ(TargetLimit(), 3);
}

TEST_F(SearchTest, GroupSubstitutionUsesTheLastMatch) {
  SetText("key=value");
  Target(0, 9);
  Send(EDM_SET_FIND_OPTIONS, kRegularExpression);
  // The substitution below reads the groups this search captured, "key" and "value", so the test
  // stops here if it fails.
  ASSERT_EQ(Send(EDM_FIND_WITHIN_TARGET, 13, "\\(.*\\)=\\(.*\\)"), 0);
  // With -1 the length is taken from the text itself. The result is the length of the expanded
  // text, 9, not that of the five-character template.
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET_GROUPS, static_cast<WPARAM>(-1), "\\2=\\1"), 9);
  EXPECT_EQ(Text(), "value=key");
}

// No search has run here, so group 1 has nothing to refer to; the call returns 0 and the target
// keeps its range.
TEST_F(SearchTest, AFailedGroupSubstitutionChangesNothing) {
  SetText("abc");
  Target(0, 3);
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET_GROUPS, static_cast<WPARAM>(-1), "\\1"), 0);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(TargetLimit(), 3);
}

// The call answers with the given length, 5, although nothing is written. Adding that length to
// the begin would put the limit at 6, past the three characters of the text.
TEST_F(SearchTest, OverwriteInAReadOnlyDocumentKeepsTheTargetInsideTheText) {
  SetText("abc");
  Target(1, 3);
  Send(EDM_SET_READ_ONLY, 1);
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, 5, "12345"), 5);
  EXPECT_EQ(Text(), "abc");
  EXPECT_LE(TargetLimit(), 3);
}

TEST_F(SearchTest, AMissingTextIsReportedAndChangesNothing) {
  // One assertion is expected for each of the two null texts below.
  m_expectedAssertions = 2;
  SetText("abc");
  Target(0, 3);
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, 1, nullptr), 0);
  EXPECT_EQ(Send(EDM_FIND_WITHIN_TARGET, 1, nullptr), -1);
  EXPECT_EQ(Text(), "abc");
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
struct JoinCase {
  const char* name;
  const char* text;
  const char* joined;
};

class JoinTest : public SearchTest, public testing::WithParamInterface<JoinCase> {};

TEST_P(JoinTest, LinesAreJoinedWithOneSpace) {
  const JoinCase& c = GetParam();
  SetText(c.text);
  Target(0, Doc().Length());
  Send(EDM_JOIN_TARGET_LINES);
  EXPECT_EQ(Text(), c.joined);
  // The limit has to follow the edits, or it would still hold the length from before the join.
  EXPECT_EQ(TargetLimit(), Doc().Length());
}

// What stands before the line ends decides the result. After "a" both line ends of "\n\n" leave a
// space, giving two; after a space already in the text neither adds one. CR LF counts as a single
// line end.
INSTANTIATE_TEST_SUITE_P(Table, JoinTest,
                         testing::Values(JoinCase{"CrLf", "a\r\nb", "a b"},
                                         JoinCase{"SpaceBeforeLf", "a \nb", "a b"},
                                         JoinCase{"SpaceBeforeTwoLineEnds", "a \n\nb", "a b"},
                                         JoinCase{"TwoLineEnds", "a\n\nb", "a  b"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SearchTest, SplittingAtAWidthGrowsTheTarget) {
  // Breaks of this kind are a single "\n", so the two breaks below move the limit from 14 to 16.
  // The spaces stay at the ends of their lines.
  Send(EDM_SET_LINE_BREAK_KIND, 2);
  SetText("aaaa bbbb cccc");
  Target(0, 14);
  // Six characters of eight pixels: each word goes on a line of its own.
  Send(EDM_SPLIT_TARGET_LINES, 48);
  EXPECT_EQ(Text(), "aaaa \nbbbb \ncccc");
  EXPECT_EQ(TargetLimit(), 16);
}

// A pair is drawn with style 2 and a brace without a partner with style 3, whose second position
// is -1. Sending -1 for both positions removes the highlight.
TEST_F(SearchTest, TheSameBracePairRepaintsNothing) {
  SetText("(a)");
  Send(EDM_SHOW_BRACE_PAIR, 0, static_cast<LPARAM>(2));
  EXPECT_EQ(Editor().braces[0], 0);
  EXPECT_EQ(Editor().braces[1], 2);
  EXPECT_EQ(Editor().bracePairStyle, 2);
  // Cleared so that only repaints caused by the repeated message are counted.
  Editor().invalidated.clear();
  Send(EDM_SHOW_BRACE_PAIR, 0, static_cast<LPARAM>(2));
  EXPECT_TRUE(Editor().invalidated.empty());
  Send(EDM_SHOW_UNPAIRED_BRACE, 2);
  EXPECT_EQ(Editor().braces[0], 2);
  EXPECT_EQ(Editor().braces[1], -1);
  EXPECT_EQ(Editor().bracePairStyle, 3);
  Send(EDM_SHOW_BRACE_PAIR, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  EXPECT_EQ(Editor().braces[0], -1);
  EXPECT_EQ(Editor().braces[1], -1);
}

}  // namespace

}  // namespace velmora
