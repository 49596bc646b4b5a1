/*
 * Drives a document through edits, undo and redo, markers, line states and indicator fills, and
 * checks the text together with the notifications that a recording watcher collected. An edit is
 * announced before and after it happens, and the tests compare the flags of these events in order.
 * Several tests clear the recorded events once the text is prepared, so that only the step under
 * test is counted. The table tests build their own document, since the code page is passed at
 * construction.
 */
#include "model/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssertionCounter.h"
#include "RecordingWatcher.h"

namespace velmora {

namespace {

using Flags = std::vector<int>;

// Gives each test a new document whose watcher is already registered with user value 0; a second
// registration with that value is refused, as WatchersAreKeptPerUserValue shows.
class DocumentTest : public testing::Test {
 protected:
  CSEDocument& doc() { return *watched.document; }
  RecordingWatcher& watcher() { return watched.watcher; }
  std::string Text() const { return watched.Text(); }
  void Insert(int position, const std::string& text) { watched.Insert(position, text); }
  // Inserts one character per call, so undo reports a separate step for each, whereas Insert hands
  // over the whole text as one change.
  void TypeAt(int position, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) doc().InsertChar(position + static_cast<int>(i), text[i]);
  }

  WatchedDocument watched;
};

TEST_F(DocumentTest, FirstInsertionStartsAGroupAndLeavesTheSavePoint) {
  Insert(0, "abc");
  // The notice that the save point was left comes between the two change events, with value 0.
  ASSERT_EQ(watcher().events.size(), 3u);
  const WatchedEvent& before = watcher().events[0];
  EXPECT_EQ(before.flags, EDMOD_BEFORE_INSERT | EDMOD_BY_USER);
  EXPECT_EQ(before.position, 0);
  EXPECT_EQ(before.length, 3);
  EXPECT_EQ(before.text, "abc");
  EXPECT_EQ(watcher().events[1].kind, WatchedEvent::kSavePoint);
  EXPECT_EQ(watcher().events[1].value, 0);
  const WatchedEvent& after = watcher().events[2];
  // 0x11 is the plain event for inserted text, as the second insertion below shows. The additional
  // 0x2000 marks the start of an undo group; the "d" is added directly behind "abc" and starts no
  // new one.
  EXPECT_EQ(after.flags, 0x2011);
  EXPECT_EQ(after.text, "abc");

  watcher().events.clear();
  Insert(3, "d");
  EXPECT_EQ(watcher().ChangeFlags(), (Flags{0x410, 0x11}));
  EXPECT_EQ(watcher().Count(WatchedEvent::kSavePoint), 0);
}

TEST_F(DocumentTest, ChangesReportTheLinesTheyAddOrRemove) {
  Insert(0, "\r\n");
  EXPECT_EQ(watcher().events.back().lineCountDelta, 1);
  // A lone \n and a lone \r each end a line, so this adds two, while the \r\n pair above adds only
  // one.
  Insert(2, "a\nb\rc");
  EXPECT_EQ(watcher().events.back().lineCountDelta, 2);
  // Removes "\r\na\n", four bytes with two line ends, hence -2.
  doc().DeleteChars(0, 4);
  // The mask drops the higher bits, such as the group start bit 0x2000, which are not the subject
  // here.
  EXPECT_EQ(watcher().events.back().flags & 0xFFF, EDMOD_TEXT_DELETED | EDMOD_BY_USER);
  EXPECT_EQ(watcher().events.back().lineCountDelta, -2);
  EXPECT_EQ(watcher().events.back().text, "\r\na\n");
}

TEST_F(DocumentTest, DeletingAtTheEndMovesTheStyledEndBeforeTheRange) {
  Insert(0, "abcdef");
  doc().BeginStylingAt(6);
  // The deletion reaches the end of the text and leaves "abcd". The styled end goes to 3, one
  // before the deleted range, so the last remaining character counts as unstyled again.
  doc().DeleteChars(4, 2);
  EXPECT_EQ(doc().StyledEnd(), 3);
  doc().BeginStylingAt(4);
  // This range ends inside the text, so the styled end drops from 4 just to the start of the
  // deletion, 1.
  doc().DeleteChars(1, 1);
  EXPECT_EQ(doc().StyledEnd(), 1);
}

TEST_F(DocumentTest, UndoOfTypingRevertsTheGroupStepByStep) {
  TypeAt(0, "abc");
  watcher().events.clear();
  // Undo returns the position where the last reverted step took place. Redo below returns 3, the
  // place behind the last character it put back, and -1 once nothing is left to redo.
  EXPECT_EQ(doc().Undo(), 0);
  EXPECT_EQ(Text(), "");
  // Three steps give three pairs of before and after events. Only the very last after event
  // carries the additional 0x100, which turns 0xA2 into 0x1A2, so a watcher can put off work until
  // the group is finished.
  EXPECT_EQ(watcher().ChangeFlags(), (Flags{0x820, 0xA2, 0x820, 0xA2, 0x820, 0x1A2}));
  EXPECT_EQ(watcher().Count(WatchedEvent::kSavePoint), 1);

  watcher().events.clear();
  EXPECT_EQ(doc().Redo(), 3);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(watcher().ChangeFlags(), (Flags{0x440, 0xC1, 0x440, 0xC1, 0x440, 0x1C1}));
  EXPECT_EQ(doc().Redo(), -1);
}

TEST_F(DocumentTest, LastUndoStepTellsWhetherAnyStepChangedTheLines) {
  doc().BeginUndoGroup();
  Insert(0, "a\n");
  Insert(2, "b");
  doc().EndUndoGroup();
  watcher().events.clear();
  // Undo runs backwards: "b" goes first and changes no lines, then "a\n" goes and takes one line
  // with it. The flag 0x1000 appears only in the closing event.
  doc().Undo();
  const Flags flags = watcher().ChangeFlags();
  ASSERT_EQ(flags.size(), 4u);
  EXPECT_EQ(flags[1], 0xA2);
  EXPECT_EQ(flags[3], 0x1000 | 0x1A2);
  // The index counts all recorded events, not just changes, so a save point notice must not come
  // before the fourth change event.
  EXPECT_EQ(watcher().events[3].lineCountDelta, -1);
}

TEST_F(DocumentTest, UndoBackToTheSavePointReportsItOnce) {
  Insert(0, "abc");
  doc().SetSavePoint();
  Insert(3, "x");
  watcher().events.clear();
  // Must stop after removing the x. Taking back "abc" as well would leave the save point again.
  doc().Undo();
  ASSERT_EQ(watcher().Count(WatchedEvent::kSavePoint), 1);
  for (const WatchedEvent& event : watcher().events) {
    if (event.kind == WatchedEvent::kSavePoint) {
      // Value 1 means that the save point was reached; leaving it is reported with 0.
      EXPECT_EQ(event.value, 1);
    }
  }
}

TEST_F(DocumentTest, WatchersAreKeptPerUserValue) {
  RecordingWatcher other;
  // A watcher together with its user value forms the key: the same pair is refused, the same
  // watcher with another value is accepted.
  EXPECT_FALSE(doc().AddWatcher(&watcher(), 0));
  EXPECT_TRUE(doc().AddWatcher(&watcher(), 1));
  EXPECT_TRUE(doc().AddWatcher(&other, 0));
  Insert(0, "a");
  // One insertion sends two change events, and this watcher is registered twice, so it sees four.
  // The other one sees two.
  EXPECT_EQ(watcher().Count(WatchedEvent::kChanged), 4);
  EXPECT_EQ(other.Count(WatchedEvent::kChanged), 2);
  EXPECT_TRUE(doc().RemoveWatcher(&watcher(), 1));
  EXPECT_FALSE(doc().RemoveWatcher(&watcher(), 1));
  EXPECT_TRUE(doc().RemoveWatcher(&other, 0));
}

TEST(DocumentLifetimeTest, LastReleaseDeletesAndTellsTheWatchers) {
  // Allocated with new and without a matching delete, because the last Release destroys the
  // document.
  auto* document = new CSEDocument;
  RecordingWatcher watcher;
  document->AddWatcher(&watcher, 0);
  // AddRef returns the count before the increase, Release the count after the decrease. That is
  // why the two calls give 0 and 1, then 1 and 0.
  EXPECT_EQ(document->AddRef(), 0);
  EXPECT_EQ(document->AddRef(), 1);
  EXPECT_EQ(document->Release(), 1);
  EXPECT_EQ(watcher.Count(WatchedEvent::kDeleting), 0);
  EXPECT_EQ(document->Release(), 0);
  EXPECT_EQ(watcher.Count(WatchedEvent::kDeleting), 1);
}

TEST_F(DocumentTest, EditsFromInsideANotificationAreRefused) {
  Insert(0, "abc");
  std::vector<int> answers;
  // Runs for the event before the deletion and for the one after it, so the four attempts are
  // recorded twice. Refused edits answer false, refused undo and redo -1.
  watcher().onChanged = [&answers](CSEDocument* document, const CDocChange&) {
    answers.push_back(document->InsertString(0, "x", 1) ? 1 : 0);
    answers.push_back(document->DeleteChars(0, 1) ? 1 : 0);
    answers.push_back(document->Undo());
    answers.push_back(document->Redo());
  };
  doc().DeleteChars(1, 1);
  // The callback holds a reference to the local vector, while the watcher belongs to the fixture
  // and outlives it.
  watcher().onChanged = nullptr;
  EXPECT_EQ(Text(), "ac");
  EXPECT_EQ(answers, (std::vector<int>{0, 0, -1, -1, 0, 0, -1, -1}));
}

TEST_F(DocumentTest, ReadOnlyDocumentRefusesChangesAfterWarning) {
  Insert(0, "abc");
  doc().Buffer().SetReadOnly(true);
  watcher().events.clear();
  EXPECT_FALSE(doc().InsertString(0, "x", 1));
  EXPECT_FALSE(doc().DeleteChars(0, 1));
  EXPECT_EQ(doc().Undo(), -1);
  EXPECT_EQ(doc().Redo(), -1);
  EXPECT_EQ(Text(), "abc");
  // Each of the four refused calls warns once, and no change event is sent, not even the one that
  // normally comes before an edit.
  EXPECT_EQ(watcher().Count(WatchedEvent::kReadOnly), 4);
  EXPECT_EQ(watcher().Count(WatchedEvent::kChanged), 0);
}

TEST_F(DocumentTest, WatcherMayLiftReadOnlyAndTheChangeGoesAhead) {
  doc().Buffer().SetReadOnly(true);
  int nested = 0;
  // The "y" is refused because the document is still read-only at that moment. The flag is lifted
  // afterwards, and the outer call has to look at it again after the notification to let the "x"
  // in.
  watcher().onReadOnly = [&nested](CSEDocument* document) {
    // A change tried from here does not warn a second time.
    document->InsertString(0, "y", 1);
    ++nested;
    document->Buffer().SetReadOnly(false);
  };
  EXPECT_TRUE(doc().InsertString(0, "x", 1));
  EXPECT_EQ(Text(), "x");
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(watcher().Count(WatchedEvent::kReadOnly), 1);
}

struct CharCountCase {
  const char* name;
  int codePage;
  std::string text;
  int position;
  int expected;
};

class CharByteCountTest : public testing::TestWithParam<CharCountCase> {};

// A broken sequence counts as one byte, so it does not swallow its neighbours: a lead byte at the
// end of the text or in front of an ASCII letter gives 1. A position before the text gives 1 as
// well.
TEST_P(CharByteCountTest, CountsTheBytesOfTheCharacter) {
  WatchedDocument watched(GetParam().codePage);
  watched.Insert(0, GetParam().text);
  EXPECT_EQ(watched.document->CharByteCount(GetParam().position), GetParam().expected);
}

// Code page 65001 is UTF-8, 936 is GBK and 0 treats each byte as a character. Some literals are
// split because a \x escape would take a following a or b as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(Table, CharByteCountTest,
                         testing::Values(CharCountCase{"LineBreakPair", 65001, "a\r\nb", 1, 2},
                                         CharCountCase{"Utf8ThreeBytes", 65001, "a\xE4\xB8\xAD", 1, 3},
                                         CharCountCase{"Utf8FourBytes", 65001, "\xF0\x9F\x98\x80", 0, 4},
                                         CharCountCase{"Utf8LeadAtTheEnd", 65001, "ab\xE3", 2, 1},
                                         CharCountCase{"Utf8LeadBeforeAscii", 65001,
                                                       "\xE3"
                                                       "ab",
                                                       0, 1},
                                         CharCountCase{"Utf8StrayContinuation", 65001,
                                                       "\x80"
                                                       "a",
                                                       0, 1},
                                         CharCountCase{"Gbk", 936,
                                                       "\xD6\xD0"
                                                       "a",
                                                       0, 2},
                                         CharCountCase{"GbkAscii", 936,
                                                       "\xD6\xD0"
                                                       "a",
                                                       2, 1},
                                         CharCountCase{"SingleByte", 0, "\xD6\xD0", 0, 1},
                                         CharCountCase{"Negative", 65001, "ab", -1, 1}),
                         [](const testing::TestParamInfo<CharCountCase>& info) { return info.param.name; });

struct SnapCase {
  const char* name;
  int codePage;
  std::string text;
  int position;
  // 1 moves forward to the end of the character, -1 back to its start.
  int direction;
  // When set, the place between \r and \n counts as the inside of a character.
  bool respectCrLf;
  // For GBK the bytes are paired up from the start of the line. Without that scan the position
  // comes back unchanged, as in GbkWithoutLineStart.
  bool fromLineStart;
  int expected;
};

class SnapOutOfCharTest : public testing::TestWithParam<SnapCase> {};

// In Utf8Forward, position 2 lies inside the bytes 1..3 and moves to 4; Utf8Backward goes from 3
// to 1. A position on a boundary stays put, and so does one in a stray or cut UTF-8 sequence.
// Positions outside the text are clamped: -3 becomes 0, and 9 in a text of two bytes becomes 2.
TEST_P(SnapOutOfCharTest, MovesToTheCharactersEdge) {
  const SnapCase& c = GetParam();
  WatchedDocument watched(c.codePage);
  watched.Insert(0, c.text);
  EXPECT_EQ(watched.document->SnapOutOfChar(c.position, c.direction, c.respectCrLf, c.fromLineStart),
            c.expected);
}

// "a" + U+4E2D (3 bytes) + "b": the character covers 1..3.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapOutOfCharTest,
    testing::Values(SnapCase{"Utf8Forward", 65001,
                             "a\xE4\xB8\xAD"
                             "b",
                             2, 1, false, true, 4},
                    SnapCase{"Utf8Backward", 65001,
                             "a\xE4\xB8\xAD"
                             "b",
                             3, -1, false, true, 1},
                    SnapCase{"Utf8OnABoundary", 65001,
                             "a\xE4\xB8\xAD"
                             "b",
                             4, -1, false, true, 4},
                    SnapCase{"Utf8StrayContinuation", 65001,
                             "a\x80\x80"
                             "b",
                             2, 1, false, true, 2},
                    SnapCase{"Utf8CutSequence", 65001, "a\xE4\xB8", 2, 1, false, true, 2},
                    SnapCase{"CrLfForward", 65001, "a\r\nb", 2, 1, true, true, 3},
                    SnapCase{"CrLfBackward", 65001, "a\r\nb", 2, -1, true, true, 1},
                    SnapCase{"CrLfIgnored", 65001, "a\r\nb", 2, 1, false, true, 2},
                    SnapCase{"GbkFromLineStart", 936, "a\xD6\xD0\xD6\xD0", 4, 1, false, true, 5},
                    SnapCase{"GbkBackward", 936, "a\xD6\xD0\xD6\xD0", 4, -1, false, true, 3},
                    // A GBK trail byte can look like a lead byte: only the scan from the line
                    // start tells them apart.
                    SnapCase{"GbkTrailLooksLikeLead", 936,
                             "\xB0\xA1\xA1"
                             "a",
                             1, -1, false, true, 0},
                    SnapCase{"GbkWithoutLineStart", 936, "a\xD6\xD0", 2, 1, false, false, 2},
                    SnapCase{"BeforeTheStart", 65001, "ab", -3, 1, false, true, 0},
                    SnapCase{"PastTheEnd", 65001, "ab", 9, 1, false, true, 2}),
    [](const testing::TestParamInfo<SnapCase>& info) { return info.param.name; });

TEST(DocumentCharacterTest, DeleteCharBeforeTakesTheWholeCharacter) {
  WatchedDocument crlf;
  crlf.Insert(0, "a\r\nb");
  // Position 3 lies behind the \r\n pair, which goes as one character.
  crlf.document->DeleteCharBefore(3);
  EXPECT_EQ(crlf.Text(), "ab");

  WatchedDocument utf8;
  utf8.Insert(0,
              "a\xE4\xB8\xAD"
              "b");
  utf8.document->DeleteCharBefore(4);
  EXPECT_EQ(utf8.Text(), "ab");
  // There is nothing before position 0, so the text stays as it is.
  utf8.document->DeleteCharBefore(0);
  EXPECT_EQ(utf8.Text(), "ab");

  WatchedDocument gbk(936);
  gbk.Insert(0,
             "a\xD6\xD0"
             "b");
  // Removes both bytes of the GBK character at 1 and 2.
  gbk.document->DeleteCharBefore(3);
  EXPECT_EQ(gbk.Text(), "ab");
  gbk.document->DeleteCharAt(0);
  EXPECT_EQ(gbk.Text(), "b");
}

TEST_F(DocumentTest, ChangeCaseTouchesOnlySingleByteLetters) {
  Insert(0,
         "ab\xC3\xA4"
         "Cd\r\n");
  // The two bytes \xC3\xA4 form one UTF-8 letter and must survive in both directions; changing
  // them singly would break the character.
  doc().ChangeCase(0, doc().Length(), true);
  EXPECT_EQ(Text(),
            "AB\xC3\xA4"
            "CD\r\n");
  // Starts at 1, so the leading A keeps its case.
  doc().ChangeCase(1, 6, false);
  EXPECT_EQ(Text(),
            "Ab\xC3\xA4"
            "cd\r\n");
}

struct LineEndCase {
  const char* name;
  // 0 writes \r\n, 1 writes \r and 2 writes \n.
  int mode;
  const char* expected;
};

class RewriteLineEndsTest : public testing::TestWithParam<LineEndCase> {};

TEST_P(RewriteLineEndsTest, RewritesEveryLineEndAsOneUndoStep) {
  WatchedDocument watched;
  // Holds one line end of each kind, so whichever mode is chosen, two of them have to be rewritten
  // and one is already right.
  watched.Insert(0, "a\rb\nc\r\nd");
  watched.document->RewriteLineEnds(GetParam().mode);
  EXPECT_EQ(watched.Text(), GetParam().expected);
  EXPECT_EQ(watched.document->NumberOfLines(), 4);
  // A single Undo has to bring back all the replaced line ends together.
  watched.document->Undo();
  EXPECT_EQ(watched.Text(), "a\rb\nc\r\nd");
}

INSTANTIATE_TEST_SUITE_P(Table, RewriteLineEndsTest,
                         testing::Values(LineEndCase{"CrLf", 0, "a\r\nb\r\nc\r\nd"},
                                         LineEndCase{"Cr", 1, "a\rb\rc\rd"},
                                         LineEndCase{"Lf", 2, "a\nb\nc\nd"}),
                         [](const testing::TestParamInfo<LineEndCase>& info) { return info.param.name; });

TEST(ConvertedLineEndsTest, PastedLineEndsTakeTheMode) {
  // Reads as \r, \r\n, \n, x, a zero byte and y. That makes three line ends, since the first \r
  // has no \n directly behind it.
  const char pasted[] = "\r\r\n\nx\0y";
  int length = 0;
  // Conversion stops at the zero byte although the given length reaches beyond it, so the y is
  // lost. The length of the result comes back through the first argument: three pairs and the x
  // make 7.
  auto converted = CSEDocument::ConvertedLineEnds(length, pasted, 8, 0);
  EXPECT_EQ(std::string(converted.get(), length), "\r\n\r\n\r\nx");
  converted = CSEDocument::ConvertedLineEnds(length, pasted, 5, 1);
  EXPECT_EQ(std::string(converted.get(), length), "\r\r\rx");
  converted = CSEDocument::ConvertedLineEnds(length, pasted, 4, 2);
  // Reads one byte more than the reported length to check that the result is zero-terminated.
  EXPECT_EQ(std::string(converted.get(), length + 1), std::string("\n\n\n\0", 4));
}

TEST_F(DocumentTest, MarkerAndLineStateChangesAreAnnounced) {
  Insert(0, "a\nb\nc");
  watcher().events.clear();
  EXPECT_EQ(doc().PlaceMarker(1, 3), 2);
  EXPECT_EQ(doc().PlaceMarker(7, 3), -1);
  doc().PlaceMarkerMask(2, 0x5);
  EXPECT_EQ(doc().Buffer().MarkerMaskOfLine(2), 0x5u);
  doc().ClearMarker(2, 0);
  doc().ClearMarkerEverywhere(2);
  ASSERT_EQ(watcher().ChangeFlags(), (Flags{0x200, 0x200, 0x200, 0x200, 0x200}));
  EXPECT_EQ(watcher().events[0].position, 2);
  EXPECT_EQ(watcher().events[0].line, 1);
  EXPECT_EQ(watcher().events[4].line, -1);

  watcher().events.clear();
  // Returns the previous state. Of these three calls only the first is announced: the second sets
  // the same value again, and the third names a line that does not exist.
  EXPECT_EQ(doc().SetLineState(1, 5), 0);
  EXPECT_EQ(doc().SetLineState(1, 5), 5);
  EXPECT_EQ(doc().SetLineState(-1, 5), 0);
  EXPECT_EQ(watcher().ChangeFlags(), (Flags{EDMOD_LINE_STATE_CHANGED}));
  EXPECT_EQ(watcher().events[0].line, 1);
}

TEST_F(DocumentTest, IndicatorFillsAreAnnouncedTrimmedAndFollowTheText) {
  Insert(0, "0123456789");
  watcher().events.clear();
  doc().Decorations().SelectIndicator(2);
  // Arguments are position, value and length. This fills 2..5; the next call asks for 0..3, of
  // which 2 and 3 already hold the value, so its event shrinks to position 0 and length 2. The
  // third call changes nothing and stays silent.
  doc().FillIndicatorRange(2, 1, 4);
  doc().FillIndicatorRange(0, 1, 4);
  doc().FillIndicatorRange(3, 1, 2);
  ASSERT_EQ(watcher().ChangeFlags(), (Flags{0x4010, 0x4010}));
  EXPECT_EQ(watcher().events[1].position, 0);
  EXPECT_EQ(watcher().events[1].length, 2);

  Insert(0, "xx");
  // The fill covered 0..5 and moves to 2..7, while the inserted "xx" stays without a value. Undo
  // moves it back to 0..5.
  EXPECT_EQ(doc().Decorations().ValueAt(2, 1), 0);
  EXPECT_EQ(doc().Decorations().ValueAt(2, 2), 1);
  EXPECT_EQ(doc().Decorations().ValueAt(2, 7), 1);
  EXPECT_EQ(doc().Decorations().ValueAt(2, 8), 0);
  doc().Undo();
  EXPECT_EQ(doc().Decorations().ValueAt(2, 5), 1);
  EXPECT_EQ(doc().Decorations().ValueAt(2, 6), 0);
}

}  // namespace

}  // namespace velmora
