/*
 * Four per-line structures are kept in step: flags for shown and expanded, heights in rows, and
 * the start row of each line. A line's start row is the sum of the heights of the shown lines
 * before it, so a change of height or visibility must shift the later starts by the same amount.
 * Queries answer without the lists in the identity state; the first setter that really departs
 * from it builds all four at once. ShowEverything and FreeRunLists lead back.
 */
#include "view/contractionstate.h"

#include <algorithm>

#include "model/seassert.h"

namespace velmora {

namespace {

constexpr int kStartsGrowStep = 4;

std::unique_ptr<CRunStyles> AllOnes(int length) {
  auto list = std::make_unique<CRunStyles>();
  if (length > 0) {
    list->GrowAt(0, length);
    int position = 0;
    list->Fill(position, 1, length);
  }
  return list;
}

}  // namespace

CContractionState::~CContractionState() = default;

// The lists are built whole rather than line by line: the first wrap of a long document
// leaves the identity state for every line at once.
void CContractionState::CreateRunLists() {
  // Setters may call this freely, because lists that exist are left alone.
  if (!IsIdentity()) return;
  const int lines = lineCount_;
  shown_ = AllOnes(lines);
  expanded_ = AllOnes(lines);
  displayLines_ = AllOnes(lines);
  starts_ = std::make_unique<CPartitioning>(kStartsGrowStep);
  for (int line = 0; line < lines; ++line) starts_->AddPartition(line, line);
  // For three lines the starts are 0, 1 and 2; the end partition and its closing boundary both get
  // 3.
  starts_->MovePartitionStart(lines, lines);
  starts_->MovePartitionStart(lines + 1, lines);
}

int CContractionState::DocLineCount() const {
  return IsIdentity() ? lineCount_ : starts_->PartitionCount() - 1;
}

int CContractionState::DisplayLineCount() const {
  return IsIdentity() ? lineCount_ : starts_->PartitionStart(DocLineCount());
}

int CContractionState::RowOfDocLine(int line) const {
  if (IsIdentity()) return line;
  if (line < 0) return 0;
  // A line past the end still resolves to the total row count, since the end partition and the
  // boundary after it share that value.
  return starts_->PartitionStart(std::min(line, starts_->PartitionCount()));
}

int CContractionState::DocLineOfRow(int row) const {
  if (IsIdentity()) return row;
  if (row <= 0) return 0;
  if (row >= DisplayLineCount()) return DocLineCount();
  const int line = starts_->PartitionAt(row);
  SE_ASSERT(IsShown(line));
  return line;
}

bool CContractionState::IsShown(int line) const {
  if (IsIdentity() || line < 0 || line >= shown_->Length()) return true;
  return shown_->ValueAt(line) == 1;
}

bool CContractionState::IsExpanded(int line) const {
  if (IsIdentity() || line < 0 || line >= expanded_->Length()) return true;
  return expanded_->ValueAt(line) == 1;
}

int CContractionState::DisplayLinesOf(int line) const {
  if (IsIdentity() || line < 0 || line >= displayLines_->Length()) return 1;
  return displayLines_->ValueAt(line);
}

void CContractionState::AddLine(int line) {
  for (CRunStyles* list : {shown_.get(), expanded_.get(), displayLines_.get()}) {
    list->GrowAt(line, 1);
    list->SetValueAt(line, 1);
  }
  // The new line takes over the start row of the line it displaces, and the shift then moves the
  // later lines down by its one row.
  starts_->AddPartition(line, RowOfDocLine(line));
  starts_->ShiftFrom(line, 1);
}

void CContractionState::RemoveLine(int line) {
  // Visibility and height have to be read before the entries go. A hidden line occupies no rows,
  // so nothing shifts for it.
  if (IsShown(line)) starts_->ShiftFrom(line, -DisplayLinesOf(line));
  starts_->DropPartition(line);
  for (CRunStyles* list : {shown_.get(), expanded_.get(), displayLines_.get()}) list->DeleteRange(line, 1);
}

void CContractionState::AddLines(int line, int n) {
  if (IsIdentity()) {
    lineCount_ += n;
    return;
  }
  for (int i = 0; i < n; ++i) AddLine(line + i);
}

void CContractionState::RemoveLines(int line, int n) {
  if (IsIdentity()) {
    lineCount_ -= n;
    return;
  }
  // The index stays the same because the next line slides into the removed one's place.
  for (int i = 0; i < n; ++i) RemoveLine(line);
}

bool CContractionState::SetShown(int first, int last, bool shown) {
  if (IsIdentity() && shown) return false;
  if (first > last || first < 0 || last >= DocLineCount()) return false;
  CreateRunLists();
  const int value = shown ? 1 : 0;
  int delta = 0;
  for (int line = first; line <= last; ++line) {
    // Lines already in the wanted state add nothing. Hiding three shown lines of heights 1, 3 and
    // 1 gives a delta of -5; their heights stay recorded, so showing them again gives +5.
    if (shown_->ValueAt(line) == value) continue;
    const int change = shown ? DisplayLinesOf(line) : -DisplayLinesOf(line);
    shown_->SetValueAt(line, value);
    starts_->ShiftFrom(line, change);
    delta += change;
  }
  return delta != 0;
}

bool CContractionState::MarkExpanded(int line, bool expanded) {
  if (IsIdentity() && expanded) return false;
  CreateRunLists();
  if (line < 0 || line >= expanded_->Length()) return false;
  const int value = expanded ? 1 : 0;
  if (expanded_->ValueAt(line) == value) return false;
  expanded_->SetValueAt(line, value);
  return true;
}

bool CContractionState::SetDisplayLinesOf(int line, int n) {
  if (IsIdentity() && n == 1) return false;
  CreateRunLists();
  if (line < 0 || line >= displayLines_->Length()) return false;
  const int old = displayLines_->ValueAt(line);
  if (old == n) return false;
  // A hidden line only records its new height, which SetShown uses later. For a shown line, going
  // from 1 to 3 moves the following starts by 2.
  if (IsShown(line)) starts_->ShiftFrom(line, n - old);
  displayLines_->SetValueAt(line, n);
  return true;
}

void CContractionState::ShowEverything() {
  // The count must be read first, as FreeRunLists resets it to 1. Contraction and wrapped heights
  // are lost along with the hiding.
  const int lines = DocLineCount();
  FreeRunLists();
  lineCount_ = lines;
}

void CContractionState::FreeRunLists() {
  shown_.reset();
  expanded_.reset();
  displayLines_.reset();
  starts_.reset();
  lineCount_ = 1;
}

}  // namespace velmora
