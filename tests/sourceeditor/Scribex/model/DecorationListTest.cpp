/*
 * Tests the value runs that indicators lay over a text: filling ranges, following insertions and
 * deletions, dropping an indicator without values, and folding indicators into a bit mask. A
 * random test compares the list with plain arrays, and the others pin down single cases. The list
 * learns the length of the text only through GrowAt and DeleteRange, so the tests grow it before
 * they fill.
 */
#include "model/decorationlist.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "AssertionCounter.h"
#include "GrownValue.h"

namespace velmora {

namespace {

// The list fills whichever indicator is selected, so the selection has to come first. The result
// tells whether the fill changed something.
bool Fill(CDecorationList& list, int indicator, int position, int value, int length) {
  list.SelectIndicator(indicator);
  return list.Fill(position, value, length);
}

// Several indicators kept in step with inserted and deleted text, against one value array
// per indicator.
TEST(DecorationListModel, IndicatorsFollowTheText) {
  AssertionCounter assertions;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    CDecorationList list;
    // Indicator 40 lies above 31 and lands on mask bit 40 & 31 = 8, clear of bits 0 and 5 used by
    // the other two.
    std::map<int, std::vector<int>> model{{0, {}}, {5, {}}, {40, {}}};
    int length = 0;
    for (int step = 0; step < 1000; ++step) {
      const int position = pick(0, length);
      switch (pick(0, 2)) {
        case 0: {
          const int count = pick(1, 5);
          std::map<int, int> expected;
          for (const auto& [indicator, values] : model) expected[indicator] = GrownValue(values, position);
          list.GrowAt(position, count);
          for (auto& [indicator, values] : model) {
            // Inside the text the predicted value is binding. At the very end the list may answer
            // with the prediction or with 0, and the array adopts the answer so that both stay in
            // step.
            const int value = position < length ? expected[indicator] : list.ValueAt(indicator, position);
            ASSERT_TRUE(value == expected[indicator] || value == 0) << indicator;
            values.insert(values.begin() + position, count, value);
          }
          length += count;
          break;
        }
        case 1: {
          const int count = pick(0, std::min(length - position, 6));
          list.DeleteRange(position, count);
          for (auto& [indicator, values] : model) {
            values.erase(values.begin() + position, values.begin() + position + count);
          }
          length -= count;
          break;
        }
        case 2: {
          auto it = std::next(model.begin(), pick(0, 2));
          // A count of 0 must change nothing, and a value of 0 clears the range.
          const int count = pick(0, length - position);
          const int value = pick(0, 2);
          Fill(list, it->first, position, value, count);
          for (int i = position; i < position + count; ++i) it->second[i] = value;
          break;
        }
      }
      for (int i = 0; i < length; ++i) {
        unsigned int mask = 0;
        for (const auto& [indicator, values] : model) {
          ASSERT_EQ(list.ValueAt(indicator, i), values[i]) << "indicator " << indicator << " at " << i;
          if (values[i] != 0) mask |= 1u << (indicator & 31);
        }
        ASSERT_EQ(list.IndicatorMaskAt(i), mask);
      }
    }
  }
  EXPECT_EQ(assertions.Count(), 0);
}

TEST(DecorationListTest, ClearingTheOnlyRunRemovesTheIndicator) {
  CDecorationList list;
  list.GrowAt(0, 10);
  ASSERT_TRUE(Fill(list, 3, 2, 5, 3));
  ASSERT_NE(list.Find(3), nullptr);
  EXPECT_TRUE(Fill(list, 3, 2, 0, 3));
  EXPECT_EQ(list.Find(3), nullptr);
  EXPECT_EQ(list.ValueAt(3, 3), 0);
  // An indicator that is not in the list reports the empty run 0 to 0.
  EXPECT_EQ(list.RunBeginOf(3, 3), 0);
  EXPECT_EQ(list.RunLimitOf(3, 3), 0);
}

// Deleting up to the end can prune the closing 0 run; a fill over everything then left one
// run with a value, and the indicator was dropped as if it were empty.
TEST(DecorationListTest, FillingEverythingKeepsTheIndicatorAfterItsEndWasDeleted) {
  CDecorationList list;
  list.GrowAt(0, 10);
  // Positions 8 and 9 get the value. The insertion at 9 falls inside that run and stretches it to
  // 8..10; deleting 9 and 10 then leaves nine characters with the value on the last one and no 0
  // run behind it.
  Fill(list, 5, 8, 1, 2);
  list.GrowAt(9, 1);
  list.DeleteRange(9, 2);
  EXPECT_TRUE(Fill(list, 5, 0, 1, 9));
  ASSERT_NE(list.Find(5), nullptr);
  EXPECT_EQ(list.ValueAt(5, 4), 1);
  EXPECT_EQ(list.IndicatorMaskAt(4), 1u << 5);
}

TEST(DecorationListTest, DeletingTheFilledTextRemovesTheIndicator) {
  CDecorationList list;
  list.GrowAt(0, 10);
  Fill(list, 3, 2, 5, 3);
  // Deletes 1..5, which covers the filled 2..4 completely.
  list.DeleteRange(1, 5);
  EXPECT_EQ(list.Find(3), nullptr);
}

TEST(DecorationListTest, FillValueIsNeverZero) {
  CDecorationList list;
  // 0 means "no value" in a run, so selecting it as the fill value gives 1 instead.
  list.SelectFillValue(0);
  EXPECT_EQ(list.ActiveValue(), 1);
  list.SelectFillValue(9);
  EXPECT_EQ(list.ActiveValue(), 9);
  // Selecting an indicator also resets the fill value, here from 9 to 1.
  list.SelectIndicator(4);
  EXPECT_EQ(list.ActiveIndicator(), 4);
  EXPECT_EQ(list.ActiveValue(), 1);
}

TEST(DecorationListTest, MaskFoldsIndicatorsAbove31) {
  CDecorationList list;
  list.GrowAt(0, 4);
  Fill(list, 2, 0, 1, 4);
  // 35 & 31 = 3, so this fill shows up as bit 3 at positions 1 and 2. Its run limit is exclusive,
  // hence 3.
  Fill(list, 35, 1, 1, 2);
  Fill(list, 31, 3, 7, 1);
  EXPECT_EQ(list.IndicatorMaskAt(0), 1u << 2);
  EXPECT_EQ(list.IndicatorMaskAt(1), (1u << 2) | (1u << 3));
  EXPECT_EQ(list.IndicatorMaskAt(3), (1u << 2) | (1u << 31));
  EXPECT_EQ(list.RunBeginOf(35, 2), 1);
  EXPECT_EQ(list.RunLimitOf(35, 2), 3);
}

}  // namespace

}  // namespace velmora
