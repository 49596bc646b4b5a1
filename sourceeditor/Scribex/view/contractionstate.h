// The map between document lines and display lines: which lines are shown, which fold
// headers are expanded and how many display lines a wrapped line takes. Until something is
// hidden, contracted or wrapped it holds no per-line data at all, and display line equals
// document line.
#pragma once

#include <memory>

#include "model/partitioning.h"
#include "model/runstyles.h"

namespace velmora {

class CContractionState {
 public:
  CContractionState() = default;
  virtual ~CContractionState();
  CContractionState(const CContractionState&) = delete;
  CContractionState& operator=(const CContractionState&) = delete;

  bool IsIdentity() const { return shown_ == nullptr; }
  int DocLineCount() const;
  int DisplayLineCount() const;
  // The first display line of the line; for a hidden line, that of the next shown one.
  int RowOfDocLine(int line) const;
  // Display lines beyond the count give the line count (no document line).
  int DocLineOfRow(int row) const;
  bool IsShown(int line) const;
  bool IsExpanded(int line) const;
  int DisplayLinesOf(int line) const;

  // n lines shown, expanded and one display line high, from the line on.
  void AddLines(int line, int n);
  void RemoveLines(int line, int n);
  // Returns whether the display-line count changed; nothing for a range outside the lines.
  bool SetShown(int first, int last, bool shown);
  bool MarkExpanded(int line, bool expanded);
  bool SetDisplayLinesOf(int line, int n);
  void ShowEverything();
  // Back to the identity state with one line.
  void FreeRunLists();

 private:
  void CreateRunLists();
  void AddLine(int line);
  void RemoveLine(int line);

  std::unique_ptr<CRunStyles> shown_;
  std::unique_ptr<CRunStyles> expanded_;
  std::unique_ptr<CRunStyles> displayLines_;
  int lineCount_ = 1;
  // Partition k is document line k, starting at its first display line; one more partition
  // marks the end.
  std::unique_ptr<CPartitioning> starts_;
};

}  // namespace velmora
