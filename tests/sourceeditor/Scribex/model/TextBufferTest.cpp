/*
 * Checks CTextBuffer by random comparison with simple models and by small exact cases. The two
 * random tests make the same edits in the buffer and in a std::string, then compare text, line
 * starts and the line of each position; the second also tracks styles and the texts that undo and
 * redo must bring back. The exact cases share a fixture with one buffer and cover data tied to
 * lines (markers, fold levels, line states), what is recorded for undo, range copying and masked
 * styles. Insertions and deletions drive most of them, since line ends coming and going shift the
 * data of the lines.
 */
#include "model/textbuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AssertionCounter.h"

namespace velmora {

namespace {

// Gives the expected line starts by scanning the whole text. A CR directly before an LF is
// skipped, so the pair ends one line: "a\r\nb" gives 0 and 3. Empty text still has one line, and a
// line end at the very end opens an empty last line that starts at text.size().
std::vector<int> LineStartsOf(const std::string& text) {
  std::vector<int> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\r' || text[i] == '\n') starts.push_back(static_cast<int>(i) + 1);
  }
  return starts;
}

void ExpectSame(CTextBuffer& buffer, const std::string& text) {
  // The length is compared first, because the next check reads text.size() bytes from the buffer's
  // pointer.
  ASSERT_EQ(buffer.Length(), static_cast<int>(text.size()));
  ASSERT_EQ(std::string(buffer.ContiguousBytes(), text.size()), text);
  const std::vector<int> starts = LineStartsOf(text);
  ASSERT_EQ(buffer.LineCount(), static_cast<int>(starts.size()));
  for (size_t line = 0; line < starts.size(); ++line) {
    ASSERT_EQ(buffer.LineStart(static_cast<int>(line)), starts[line]) << "line " << line;
  }
  size_t line = 0;
  // The loop includes the position just after the last character, which belongs to the last line.
  // The expected line only moves forward, so one pass over starts is enough.
  for (int position = 0; position <= buffer.Length(); ++position) {
    while (line + 1 < starts.size() && starts[line + 1] <= position) ++line;
    ASSERT_EQ(buffer.LineFromPosition(position), static_cast<int>(line)) << "position " << position;
  }
}

// Wraps one generator seeded by the caller, so a failing seed, shown by SCOPED_TRACE, can be run
// again with the same sequence of edits.
class Random {
 public:
  explicit Random(unsigned seed) : rng_(seed) {}
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  // Line ends are frequent, so CR LF pairs are split and joined all the time.
  std::string Bytes(int count) {
    // The picks 0 to 5 reach the six characters but not the terminating zero; four of the six are
    // line ends.
    static const char kAlphabet[] = "ab\r\n\r\n";
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += kAlphabet[Pick(0, 5)];
    return bytes;
  }

 private:
  std::mt19937 rng_;
};

TEST(TextBufferModel, LineStartsFollowInsertionsAndDeletionsAnywhere) {
  AssertionCounter assertions;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    Random random(seed);
    CTextBuffer buffer;
    std::string text;
    bool startsGroup = false;
    for (int step = 0; step < 2500; ++step) {
      const int length = static_cast<int>(text.size());
      const int position = random.Pick(0, length);
      // Roughly one step in 300 deletes the whole text, a case that single small deletions would
      // rarely reach from a long text.
      if (length > 0 && random.Pick(0, 300) == 0) {
        buffer.DeleteChars(0, length, startsGroup);
        text.clear();
      } else if (length == 0 || random.Pick(0, length > 150 ? 2 : 1) == 0) {
        // Up to 150 characters, insertions and deletions are equally likely. Beyond that only one
        // pick in three inserts, so the text tends to shrink again and the full comparison stays
        // cheap. An empty text always gets an insertion.
        const std::string bytes = random.Bytes(random.Pick(1, 5));
        buffer.InsertString(position, bytes.data(), static_cast<int>(bytes.size()), startsGroup);
        text.insert(position, bytes);
      } else if (position < length) {
        const int count = random.Pick(1, std::min(5, length - position));
        buffer.DeleteChars(position, count, startsGroup);
        text.erase(position, count);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSame(buffer, text)) << "step " << step;
    }
  }
  EXPECT_EQ(assertions.Count(), 0);
}

// Edits, user groups, style runs, undo and redo in random order. The text after each undo
// (redo) must be the one before (after) the group; styles follow the replayed changes.
TEST(TextBufferModel, UndoAndRedoRestoreTextStylesAndLines) {
  AssertionCounter assertions;
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    Random random(seed);
    CTextBuffer buffer;
    std::string text;
    std::vector<int> styles;
    // Two stacks of whole texts: undoTexts holds the text from before each group that can be
    // undone, redoTexts the text from after each undone group. The back entry belongs to the group
    // that is replayed next.
    std::vector<std::string> undoTexts;
    std::vector<std::string> redoTexts;
    int depth = 0;
    // Only an edit that opens a new group adds a text; one that joins the current group must keep
    // the text from before the group's first edit. Either way the edit makes redo impossible, so
    // those texts go.
    auto recorded = [&](bool startsGroup, const std::string& before) {
      if (startsGroup) undoTexts.push_back(before);
      redoTexts.clear();
    };
    // Mirrors one history step in the styles. Undoing an insertion erases and undoing a deletion
    // inserts; redo does the opposite. For an undone deletion both sides of the comparison are
    // false, so inserts is true. Characters that come back get style 0, not the style they had.
    auto replay = [&](const CUndoAction& action, bool forward) {
      const bool inserts = (action.kind == kUndoInsert) == forward;
      if (inserts) {
        styles.insert(styles.begin() + action.position, action.length, 0);
      } else {
        styles.erase(styles.begin() + action.position, styles.begin() + action.position + action.length);
      }
    };
    // Undoes (redoes) one group: the text becomes the one before (after) the group.
    auto replayGroup = [&](bool undo, const std::string& before) {
      std::vector<std::string>& from = undo ? undoTexts : redoTexts;
      std::vector<std::string>& to = undo ? redoTexts : undoTexts;
      ASSERT_FALSE(from.empty());
      // The step count is read once, before the loop, because applying steps changes the history
      // that the count comes from.
      for (int steps = undo ? buffer.UndoStepCount() : buffer.RedoStepCount(); steps > 0; --steps) {
        // The action has to be read before the step is applied, since it describes the step still
        // to come.
        replay(undo ? buffer.NextUndoAction() : buffer.NextRedoAction(), !undo);
        if (undo) {
          buffer.ApplyUndoStep();
        } else {
          buffer.ApplyRedoStep();
        }
      }
      ASSERT_EQ(std::string(buffer.ContiguousBytes(), buffer.Length()), from.back());
      text = from.back();
      from.pop_back();
      // The text from before the replay goes onto the other stack, so replaying the same group in
      // the opposite direction must lead back to it.
      to.push_back(before);
    };
    for (int step = 0; step < 2000; ++step) {
      const int length = static_cast<int>(text.size());
      const int position = random.Pick(0, length);
      // This must be a copy: replayGroup overwrites text before it pushes before onto a stack.
      const std::string before = text;
      switch (random.Pick(0, 9)) {
        case 0:
        case 1:
        case 2: {
          const std::string bytes = random.Bytes(random.Pick(1, 3));
          bool startsGroup = false;
          buffer.InsertString(position, bytes.data(), static_cast<int>(bytes.size()), startsGroup);
          text.insert(position, bytes);
          styles.insert(styles.begin() + position, bytes.size(), 0);
          recorded(startsGroup, before);
          break;
        }
        case 3:
        case 4:
          if (position < length) {
            const int count = random.Pick(1, std::min(3, length - position));
            bool startsGroup = false;
            buffer.DeleteChars(position, count, startsGroup);
            text.erase(position, count);
            styles.erase(styles.begin() + position, styles.begin() + position + count);
            recorded(startsGroup, before);
          }
          break;
        case 5: {
          const int count = random.Pick(0, length - position);
          const int style = random.Pick(1, 300);
          // Only the low eight bits may arrive: style 300 is stored as 44, and 256 as 0. Styling
          // does not call recorded, so the buffer must not treat it as a step that can be undone.
          buffer.SetStyleRun(position, count, style, 0xFF);
          for (int i = position; i < position + count; ++i) styles[i] = style & 0xFF;
          break;
        }
        case 6:
          // Groups nest up to three deep. Undo and redo below wait for depth 0, because an open
          // group may still take in further edits.
          if (depth > 0 && random.Pick(0, 1) == 0) {
            buffer.CloseUndoGroup();
            --depth;
          } else if (depth < 3) {
            buffer.OpenUndoGroup();
            ++depth;
          }
          break;
        case 7:
        case 8:
          if (depth == 0 && buffer.CanUndo()) {
            ASSERT_NO_FATAL_FAILURE(replayGroup(true, before));
          }
          break;
        case 9:
          if (depth == 0 && buffer.CanRedo()) {
            ASSERT_NO_FATAL_FAILURE(replayGroup(false, before));
          }
          break;
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSame(buffer, text)) << "step " << step;
      const int* flatStyles = buffer.StylePointer();
      for (size_t i = 0; i < styles.size(); ++i) ASSERT_EQ(flatStyles[i], styles[i]) << "style " << i;
      // Inside an open group the stacks are not compared with the buffer's answers; once all
      // groups are closed they must agree exactly.
      if (depth == 0) {
        ASSERT_EQ(buffer.CanUndo(), !undoTexts.empty());
        ASSERT_EQ(buffer.CanRedo(), !redoTexts.empty());
      }
    }
  }
  EXPECT_EQ(assertions.Count(), 0);
}

// Holds one fresh buffer per test. Insert and Delete drop the startsGroup result for tests that
// have no interest in undo groups.
class TextFixture : public testing::Test {
 protected:
  void Insert(int position, const std::string& bytes) {
    bool startsGroup = false;
    buffer.InsertString(position, bytes.data(), static_cast<int>(bytes.size()), startsGroup);
  }
  void Delete(int position, int length) {
    bool startsGroup = false;
    buffer.DeleteChars(position, length, startsGroup);
  }
  CTextBuffer buffer;
};

using MarkerTest = TextFixture;

TEST_F(MarkerTest, HandlesCountFromTwoAndMasksCombine) {
  Insert(0, "a\nb\nc");
  // Handles are handed out upwards from 2. Markers 1 and 4 on one line give the mask (1 << 1) | (1
  // << 4) = 0x12.
  EXPECT_EQ(buffer.PlaceMarker(1, 1), 2);
  EXPECT_EQ(buffer.PlaceMarker(1, 4), 3);
  EXPECT_EQ(buffer.MarkerMaskOfLine(1), 0x12u);
  EXPECT_EQ(buffer.LineOfMarkerHandle(3), 1);
  EXPECT_EQ(buffer.LineOfMarkerHandle(9), -1);
  EXPECT_EQ(buffer.PlaceMarker(3, 1), -1);
  EXPECT_EQ(buffer.PlaceMarker(-1, 1), -1);
  EXPECT_EQ(buffer.MarkerMaskOfLine(3), 0u);
  // Marker number 33 shows up as bit 1 of the mask, the same bit as number 1.
  EXPECT_EQ(buffer.PlaceMarker(0, 33), 4);
  EXPECT_EQ(buffer.MarkerMaskOfLine(0), 0x2u);
}

TEST_F(MarkerTest, ClearingRemovesEveryEntryOfTheNumber) {
  Insert(0, "a\nb");
  buffer.PlaceMarker(0, 1);
  const int kept = buffer.PlaceMarker(0, 2);
  buffer.PlaceMarker(0, 1);
  // Marker 1 was placed twice on the line and one call removes both entries. Marker 2 stays, which
  // leaves 0x4.
  buffer.ClearMarker(0, 1);
  EXPECT_EQ(buffer.MarkerMaskOfLine(0), 0x4u);
  buffer.ClearMarkerHandle(kept);
  EXPECT_EQ(buffer.MarkerMaskOfLine(0), 0u);
  EXPECT_EQ(buffer.LineOfMarkerHandle(kept), -1);

  buffer.PlaceMarker(0, 1);
  buffer.PlaceMarker(0, 2);
  buffer.PlaceMarker(1, 2);
  buffer.ClearMarker(0, -1);
  EXPECT_EQ(buffer.MarkerMaskOfLine(0), 0u);
  buffer.ClearMarkerEverywhere(2);
  EXPECT_EQ(buffer.MarkerMaskOfLine(1), 0u);
}

TEST_F(MarkerTest, MarkersOfARemovedLineMoveToThePreviousLine) {
  Insert(0, "a\nb\nc\n");
  buffer.PlaceMarker(1, 1);
  const int moved = buffer.PlaceMarker(2, 4);
  buffer.PlaceMarker(3, 5);
  Delete(1, 4);  // "\nb\nc" joins lines 1 and 2 into line 0
  EXPECT_EQ(buffer.LineCount(), 2);
  EXPECT_EQ(buffer.MarkerMaskOfLine(0), 0x12u);
  EXPECT_EQ(buffer.LineOfMarkerHandle(moved), 0);
  EXPECT_EQ(buffer.MarkerMaskOfLine(1), 0x20u);
}

using FoldLevelTest = TextFixture;

TEST_F(FoldLevelTest, LevelsExistOnlyForLinesOfTheText) {
  Insert(0, "a\nb");
  EXPECT_EQ(buffer.GetLevel(0), 0);
  EXPECT_EQ(buffer.SetLevel(2, 5), 0);
  EXPECT_EQ(buffer.GetLevel(2), 0);
  EXPECT_EQ(buffer.SetLevel(1, 5), 0);
  EXPECT_EQ(buffer.SetLevel(1, 6), 5);
  EXPECT_EQ(buffer.GetLevel(1), 6);
  buffer.ResetFoldLevels();
  EXPECT_EQ(buffer.GetLevel(1), 0);
}

// A line end is inserted at position; line is the line whose level is then compared with expected.
struct NewLineLevelCase {
  const char* name;
  int position;
  int line;
  int expected;
};

class NewLineLevelTest : public TextFixture, public testing::WithParamInterface<NewLineLevelCase> {};

// Lines "a" (a header at level 2) and "b" (white, level 3): a new line takes the numeric level of
// the line before it, or of the line after it when that is deeper.
TEST_P(NewLineLevelTest, NewLineTakesItsNeighboursLevelWithoutFlags) {
  Insert(0, "a\nb");
  buffer.SetLevel(0, SE_FOLD_HEADER_FLAG | 2);
  buffer.SetLevel(1, SE_FOLD_WHITE_FLAG | 3);
  Insert(GetParam().position, "\n");
  EXPECT_EQ(buffer.LineCount(), 3);
  EXPECT_EQ(buffer.GetLevel(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NewLineLevelTest,
                         testing::Values(NewLineLevelCase{"BeforeADeeperLine", 1, 1, 3},
                                         NewLineLevelCase{"SplittingTheHeader", 0, 1, 3},
                                         NewLineLevelCase{"AtTheEnd", 3, 2, 3}),
                         [](const testing::TestParamInfo<NewLineLevelCase>& info) {
                           return info.param.name;
                         });

TEST_F(FoldLevelTest, RemovingAHeaderLineMakesThePreviousLineAHeader) {
  Insert(0, "a\nb\nc");
  buffer.SetLevel(0, 1);
  buffer.SetLevel(1, SE_FOLD_HEADER_FLAG | 1);
  buffer.SetLevel(2, 2);
  Delete(1, 1);
  EXPECT_EQ(buffer.GetLevel(0), SE_FOLD_HEADER_FLAG | 1);
  EXPECT_EQ(buffer.GetLevel(1), 2);
}

using LineStateTest = TextFixture;

TEST_F(LineStateTest, StatesMoveWithTheirLines) {
  Insert(0, "a\nb\nc");
  // SetLineState returns the previous state, and a negative line is ignored with 0. Reading far
  // past the last line, as at the end of this test, gives 0 too.
  EXPECT_EQ(buffer.SetLineState(-1, 3), 0);
  EXPECT_EQ(buffer.GetLineState(-1), 0);
  EXPECT_EQ(buffer.SetLineState(1, 7), 0);
  EXPECT_EQ(buffer.SetLineState(1, 8), 7);
  Insert(0, "x\n");
  EXPECT_EQ(buffer.GetLineState(1), 0);
  EXPECT_EQ(buffer.GetLineState(2), 8);
  Delete(0, 2);
  EXPECT_EQ(buffer.GetLineState(1), 8);
  EXPECT_EQ(buffer.GetLineState(1000000), 0);
}

TEST_F(LineStateTest, DeletingAllTextDropsMarkersAndLevelsButKeepsStates) {
  Insert(0, "a\nb\nc");
  const int handle = buffer.PlaceMarker(2, 1);
  buffer.SetLevel(2, 4);
  buffer.SetLineState(2, 9);
  Delete(0, buffer.Length());
  EXPECT_EQ(buffer.LineCount(), 1);
  EXPECT_EQ(buffer.LineOfMarkerHandle(handle), -1);
  EXPECT_EQ(buffer.GetLevel(0), 0);
  EXPECT_EQ(buffer.GetLineState(2), 9);
  Insert(0, "q\nr\ns");
  EXPECT_EQ(buffer.MarkerMaskOfLine(2), 0u);
  EXPECT_EQ(buffer.GetLevel(2), 0);
}

using TextBufferTest = TextFixture;

TEST_F(TextBufferTest, ReadOnlyBufferRefusesChanges) {
  Insert(0, "abc");
  buffer.SetReadOnly(true);
  bool startsGroup = false;
  EXPECT_EQ(buffer.InsertString(1, "x", 1, startsGroup), nullptr);
  EXPECT_EQ(buffer.DeleteChars(0, 2, startsGroup), nullptr);
  ExpectSame(buffer, "abc");
  // The history still holds one action, the first insertion, so the refused calls left no trace in
  // it.
  EXPECT_EQ(buffer.GetUndoHistoryData(nullptr), 1);
  buffer.SetReadOnly(false);
  EXPECT_FALSE(buffer.IsReadOnly());
}

TEST_F(TextBufferTest, ChangesReturnTheHistorysCopy) {
  bool startsGroup = false;
  const char* inserted = buffer.InsertString(0, "hello", 5, startsGroup);
  ASSERT_NE(inserted, nullptr);
  EXPECT_TRUE(startsGroup);
  EXPECT_EQ(std::string(inserted, 5), "hello");
  // A deletion returns the removed bytes, here "ell" out of "hello", and it starts a group of its
  // own instead of joining the insertion before it.
  const char* deleted = buffer.DeleteChars(1, 3, startsGroup);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(std::string(deleted, 3), "ell");
  EXPECT_TRUE(startsGroup);
}

TEST_F(TextBufferTest, WithoutUndoCollectionNothingIsRecorded) {
  buffer.OpenUndoGroup();
  EXPECT_FALSE(buffer.SwitchUndoCollection(false));
  bool startsGroup = true;
  // The null result does not mean a refusal here: the text does change, but there is no history
  // copy to point to. A caller cannot tell this from a read-only buffer by the result alone.
  EXPECT_EQ(buffer.InsertString(0, "abc", 3, startsGroup), nullptr);
  EXPECT_TRUE(startsGroup);
  EXPECT_FALSE(buffer.CanUndo());
  ExpectSame(buffer, "abc");

  // The open group was forgotten: separate insertions form separate groups again.
  buffer.SwitchUndoCollection(true);
  buffer.InsertString(0, "x", 1, startsGroup);
  EXPECT_TRUE(startsGroup);
  buffer.InsertString(3, "y", 1, startsGroup);
  EXPECT_TRUE(startsGroup);
}

TEST_F(TextBufferTest, SavePointAndHistoryQueriesReachTheJournal) {
  buffer.MarkSavePoint();
  EXPECT_TRUE(buffer.MatchesSavePoint());
  Insert(0, "ab\ncd\nef");
  EXPECT_FALSE(buffer.MatchesSavePoint());
  EXPECT_TRUE(buffer.IsLineInUndoHistory(2));
  EXPECT_FALSE(buffer.IsLineInUndoHistory(3));
  char kinds[2] = {};
  EXPECT_EQ(buffer.GetUndoHistoryData(kinds), 1);
  EXPECT_EQ(kinds[0], kUndoInsert);
  buffer.DiscardUndoHistory();
  EXPECT_FALSE(buffer.CanUndo());
  EXPECT_FALSE(buffer.IsLineInUndoHistory(0));
}

// The field copied is both the expected return value and the number of bytes that may be written
// to the target.
struct CopyCase {
  const char* name;
  int position;
  int length;
  int copied;
};

class CopyByteRangeTest : public TextFixture, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyByteRangeTest, CopiesOnlyWholeRangesInsideTheText) {
  Insert(0, "abcdef");
  char target[8] = "-------";
  EXPECT_EQ(buffer.CopyByteRange(GetParam().position, target, GetParam().length), GetParam().copied);
  // The first dash left marks the end of what was written. An extra terminating zero after the
  // copy would overwrite a dash and fail the check. For a range past the end, 4 + 3 > 6, not even
  // the two bytes that exist are copied.
  EXPECT_EQ(std::string(target, 7).find('-'), static_cast<size_t>(GetParam().copied));
}

INSTANTIATE_TEST_SUITE_P(Table, CopyByteRangeTest,
                         testing::Values(CopyCase{"Inside", 1, 3, 3}, CopyCase{"ToTheEnd", 2, 4, 4},
                                         CopyCase{"PastTheEnd", 4, 3, 0},
                                         CopyCase{"NegativeLength", 0, -1, 0},
                                         CopyCase{"NegativePosition", -1, 2, 0}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

TEST_F(TextBufferTest, StylesChangeOnlyUnderTheMask) {
  Insert(0, "abcd");
  EXPECT_TRUE(buffer.SetStyleAt(1, 0x1FF, 0xFF));
  EXPECT_EQ(buffer.StyleAt(1), 0xFF);
  // Under the mask 0x2FF is again 0xFF, so nothing changes and the result is false. The next call
  // replaces only the bits in 0xF00, and 0xFF becomes 0x3FF.
  EXPECT_FALSE(buffer.SetStyleAt(1, 0x2FF, 0xFF));
  EXPECT_TRUE(buffer.SetStyleAt(1, 0x300, 0xF00));
  EXPECT_EQ(buffer.StyleAt(1), 0x3FF);
  EXPECT_FALSE(buffer.SetStyleAt(4, 1, 0xFF));
  EXPECT_EQ(buffer.StyleAt(4), 0);

  EXPECT_TRUE(buffer.SetStyleRun(0, 3, 7, 0xFF));
  EXPECT_FALSE(buffer.SetStyleRun(0, 3, 7, 0xFF));
  EXPECT_EQ(buffer.StyleAt(2), 7);
  EXPECT_EQ(buffer.StylePointer()[4], 0);

  AssertionCounter assertions;
  // The range 2 to 5 passes the end of the four characters. It is refused as a whole with one
  // assertion, so position 3 keeps 0 although it lies inside the text.
  EXPECT_FALSE(buffer.SetStyleRun(2, 3, 9, 0xFF));
  EXPECT_EQ(assertions.Count(), 1);
  EXPECT_EQ(buffer.StyleAt(3), 0);
}

}  // namespace

}  // namespace velmora
