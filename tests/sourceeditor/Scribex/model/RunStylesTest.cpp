/*
 * Checks CRunStyles, integers per position kept as runs of equal value, against a plain vector
 * with one int per position. The random test applies the same insertions, deletions and fills to
 * both and compares them after each step. The other tests pin exact results, mostly starting from
 * the fixture's ten positions "0055500000", and read the runs back as a string of digits.
 */
#include "model/runstyles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AssertionCounter.h"
#include "GrownValue.h"

namespace velmora {

namespace {

// Counts the places where the value changes, plus one for the first run: {0, 0, 5, 5, 0} gives 3,
// an empty model gives 0.
int MaximalRuns(const std::vector<int>& model) {
  int runs = model.empty() ? 0 : 1;
  for (size_t i = 1; i < model.size(); ++i) runs += model[i] != model[i - 1] ? 1 : 0;
  return runs;
}

// Values per position, and runs that are maximal: no empty run inside, no two neighbours
// with one value. Only an empty run at the very end may remain.
void ExpectSame(const CRunStyles& runs, const std::vector<int>& model) {
  const int length = static_cast<int>(model.size());
  ASSERT_EQ(runs.Length(), length);
  for (int i = 0; i < length; ++i) ASSERT_EQ(runs.ValueAt(i), model[i]) << "at " << i;
  for (int position = 0; position < length;) {
    const int limit = runs.RunLimitAt(position);
    ASSERT_EQ(runs.RunBeginAt(position), position);
    // Besides ruling out an empty inner run, this keeps the walk moving: a limit equal to position
    // would loop forever.
    ASSERT_GT(limit, position);
    for (int i = position; i < limit; ++i) ASSERT_EQ(model[i], model[position]);
    if (limit < length) {
      ASSERT_NE(model[limit], model[position]) << "runs not merged at " << limit;
    }
    position = limit;
  }
  // MaximalRuns gives 0 for an empty model, yet the runs must report at least one run even then.
  const int expected = std::max(MaximalRuns(model), 1);
  ASSERT_GE(runs.RunCount(), expected);
  ASSERT_LE(runs.RunCount(), expected + 1);
}

TEST(RunStylesModel, RandomEditsMatchAValuePerPosition) {
  AssertionCounter assertions;
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    CRunStyles runs;
    std::vector<int> model;
    for (int step = 0; step < 2000; ++step) {
      const int length = static_cast<int>(model.size());
      int position = pick(0, length);
      const int op = pick(0, 5);
      // Above 150 positions the two insert cases turn into deletions. The length therefore never
      // passes 156, and comparing each position stays affordable.
      switch (length > 150 && op <= 1 ? 2 : op) {
        case 0:
        case 1: {
          const int count = pick(1, 6);
          const int expected = GrownValue(model, position);
          runs.GrowAt(position, count);
          // Growth at the very end may yield either the expected value or 0, so there the model
          // adopts what the runs report. Elsewhere the expected value goes in and ExpectSame
          // checks it.
          const int value = position < length ? expected : runs.ValueAt(position);
          ASSERT_TRUE(value == expected || value == 0);
          model.insert(model.begin() + position, count, value);
          break;
        }
        case 2: {
          const int count = pick(0, std::min(length - position, 8));
          runs.DeleteRange(position, count);
          model.erase(model.begin() + position, model.begin() + position + count);
          break;
        }
        default: {
          const int requested = pick(0, std::min(length - position, 10));
          const int value = pick(0, 3);
          // Fill narrows position and fillLength to the part that changed, so start and requested
          // keep the original range for the checks below.
          int fillLength = requested;
          const int start = position;
          std::vector<int> before = model;
          for (int i = start; i < start + requested; ++i) model[i] = value;
          const bool changed = runs.Fill(position, value, fillLength);
          ASSERT_EQ(changed, before != model);
          if (changed) {
            ASSERT_GE(position, start);
            ASSERT_LE(position + fillLength, start + requested);
            // The reported range must cover each changed position but may include unchanged ones:
            // filling 0 5 0 with 5 changes only the outer two, yet the range spans all three.
            for (int i = start; i < start + requested; ++i) {
              if (before[i] != value) {
                ASSERT_TRUE(i >= position && i < position + fillLength) << i;
              }
            }
          }
          break;
        }
      }
      // An ASSERT inside the helper only leaves the helper. The wrapper ends the test here, before
      // later steps run on states that already differ.
      ASSERT_NO_FATAL_FAILURE(ExpectSame(runs, model)) << "step " << step;
    }
  }
  EXPECT_EQ(assertions.Count(), 0);
}

// Runs as text: one letter per position, '0' + value.
std::string Render(const CRunStyles& runs) {
  std::string text;
  for (int i = 0; i < runs.Length(); ++i) text += static_cast<char>('0' + runs.ValueAt(i));
  return text;
}

class FilledRuns : public testing::Test {
 protected:
  void SetUp() override {
    runs.GrowAt(0, 10);
    int position = 2;
    int length = 3;
    ASSERT_TRUE(runs.Fill(position, 5, length));
    EXPECT_EQ(position, 2);
    EXPECT_EQ(length, 3);
  }
  CRunStyles runs;
};

TEST(RunStylesTest, NewRunsAreEmpty) {
  CRunStyles runs;
  EXPECT_EQ(runs.Length(), 0);
  EXPECT_EQ(runs.ValueAt(0), 0);
  EXPECT_EQ(runs.ValueAt(7), 0);
  EXPECT_EQ(runs.RunLimitAt(0), 0);
}

TEST_F(FilledRuns, FillMakesThreeRuns) {
  EXPECT_EQ(Render(runs), "0055500000");
  EXPECT_EQ(runs.RunBeginAt(3), 2);
  EXPECT_EQ(runs.RunLimitAt(3), 5);
}

TEST_F(FilledRuns, RepeatedFillReportsNoChange) {
  int position = 2;
  int length = 3;
  EXPECT_FALSE(runs.Fill(position, 5, length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Render(runs), "0055500000");
}

// Positions 2 and 3 already hold 5, so the requested length 4 shrinks to 2, and the new values
// join the old run to make five.
TEST_F(FilledRuns, FillOverlappingTheRunTrimsToThePartThatChanges) {
  int position = 0;
  int length = 4;
  EXPECT_TRUE(runs.Fill(position, 5, length));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(Render(runs), "5555500000");
}

// Four positions are inserted at position, and expected is the whole text of 14 digits afterwards.
struct GrowCase {
  const char* name;
  int position;
  const char* expected;
};

class FilledRunsGrow : public FilledRuns, public testing::WithParamInterface<GrowCase> {};

TEST_P(FilledRunsGrow, InsertedPositionsTakeTheValueOfTheirPlace) {
  runs.GrowAt(GetParam().position, 4);
  EXPECT_EQ(Render(runs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FilledRunsGrow,
                         testing::Values(GrowCase{"AtStartOfNonZeroRunTakesPreviousValue", 2,
                                                  "00000055500000"},
                                         GrowCase{"InsideRunExtendsIt", 3, "00555555500000"},
                                         GrowCase{"AtRunEndJoinsFollowingZeroRun", 5, "00555000000000"},
                                         GrowCase{"AtTheStartTakesZero", 0, "00000055500000"}),
                         [](const testing::TestParamInfo<GrowCase>& info) { return info.param.name; });

// There is no run before position 0 to extend, so the new positions get 0 rather than the 7 that
// follows.
TEST(RunStylesTest, InsertingAtTheStartBeforeANonZeroRunGivesZero) {
  CRunStyles runs;
  runs.GrowAt(0, 3);
  int position = 0;
  int length = 3;
  runs.Fill(position, 7, length);
  runs.GrowAt(0, 2);
  EXPECT_EQ(Render(runs), "00777");
}

// Removes the run of 5 and one 0 on each side. Rendered text would look the same with two adjacent
// zero runs, so the run count proves the merge.
TEST_F(FilledRuns, DeletingARunMergesItsNeighbours) {
  runs.DeleteRange(1, 5);
  EXPECT_EQ(Render(runs), "00000");
  EXPECT_EQ(runs.RunCount(), 1);
}

// The edge is the next position where the value changes; from 6 no change follows, so the end, 10,
// comes back.
TEST_F(FilledRuns, NextValueEdge) {
  EXPECT_EQ(runs.NextValueEdge(0, 10), 2);
  EXPECT_EQ(runs.NextValueEdge(2, 10), 5);
  EXPECT_EQ(runs.NextValueEdge(6, 10), 10);
}

}  // namespace

}  // namespace velmora
