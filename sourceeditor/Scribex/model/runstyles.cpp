/*
 * Stores one integer per position as runs: starts_ holds where each run begins and values_ its
 * value under the same index, so a split or a drop changes both together. Fill and DeleteRange
 * split runs at the edges of their range, drop the runs in between and merge equal neighbours
 * again. GrowAt shifts the later starts, after adding a zero run when positions go in front of a
 * non-zero first run.
 */
#include "model/runstyles.h"

namespace velmora {

namespace {

constexpr int kRunGrowStep = 8;

}  // namespace

CRunStyles::CRunStyles() { Build(); }

CRunStyles::~CRunStyles() = default;

void CRunStyles::Build() {
  starts_ = std::make_unique<CPartitioning>(kRunGrowStep);
  values_ = std::make_unique<CGapVector<int>>();
  values_->InsertValue(0, 0);
  values_->InsertValue(1, 0);
}

void CRunStyles::Clear() {
  starts_.reset();
  values_.reset();
  Build();
}

int CRunStyles::Length() const { return starts_->PartitionStart(starts_->PartitionCount()); }

int CRunStyles::ValueAt(int position) const { return values_->ValueAt(starts_->PartitionAt(position)); }

int CRunStyles::RunBeginAt(int position) const {
  return starts_->PartitionStart(starts_->PartitionAt(position));
}

int CRunStyles::RunLimitAt(int position) const {
  return starts_->PartitionStart(starts_->PartitionAt(position) + 1);
}

// The first of several empty runs at one position.
int CRunStyles::FirstRunAt(int position) const {
  int run = starts_->PartitionAt(position);
  while (run > 0 && starts_->PartitionStart(run - 1) == position) --run;
  return run;
}

// Makes a run begin at position and returns its index. Both halves keep the old value, and an edge
// already there is reused.
int CRunStyles::SplitAt(int position) {
  int run = FirstRunAt(position);
  if (starts_->PartitionStart(run) < position) {
    const int value = ValueAt(position);
    ++run;
    starts_->AddPartition(run, position);
    values_->InsertValue(run, value);
  }
  return run;
}

void CRunStyles::DropRun(int run) {
  starts_->DropPartition(run);
  values_->DeleteAt(run);
}

void CRunStyles::PruneEmptyRun(int run) {
  const int count = starts_->PartitionCount();
  // Equal starts mean an empty run. A sole remaining run stays, even at length 0.
  if (run < count && count > 1 && starts_->PartitionStart(run) == starts_->PartitionStart(run + 1)) {
    DropRun(run);
  }
}

void CRunStyles::MergeWithPrevious(int run) {
  if (run > 0 && run < starts_->PartitionCount() && values_->ValueAt(run - 1) == values_->ValueAt(run)) {
    DropRun(run);
  }
}

void CRunStyles::GrowAt(int position, int insertLength) {
  int runStart = FirstRunAt(position);
  if (starts_->PartitionStart(runStart) == position) {
    const int value = ValueAt(position);
    if (runStart == 0 && value != 0) {
      values_->SetValueAt(0, 0);
      starts_->AddPartition(1, 0);
      values_->InsertValue(1, value);
    } else if (runStart > 0 && value != 0) {
      // With 0 on [0,5) and 1 on [5,8), inserting 2 at 5 stretches the 0 run to [0,7).
      --runStart;
    }
  }
  starts_->ShiftFrom(runStart, insertLength);
}

void CRunStyles::DeleteRange(int position, int deleteLength) {
  const int end = position + deleteLength;
  int runStart = FirstRunAt(position);
  int runEnd = FirstRunAt(end);
  if (runStart == runEnd) {
    starts_->ShiftFrom(runStart, -deleteLength);
    return;
  }
  runStart = SplitAt(position);
  // The first split can raise the index found earlier, so the end run is looked up afresh.
  runEnd = SplitAt(end);
  starts_->ShiftFrom(runStart, -deleteLength);
  // Each drop moves the next run down to runStart, so the index stays put.
  for (int run = runStart; run < runEnd; ++run) DropRun(runStart);
  PruneEmptyRun(runStart);
  MergeWithPrevious(runStart);
}

bool CRunStyles::Fill(int& position, int value, int& fillLength) {
  // An empty range would only split a run in two.
  if (fillLength <= 0) return false;
  int end = position + fillLength;
  int runEnd = FirstRunAt(end);
  if (values_->ValueAt(runEnd) == value) {
    // The tail already holds the value: filling [3,7) when a run [5,9) has it shortens the range
    // to [3,5).
    end = starts_->PartitionStart(runEnd);
    if (position >= end) return false;
    fillLength = end - position;
  } else {
    runEnd = SplitAt(end);
  }
  int runStart = FirstRunAt(position);
  if (values_->ValueAt(runStart) == value) {
    ++runStart;
    position = starts_->PartitionStart(runStart);
    fillLength = end - position;
  } else if (starts_->PartitionStart(runStart) < position) {
    runStart = SplitAt(position);
    // The split at position pushed the end run up by one.
    ++runEnd;
  }
  // Every position of the range already holds the value: no split was made either.
  if (runStart >= runEnd) return false;
  values_->SetValueAt(runStart, value);
  for (int run = runStart + 1; run < runEnd; ++run) DropRun(runStart + 1);
  // The end goes first: merging there leaves runStart's index valid for the second merge.
  MergeWithPrevious(FirstRunAt(end));
  MergeWithPrevious(runStart);
  return true;
}

void CRunStyles::SetValueAt(int position, int value) {
  // Fill narrows its arguments in place, so it gets local variables.
  int start = position;
  int length = 1;
  Fill(start, value, length);
}

int CRunStyles::NextValueEdge(int position, int end) const {
  const int run = starts_->PartitionAt(position);
  if (run >= starts_->PartitionCount()) return end + 1;
  const int runStart = starts_->PartitionStart(run);
  if (runStart > position) return runStart;
  const int nextStart = starts_->PartitionStart(run + 1);
  if (nextStart > position) return nextStart;
  return position < end ? end : end + 1;
}

}  // namespace velmora
