/*
 * Keeps start positions in order while deferring the shift that a length change causes. Entries up
 * to pendingStepIndex_ are stored with their true values; later ones still lack pendingStepDelta_,
 * which the lookups add as they read. ShiftFrom merges a new shift into that step, and the methods
 * that edit an entry commit the step far enough first.
 */
#include "model/partitioning.h"

namespace velmora {

CPartitioning::CPartitioning(int growStep) { Allocate(growStep); }

CPartitioning::~CPartitioning() = default;

void CPartitioning::Allocate(int growStep) {
  starts_ = std::make_unique<CGapVector<int>>(growStep);
  pendingStepIndex_ = 0;
  pendingStepDelta_ = 0;
  // Two starts bound one empty partition, as the last entry is only an end.
  starts_->InsertValue(0, 0);
  starts_->InsertValue(1, 0);
}

void CPartitioning::Reset() { Allocate(starts_->GrowStep()); }

int CPartitioning::PartitionStart(int partition) const {
  if (!SE_ASSERT(partition >= 0 && partition < starts_->Length())) return 0;
  const int start = starts_->ValueAt(partition);
  return partition > pendingStepIndex_ ? start + pendingStepDelta_ : start;
}

int CPartitioning::PartitionAt(int position) const {
  const int n = starts_->Length();
  if (n <= 1) return 0;
  if (position >= PartitionStart(n - 1)) return n - 2;
  int lower = 0;
  int upper = n - 1;
  while (lower < upper) {
    // Rounding up guarantees progress: with lower 0 and upper 1, rounding down would repeat
    // forever.
    const int middle = (upper + lower + 1) / 2;
    int start = starts_->ValueAt(middle);
    if (middle > pendingStepIndex_) start += pendingStepDelta_;
    if (position < start) {
      upper = middle - 1;
    } else {
      lower = middle;
    }
  }
  return lower;
}

void CPartitioning::AddPartition(int partition, int position) {
  if (pendingStepIndex_ < partition) CommitStepTo(partition);
  starts_->InsertValue(partition, position);
  // The insertion moved the committed entries up one index, so the boundary follows.
  ++pendingStepIndex_;
}

void CPartitioning::DropPartition(int partition) {
  if (pendingStepIndex_ < partition) CommitStepTo(partition);
  --pendingStepIndex_;
  starts_->DeleteAt(partition);
}

void CPartitioning::MovePartitionStart(int partition, int position) {
  // The new position is a true value, so the entry must leave the pending range before it is
  // stored.
  CommitStepTo(partition + 1);
  if (partition >= 0 && partition < starts_->Length()) starts_->SetValueAt(partition, position);
}

void CPartitioning::ShiftFrom(int partition, int delta) {
  const int n = starts_->Length();
  if (pendingStepDelta_ == 0) {
    pendingStepIndex_ = partition;
    pendingStepDelta_ = delta;
  } else if (partition >= pendingStepIndex_) {
    CommitStepTo(partition);
    // With index 10 and delta 3, ShiftFrom(12, 2) commits 3 to starts 11 and 12, then leaves 5
    // pending from 13 on.
    pendingStepDelta_ += delta;
  } else if (partition >= pendingStepIndex_ - n / 10) {
    RetractStepTo(partition);
    pendingStepDelta_ += delta;
  } else {
    CommitStepTo(n - 1);
    pendingStepIndex_ = partition;
    pendingStepDelta_ = delta;
  }
}

// Starts up to pendingStepIndex already hold their true values, so a commit never moves the
// step back: that would apply it a second time to the starts in between.
void CPartitioning::CommitStepTo(int upTo) {
  if (upTo < pendingStepIndex_) return;
  if (pendingStepDelta_ != 0) starts_->AddToRange(pendingStepIndex_ + 1, upTo + 1, pendingStepDelta_);
  pendingStepIndex_ = upTo;
  if (pendingStepIndex_ >= starts_->Length() - 1) {
    pendingStepIndex_ = starts_->Length() - 1;
    // No entry is left to shift, so the next ShiftFrom can open a fresh step.
    pendingStepDelta_ = 0;
  }
}

void CPartitioning::RetractStepTo(int downTo) {
  if (pendingStepDelta_ != 0) starts_->AddToRange(downTo + 1, pendingStepIndex_ + 1, -pendingStepDelta_);
  pendingStepIndex_ = downTo;
}

}  // namespace velmora
