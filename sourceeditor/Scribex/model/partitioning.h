// An ordered list of partition starts (line starts, run starts, display-line starts). A length
// change reaches the stored starts through one pending step, applied only as far as needed,
// so edits that move slowly through a text cost work in proportion to the distance moved.
#pragma once

#include <memory>

#include "model/vectort.h"

namespace velmora {

class CPartitioning {
 public:
  explicit CPartitioning(int growStep);
  ~CPartitioning();
  CPartitioning(const CPartitioning&) = delete;
  CPartitioning& operator=(const CPartitioning&) = delete;

  // One empty partition again, keeping the starts vector's growth step.
  void Reset();

  int PartitionCount() const { return starts_->Length() - 1; }
  // PartitionCount() is a valid argument and gives the end of the last partition.
  int PartitionStart(int partition) const;
  // The highest partition whose start is at or before the position; the last one for a
  // position at or past the end.
  int PartitionAt(int position) const;

  void AddPartition(int partition, int position);
  void DropPartition(int partition);
  void MovePartitionStart(int partition, int position);
  // Adds delta to the starts of all partitions after the given one.
  void ShiftFrom(int partition, int delta);

 private:
  void Allocate(int growStep);
  void CommitStepTo(int upTo);
  void RetractStepTo(int downTo);

  int pendingStepIndex_ = 0;
  int pendingStepDelta_ = 0;
  std::unique_ptr<CGapVector<int>> starts_;
};

}  // namespace velmora
