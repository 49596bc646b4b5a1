/*
 * Compares CPartitioning, a table of partition starts, with a plain vector that does the same work
 * slowly but plainly. Random edits go to both, and after each step ExpectSame asks both for all
 * starts and for the partition at positions around them. The smaller tests pin down the new table,
 * empty partitions, starts outside the table and a start moved far from the last shift. An edit
 * must be made to the table and the model alike, or the comparison means nothing.
 */
#include "model/partitioning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "AssertionCounter.h"

namespace velmora {

namespace {

// The plain model: the effective starts, PartitionCount() + 1 of them.
class StartsModel {
 public:
  // The last entry is the end of the last partition rather than a start, hence one less than the
  // size.
  int Count() const { return static_cast<int>(starts_.size()) - 1; }
  int Start(int partition) const { return starts_[partition]; }
  // The highest partition starting at or before the position; the last one past the end.
  int At(int position) const {
    // The end entry is left out of the search, so a position at or past the end lands in the last
    // partition. With starts 0, 5, 5, 9, position 5 gives the third entry, partition 2, and
    // position -1 is raised from -1 to 0.
    const auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, position);
    return std::max(static_cast<int>(after - starts_.begin()) - 1, 0);
  }
  // The partition may equal Count(), which puts the new start just before the end entry.
  void Add(int partition, int position) { starts_.insert(starts_.begin() + partition, position); }
  void Drop(int partition) { starts_.erase(starts_.begin() + partition); }
  void Move(int partition, int position) { starts_[partition] = position; }
  void Shift(int partition, int delta) {
    // The partition's own start stays; it grows by delta and all later starts move, the end
    // included.
    for (int i = partition + 1; i <= Count(); ++i) starts_[i] += delta;
  }
  void Reset() { starts_ = {0, 0}; }

 private:
  // One empty partition, from 0 to 0, as in a new table.
  std::vector<int> starts_{0, 0};
};

// The ASSERT macros return from this function alone, so a caller that must stop needs
// ASSERT_NO_FATAL_FAILURE around the call.
void ExpectSame(const CPartitioning& partitioning, const StartsModel& model) {
  ASSERT_EQ(partitioning.PartitionCount(), model.Count());
  for (int i = 0; i <= model.Count(); ++i)
    ASSERT_EQ(partitioning.PartitionStart(i), model.Start(i)) << "start " << i;
  const int end = model.Start(model.Count());
  for (int i = 0; i <= model.Count(); ++i) {
    // One before, at and one after a start are the positions where an answer changes.
    for (int position : {model.Start(i) - 1, model.Start(i), model.Start(i) + 1}) {
      ASSERT_EQ(partitioning.PartitionAt(position), model.At(position)) << "position " << position;
    }
  }
  ASSERT_EQ(partitioning.PartitionAt(end + 5), model.Count() - 1);
}

// Edits wander through the table with small and large jumps, so the pending step is
// committed, retracted and restarted in every way, under a growth step of 1.
TEST(PartitioningModel, RandomEditsMatchAnArrayOfStarts) {
  AssertionCounter assertions;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    // A failure can be repeated from its seed, though uniform_int_distribution may give other
    // numbers with another standard library.
    std::mt19937 rng(seed);
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    CPartitioning partitioning(1);
    StartsModel model;
    int cursor = 0;
    for (int step = 0; step < 2000; ++step) {
      const int count = model.Count();
      // Mostly near the last edit, sometimes anywhere.
      cursor = pick(0, 3) == 0 ? pick(0, count) : std::clamp(cursor + pick(-3, 3), 0, count);
      // Tables of a few hundred partitions make the step's one-tenth window matter.
      const int op = pick(0, 9);
      // Above 300 partitions an addition becomes a removal, which keeps the table near that size.
      switch (count > 300 && op <= 2 ? 3 : op) {
        case 0:
        case 1:
        case 2: {
          const int partition = std::max(cursor, 1);
          // A position between the two neighbouring starts keeps them in order; equal ones make an
          // empty partition.
          const int position = pick(model.Start(partition - 1), model.Start(partition));
          partitioning.AddPartition(partition, position);
          model.Add(partition, position);
          break;
        }
        case 3:
          // The start of partition 0 and the end entry are not to be dropped.
          if (count > 1 && cursor >= 1 && cursor < count) {
            partitioning.DropPartition(cursor);
            model.Drop(cursor);
          }
          break;
        case 4:
        case 5:
        case 6:
        case 7: {
          const int partition = std::min(cursor, count - 1);
          const int room = model.Start(partition + 1) - model.Start(partition);
          // A shift may shrink the partition to nothing but no further, since later starts would
          // then fall before its own.
          const int delta = pick(-room, 6);
          partitioning.ShiftFrom(partition, delta);
          model.Shift(partition, delta);
          break;
        }
        case 8:
          if (cursor >= 1 && cursor < count) {
            const int position = pick(model.Start(cursor - 1), model.Start(cursor + 1));
            partitioning.MovePartitionStart(cursor, position);
            model.Move(cursor, position);
          }
          break;
        case 9:
          // About one step in a thousand, rare enough for the table to grow large between resets.
          if (pick(0, 100) == 0) {
            partitioning.Reset();
            model.Reset();
          }
          break;
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSame(partitioning, model)) << "step " << step;
    }
  }
  // None of these valid edits may trip an assertion inside the table.
  EXPECT_EQ(assertions.Count(), 0);
}

TEST(PartitioningTest, NewTableHoldsOneEmptyPartition) {
  CPartitioning partitioning(256);
  EXPECT_EQ(partitioning.PartitionCount(), 1);
  EXPECT_EQ(partitioning.PartitionStart(1), 0);
  for (int position : {-1, 0, 1, 100}) EXPECT_EQ(partitioning.PartitionAt(position), 0);
}

TEST(PartitioningTest, PositionInEmptyPartitionsBelongsToTheLastOfThem) {
  CPartitioning partitioning(8);
  // Makes partition 0 nine long. The two additions at 5 then give starts 0, 5, 5, 9, with
  // partition 1 empty.
  partitioning.ShiftFrom(0, 9);
  partitioning.AddPartition(1, 5);
  partitioning.AddPartition(2, 5);
  EXPECT_EQ(partitioning.PartitionAt(4), 0);
  EXPECT_EQ(partitioning.PartitionAt(5), 2);
  EXPECT_EQ(partitioning.PartitionAt(9), 2);
  EXPECT_EQ(partitioning.PartitionAt(50), 2);
}

TEST(PartitioningTest, StartOutsideTheTableAssertsAndGivesZero) {
  CPartitioning partitioning(8);
  partitioning.ShiftFrom(0, 9);
  partitioning.AddPartition(1, 5);
  // Created after the setup, so it counts just the two queries below. Starts 0 to 2 exist, the
  // last being the end.
  AssertionCounter assertions;
  EXPECT_EQ(partitioning.PartitionStart(-1), 0);
  EXPECT_EQ(partitioning.PartitionStart(3), 0);
  EXPECT_EQ(assertions.Count(), 2);
}

// A start moved well before a pending step must not pull the step back over the starts in
// between, which already hold their true values.
TEST(PartitioningTest, MovingAStartBeforeThePendingStepKeepsLaterStarts) {
  CPartitioning partitioning(8);
  StartsModel model;
  for (int i = 1; i <= 1000; ++i) {
    // Lengthens the last partition by 10 and opens a new empty one at its end, so start i comes to
    // lie at 10 * i.
    partitioning.ShiftFrom(i - 1, 10);
    model.Shift(i - 1, 10);
    partitioning.AddPartition(i, 10 * i);
    model.Add(i, 10 * i);
  }
  // Starts from 501 on move up by 3. Moving start 10, far ahead of them, must leave those between
  // at 10 * i.
  partitioning.ShiftFrom(500, 3);
  model.Shift(500, 3);
  partitioning.MovePartitionStart(10, 101);
  model.Move(10, 101);
  ExpectSame(partitioning, model);
}

}  // namespace

}  // namespace velmora
