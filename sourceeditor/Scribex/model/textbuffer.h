// The store inside every document: bytes with one 32-bit style each, the per-line data (line
// starts, marker sets, fold levels, line states) and the undo history. It knows nothing of
// watchers: the document wraps every change in its notifications.
#pragma once

#include <forward_list>
#include <functional>
#include <memory>

#include "model/partitioning.h"
#include "model/vectort.h"

namespace velmora {

// Fold level bits: the numeric level, a white line, a fold header.
constexpr int SE_FOLD_LEVEL_MASK = 0xFFF;
constexpr int SE_FOLD_WHITE_FLAG = 0x1000;
constexpr int SE_FOLD_HEADER_FLAG = 0x2000;

enum CUndoKind { kUndoInsert = 0, kUndoDelete = 1, kUndoGroupStart = 2 };

// One recorded change with its own copy of the bytes concerned, or a group start.
class CUndoAction {
 public:
  void Set(int kind, int position, std::unique_ptr<char[]> data, int length, int canMerge);
  void Clear();
  // Takes all fields of other and leaves it a default group start.
  void TakeFrom(CUndoAction& other);

  int kind = kUndoGroupStart;
  int position = 0;
  std::unique_ptr<char[]> data;
  int length = 0;
  // On a group start: whether the next change may join the group before it.
  int canMerge = 1;
};

// Every insertion and deletion as an action, grouped into undo steps: typing and one- or
// two-byte deletions coalesce, and user groups nest. Actions below nextSlot can be undone,
// those from nextSlot up to lastSlot redone.
class CUndoJournal {
 public:
  CUndoJournal();
  CUndoJournal(const CUndoJournal&) = delete;
  CUndoJournal& operator=(const CUndoJournal&) = delete;

  // Takes ownership of data; startsGroup tells whether the change began a new undo group.
  void AddAction(int kind, int position, std::unique_ptr<char[]> data, int length, bool& startsGroup);
  void OpenGroup();
  void CloseGroup();
  // Forgets the nesting without writing a group start.
  void EndOpenGroups() { depth_ = 0; }
  void Clear();

  void MarkSavePoint() { savePoint_ = nextSlot_; }
  bool AtSavePoint() const { return savePoint_ == nextSlot_; }
  bool CanUndo() const { return nextSlot_ > 0 && lastSlot_ > 0; }
  bool CanRedo() const { return lastSlot_ > nextSlot_; }

  // Position nextSlot on the group to undo (redo) and return its number of actions; each
  // applied action is followed by StepBack (StepForward).
  int UndoStepCount();
  int RedoStepCount();
  const CUndoAction& ActionAtNextSlot() const { return actions_[nextSlot_]; }
  void StepBack() { --nextSlot_; }
  void StepForward() { ++nextSlot_; }

  // One byte per group, the kind of its first action: undoable groups newest first,
  // redoable groups oldest first. A null buffer only counts.
  int UndoGroupKinds(char* buffer) const;
  int RedoGroupKinds(char* buffer) const;
  // Whether an undoable action touches the line, in the present line numbering.
  bool LineTouched(const std::function<int(int)>& lineOfPosition, int line) const;

 private:
  static constexpr int kInitialCapacity = 100;

  void EnsureRoom();
  void WriteGroupStart();
  int LastUndoableSlot() const;

  std::unique_ptr<CUndoAction[]> actions_;
  int capacity_ = kInitialCapacity;
  int lastSlot_ = 0;
  int nextSlot_ = 0;
  int depth_ = 0;
  // -1 once the save point lies in a discarded redo part.
  int savePoint_ = 0;
};

// The markers of one line, newest first.
class CMarkerSet {
 public:
  void Prepend(int handle, int marker) { entries_.push_front({handle, marker}); }
  // Appends other's entries after this set's own ones.
  void Absorb(CMarkerSet& other);
  // Removes every entry of the marker number.
  void RemoveMarker(int marker);
  // Removes the first entry with the handle; false when there is none.
  bool RemoveHandle(int handle);
  bool Contains(int handle) const;
  unsigned int Mask() const;
  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    int handle;
    int marker;
  };
  std::forward_list<Entry> entries_;
};

// Line starts, marker sets and fold levels. Every line ends after CR LF, a lone CR or a lone
// LF; the last line has no terminator.
class CLineTable {
 public:
  CLineTable();
  ~CLineTable();
  CLineTable(const CLineTable&) = delete;
  CLineTable& operator=(const CLineTable&) = delete;

  // One empty line; marker sets and levels dropped.
  void Init();

  int LineCount() const { return starts_.PartitionCount(); }
  int LineStart(int line) const { return starts_.PartitionStart(line); }
  int LineFromPosition(int position) const { return starts_.PartitionAt(position); }
  void SetLineStart(int line, int position) { starts_.MovePartitionStart(line, position); }
  void ShiftFrom(int line, int delta) { starts_.ShiftFrom(line, delta); }

  // The new line gets a null marker set and, once levels exist, the level of its
  // neighbours without flags.
  void InsertLine(int line, int position);
  // The line's markers and its header flag move to the previous line.
  void RemoveLine(int line);

  int PlaceMarker(int line, int marker);
  void ClearMarker(int line, int marker);
  void ClearMarkerHandle(int handle);
  int LineOfMarkerHandle(int handle) const;
  unsigned int MarkerMaskOfLine(int line) const;

  int GetLevel(int line) const;
  int SetLevel(int line, int level);
  void ResetFoldLevels() { levels_.DeleteAll(); }

 private:
  bool IsLine(int line) const { return line >= 0 && line < LineCount(); }
  void FreeMarkerSets();
  void JoinMarkerSets(int line);

  CPartitioning starts_;
  CGapVector<CMarkerSet*> markers_;
  CGapVector<int> levels_;
  int nextHandle_ = 1;
};

class CTextBuffer {
 public:
  CTextBuffer() = default;
  CTextBuffer(const CTextBuffer&) = delete;
  CTextBuffer& operator=(const CTextBuffer&) = delete;

  char CharAt(int position) const { return text_.ValueAt(position); }
  int Length() const { return text_.Length(); }
  // Bytes the text can take before its storage grows.
  int Capacity() const { return text_.Capacity(); }
  int CopyByteRange(int position, char* buffer, int length) const;
  int StyleAt(int position) const { return styles_.ValueAt(position); }
  // Valid until the next change; a 0 byte (style) follows the last one.
  char* ContiguousBytes() { return text_.ContiguousPointer(); }
  // The bytes from position up to the gap or the end, in place; count receives how many.
  // Valid until the next change.
  const char* BytesAt(int position, int& count) const { return text_.RunAt(position, count); }
  // Writes through the pointer go unseen: from then on run starts are always counted afresh.
  int* StylePointer() {
    stylesHandedOut_ = true;
    return styles_.ContiguousPointer();
  }
  // The first position of the run of equal style words (under mask) that holds position.
  // Remembers its last answer, so walking back over one long run costs only the stretch
  // not walked before.
  int StyleRunStart(int position, int mask) const;
  void Allocate(int capacity);
  // Writes (style & mask) | (old & ~mask); true when the masked bits changed.
  bool SetStyleAt(int position, int style, int mask);
  bool SetStyleRun(int position, int length, int style, int mask);

  // The caller checks the range. Each returns the undo history's copy of the bytes (null
  // when undo is not collected or the buffer is read-only); startsGroup is written only
  // when undo is collected.
  const char* InsertString(int position, const char* bytes, int length, bool& startsGroup);
  const char* DeleteChars(int position, int length, bool& startsGroup);

  int LineCount() const { return lines_.LineCount(); }
  int LineStart(int line) const;
  int LineFromPosition(int position) const { return lines_.LineFromPosition(position); }
  int GetLineState(int line) const;
  int SetLineState(int line, int state);
  int GetLevel(int line) const { return lines_.GetLevel(line); }
  int SetLevel(int line, int level) { return lines_.SetLevel(line, level); }
  void ResetFoldLevels() { lines_.ResetFoldLevels(); }
  int PlaceMarker(int line, int marker) { return lines_.PlaceMarker(line, marker); }
  void ClearMarker(int line, int marker) { lines_.ClearMarker(line, marker); }
  void ClearMarkerEverywhere(int marker);
  void ClearMarkerHandle(int handle) { lines_.ClearMarkerHandle(handle); }
  int LineOfMarkerHandle(int handle) const { return lines_.LineOfMarkerHandle(handle); }
  unsigned int MarkerMaskOfLine(int line) const { return lines_.MarkerMaskOfLine(line); }

  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool IsReadOnly() const { return readOnly_ != 0; }
  bool SwitchUndoCollection(bool collect);
  bool CollectsUndo() const { return undoEnabled_ != 0; }
  void OpenUndoGroup() { undo_.OpenGroup(); }
  void CloseUndoGroup() { undo_.CloseGroup(); }
  void DiscardUndoHistory() { undo_.Clear(); }
  void MarkSavePoint() { undo_.MarkSavePoint(); }
  bool MatchesSavePoint() const { return undo_.AtSavePoint(); }
  bool CanUndo() const { return undo_.CanUndo(); }
  bool CanRedo() const { return undo_.CanRedo(); }

  // Undo (redo): UndoStepCount actions, each read by NextUndoAction and then reverted
  // without recording by ApplyUndoStep.
  int UndoStepCount() { return undo_.UndoStepCount(); }
  const CUndoAction& NextUndoAction() const { return undo_.ActionAtNextSlot(); }
  void ApplyUndoStep();
  int RedoStepCount() { return undo_.RedoStepCount(); }
  const CUndoAction& NextRedoAction() const { return undo_.ActionAtNextSlot(); }
  void ApplyRedoStep();

  int GetUndoHistoryData(char* buffer) const { return undo_.UndoGroupKinds(buffer); }
  int GetRedoHistoryData(char* buffer) const { return undo_.RedoGroupKinds(buffer); }
  bool IsLineInUndoHistory(int line) const;

 private:
  void InsertBytes(int position, const char* bytes, int n);
  void RemoveBytes(int position, int n);
  void AddLine(int line, int position);
  void DropLine(int line);
  // A change at position forgets the remembered run when it reaches into it.
  void ForgetRunReaching(int position) {
    if (position <= runMemo_.from) runMemo_.from = -1;
  }

  CGapVector<char> text_;
  CGapVector<int> styles_;
  // Every position in [start, from] holds the style word of from (under mask); from < 0:
  // nothing remembered. A change of text or styles at or before from forgets it.
  struct RunMemo {
    int from = -1;
    int start = 0;
    int mask = 0;
  };
  mutable RunMemo runMemo_;
  bool stylesHandedOut_ = false;
  CGapVector<int> lineStates_;
  CLineTable lines_;
  int readOnly_ = 0;
  int undoEnabled_ = 1;
  CUndoJournal undo_;
};

}  // namespace velmora
