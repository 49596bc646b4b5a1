// A host is outside input: messages with the numbers a careless or hostile host may send get
// the Part's answer or a refusal. No overflow (the sanitizer build stops on one), no walk
// to the end of the number range, no allocation the text cannot use, and the editor goes on
// working with its selection within the text.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>

#include "WindowFixture.h"

namespace velmora {
namespace {

// Sends editor messages with numbers from the ends of the int range and checks the answer, the
// stored value or the text afterwards. Every test starts from kText, and many finish with
// ExpectWorking, which paints, checks the selection and replaces the text. ExtremeNumbersTest runs
// one message for each row through four pairs of extremes; the tests after it pin down the exact
// limits and clamped results. Assertions raised on the way are counted as expected in TearDown.
constexpr const char* kText = "ab\r\ncd\r\n\xE4\xB8\xAD x\r\nlast";
// Level of the outermost lines. The header flag is or-ed onto it, and a line at kFoldBase + 1 lies
// inside the header above it.
constexpr int kFoldBase = 0x400;

class HostileNumbersTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The expected numbers below rest on this layout: lines start at bytes 0, 4, 8 and 15, the
    // character in the third line takes three bytes, and the length is 19.
    SetText(kText);
  }
  void TearDown() override {
    // The parameter checks report what they refuse; that is their part here.
    m_expectedAssertions = m_assertions.Count();
    WindowFixture::TearDown();
  }
  // The editor still shows, edits and keeps its selection within the text.
  void ExpectWorking() {
    // Rendering the widget runs the paint code with whatever settings the test left behind; the
    // picture itself does not matter.
    static_cast<void>(Widget()->grab());
    const int length = static_cast<int>(Send(EDM_GET_LENGTH));
    EXPECT_TRUE(Editor().caretPos >= 0 && Editor().caretPos <= length) << Editor().caretPos;
    EXPECT_TRUE(Editor().anchor >= 0 && Editor().anchor <= length) << Editor().anchor;
    // This overwrites the document, so a test has to compare its own text before it calls
    // ExpectWorking.
    SetText("still");
    EXPECT_EQ(Text(), "still");
  }
};

struct ExtremeCase {
  const char* name;
  UINT message;
};

class ExtremeNumbersTest : public HostileNumbersTest, public testing::WithParamInterface<ExtremeCase> {};

TEST_P(ExtremeNumbersTest, LeaveAWorkingEditor) {
  Send(EDM_STORE_FOLD_LEVEL, 0, static_cast<LPARAM>(kFoldBase | SE_FOLD_HEADER_FLAG));
  Send(EDM_STORE_FOLD_LEVEL, 1, static_cast<LPARAM>(kFoldBase + 1));
  const std::pair<int, int> kExtremes[] = {
      {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
  // Nothing is reset between the pairs: each one meets the state the earlier ones left, which also
  // covers going from one extreme straight to the other.
  for (const auto& [w, l] : kExtremes) {
    // Widening through intptr_t keeps the sign, so INT_MIN arrives as the same negative number and
    // not as a large positive one.
    Send(GetParam().message, static_cast<WPARAM>(static_cast<intptr_t>(w)), static_cast<LPARAM>(l));
    static_cast<void>(Widget()->grab());
    // What the setting steers: the caret and a line brought into view.
    Send(EDM_CARET_TO_DOC_END);
    Send(EDM_REVEAL_LINE_BY_RULE, 0);
  }
  ExpectWorking();
}

// Both parameters of a row's message receive the extremes, so only messages that take plain
// numbers belong here; one that reads a parameter as a pointer would follow a wild address. The
// names become part of the test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Messages, ExtremeNumbersTest,
                         testing::Values(ExtremeCase{"PositionAtPoint", EDM_POSITION_AT_POINT},
                                         ExtremeCase{"PositionAtPointStrict", EDM_POSITION_AT_POINT_STRICT},
                                         ExtremeCase{"ApplyStyleRun", EDM_APPLY_STYLE_RUN},
                                         ExtremeCase{"BeginStylingAt", EDM_BEGIN_STYLING_AT},
                                         ExtremeCase{"SetPerLineValue", EDM_SET_PER_LINE_VALUE},
                                         ExtremeCase{"SetIndentStep", EDM_SET_INDENT_STEP},
                                         ExtremeCase{"SetLineIndentWidth", EDM_SET_LINE_INDENT_WIDTH},
                                         ExtremeCase{"SetLitGuideColumn", EDM_SET_LIT_GUIDE_COLUMN},
                                         ExtremeCase{"LineScroll", EDM_LINE_SCROLL},
                                         ExtremeCase{"RevealLineByRule", EDM_REVEAL_LINE_BY_RULE},
                                         ExtremeCase{"RevealLine", EDM_REVEAL_LINE},
                                         ExtremeCase{"SetTabColumns", EDM_SET_TAB_COLUMNS},
                                         ExtremeCase{"ShowBracePair", EDM_SHOW_BRACE_PAIR},
                                         ExtremeCase{"ShowUnpairedBrace", EDM_SHOW_UNPAIRED_BRACE},
                                         ExtremeCase{"SetZoom", EDM_SET_ZOOM},
                                         ExtremeCase{"SetStylePointSize", EDM_SET_STYLE_POINT_SIZE},
                                         ExtremeCase{"SetHorizontalShift", EDM_SET_HORIZONTAL_SHIFT},
                                         ExtremeCase{"SetScrollableWidth", EDM_SET_SCROLLABLE_WIDTH},
                                         ExtremeCase{"SetContinuationIndent", EDM_SET_CONTINUATION_INDENT},
                                         ExtremeCase{"SetLongLineColumn", EDM_SET_LONG_LINE_COLUMN},
                                         ExtremeCase{"SetCaretScrollRuleX", EDM_SET_CARET_SCROLL_RULE_X},
                                         ExtremeCase{"SetCaretScrollRuleY", EDM_SET_CARET_SCROLL_RULE_Y},
                                         ExtremeCase{"SetCaretScrollRules", EDM_SET_CARET_SCROLL_RULES},
                                         ExtremeCase{"SetRevealScrollRule", EDM_SET_REVEAL_SCROLL_RULE},
                                         ExtremeCase{"PrevCharPosition", EDM_PREV_CHAR_POSITION},
                                         ExtremeCase{"NextCharPosition", EDM_NEXT_CHAR_POSITION},
                                         ExtremeCase{"StartOfWordAt", EDM_START_OF_WORD_AT},
                                         ExtremeCase{"EndOfWordAt", EDM_END_OF_WORD_AT},
                                         ExtremeCase{"RequestStyling", EDM_REQUEST_STYLING},
                                         ExtremeCase{"PaintIndicatorSpan", EDM_PAINT_INDICATOR_SPAN},
                                         ExtremeCase{"EraseIndicatorSpan", EDM_ERASE_INDICATOR_SPAN},
                                         ExtremeCase{"EnclosingFoldHeader", EDM_ENCLOSING_FOLD_HEADER},
                                         ExtremeCase{"FoldLastLine", EDM_FOLD_LAST_LINE},
                                         ExtremeCase{"FlipFold", EDM_FLIP_FOLD},
                                         ExtremeCase{"ReserveBuffer", EDM_RESERVE_BUFFER},
                                         ExtremeCase{"SetWidthCacheSlots", EDM_SET_WIDTH_CACHE_SLOTS},
                                         ExtremeCase{"JoinTargetLines", EDM_JOIN_TARGET_LINES}),
                         [](const testing::TestParamInfo<ExtremeCase>& info) { return info.param.name; });

TEST_F(HostileNumbersTest, CharacterStepsClampToTheText) {
  EXPECT_EQ(Send(EDM_PREV_CHAR_POSITION, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN))), 0);
  EXPECT_EQ(Send(EDM_NEXT_CHAR_POSITION, static_cast<WPARAM>(INT_MAX)), Send(EDM_GET_LENGTH));
  // Stepping back from beyond the end gives the end, 19, and not the character before it: the
  // position is clamped and no step is taken from there. Likewise the step forward from INT_MIN
  // below gives 0.
  EXPECT_EQ(Send(EDM_PREV_CHAR_POSITION, static_cast<WPARAM>(INT_MAX)), Send(EDM_GET_LENGTH));
  EXPECT_EQ(Send(EDM_NEXT_CHAR_POSITION, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN))), 0);
}

TEST_F(HostileNumbersTest, WordEdgesOfPositionsOutsideTheTextAreThoseOfItsEnds) {
  const LRESULT length = Send(EDM_GET_LENGTH);
  // "last" is the final word and four bytes long, so it starts at 19 - 4 = 15.
  const LRESULT lastWord = length - 4;
  for (const LPARAM wordBytesOnly : {0, 1}) {
    EXPECT_EQ(Send(EDM_START_OF_WORD_AT, static_cast<WPARAM>(INT_MAX), wordBytesOnly), lastWord);
    // A position far past the text but well short of INT_MAX, so a check for the extreme value
    // alone would not be enough.
    EXPECT_EQ(Send(EDM_START_OF_WORD_AT, 392232960, wordBytesOnly), lastWord);
    EXPECT_EQ(Send(EDM_END_OF_WORD_AT, static_cast<WPARAM>(INT_MAX), wordBytesOnly), length);
    EXPECT_EQ(Send(EDM_START_OF_WORD_AT, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN)), wordBytesOnly), 0);
    // A position before the text counts as 0, and the word there, "ab", ends at 2.
    EXPECT_EQ(Send(EDM_END_OF_WORD_AT, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN)), wordBytesOnly), 2);
  }
}

TEST_F(HostileNumbersTest, FoldQueriesOfLinesOutsideTheTextFindNoHeader) {
  Send(EDM_STORE_FOLD_LEVEL, 0, static_cast<LPARAM>(kFoldBase | SE_FOLD_HEADER_FLAG));
  Send(EDM_STORE_FOLD_LEVEL, 1, static_cast<LPARAM>(kFoldBase + 1));
  // Shows that the fold exists; without this the -1 answers below would prove nothing.
  EXPECT_EQ(Send(EDM_ENCLOSING_FOLD_HEADER, 1), 0);
  for (const int line : {INT_MAX, INT_MIN, 4, 5, -1}) {
    EXPECT_EQ(Send(EDM_ENCLOSING_FOLD_HEADER, static_cast<WPARAM>(static_cast<intptr_t>(line))), -1) << line;
    Send(EDM_FLIP_FOLD, static_cast<WPARAM>(static_cast<intptr_t>(line)));
    EXPECT_EQ(Send(EDM_GET_FOLD_OPEN, 0), 1) << line;
  }
}

// Per-line values may be set ahead of the text, but only so far.
TEST_F(HostileNumbersTest, PerLineValuesAreStoredAtMostALimitAheadOfTheLines) {
  const int lines = static_cast<int>(Send(EDM_GET_LINE_COUNT));
  const int last = lines + 65535;
  EXPECT_EQ(Send(EDM_SET_PER_LINE_VALUE, static_cast<WPARAM>(last), static_cast<LPARAM>(7)), 0);
  EXPECT_EQ(Send(EDM_GET_PER_LINE_VALUE, static_cast<WPARAM>(last)), 7);
  for (const int line : {last + 1, 1000000000, INT_MAX}) {
    // The setter answers 0 for stored and refused values alike, so only reading the value back
    // tells the two apart.
    EXPECT_EQ(Send(EDM_SET_PER_LINE_VALUE, static_cast<WPARAM>(line), static_cast<LPARAM>(9)), 0) << line;
    EXPECT_EQ(Send(EDM_GET_PER_LINE_VALUE, static_cast<WPARAM>(line)), 0) << "nothing stored at " << line;
  }
}

TEST_F(HostileNumbersTest, TheWidthCacheHasAtMostALimitOfSlots) {
  Send(EDM_SET_WIDTH_CACHE_SLOTS, 4096);
  EXPECT_EQ(Send(EDM_GET_WIDTH_CACHE_SLOTS), 4096);
  // A request over the limit is cut down to 65536 slots; it is not ignored, or the 4096 set before
  // would remain.
  Send(EDM_SET_WIDTH_CACHE_SLOTS, static_cast<WPARAM>(INT_MAX));
  EXPECT_EQ(Send(EDM_GET_WIDTH_CACHE_SLOTS), 65536);
  ExpectWorking();
}

TEST_F(HostileNumbersTest, AReservationStaysWithinWhatTheTextCanUse) {
  Send(EDM_RESERVE_BUFFER, 100000);
  // The text has only 19 bytes, yet a moderate reservation ahead of it is granted in full.
  EXPECT_GE(Editor().Document().Buffer().Capacity(), 100000);
  Send(EDM_RESERVE_BUFFER, static_cast<WPARAM>(INT_MAX));
  // The cap is the text's length plus 1 MiB, here 19 + 1048576 = 1048595 bytes.
  EXPECT_LE(Editor().Document().Buffer().Capacity(), Send(EDM_GET_LENGTH) + (1 << 20));
  ExpectWorking();
}

TEST_F(HostileNumbersTest, LineIndentsAndTabsStayWithinTheColumnLimit) {
  Send(EDM_SET_TAB_COLUMNS, static_cast<WPARAM>(INT_MAX));
  EXPECT_EQ(Send(EDM_GET_TAB_COLUMNS), 4096);
  // Without tabs an indent is made of spaces, one byte for each column, so an unlimited width
  // would ask for some two billion bytes in one line.
  Send(EDM_SET_INDENT_WITH_TABS, 0);
  Send(EDM_SET_LINE_INDENT_WIDTH, 1, static_cast<LPARAM>(INT_MAX));
  EXPECT_LE(Send(EDM_GET_LINE_INDENT_WIDTH, 1), 4096);
  ExpectWorking();
}

// Margins wider than memory: the window draws what it shows of them.
TEST_F(HostileNumbersTest, MarginsWiderThanAnyWindowPaintWhatTheWindowShows) {
  // Five margins of INT_MAX would overflow an int when added up. Each is held to 1 << 20, so their
  // sum of 5242880 fits.
  for (WPARAM margin = 0; margin < 5; ++margin)
    Send(EDM_SET_MARGIN_PIXELS, margin, static_cast<LPARAM>(INT_MAX));
  Send(EDM_SET_TEXT_INSET_LEFT, 0, static_cast<LPARAM>(INT_MAX));
  Send(EDM_SET_TEXT_INSET_RIGHT, 0, static_cast<LPARAM>(INT_MAX));
  EXPECT_EQ(Send(EDM_GET_MARGIN_PIXELS, 0), 1 << 20);
  ExpectWorking();
}

// A target reaching past the text is the text's end: the old text goes, the new one stands
// alone.
TEST_F(HostileNumbersTest, OverwritingATargetPastTheTextReplacesToTheEnd) {
  Send(EDM_SET_TARGET_BEGIN, 2);
  Send(EDM_SET_TARGET_LIMIT, static_cast<WPARAM>(INT_MAX));
  // A length of -1 means the replacement runs to its NUL. The target becomes 2..19, and the answer
  // is the length of the new text, 1.
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, static_cast<WPARAM>(-1), "X"), 1);
  EXPECT_EQ(Text(), "abX");
  // The other end: a start below the text counts as 0, so the target is 0..1 and only the "a" is
  // replaced.
  Send(EDM_SET_TARGET_BEGIN, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN)));
  Send(EDM_SET_TARGET_LIMIT, 1);
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, 1, "Y"), 1);
  EXPECT_EQ(Text(), "YbX");
  EXPECT_EQ(Send(EDM_OVERWRITE_TARGET, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN)), "Z"), 0);
  EXPECT_EQ(Text(), "YbX") << "a length below -1 is refused";
}

TEST_F(HostileNumbersTest, JoiningATargetPastTheTextJoinsToTheEnd) {
  Send(EDM_SET_TARGET_BEGIN, static_cast<WPARAM>(static_cast<intptr_t>(INT_MIN)));
  Send(EDM_SET_TARGET_LIMIT, static_cast<WPARAM>(INT_MAX));
  Send(EDM_JOIN_TARGET_LINES);
  EXPECT_EQ(Text(), "ab cd \xE4\xB8\xAD x last");
  // Three two-byte line ends became single spaces, 19 - 6 + 3 = 16, and the target's limit follows
  // the shortened text instead of keeping INT_MAX.
  EXPECT_EQ(Send(EDM_GET_TARGET_LIMIT),
            static_cast<LRESULT>(std::string("ab cd \xE4\xB8\xAD x last").size()));
}

// A paint or print area of the widest coordinates is the window or page it can reach: the
// editor draws what it shows instead of walking rows from the far end of the number range.
TEST_F(HostileNumbersTest, APaintAreaBeyondTheWindowPaintsTheWindow) {
  QImage image(300, 200, QImage::Format_RGB32);
  // Black marks what was not painted, so the pixel in the middle of the image tells whether the
  // window drew there.
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    // The width of this area, INT_MAX - INT_MIN, does not fit an int, so it has to be cut to the
    // window before any size is computed from it.
    PAINTSTRUCT paint{&painter, TRUE, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
    Send(WM_PAINT, reinterpret_cast<WPARAM>(&paint));
    // An area turned inside out is an empty one.
    PAINTSTRUCT inverted{&painter, TRUE, RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN}};
    Send(WM_PAINT, reinterpret_cast<WPARAM>(&inverted));
  }
  EXPECT_NE(image.pixel(150, 100), qRgb(0, 0, 0)) << "the window's background was painted";
  ExpectWorking();
}

TEST_F(HostileNumbersTest, APrintAreaOfExtremeCoordinatesPrintsTheText) {
  QImage image(300, 200, QImage::Format_RGB32);
  QPainter painter(&image);
  // The range of text ends at INT_MAX as well; the answer must still be the text's length, 19, and
  // not the end that was asked for.
  SourceEditorFormatRange range{&painter, &painter, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {}, 0, INT_MAX};
  EXPECT_EQ(Send(EDM_FORMAT_RANGE, 1, &range), Send(EDM_GET_LENGTH)) << "the whole text fits the area";
  ExpectWorking();
}

// Copied bytes are the length the host names: a buffer of exactly that many bytes, with no
// NUL behind it, is read no further (the sanitizer build stops on a read past it).
TEST_F(HostileNumbersTest, GivenBytesAreCopiedToTheirLengthOnly) {
  const std::unique_ptr<char[]> bytes(new char[2]{'o', 'k'});
  Send(EDM_COPY_BYTES_TO_CLIPBOARD, 2, bytes.get());
  // The same two-byte buffer with a length it does not have. The bytes from the first call must
  // still be what the paste gives.
  Send(EDM_COPY_BYTES_TO_CLIPBOARD, static_cast<WPARAM>(INT_MAX), bytes.get());
  // Empties the document, so that its whole text afterwards is what was pasted.
  SetText("");
  Send(EDM_PASTE);
  EXPECT_EQ(Text(), "ok");
}

TEST_F(HostileNumbersTest, ACallHintRectangleOfTheWidestCoordinatesIsPlacedTheRightWayRound) {
  RECT rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  // The rectangle goes in by pointer and is read again after the call. Its width and height
  // overflow an int, and a wrapped result could put the right edge left of the left one.
  Send(EDM_PLACE_CALL_HINT, 0, &rect);
  EXPECT_LE(rect.left, rect.right);
  EXPECT_LE(rect.top, rect.bottom);
  ExpectWorking();
}

}  // namespace
}  // namespace velmora
