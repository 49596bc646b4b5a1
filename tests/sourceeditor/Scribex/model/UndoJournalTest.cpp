/*
 * Drives an undo journal directly, without a text buffer, and checks how it groups changes and
 * steps through them. Record feeds in one change and reports whether it opened a new group. The
 * table test replays short call scripts through it, and the single tests walk back and forward
 * with StepBack and StepForward. Each undo walk asks for UndoStepCount before its first StepBack,
 * and each redo walk asks for RedoStepCount before its first StepForward.
 */
#include "model/textbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssertionCounter.h"

namespace velmora {

namespace {

// The journal takes over a zero-filled buffer of the given length, since these tests look at
// positions, kinds and grouping but not at the recorded text. The answer comes back through the
// reference parameter.
bool Record(CUndoJournal& journal, int kind, int position, int length) {
  bool startsGroup = false;
  journal.AddAction(kind, position, std::make_unique<char[]>(length), length, startsGroup);
  return startsGroup;
}

// One journal call: i insert, d delete, ( open, ) close, e end open groups, s save point.
struct Call {
  char what;
  int position = 0;
  int length = 0;
};

struct GroupingCase {
  const char* name;
  std::vector<Call> calls;
  // One digit per insertion or deletion: whether it started a new group.
  const char* startsGroups;
};

class UndoGroupingTest : public testing::TestWithParam<GroupingCase> {};

TEST_P(UndoGroupingTest, ChangesJoinOrStartGroups) {
  CUndoJournal journal;
  // Collects one digit per recorded change, so a mismatch shows at a glance which change was
  // grouped differently. Group and save point calls add no digit.
  std::string starts;
  for (const Call& call : GetParam().calls) {
    switch (call.what) {
      case 'i':
      case 'd':
        starts += Record(journal, call.what == 'i' ? kUndoInsert : kUndoDelete, call.position, call.length)
                      ? '1'
                      : '0';
        break;
      case '(':
        journal.OpenGroup();
        break;
      case ')':
        journal.CloseGroup();
        break;
      case 'e':
        journal.EndOpenGroups();
        break;
      case 's':
        journal.MarkSavePoint();
        break;
    }
  }
  EXPECT_EQ(starts, GetParam().startsGroups);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UndoGroupingTest,
    testing::Values(
        GroupingCase{"TypingOnJoins", {{'i', 0, 1}, {'i', 1, 1}, {'i', 2, 1}}, "100"},
        GroupingCase{"TypingElsewhereStartsAGroup", {{'i', 0, 1}, {'i', 1, 1}, {'i', 5, 1}}, "101"},
        GroupingCase{
            "TypingAtTheSavePointStartsAGroup", {{'i', 0, 1}, {'s'}, {'i', 1, 1}, {'i', 2, 1}}, "110"},
        GroupingCase{"BackspacesJoin", {{'d', 9, 1}, {'d', 8, 1}, {'d', 7, 1}}, "100"},
        GroupingCase{"ForwardDeletesJoin", {{'d', 4, 1}, {'d', 4, 1}, {'d', 4, 2}}, "100"},
        GroupingCase{"LongDeletionStartsAGroup", {{'d', 9, 1}, {'d', 6, 3}}, "11"},
        GroupingCase{"OtherKindStartsAGroup", {{'i', 0, 1}, {'d', 0, 1}}, "11"},
        GroupingCase{"UserGroupsHoldAnyMixAndNest",
                     {{'i', 0, 1},
                      {'('},
                      {'i', 5, 1},
                      {'d', 2, 3},
                      {'('},
                      {'i', 9, 2},
                      {')'},
                      {'d', 0, 1},
                      {')'},
                      {'i', 1, 1}},
                     "110001"},
        GroupingCase{
            "EndOpenGroupsLetsTypingJoin", {{'('}, {'i', 0, 1}, {'e'}, {'i', 1, 1}, {'i', 7, 1}}, "101"}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return info.param.name; });

// An unmatched close once drove the depth below 0, so that no later user group was formed.
TEST(UndoJournalTest, UnmatchedCloseIsIgnored) {
  CUndoJournal journal;
  AssertionCounter assertions;
  journal.CloseGroup();
  EXPECT_EQ(assertions.Count(), 1);
  journal.OpenGroup();
  EXPECT_TRUE(Record(journal, kUndoInsert, 0, 1));
  EXPECT_FALSE(Record(journal, kUndoInsert, 5, 1));
  journal.CloseGroup();
  // Position 6 follows the insertion at 5 directly and would join as plain typing. A closed user
  // group takes no further changes, unlike one ended by EndOpenGroups.
  EXPECT_TRUE(Record(journal, kUndoInsert, 6, 1));
  EXPECT_EQ(assertions.Count(), 1);
}

TEST(UndoJournalTest, GroupKindsListUndoAndRedoGroups) {
  CUndoJournal journal;
  // With a null array the call just counts the groups, so a caller can size its array first.
  EXPECT_EQ(journal.UndoGroupKinds(nullptr), 0);
  Record(journal, kUndoInsert, 0, 4);
  Record(journal, kUndoDelete, 1, 2);
  char kinds[4] = {};
  EXPECT_EQ(journal.UndoGroupKinds(nullptr), 2);
  ASSERT_EQ(journal.UndoGroupKinds(kinds), 2);
  // The newest group comes first, and 1 stands for a deletion, 0 for an insertion. After the step
  // back the deletion therefore shows up as 1 on the redo side and the insertion as 0 on the undo
  // side.
  EXPECT_EQ(kinds[0], 1);
  EXPECT_EQ(kinds[1], 0);
  EXPECT_EQ(journal.RedoGroupKinds(kinds), 0);

  ASSERT_EQ(journal.UndoStepCount(), 1);
  journal.StepBack();
  ASSERT_EQ(journal.RedoGroupKinds(kinds), 1);
  EXPECT_EQ(kinds[0], 1);
  ASSERT_EQ(journal.UndoGroupKinds(kinds), 1);
  EXPECT_EQ(kinds[0], 0);
}

TEST(UndoJournalTest, RecordingAfterUndoDropsTheRedoPartAndItsSavePoint) {
  CUndoJournal journal;
  Record(journal, kUndoInsert, 0, 1);
  journal.MarkSavePoint();
  Record(journal, kUndoInsert, 5, 1);
  // The count is taken once, in the loop header, so this undoes exactly one group: the insertion
  // at 5.
  for (int steps = journal.UndoStepCount(); steps > 0; --steps) journal.StepBack();
  ASSERT_EQ(journal.UndoStepCount(), 1);
  journal.StepBack();
  EXPECT_TRUE(journal.CanRedo());
  // The save point lies after the first insertion, which has now been undone as well, so it sits
  // in the redo part.
  EXPECT_FALSE(journal.AtSavePoint());

  Record(journal, kUndoInsert, 9, 1);
  EXPECT_FALSE(journal.CanRedo());
  for (int steps = journal.UndoStepCount(); steps > 0; --steps) journal.StepBack();
  for (int steps = journal.UndoStepCount(); steps > 0; --steps) journal.StepBack();
  // The save point was dropped with the redo part, so walking back to the start does not meet it.
  // A new mark is needed to set one.
  EXPECT_FALSE(journal.AtSavePoint());
  journal.MarkSavePoint();
  EXPECT_TRUE(journal.AtSavePoint());
}

TEST(UndoJournalTest, ClearLeavesNothingToUndoOrRedo) {
  CUndoJournal journal;
  Record(journal, kUndoInsert, 0, 3);
  Record(journal, kUndoInsert, 9, 3);
  journal.UndoStepCount();
  // One of the two groups is undone first, so that Clear meets both an undo part and a redo part.
  journal.StepBack();
  journal.Clear();
  EXPECT_FALSE(journal.CanUndo());
  EXPECT_FALSE(journal.CanRedo());
  EXPECT_TRUE(journal.AtSavePoint());
  EXPECT_TRUE(Record(journal, kUndoInsert, 0, 1));
}

// The array starts with 100 slots and doubles several times on the way.
TEST(UndoJournalTest, GrowingKeepsEveryUndoAndRedoStep) {
  constexpr int kGroups = 300;
  CUndoJournal journal;
  for (int i = 0; i < kGroups; ++i) {
    journal.OpenGroup();
    // The positions differ for each action, so a slot lost or swapped while the array grows shows
    // up. Group 299, for instance, holds 2990 and 2995.
    Record(journal, kUndoInsert, 10 * i, 1);
    Record(journal, kUndoDelete, 10 * i + 5, 1);
    journal.CloseGroup();
  }
  for (int i = kGroups - 1; i >= 0; --i) {
    ASSERT_EQ(journal.UndoStepCount(), 2);
    // The action is read before the step. Undo meets the deletion first, at 10 * i + 5, and then
    // the insertion; redo below meets them the other way round.
    EXPECT_EQ(journal.ActionAtNextSlot().position, 10 * i + 5);
    journal.StepBack();
    EXPECT_EQ(journal.ActionAtNextSlot().position, 10 * i);
    journal.StepBack();
  }
  EXPECT_FALSE(journal.CanUndo());
  for (int i = 0; i < kGroups; ++i) {
    ASSERT_EQ(journal.RedoStepCount(), 2);
    EXPECT_EQ(journal.ActionAtNextSlot().position, 10 * i);
    journal.StepForward();
    EXPECT_EQ(journal.ActionAtNextSlot().kind, kUndoDelete);
    journal.StepForward();
  }
  EXPECT_FALSE(journal.CanRedo());
}

TEST(UndoJournalTest, LineTouchedLooksOnlyAtUndoableActions) {
  // The journal knows positions but no lines, so the caller supplies the mapping.
  const auto tenPerLine = [](int position) { return position / 10; };
  CUndoJournal journal;
  EXPECT_FALSE(journal.LineTouched(tenPerLine, 0));
  Record(journal, kUndoInsert, 25, 10);
  Record(journal, kUndoDelete, 70, 1);
  EXPECT_FALSE(journal.LineTouched(tenPerLine, 1));
  EXPECT_TRUE(journal.LineTouched(tenPerLine, 2));
  EXPECT_TRUE(journal.LineTouched(tenPerLine, 3));
  EXPECT_FALSE(journal.LineTouched(tenPerLine, 4));
  EXPECT_TRUE(journal.LineTouched(tenPerLine, 7));
  journal.UndoStepCount();
  journal.StepBack();
  EXPECT_FALSE(journal.LineTouched(tenPerLine, 7));
  EXPECT_TRUE(journal.LineTouched(tenPerLine, 3));
}

}  // namespace

}  // namespace velmora
