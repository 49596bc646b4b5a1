/*
 * Checks the gap vector, which keeps its elements in two halves around a movable gap. Random edits
 * are repeated on a std::vector, and after each step both are compared, element by element and
 * through the runs in place. The remaining tests cover the return to the initial state, the
 * terminator, reads outside the range, and bad calls, which have to raise one assertion and leave
 * the content alone.
 */
#include "model/vectort.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "AssertionCounter.h"

namespace velmora {

namespace {

void ExpectSame(CGapVector<int>& vector, const std::vector<int>& model) {
  ASSERT_EQ(vector.Length(), static_cast<int>(model.size()));
  for (int i = 0; i < vector.Length(); ++i) ASSERT_EQ(vector.ValueAt(i), model[i]) << "at " << i;
  // The runs in place, front half then back half, hold the same elements.
  for (int position = 0; position < vector.Length();) {
    int count = 0;
    const int* run = vector.RunAt(position, count);
    // An empty run inside the range would keep the loop from advancing, so it has to stop the
    // check here.
    ASSERT_GT(count, 0) << "at " << position;
    for (int i = 0; i < count; ++i) ASSERT_EQ(run[i], model[position + i]) << "at " << position + i;
    position += count;
  }
}

// Every operation at random places, with a growth step of 1 so that nearly every insertion
// reallocates, checked against a plain vector after each step.
TEST(GapVectorModel, RandomEditsMatchAPlainVector) {
  AssertionCounter assertions;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    CGapVector<int> vector(1);
    std::vector<int> model;
    for (int step = 0; step < 1500; ++step) {
      const int length = static_cast<int>(model.size());
      const int position = pick(0, length);
      switch (pick(0, 8)) {
        case 0: {
          const int value = pick(-50, 50);
          vector.InsertValue(position, value);
          model.insert(model.begin() + position, value);
          break;
        }
        case 1: {
          // A count of 0 is a valid call that inserts nothing and must not raise an assertion.
          const int count = pick(0, 12);
          const int value = pick(-50, 50);
          vector.InsertRepeated(position, count, value);
          model.insert(model.begin() + position, count, value);
          break;
        }
        case 2: {
          std::vector<int> source(pick(1, 16));
          for (int& v : source) v = pick(-50, 50);
          // Only the part of the source from the offset to its end is inserted, so an ignored
          // offset shows up as wrong elements.
          const int offset = pick(0, static_cast<int>(source.size()) - 1);
          const int count = static_cast<int>(source.size()) - offset;
          vector.InsertArray(position, source.data(), offset, count);
          model.insert(model.begin() + position, source.begin() + offset, source.end());
          break;
        }
        case 3:
          if (length > 0) {
            const int at = pick(0, length - 1);
            vector.DeleteAt(at);
            model.erase(model.begin() + at);
          }
          break;
        case 4: {
          const int count = pick(0, length - position);
          vector.DeleteRange(position, count);
          model.erase(model.begin() + position, model.begin() + position + count);
          break;
        }
        case 5:
          if (length > 0) {
            const int at = pick(0, length - 1);
            const int value = pick(-50, 50);
            vector.SetValueAt(at, value);
            model[at] = value;
          }
          break;
        case 6: {
          // The end is exclusive and may equal the position, which makes an empty range.
          const int end = pick(position, length);
          const int delta = pick(-5, 5);
          vector.AddToRange(position, end, delta);
          for (int i = position; i < end; ++i) model[i] += delta;
          break;
        }
        case 7: {
          // Asking for a flat pointer closes the elements up into one block, and the slot behind
          // the last one must read as 0.
          const int* flat = vector.ContiguousPointer();
          for (int i = 0; i < length; ++i) ASSERT_EQ(flat[i], model[i]);
          ASSERT_EQ(flat[length], 0);
          break;
        }
        case 8:
          // Succeeds once in 21 tries of one case out of nine, about every 189 steps, so the
          // vector has time to grow between two clearings.
          if (pick(0, 20) == 0) {
            vector.DeleteAll();
            model.clear();
          }
          break;
      }
      // The ASSERT checks in ExpectSame leave only that function; this wrapper ends the test at
      // the first step that differs.
      ASSERT_NO_FATAL_FAILURE(ExpectSame(vector, model)) << "step " << step;
    }
  }
  EXPECT_EQ(assertions.Count(), 0);
}

TEST(GapVectorTest, DeletingEverythingReturnsToTheInitialState) {
  CGapVector<int> vector;
  for (int i = 0; i < 1000; ++i) vector.InsertValue(i, i);
  // The growth step starts at 8 and rises as the vector gets larger.
  ASSERT_GT(vector.GrowStep(), 8);
  // Removing the whole range also gives up the storage: capacity 0 and the step back at 8. The
  // insertion that follows has to allocate again.
  vector.DeleteRange(0, vector.Length());
  EXPECT_EQ(vector.GrowStep(), 8);
  EXPECT_EQ(vector.Capacity(), 0);
  EXPECT_EQ(vector.Length(), 0);
  vector.InsertValue(0, 7);
  EXPECT_EQ(vector.ValueAt(0), 7);
}

TEST(GapVectorTest, ContiguousPointerOfAnEmptyTextHoldsTheTerminator) {
  CGapVector<char> text;
  // Nothing has been inserted yet, and still the pointer must not be null, so that callers can
  // read the text as an empty C string.
  const char* flat = text.ContiguousPointer();
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat[0], '\0');
}

TEST(GapVectorTest, ReadingOutsideGivesZeroWithoutAnAssertion) {
  AssertionCounter assertions;
  CGapVector<int> vector;
  vector.InsertRepeated(0, 3, 9);
  // Reads are lenient where writes are not: SetValueAt with the same positions asserts in the
  // table below.
  EXPECT_EQ(vector.ValueAt(-1), 0);
  EXPECT_EQ(vector.ValueAt(3), 0);
  EXPECT_EQ(assertions.Count(), 0);
}

TEST(GapVectorTest, RunsStopAtTheGapAndAreEmptyOutside) {
  CGapVector<int> vector;
  vector.InsertRepeated(0, 6, 1);
  // The vector now holds 1 1 9 1 1 1 1 with the gap behind the 9. The run at 0 therefore has 3
  // elements and the one at 3 has the other 4.
  vector.InsertValue(2, 9);
  int count = -1;
  EXPECT_EQ(*vector.RunAt(0, count), 1);
  EXPECT_EQ(count, 3) << "up to the gap after the last insertion";
  EXPECT_EQ(*vector.RunAt(3, count), 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(vector.RunAt(7, count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vector.RunAt(-1, count), nullptr);
  EXPECT_EQ(count, 0);
}

struct BadCall {
  // Becomes part of the test name, where GoogleTest accepts only letters, digits and underscores.
  const char* name;
  std::function<void(CGapVector<int>&)> call;
};

class GapVectorBadCallTest : public testing::TestWithParam<BadCall> {};

TEST_P(GapVectorBadCallTest, AssertsAndChangesNothing) {
  CGapVector<int> vector;
  const std::vector<int> model{1, 2, 3};
  vector.InsertArray(0, model.data(), 0, 3);
  // Created after the vector is filled, so it counts only what the bad call raises.
  AssertionCounter assertions;
  GetParam().call(vector);
  EXPECT_EQ(assertions.Count(), 1);
  ExpectSame(vector, model);
}

// With three elements, writing or deleting works for 0..2 and inserting for 0..3, so each call
// here misses by one. DeleteRange(2, 2) starts inside but would end at 4.
INSTANTIATE_TEST_SUITE_P(
    Table, GapVectorBadCallTest,
    testing::Values(BadCall{"SetValueAtLength", [](CGapVector<int>& v) { v.SetValueAt(3, 5); }},
                    BadCall{"SetValueAtNegative", [](CGapVector<int>& v) { v.SetValueAt(-1, 5); }},
                    BadCall{"InsertPastTheEnd", [](CGapVector<int>& v) { v.InsertValue(4, 5); }},
                    BadCall{"InsertRepeatedBeforeStart",
                            [](CGapVector<int>& v) { v.InsertRepeated(-1, 2, 5); }},
                    BadCall{"DeleteAtLength", [](CGapVector<int>& v) { v.DeleteAt(3); }},
                    BadCall{"DeleteRangePastTheEnd", [](CGapVector<int>& v) { v.DeleteRange(2, 2); }},
                    BadCall{"DeleteRangeBeforeStart", [](CGapVector<int>& v) { v.DeleteRange(-1, 1); }}),
    [](const testing::TestParamInfo<BadCall>& info) { return info.param.name; });

}  // namespace

}  // namespace velmora
