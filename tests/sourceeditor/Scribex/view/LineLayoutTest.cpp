// Laying out lines on the fixed-advance surface: positions, tabs, control bytes, invalid UTF-8,
// wrapping, the caches, the segments drawn, and wrapping a whole document in idle steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "view/breakfinder.h"
#include "view/linelayout.h"
#include "view/positioncache.h"

namespace velmora {

namespace {

// Styles 10 and 11 share the default font; 20 to 23 have fonts of their own whose characters
// are 6, 7, 40 and 8 pixels wide.
constexpr int kSame1 = 10;
constexpr int kSame2 = 11;
constexpr int kSix = 20;
constexpr int kSeven = 21;
constexpr int kWide = 22;

class LineLayoutTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // A reference, so the style changes below reach the editor's own settings and not a copy.
    CViewStyle& vs = Editor().viewSettings;
    const struct {
      int style;
      int points;
    } sized[] = {{kSix, 9}, {kSeven, 11}, {kWide, 60}};
    for (const auto& s : sized) {
      // The other face name separates these styles from the default font. The sizes 9, 11 and 60
      // then lead to the widths of 6, 7 and 40 pixels that the tables below count on.
      vs.InternFaceName(s.style, "Other Face");
      vs.StyleAt(s.style)->size = s.points;
    }
    // The style fields were written directly, so the metrics are discarded and built again before
    // a layout reads them.
    Editor().ResetStyleMetrics();
    Editor().EnsureStyleMetrics();
  }

  // The text, styled run by run: (length, style) pairs.
  void SetStyledText(const std::string& text, const std::vector<std::pair<int, int>>& runs = {}) {
    SetText(text);
    // Styling starts at 0 and each run continues where the one before ended. Text after the last
    // run, or all of it when no runs are given, keeps the style it had after SetText.
    Doc().BeginStylingAt(0);
    for (const auto& [length, style] : runs) Doc().StyleNextRun(length, style);
  }

  // The lease is returned with the layout built, and the layout may be read only while that lease
  // lives. Calls such as Positions(*Layout(0)) are fine because the temporary lasts to the end of
  // the full expression and the result is a copy.
  CLineLayoutLease Layout(int line, int width = SE_NO_WRAP) {
    CSEDC surface;
    Editor().WindowSurface(surface);
    CLineLayoutLease layout = Editor().LeaseLayout(line);
    Editor().BuildLineLayout(line, surface, Editor().viewSettings, layout.Get(), width);
    return layout;
  }

  // There is one more position than there are characters: the last entry is the right edge of the
  // line.
  static std::vector<int> Positions(const CLineLayout& layout) {
    return {layout.positions.get(), layout.positions.get() + layout.charCount + 1};
  }

  // Lists the row starts only. SubLineStart(subLineCount) would give the end of the last row,
  // which the wrap test uses as its closing bound.
  static std::vector<int> SubLineStarts(const CLineLayout& layout) {
    std::vector<int> starts;
    for (int k = 0; k < layout.subLineCount; ++k) starts.push_back(layout.SubLineStart(k));
    return starts;
  }
};

// Positions are listed per byte, followed by the right edge. A glyph of 0 draws control bytes as
// their mnemonics; any other value is the character drawn in their place.
struct PositionCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, int>> runs;
  bool utf8;
  int glyph;
  std::vector<int> positions;
};

class LayoutPositionTest : public LineLayoutTest, public testing::WithParamInterface<PositionCase> {};

TEST_P(LayoutPositionTest, CharactersStartWhereTheLayoutSays) {
  const PositionCase& c = GetParam();
  // The code page and the glyph are set before the text is laid out, since both decide how its
  // bytes are measured.
  if (c.utf8) Doc().SetCodePage(SE_CP_UTF8);
  Editor().controlCharGlyph = c.glyph;
  SetStyledText(c.text, c.runs);
  const CLineLayoutLease layout = Layout(0);
  EXPECT_EQ(Positions(*layout), c.positions);
  // A finished layout reaches this state even when no wrap width is given.
  EXPECT_EQ(layout->validity, SE_LAYOUT_WRAPPED);
}

// Tab stops lie 32 pixels apart. Five 6-pixel characters end at 30, too close to 32, so the tab
// runs on to 64; four 7-pixel ones end at 28 and the tab stops at 32. Byte 0x01 takes three
// letters plus three pixels, 3 * 8 + 3 = 27, so the b starts at 35. The invalid 0xFF takes two hex
// digits, 2 * 8 + 3 = 19. The trail bytes of a UTF-8 character carry its right edge, 16.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutPositionTest,
    testing::Values(PositionCase{"StyleChangeAtEveryCharacter",
                                 "abcd",
                                 {{1, kSame1}, {1, kSame2}, {1, kSame1}, {1, kSame2}},
                                 false,
                                 0,
                                 {0, 8, 16, 24, 32}},
                    PositionCase{"TabAtTheLineStartGoesToTheFirstStop", "\tx", {}, false, 0, {0, 32, 40}},
                    PositionCase{"TabTwoPixelsBeforeAStopGoesToTheNext",
                                 "aaaaa\tx",
                                 {{5, kSix}},
                                 false,
                                 0,
                                 {0, 6, 12, 18, 24, 30, 64, 72}},
                    PositionCase{"TabOnePixelBeforeAStopGoesToTheNext",
                                 "baaaa\tx",
                                 {{1, kSeven}, {4, kSix}},
                                 false,
                                 0,
                                 {0, 7, 13, 19, 25, 31, 64, 72}},
                    PositionCase{"TabFourPixelsBeforeAStopEndsThere",
                                 "aaaa\tx",
                                 {{4, kSeven}},
                                 false,
                                 0,
                                 {0, 7, 14, 21, 28, 32, 40}},
                    PositionCase{"ControlByteIsItsMnemonicPlusThree",
                                 "a\x01"
                                 "b",
                                 {},
                                 false,
                                 0,
                                 {0, 8, 35, 43}},
                    PositionCase{"ControlByteWithASymbolIsOneCharacter",
                                 "a\x01"
                                 "b",
                                 {},
                                 false,
                                 '*',
                                 {0, 8, 16, 24}},
                    PositionCase{"InvalidUtf8ByteIsItsHexValuePlusThree",
                                 "a\xFF"
                                 "b",
                                 {},
                                 true,
                                 0,
                                 {0, 8, 27, 35}},
                    PositionCase{"Utf8CharacterTakesOneCell",
                                 "a\xE4\xB8\xAD"
                                 "b",
                                 {},
                                 true,
                                 0,
                                 {0, 8, 16, 16, 16, 24}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST_F(LineLayoutTest, AnInvisibleStyleIsLaidOutWithNoWidth) {
  Editor().viewSettings.StyleAt(30)->visible = 0;
  // The two hidden characters add nothing, so the d starts at 8, the same position as the b.
  SetStyledText("abcd", {{1, 0}, {2, 30}, {1, 0}});
  EXPECT_EQ(Positions(*Layout(0)), (std::vector<int>{0, 8, 8, 8, 16}));
}

TEST_F(LineLayoutTest, ATabWithASpaceOfNoWidthStillAdvances) {
  // A font that measures a space as 0 made the tab stop divide by zero.
  SetText("\tx");
  CViewStyle& vs = Editor().viewSettings;
  vs.spaceWidth = 0;
  CSEDC surface;
  Editor().WindowSurface(surface);
  CLineLayoutLease layout = Editor().LeaseLayout(0);
  Editor().BuildLineLayout(0, surface, vs, layout.Get(), SE_NO_WRAP);
  // Only the advance itself is required, not a certain width. The x must still follow at its
  // normal width.
  EXPECT_GT(layout->positions[1], 0);
  EXPECT_EQ(layout->positions[2], layout->positions[1] + kAdvance);
}

struct WrapCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, int>> runs;
  int mode;
  int width;
  std::vector<int> starts;
};

class LayoutWrapTest : public LineLayoutTest, public testing::WithParamInterface<WrapCase> {};

// Asking for SubLineStart(k + 1) on the last row gives the end of the line, so the loop also
// proves that the last row holds at least one character.
TEST_P(LayoutWrapTest, SubLinesStartWhereTheRuleBreaks) {
  const WrapCase& c = GetParam();
  Editor().lineWrapping = c.mode;
  SetStyledText(c.text, c.runs);
  const CLineLayoutLease layout = Layout(0, c.width);
  EXPECT_EQ(SubLineStarts(*layout), c.starts);
  for (int k = 0; k < layout->subLineCount; ++k) {
    EXPECT_LT(layout->SubLineStart(k), layout->SubLineStart(k + 1)) << "sub-line " << k << " is empty";
  }
}

// In word mode a row has to stay narrower than the width: four characters take 32 pixels, which
// fit in 33 but not in 32. At 24, three would fill the width exactly, so each row gets two. A
// 40-pixel character in a width of 20 still gets a row of its own, or wrapping could never move
// past it.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutWrapTest,
    testing::Values(
        WrapCase{"LineExactlyAtTheWidthIsWrapped", "abcd", {}, SE_WRAP_WORD, 32, {0, 3}},
        WrapCase{"LineNarrowerThanTheWidthIsOneRow", "abcd", {}, SE_WRAP_WORD, 33, {0}},
        WrapCase{"WordsBreakAfterBlanks", "ab cd ef", {}, SE_WRAP_WORD, 40, {0, 3, 6}},
        WrapCase{
            "WideCharacterIsAloneOnItsRow", "aWb", {{1, 0}, {1, kWide}, {1, 0}}, SE_WRAP_WORD, 20, {0, 1, 2}},
        WrapCase{"WordWithoutBreaksBreaksAnywhere", "abcdefgh", {}, SE_WRAP_WORD, 24, {0, 2, 4, 6}},
        WrapCase{"CharacterModeBreaksBetweenCharacters", "abcdef", {}, SE_WRAP_CHAR, 25, {0, 2, 4}},
        WrapCase{"NoWrapWidthIsOneRow", "abcdefgh", {}, SE_WRAP_WORD, SE_NO_WRAP, {0}},
        WrapCase{"WidthBelowTwentyCountsAsTwenty", "abcdef", {}, SE_WRAP_WORD, 5, {0, 2, 4}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(LineLayoutTest, ContinuationRowsIndentOneCharacterWithTheStartSignAndNoIndent) {
  // The sign needs room at the start of a row. With a configured indent of 0 the effective indent
  // becomes one character, while the configured value stays as it was.
  Editor().SetWrapSigns(SE_WRAP_SIGN_START);
  EXPECT_EQ(Editor().continuationIndent, 0);
  EXPECT_EQ(Editor().effectiveContinuationIndent, 1);
  Editor().lineWrapping = SE_WRAP_WORD;
  SetText("abcdefghij");
  CLineLayoutLease layout = Layout(0, 40);
  // The first row holds four characters, the next ones three after their indent.
  EXPECT_EQ(SubLineStarts(*layout), (std::vector<int>{0, 4, 7}));
  // The lease is given back before the editor is asked for positions on the same line.
  layout.Reset();
  // The helper passed the width as an argument, but the editor's own queries take it from this
  // field. Position 4 opens the second row, so its x includes the indent of one character.
  Editor().wrapPixelWidth = 40;
  EXPECT_EQ(Editor().ClientPointOf(4).x, kMargins + kAdvance);
  EXPECT_EQ(Editor().ClientPointOf(5).x, kMargins + 2 * kAdvance);
}

TEST_F(LineLayoutTest, TheEndSignTakesOneCharacterFromTheWidth) {
  Editor().SetWrapSigns(SE_WRAP_SIGN_END);
  Editor().lineWrapping = SE_WRAP_WORD;
  SetText("abcdefghij");
  // The sign takes 8 of the 48 pixels. Five characters would fill the remaining 40 exactly, so
  // each full row holds four.
  EXPECT_EQ(SubLineStarts(*Layout(0, 48)), (std::vector<int>{0, 4, 8}));
}

TEST_F(LineLayoutTest, AnUnchangedLineIsRecheckedNotMeasuredAgain) {
  // Case forcing: a forced line that rechecked against another mapping would be measured again.
  Editor().viewSettings.StyleAt(kSame1)->caseForce = 1;
  SetStyledText("abc xyz", {{7, kSame1}});
  // Without slots no measurement can be answered from the position cache, so measuring the line a
  // second time would show in the count.
  Editor().positionCache.Resize(0);
  const int before = Editor().positionCache.Measurements();
  // The page level keeps the layout between the two leases; the recheck needs the earlier result
  // to compare with.
  Editor().layoutStore.ChangeLevel(SE_CACHE_PAGE);
  CLineLayoutLease layout = Layout(0);
  // The layout stores the characters after case forcing, so a recheck has to force the document's
  // text in the same way before comparing.
  EXPECT_EQ(std::string(layout->chars.get()), "ABC XYZ");
  layout.Reset();
  const int measured = Editor().positionCache.Measurements();
  EXPECT_GT(measured, before);
  // The text and styles are unchanged, so the next build lifts the layout from recheck back to
  // wrapped and keeps its positions without touching the surface.
  Editor().layoutStore.LowerValidity(SE_LAYOUT_RECHECK);
  layout = Layout(0);
  EXPECT_EQ(layout->validity, SE_LAYOUT_WRAPPED);
  EXPECT_EQ(Editor().positionCache.Measurements(), measured);
}

TEST_F(LineLayoutTest, WithoutPositionCacheSlotsEveryRunIsMeasured) {
  SetText("abc abc");
  Editor().positionCache.Resize(0);
  for (int round = 1; round <= 3; ++round) {
    const int before = Editor().positionCache.Measurements();
    // Lowering to invalid rules out the recheck shortcut, so each round has to measure. The text
    // is one run in one style, hence exactly one measurement.
    Editor().layoutStore.LowerValidity(SE_LAYOUT_INVALID);
    Layout(0);
    EXPECT_EQ(Editor().positionCache.Measurements() - before, 1) << "round " << round;
  }
}

TEST_F(LineLayoutTest, RepeatedRunsAreMeasuredOnce) {
  // The third run repeats the first in text and style and is answered from the cache. The middle
  // run has the same text and font but another style number, so it counts as a second measurement.
  SetStyledText("abcabcabc", {{3, kSame1}, {3, kSame2}, {3, kSame1}});
  Editor().positionCache.Flush();
  const int before = Editor().positionCache.Measurements();
  EXPECT_EQ(Positions(*Layout(0)).back(), 9 * kAdvance);
  EXPECT_EQ(Editor().positionCache.Measurements() - before, 2);
}

TEST(PositionCacheTest, RunsBeyondSixteenBitsAreMeasuredButNotKept) {
  // Positions are kept as 16-bit values: 18 characters of 2,000 pixels came back wrong.
  CFixedSurface wide(2000);
  CSEDC surface(&wide);
  CViewStyle style;
  CPositionCache cache;
  const char text[] = "abcdefghijklmnopqr";
  std::vector<int> positions(18);
  for (int round = 0; round < 2; ++round) {
    cache.MeasureSegment(surface, style, 0, text, 18, positions.data());
    // These positions are right edges, one per character, with no leading 0 as in a line layout.
    // The eighteenth is 18 * 2000 = 36000, above the signed 16-bit maximum of 32767.
    EXPECT_EQ(positions[0], 2000);
    EXPECT_EQ(positions[17], 36000);
  }
  // One measurement for each round: the second was not answered from the cache.
  EXPECT_EQ(cache.Measurements(), 2);
}

TEST(PositionCacheTest, ShortRunsAreKeptAndLongOnesNot) {
  CFixedSurface fixed(8);
  CSEDC surface(&fixed);
  CViewStyle style;
  CPositionCache cache;
  // The two lengths lie on either side of the limit: 29 characters are kept, 30 are not.
  const std::string shortRun(29, 'x');
  const std::string longRun(30, 'y');
  std::vector<int> positions(30);
  for (int round = 0; round < 2; ++round) {
    cache.MeasureSegment(surface, style, 3, shortRun.data(), 29, positions.data());
    cache.MeasureSegment(surface, style, 3, longRun.data(), 30, positions.data());
  }
  // The first round measures both runs and the second only the long one: 2 + 1 = 3.
  EXPECT_EQ(cache.Measurements(), 3);
  // The same bytes in another style are another run.
  cache.MeasureSegment(surface, style, 4, shortRun.data(), 29, positions.data());
  EXPECT_EQ(cache.Measurements(), 4);
  cache.Flush();
  cache.MeasureSegment(surface, style, 3, shortRun.data(), 29, positions.data());
  EXPECT_EQ(cache.Measurements(), 5);
}

TEST(LineLayoutCacheTest, APageCacheOfFewerThanTwoSlotsLendsLayoutsOfTheirOwn) {
  CLineLayoutCache cache;
  cache.ChangeLevel(SE_CACHE_PAGE);
  // The arguments in order are the line, the caret line, the characters to make room for, the
  // style clock, the rows on a page and the lines in the document. A page of 0 rows leaves a
  // single slot.
  CLineLayout* layout = cache.Acquire(3, 0, 10, 0, 0, 20);
  EXPECT_EQ(cache.SlotCount(), 1);
  // A layout with inCache 0 belongs to no slot. It is still handed back through Release, like one
  // that does.
  EXPECT_EQ(layout->inCache, 0);
  cache.Release(layout);
  CLineLayout* caretLine = cache.Acquire(0, 0, 10, 0, 0, 20);
  EXPECT_EQ(caretLine->inCache, 0);
  cache.Release(caretLine);
}

TEST(LineLayoutCacheTest, LayoutsAreKeptPerLevelAndStyleClock) {
  CLineLayoutCache cache;
  cache.ChangeLevel(SE_CACHE_PAGE);
  CLineLayout* first = cache.Acquire(5, 0, 10, 7, 10, 100);
  EXPECT_EQ(first->inCache, 1);
  // Set by hand in place of a real build, so that the later drop to recheck can be told from a
  // layout that was never valid.
  first->validity = SE_LAYOUT_WRAPPED;
  cache.Release(first);
  // The same line comes back from its slot; a new style clock asks for a recheck.
  CLineLayout* again = cache.Acquire(5, 0, 10, 8, 10, 100);
  // The same object comes back: a changed style clock lowers its validity but does not replace it.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->validity, SE_LAYOUT_RECHECK);
  cache.Release(again);
  // Longer text than the layout holds replaces it.
  CLineLayout* longer = cache.Acquire(5, 0, 50, 8, 10, 100);
  EXPECT_GE(longer->capacity, 50);
  // A replacement has nothing to recheck against and must be built from the start. The pointers
  // taken earlier for this line should not be used after this.
  EXPECT_EQ(longer->validity, SE_LAYOUT_INVALID);
  cache.Release(longer);
  cache.ChangeLevel(SE_CACHE_DOCUMENT);
  CLineLayout* whole = cache.Acquire(99, 0, 10, 8, 10, 100);
  EXPECT_EQ(cache.SlotCount(), 100);
  cache.Release(whole);
}

// ---- Segments drawn

std::vector<std::pair<int, int>> SubLineSegments(const CLineLayout& layout, int start, int end, bool utf8) {
  // Breaks are positions in the whole line, not relative to the row. FirstBreak has to come before
  // the first NextBreak, and each segment is a half-open pair that starts where the one before
  // ended.
  CBreakFinder breaks(layout, start, end, 0, utf8, 0);
  std::vector<std::pair<int, int>> segments;
  for (int i = breaks.FirstBreak(), next = breaks.NextBreak(); i < end; i = next, next = breaks.NextBreak())
    segments.emplace_back(i, next);
  return segments;
}

// Covers the whole line. The left argument is the x where the visible area begins, so segments
// before it may be left out.
std::vector<std::pair<int, int>> Segments(const CLineLayout& layout, int lineStart, bool utf8, int left = 0) {
  CBreakFinder breaks(layout, 0, layout.charCount, lineStart, utf8, left);
  std::vector<std::pair<int, int>> segments;
  for (int i = breaks.FirstBreak(), next = breaks.NextBreak(); i < layout.charCount;
       i = next, next = breaks.NextBreak())
    segments.emplace_back(i, next);
  return segments;
}

TEST_F(LineLayoutTest, SegmentsBreakAtStylesControlBytesAndTheSelection) {
  // The tab is at 2, and style 0 covers it and "cdef". With the left edge at 50, which falls
  // within the e at 48, the first segment is still the tab, because the nearest style boundary to
  // the left is at 2.
  SetStyledText("ab\tcdef", {{2, kSame1}, {5, 0}});
  CLineLayoutLease layout = Layout(0);
  using Pairs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Segments(*layout, 0, false), (Pairs{{0, 2}, {2, 3}, {3, 7}}));
  // The selection is written straight into the layout, so nothing is measured again. It adds
  // breaks at 4 and 6 and splits "cdef" into three.
  layout->selStart = 4;
  layout->selEnd = 6;
  EXPECT_EQ(Segments(*layout, 0, false), (Pairs{{0, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 7}}));
  // Drawing starts at the style boundary left of the visible area.
  EXPECT_EQ(Segments(*layout, 0, false, 50).front(), (std::pair{2, 3}));
}

TEST_F(LineLayoutTest, LongRunsAreDrawnInPiecesOfAboutAHundred) {
  std::string text;
  while (text.size() < 700) text += "word ";
  SetText(text);
  const CLineLayoutLease layout = Layout(0);
  const auto segments = Segments(*layout, 0, false);
  // The run has 700 characters in a single style, so with pieces of at most 105 there must be at
  // least seven.
  ASSERT_GT(segments.size(), 5u);
  int covered = 0;
  for (const auto& [from, to] : segments) {
    // Each piece starts where the last one ended, so no text is skipped or drawn twice.
    EXPECT_EQ(from, covered);
    EXPECT_LE(to - from, 105);
    // A piece ends after a blank.
    if (to < layout->charCount) {
      EXPECT_EQ(layout->chars[static_cast<size_t>(to) - 1], ' ');
    }
    covered = to;
  }
  EXPECT_EQ(covered, layout->charCount);
}

TEST_F(LineLayoutTest, PiecesOfALongUtf8RunNeverSplitACharacter) {
  Doc().SetCodePage(SE_CP_UTF8);
  std::string text;
  while (text.size() < 900) text += "\xE4\xB8\xAD";
  SetText(text);
  const CLineLayoutLease layout = Layout(0);
  // The text is 300 characters of three bytes with no blank to break at, so every piece has to
  // start at a multiple of 3.
  const auto segments = Segments(*layout, 0, true);
  ASSERT_GT(segments.size(), 2u);
  for (const auto& [from, to] : segments) EXPECT_EQ(from % 3, 0) << "piece from " << from;
}

TEST_F(LineLayoutTest, AnInvalidByteIsASegmentOfItsOwn) {
  Doc().SetCodePage(SE_CP_UTF8);
  SetText(
      "ab\xFF"
      "cd");
  using Pairs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Segments(*Layout(0), 0, true), (Pairs{{0, 2}, {2, 3}, {3, 5}}));
}

// More breaks than the finder first makes room for: each invalid byte still stands alone.
TEST_F(LineLayoutTest, ManyInvalidBytesAreEachASegmentOfTheirOwn) {
  Doc().SetCodePage(SE_CP_UTF8);
  std::string text;
  // Nine letters, a to i, each followed by an invalid byte, make 18 bytes. The closing j makes 19,
  // and each byte is a segment of its own.
  for (char letter = 'a'; letter < 'j'; ++letter) text += std::string{letter, '\xFF'};
  SetText(text + "j");
  const auto segments = Segments(*Layout(0), 0, true);
  ASSERT_EQ(segments.size(), 19u);
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(segments[i], (std::pair<int, int>(static_cast<int>(i), static_cast<int>(i) + 1)));
  }
}

TEST_F(LineLayoutTest, ASubLineBreaksAtItsOwnInvalidBytesOnly) {
  Doc().SetCodePage(SE_CP_UTF8);
  // Offsets: 0xFF is at 2, the three-byte character at 5 to 7, e at 8, 0xFE at 9, "fg" at 10 and
  // 11, the stray 0xB8 at 12 and h at 13.
  SetText(
      "ab\xFF"
      "cd\xE4\xB8\xAD"
      "e\xFE"
      "fg\xB8"
      "h");
  const CLineLayoutLease layout = Layout(0);
  using Pairs = std::vector<std::pair<int, int>>;
  // Only the invalid byte at 9 lies in this row. Those at 2 and 12 are outside it and add no
  // breaks.
  EXPECT_EQ(SubLineSegments(*layout, 5, 12, true), (Pairs{{5, 9}, {9, 10}, {10, 12}}));
  // A trail byte that starts a sub-line belongs to the character before it.
  EXPECT_EQ(SubLineSegments(*layout, 6, 9, true), (Pairs{{6, 9}}));
  // This trail byte follows the g and completes no character, so it stands alone even at the start
  // of a row.
  EXPECT_EQ(SubLineSegments(*layout, 12, 14, true), (Pairs{{12, 13}, {13, 14}}));
}

// ---- Measuring queries

TEST_F(LineLayoutTest, MeasuringQueriesAnswerOneForWhatTheyCannotMeasure) {
  EXPECT_EQ(Editor().MeasureStyledText(0, "abc"), 3 * kAdvance);
  // 256 is one past the last style number, so there is no font to measure with.
  EXPECT_EQ(Editor().MeasureStyledText(256, "abc"), 1);
  EXPECT_EQ(Editor().MeasureStyledText(0, ""), 1);
  EXPECT_EQ(Editor().MeasureStyledText(0, nullptr), 1);
  SetText("abcdefghij");
  EXPECT_EQ(Editor().RowCountOfLine(0), 1);
  Editor().lineWrapping = SE_WRAP_WORD;
  Editor().wrapPixelWidth = 40;
  // Rows start at 0, 4 and 8, since five characters would fill the 40 pixels exactly.
  EXPECT_EQ(Editor().RowCountOfLine(0), 3);
  EXPECT_EQ(Editor().DisplayLineEdge(5, true), 4);
  // The end of a row that continues is its last position, 7, because 8 already belongs to the next
  // row. The last row has no successor and ends at 10, the end of the text.
  EXPECT_EQ(Editor().DisplayLineEdge(5, false), 7);
  EXPECT_EQ(Editor().DisplayLineEdge(9, false), 10);
  // At a break the later row wins.
  EXPECT_EQ(Editor().DisplayLineEdge(4, true), 4);
  Editor().MeasureWith(nullptr);
  EXPECT_GT(Editor().MeasureStyledText(0, "abc"), 1);
}

TEST_F(LineLayoutTest, WithoutASurfaceTheQueriesAnswerOne) {
  struct CUnattached : CTestEditor {
    using CTestEditor::CTestEditor;
    // Attaching nothing leaves the surface empty, so every measuring query has to take its
    // fallback.
    void AttachWindowSurface(CSEDC&) override {}
  };
  CUnattached bare(m_host);
  bare.SetText("abcdefghij");
  bare.lineWrapping = SE_WRAP_WORD;
  bare.wrapPixelWidth = 40;
  EXPECT_EQ(bare.RowCountOfLine(0), 1);
  EXPECT_EQ(bare.MeasureStyledText(0, "abc"), 1);
  // Without a layout to consult, this query gives back the position it was asked about, not 1.
  EXPECT_EQ(bare.DisplayLineEdge(5, true), 5);
}

// ---- Wrapping the document

class DocumentWrapTest : public EditorFixture {
 protected:
  DocumentWrapTest() : EditorFixture(400, 160) {}
};

TEST_F(DocumentWrapTest, IdleStepsWrapLinesOnScreenPlusAHundredAndKeepTheTopLine) {
  std::string text;
  // Sixty characters of 8 pixels are 480 wide, more than one row holds. The final newline adds an
  // empty line, so the document has 1001.
  for (int line = 0; line < 1000; ++line) text += std::string(60, 'a' + line % 26) + "\n";
  SetText(text);
  Editor().ScrollToLine(300, true);
  ASSERT_EQ(Editor().firstRowShown, 300);
  Editor().SetLineWrapping(SE_WRAP_WORD);
  EXPECT_TRUE(Editor().idleTimerOn);
  // One idle step handles the lines that fit on the screen and a hundred more.
  const int perStep = Editor().CountWholeRows(false) + 100;
  int steps = 0;
  int expectedFirst = 0;
  // Idle returns true while lines are left to wrap. The call that finishes the work returns false
  // and is not counted, hence steps + 1 below.
  while (Editor().Idle()) {
    ++steps;
    expectedFirst += perStep;
    EXPECT_EQ(Editor().pendingWrapFirst, expectedFirst);
    EXPECT_EQ(Editor().rowMap.DocLineOfRow(Editor().firstRowShown), 300) << "step " << steps;
    EXPECT_EQ(Editor().firstRowShown, Editor().rowMap.RowOfDocLine(300)) << "step " << steps;
  }
  // The 1001 lines divided by the step size, rounded up.
  EXPECT_EQ(steps + 1, (1001 + perStep - 1) / perStep);
  EXPECT_EQ(Editor().pendingWrapFirst, SE_NO_WRAP);
  // 60 characters in a text width of 382 pixels take two rows each.
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 2 * 1000 + 1);
  // The 300 lines above the top line take two rows each.
  EXPECT_EQ(Editor().firstRowShown, 600);
}

TEST_F(DocumentWrapTest, WithoutAnIdleTimerTheWholeDocumentIsWrappedAtOnce) {
  std::string text;
  for (int line = 0; line < 300; ++line) text += std::string(60, 'x') + "\n";
  SetText(text);
  // Cleared before wrapping is switched on, so that no idle steps are relied on and the explicit
  // call below does all the work.
  Editor().idleTimerAllowed = false;
  Editor().SetLineWrapping(SE_WRAP_WORD);
  EXPECT_TRUE(Editor().WrapPendingLines(false, -1));
  // Three hundred lines of two rows, plus the empty last line.
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 601);
  EXPECT_EQ(Editor().pendingWrapFirst, SE_NO_WRAP);
  // Switching wrapping off makes every line one row again.
  Editor().SetLineWrapping(SE_WRAP_NONE);
  EXPECT_TRUE(Editor().WrapPendingLines(false, -1));
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 301);
  EXPECT_EQ(Editor().wrapPixelWidth, SE_NO_WRAP);
}

TEST_F(DocumentWrapTest, TypingRewrapsOnlyTheChangedLines) {
  std::string text;
  for (int line = 0; line < 300; ++line) text += "short\n";
  SetText(text);
  Editor().SetLineWrapping(SE_WRAP_WORD);
  // Finishes the first wrapping, so that the pending range seen after the insertion comes from the
  // edit alone.
  while (Editor().Idle()) {
  }
  Doc().InsertString(Doc().LineStart(10), std::string(60, 'y').c_str(), 60);
  EXPECT_EQ(Editor().pendingWrapFirst, 10);
  EXPECT_EQ(Editor().pendingWrapLast, 11);
  EXPECT_FALSE(Editor().Idle());
  EXPECT_EQ(Editor().rowMap.DisplayLinesOf(10), 2);
  EXPECT_EQ(Editor().rowMap.DisplayLineCount(), 302);
}

TEST_F(DocumentWrapTest, ANarrowerWindowMarksEveryLineForWrapping) {
  SetText("one\ntwo");
  Editor().SetLineWrapping(SE_WRAP_WORD);
  while (Editor().Idle()) {
  }
  // Clears what the earlier steps invalidated, so that anything recorded below comes from the new
  // size.
  Editor().invalidated.clear();
  Editor().ClientSizeChanged(300, 160);
  EXPECT_EQ(Editor().pendingWrapFirst, 0);
  EXPECT_FALSE(Editor().invalidated.empty());
}

}  // namespace

}  // namespace velmora
