// One integer value for every position of a range, stored as runs of equal values.
#pragma once

#include <memory>

#include "model/partitioning.h"
#include "model/vectort.h"

namespace velmora {

class CRunStyles {
 public:
  CRunStyles();
  ~CRunStyles();
  CRunStyles(const CRunStyles&) = delete;
  CRunStyles& operator=(const CRunStyles&) = delete;

  void Clear();

  int Length() const;
  int ValueAt(int position) const;
  int RunBeginAt(int position) const;
  int RunLimitAt(int position) const;
  int RunCount() const { return starts_->PartitionCount(); }

  // Inserted positions take the value of the run they land in; at the start of a non-zero
  // run they take the previous run's value, or 0 at the very start.
  void GrowAt(int position, int insertLength);
  void DeleteRange(int position, int deleteLength);
  // Narrows position and fillLength to the part that really changes; false when nothing does.
  bool Fill(int& position, int value, int& fillLength);
  void SetValueAt(int position, int value);
  // The next position after the given one where the value changes, end when there is none
  // before end, end + 1 past it.
  int NextValueEdge(int position, int end) const;

 private:
  void Build();
  int FirstRunAt(int position) const;
  int SplitAt(int position);
  void DropRun(int run);
  void PruneEmptyRun(int run);
  void MergeWithPrevious(int run);

  std::unique_ptr<CPartitioning> starts_;
  std::unique_ptr<CGapVector<int>> values_;
};

}  // namespace velmora
