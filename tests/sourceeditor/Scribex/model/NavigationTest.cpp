/*
 * Checks where CSEDocument places the edges of subwords, words, paragraphs, columns, indentation,
 * style runs and folds. A test fills a WatchedDocument with a short text, makes a query or an
 * edit, and compares the answer with a byte position counted by hand. The styling and fold
 * fixtures also read what the RecordingWatcher wrote down, so they clear its events once their
 * setup has inserted the text. Positions count bytes, so a three-byte UTF-8 character takes up
 * three of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssertionCounter.h"
#include "RecordingWatcher.h"
#include "model/document.h"

namespace velmora {

namespace {

struct SubwordCase {
  const char* name;
  const char* text;
  int from;
  // A value above 0 asks NextSubword; 0 or less asks PreviousSubword.
  int direction;
  int expected;
};

class SubwordTest : public testing::TestWithParam<SubwordCase> {};

TEST_P(SubwordTest, StopsAtTheStartOfAPart) {
  WatchedDocument watched;
  watched.Insert(0, GetParam().text);
  CSEDocument& doc = *watched.document;
  const int from = GetParam().from;
  EXPECT_EQ(GetParam().direction > 0 ? doc.NextSubword(from) : doc.PreviousSubword(from),
            GetParam().expected);
}

// In "FileOpen_Dialog2" the parts start at 0, 4, 9 and 15. From 8 the underscore is passed
// together with "Dialog", giving 15, and backwards from 3 in "ab_cd" it is passed together with
// "ab", giving 0. In "HTMLParser" the P at 4 belongs to the next part, so the acronym ends before
// it. The lambda turns each name into part of the test's name, so names must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SubwordTest,
                         testing::Values(SubwordCase{"CapitalisedWord", "FileOpen_Dialog2", 0, 1, 4},
                                         SubwordCase{"SecondWord", "FileOpen_Dialog2", 4, 1, 8},
                                         SubwordCase{"OverTheUnderscore", "FileOpen_Dialog2", 8, 1, 15},
                                         SubwordCase{"Digits", "FileOpen_Dialog2", 15, 1, 16},
                                         SubwordCase{"AcronymLeavesTheLastCapital", "HTMLParser", 0, 1, 4},
                                         SubwordCase{"Punctuation", "a+=b", 1, 1, 3},
                                         SubwordCase{"HighBytes", "\xE4\xB8\xAD\xE6\x96\x87x", 0, 1, 6},
                                         SubwordCase{"AtTheEnd", "ab", 2, 1, 2},
                                         SubwordCase{"BackToTheCapital", "fooBar", 6, -1, 3},
                                         SubwordCase{"BackToTheFirstPart", "fooBar", 3, -1, 0},
                                         SubwordCase{"BackOverAnAcronym", "xHTML", 5, -1, 1},
                                         SubwordCase{"BackOverTheUnderscore", "ab_cd", 3, -1, 0},
                                         SubwordCase{"BackOverDigits", "ab12", 4, -1, 2},
                                         SubwordCase{"BackOverSpaces", "ab  ", 4, -1, 2},
                                         SubwordCase{"BackAtTheStart", "ab", 0, -1, 0}),
                         [](const testing::TestParamInfo<SubwordCase>& info) { return info.param.name; });

class WordTest : public testing::Test {
 protected:
  // Positions: "abc" is 0 to 3, two spaces 3 to 5, "def" 5 to 8, "+=" 8 to 10 and "g" 10 to 11.
  // The tests below depend on these numbers.
  void SetUp() override { watched.Insert(0, "abc  def+=g"); }
  CSEDocument& doc() { return *watched.document; }
  WatchedDocument watched;
};

// WordStartFrom and WordEndFrom cross a whole run and the spaces next to it: from 1 forward, the
// rest of "abc" and both spaces are passed to reach 5. WordRunEdge stays within the run it starts
// in, whether of letters or of punctuation.
TEST_F(WordTest, WordStartAndEndSkipRunsAndSpaces) {
  EXPECT_EQ(doc().WordStartFrom(1, 1), 5);
  EXPECT_EQ(doc().WordEndFrom(3, 1), 8);
  EXPECT_EQ(doc().WordStartFrom(7, -1), 5);
  EXPECT_EQ(doc().WordStartFrom(5, -1), 0);
  EXPECT_EQ(doc().WordEndFrom(5, -1), 3);
  EXPECT_EQ(doc().WordRunEdge(6, -1, false), 5);
  EXPECT_EQ(doc().WordRunEdge(6, 1, false), 8);
  EXPECT_EQ(doc().WordRunEdge(8, 1, false), 10);
  // With the last argument true, a start on punctuation does not move, while the line above walks
  // over "+=" to 10.
  EXPECT_EQ(doc().WordRunEdge(8, 1, true), 8);
}

// A run of punctuation counts as a word here, so 8 both ends "def" and starts "+=". Spaces neither
// start nor end one, and the end of the text at 11 closes "g".
TEST_F(WordTest, WordBoundaries) {
  EXPECT_TRUE(doc().StartsWord(0));
  EXPECT_TRUE(doc().StartsWord(5));
  EXPECT_FALSE(doc().StartsWord(6));
  EXPECT_TRUE(doc().StartsWord(8));
  EXPECT_FALSE(doc().StartsWord(3));
  EXPECT_TRUE(doc().EndsWord(3));
  EXPECT_TRUE(doc().EndsWord(8));
  EXPECT_FALSE(doc().EndsWord(4));
  EXPECT_TRUE(doc().EndsWord(11));
  EXPECT_TRUE(doc().IsWholeWord(5, 8));
  EXPECT_FALSE(doc().IsWholeWord(5, 7));
}

// Assigning a class first empties it: once the space is the sole word character, letters and the
// underscore fall to kClassNone, while '+' keeps its own class.
TEST(CharClassTest, AssignedClassReplacesItsWholeMembership) {
  WatchedDocument watched;
  CSEDocument& doc = *watched.document;
  doc.AssignCharClass(" ", kClassWord);
  EXPECT_EQ(doc.ClassForWordScan('a'), kClassNone);
  EXPECT_EQ(doc.ClassForWordScan('_'), kClassNone);
  EXPECT_EQ(doc.ClassForWordScan(' '), kClassWord);
  EXPECT_EQ(doc.ClassForWordScan('+'), kClassPunctuation);

  // Back to the default classes, so that the second half does not build on the first assignment.
  doc.ResetCharClasses(true);
  // The literal is split because a hex escape takes in all hex digits that follow, and "\xE4a"
  // would be read as one escape.
  doc.AssignCharClass(
      "\xE4"
      "a",
      kClassSpace);
  // The byte 0xE4 stays a word character although it was in the assigned set; 'a' from the same
  // set does move.
  EXPECT_EQ(doc.ClassForWordScan(0xE4), kClassWord);
  EXPECT_EQ(doc.ClassForWordScan('a'), kClassSpace);
  // The space was not in the new set, so it loses the space class. The line feed keeps its line
  // end class.
  EXPECT_EQ(doc.ClassForWordScan(' '), kClassNone);
  EXPECT_EQ(doc.ClassForWordScan('\n'), kClassLineEnd);
}

TEST(ParagraphTest, ParagraphsAndSmartHome) {
  WatchedDocument watched;
  watched.Insert(0, "a\nb\n \n\t\nc\n  d");
  CSEDocument& doc = *watched.document;
  EXPECT_EQ(doc.NextParagraph(0), 8);
  // No paragraph follows, so the answer is the end of the text, 13.
  EXPECT_EQ(doc.NextParagraph(8), 13);
  EXPECT_EQ(doc.PreviousParagraph(12), 8);
  EXPECT_EQ(doc.PreviousParagraph(8), 0);
  // The last line starts at 10 and its text at 12. Home goes from behind the indentation to 12,
  // from 12 to the line start, and from there back to 12, so repeated calls toggle between the
  // two.
  EXPECT_EQ(doc.HomeSmartPosition(13), 12);
  EXPECT_EQ(doc.HomeSmartPosition(12), 10);
  EXPECT_EQ(doc.HomeSmartPosition(10), 12);
  EXPECT_TRUE(doc.IsBlankLine(3));
  EXPECT_FALSE(doc.IsBlankLine(5));
}

TEST(ColumnTest, TabsAdvanceToTheNextStop) {
  WatchedDocument watched;
  watched.Insert(0, "\tab\n  x\xE4\xB8\xADy\n");
  CSEDocument& doc = *watched.document;
  // The tab fills columns 0 to 3, then 'a' and 'b' take one each, which gives 6.
  EXPECT_EQ(doc.ColumnOfPosition(3), 6);
  EXPECT_EQ(doc.PositionOfColumn(0, 5), 2);
  // A column past the line's text gives the line's end, before its line feed.
  EXPECT_EQ(doc.PositionOfColumn(0, 40), 3);
  // Two spaces, 'x' and the three-byte character make four columns, though they take six bytes.
  EXPECT_EQ(doc.ColumnOfPosition(10), 4);
  EXPECT_EQ(doc.PositionOfColumn(1, 4), 10);
  EXPECT_EQ(doc.PositionOfColumn(5, 1), doc.Length());
  EXPECT_EQ(doc.LineIndentWidth(0), 4);
  EXPECT_EQ(doc.LineIndentWidth(1), 2);
  EXPECT_EQ(doc.IndentEndOf(1), 6);
  EXPECT_EQ(doc.ColumnOfPosition(-1), 0);
}

TEST(IndentTest, IndentationUsesTabsWhenAllowed) {
  WatchedDocument watched;
  watched.Insert(0, " x\n\ny");
  CSEDocument& doc = *watched.document;
  // Width 10 with tab stops every 4 columns becomes two tabs and two spaces.
  doc.SetLineIndentWidth(0, 10);
  EXPECT_EQ(watched.Text(), "\t\t  x\n\ny");
  // A single Undo brings back the old indentation, so the removal and the insertion must form one
  // undo step.
  doc.Undo();
  EXPECT_EQ(watched.Text(), " x\n\ny");
  doc.SetUseTabs(false);
  doc.SetLineIndentWidth(0, 10);
  EXPECT_EQ(watched.Text(), std::string(10, ' ') + "x\n\ny");
}

TEST(IndentTest, IndentLeavesEmptyLinesAndUnindentStopsAtZero) {
  WatchedDocument watched;
  watched.Insert(0, "a\n\n  b");
  CSEDocument& doc = *watched.document;
  doc.SetUseTabs(false);
  // The first number is the bottom line and the second the top one, both included.
  doc.Indent(true, 2, 0);
  EXPECT_EQ(watched.Text(), "    a\n\n      b");
  // Two steps back take "b" from 6 columns to 2 and then to 0, not to -2, while "a" is at 0 after
  // the first and stays there.
  doc.Indent(false, 2, 0);
  doc.Indent(false, 2, 0);
  EXPECT_EQ(watched.Text(), "a\n\nb");
}

class StylingTest : public testing::Test {
 protected:
  void SetUp() override {
    watched.Insert(0, "abcdef");
    // Drops the record of the insertion, so events[0] is the first thing a test causes.
    watched.watcher.events.clear();
  }
  CSEDocument& doc() { return *watched.document; }
  RecordingWatcher& watcher() { return watched.watcher; }
  WatchedDocument watched;
};

TEST_F(StylingTest, StyledRunsAreAnnouncedOnlyWhenTheyChangeSomething) {
  doc().BeginStylingAt(1);
  // The stored style is 7: the 0x100 in the given value is not kept.
  EXPECT_TRUE(doc().StyleNextRun(2, 0x107));
  EXPECT_EQ(doc().Buffer().StyleAt(1), 7);
  EXPECT_EQ(doc().StyledEnd(), 3);
  // Positions 1 and 2 already have style 7, so this call succeeds without a change record. It
  // still moves the styling position on to 3, where the next call carries on without a new
  // BeginStylingAt.
  const int same[] = {7, 7};
  doc().BeginStylingAt(1);
  EXPECT_TRUE(doc().StyleNextFromArray(2, same));
  EXPECT_EQ(doc().StyledEnd(), 3);
  const int mixed[] = {7, 8, 7};
  EXPECT_TRUE(doc().StyleNextFromArray(3, mixed));
  // Three styling calls, two records: the middle call changed nothing.
  ASSERT_EQ(watcher().ChangeFlags(), (std::vector<int>{0x14, 0x14}));
  EXPECT_EQ(watcher().events[0].position, 1);
  EXPECT_EQ(watcher().events[0].length, 2);
  EXPECT_EQ(watcher().events[1].position, 3);
  EXPECT_EQ(watcher().events[1].length, 3);
}

TEST_F(StylingTest, StylingPastTheEndAsserts) {
  AssertionCounter assertions;
  doc().BeginStylingAt(5);
  const int styles[] = {1, 1};
  // Just one character is left at position 5, so the second style has no place. The call asserts
  // once, still applies the first style and still answers true.
  EXPECT_TRUE(doc().StyleNextFromArray(2, styles));
  EXPECT_EQ(assertions.Count(), 1);
  EXPECT_EQ(doc().Buffer().StyleAt(5), 1);
}

TEST_F(StylingTest, StylingRequestsReachWatchersUntilTheTextIsStyled) {
  RecordingWatcher second;
  doc().AddWatcher(&second, 0);
  std::vector<bool> nestedAnswers;
  // Styles from the start up to the requested position, as a lexer would. This raises
  // DocumentChanged, and so the hook below, while StyleUpTo is still running.
  watcher().onStyling = [&](CSEDocument* document, int position) {
    document->BeginStylingAt(0);
    document->StyleNextRun(position, 2);
  };
  // From inside the change notification, a further styling request must not reach the watcher
  // again, and a styling call must be refused. The two answers expected are therefore true and
  // false.
  watcher().onChanged = [&](CSEDocument* document, const CDocChange&) {
    const int before = watcher().Count(WatchedEvent::kStyling);
    document->StyleUpTo(6);
    nestedAnswers.push_back(watcher().Count(WatchedEvent::kStyling) == before);
    nestedAnswers.push_back(document->StyleNextRun(1, 3));
  };
  const int epoch = doc().StyleEpoch();
  doc().StyleUpTo(4);
  EXPECT_EQ(watcher().Count(WatchedEvent::kStyling), 1);
  // The first watcher has already styled up to 4, so the second one is not asked.
  EXPECT_EQ(second.Count(WatchedEvent::kStyling), 0);
  EXPECT_EQ(doc().StyleEpoch(), epoch + 1);
  EXPECT_EQ(nestedAnswers, (std::vector<bool>{true, false}));
  // Position 3 lies within the styled text, so no new request goes out.
  doc().StyleUpTo(3);
  EXPECT_EQ(watcher().Count(WatchedEvent::kStyling), 1);
  // The second watcher is a local variable and the document belongs to the fixture, so it must be
  // taken off before it goes out of scope.
  doc().RemoveWatcher(&second, 0);
  // The hook refers to the local nestedAnswers, which the fixture's watcher outlives.
  watcher().onChanged = nullptr;
}

TEST_F(StylingTest, StyleEpochWrapsAfter20Bits) {
  const int start = doc().StyleEpoch();
  // 0x100000 is 2 to the power of 20, one full round of the counter.
  for (int i = 0; i < 0x100000; ++i) doc().AdvanceStyleEpoch();
  EXPECT_EQ(doc().StyleEpoch(), start);
}

TEST_F(StylingTest, StyleRunEdgeFindsTheRunAroundAPosition) {
  doc().BeginStylingAt(0);
  // "abc" gets style 5 and "def" keeps style 0, so the two runs meet at 3.
  doc().StyleNextRun(3, 5);
  EXPECT_EQ(doc().StyleRunEdge(1, -1, false), 0);
  EXPECT_EQ(doc().StyleRunEdge(1, 1, false), 3);
  EXPECT_EQ(doc().StyleRunEdge(4, -1, false), 3);
  EXPECT_EQ(doc().StyleRunEdge(4, 1, false), 6);
}

// Regression: a backward search that reached position 0 answered position + 1, which drops the
// document's first character from a run that starts the document.
TEST_F(StylingTest, RunStartingTheDocumentKeepsPositionZero) {
  doc().BeginStylingAt(0);
  doc().StyleNextRun(3, 5);
  EXPECT_EQ(doc().StyleRunEdge(2, -1, false), 0);
  EXPECT_EQ(doc().StyleRunEdge(0, -1, true), 0);
  EXPECT_EQ(doc().StyleRunEdge(0, 1, false), 3);
  // A run behind another still starts behind the other's last character.
  EXPECT_EQ(doc().StyleRunEdge(5, -1, false), 3);
}

// A backward search remembers the run it walked; every way the styles or the text change
// afterwards must still give the run as it now stands.
TEST(StyleRunEdgeTest, RememberedRunFollowsEveryChange) {
  WatchedDocument watched;
  CSEDocument& doc = *watched.document;
  watched.Insert(0, "aaaaaaaaaaaaaaaaaaaa");
  // Walks back from 10 to 0 and so leaves a run for the later queries to reuse.
  ASSERT_EQ(doc.StyleRunEdge(10, -1, false), 0);
  EXPECT_EQ(doc.StyleRunEdge(15, -1, false), 0) << "walked on from the remembered run";
  // The text is now 21 long with style 7 at 17, so the run around 19 starts at 18 and the one
  // around 16 still at 0.
  doc.InsertString(18, "b", 1);
  doc.BeginStylingAt(17);
  doc.StyleNextRun(1, 7);
  EXPECT_EQ(doc.StyleRunEdge(19, -1, false), 18) << "changes behind the remembered run";
  EXPECT_EQ(doc.StyleRunEdge(16, -1, false), 0);
  // Removes the styled character and the inserted "b", which makes all styles equal again before
  // the next change.
  doc.DeleteChars(17, 2);
  doc.BeginStylingAt(4);
  doc.StyleNextRun(1, 7);
  EXPECT_EQ(doc.StyleRunEdge(15, -1, false), 5) << "a style set inside the run";
  // The style at 4 moves to 5, and the run behind it to 6.
  doc.InsertString(2, "b", 1);
  EXPECT_EQ(doc.StyleRunEdge(16, -1, false), 6) << "text inserted before the run moves it";
  // Takes away positions 0 to 5, the last of which carried the other style.
  doc.DeleteChars(0, 6);
  EXPECT_EQ(doc.StyleRunEdge(10, -1, false), 0) << "the other style deleted";
  // This write goes past the styling calls, so handing out the pointer has to be enough to forget
  // the remembered run.
  doc.Buffer().StylePointer()[3] = 9;
  EXPECT_EQ(doc.StyleRunEdge(10, -1, false), 4) << "written through the flat pointer";
}

TEST(StyleRunEdgeTest, SingleLineRunsStopAtLineEnds) {
  WatchedDocument watched;
  watched.Insert(0, "ab\ncd");
  // All styles are equal here, so it is just the line feed at 2 that bounds the runs at 2 and 3.
  // Without the single-line flag the search goes on to 0.
  EXPECT_EQ(watched.document->StyleRunEdge(1, 1, true), 2);
  EXPECT_EQ(watched.document->StyleRunEdge(4, -1, true), 3);
  EXPECT_EQ(watched.document->StyleRunEdge(4, -1, false), 0);
}

class FoldTest : public testing::Test {
 protected:
  void SetUp() override {
    watched.Insert(0, "a\nb\nc\nd\ne");
    for (int line : {0, 1, 2, 3, 4}) doc().SetLevel(line, kLevels[line]);
    watched.watcher.events.clear();
  }
  CSEDocument& doc() { return *watched.document; }
  static constexpr int kLevels[] = {SE_FOLD_HEADER_FLAG | 1, 2, 2, 1, 1};
  WatchedDocument watched;
};

TEST_F(FoldTest, BlockEndAndHeaderOfAFold) {
  EXPECT_EQ(doc().FoldBlockEnd(0, -1), 2);
  EXPECT_EQ(doc().FoldHeaderOf(2), 0);
  EXPECT_EQ(doc().FoldHeaderOf(0), -1);
  EXPECT_EQ(doc().FoldHeaderOf(3), -1);
}

TEST_F(FoldTest, TrailingWhiteLinesBelongToTheOuterLevel) {
  doc().SetLevel(0, SE_FOLD_HEADER_FLAG | 2);
  doc().SetLevel(1, 3);
  doc().SetLevel(2, SE_FOLD_WHITE_FLAG | 3);
  EXPECT_EQ(doc().FoldBlockEnd(0, -1), 1);
  doc().SetLevel(3, 2);
  EXPECT_EQ(doc().FoldBlockEnd(0, -1), 2);
}

TEST_F(FoldTest, LevelChangesAreAnnouncedWithBothLevels) {
  // SetLevel returns the level held before; setting the same one again announces nothing.
  EXPECT_EQ(doc().SetLevel(1, 2), 2);
  EXPECT_TRUE(watched.watcher.events.empty());
  EXPECT_EQ(doc().SetLevel(1, 3), 2);
  EXPECT_EQ(doc().SetLevel(9, 3), 0);
  ASSERT_EQ(watched.watcher.ChangeFlags(), (std::vector<int>{0x208}));
  const WatchedEvent& event = watched.watcher.events[0];
  EXPECT_EQ(event.position, 2);
  EXPECT_EQ(event.line, 1);
  EXPECT_EQ(event.value, 3);
}

}  // namespace

}  // namespace velmora
