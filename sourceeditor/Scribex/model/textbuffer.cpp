/*
 * Keeps text, styles, line data and undo history in step as bytes come and go. InsertString and
 * DeleteChars record the change in the journal with its own copy of the bytes, then call
 * InsertBytes or RemoveBytes, which edit the text and style vectors in parallel and mend the line
 * starts, and with them markers, fold levels and line states. Undo and redo ask the journal for a
 * step count and apply that many actions through the same two byte routines, so nothing is
 * recorded again. Marker and level storage stays empty until first used.
 */
#include "model/textbuffer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace velmora {

namespace {

constexpr int kLineGrowStep = 256;
constexpr char kCr = '\r';
constexpr char kLf = '\n';

std::unique_ptr<char[]> CopyOf(const char* bytes, int length) {
  auto copy = std::make_unique_for_overwrite<char[]>(length);
  std::memcpy(copy.get(), bytes, length);
  return copy;
}

}  // namespace

// ---- CUndoAction

void CUndoAction::Set(int newKind, int newPosition, std::unique_ptr<char[]> newData, int newLength,
                      int newCanMerge) {
  kind = newKind;
  position = newPosition;
  data = std::move(newData);
  length = newLength;
  canMerge = newCanMerge;
}

void CUndoAction::Clear() { data.reset(); }

void CUndoAction::TakeFrom(CUndoAction& other) {
  Set(other.kind, other.position, std::move(other.data), other.length, other.canMerge);
  other.Set(kUndoGroupStart, 0, nullptr, 0, 1);
}

// ---- CUndoJournal

CUndoJournal::CUndoJournal() : actions_(std::make_unique<CUndoAction[]>(kInitialCapacity)) {}

// The redo part survives growth too: an undo step may be under way when the array fills.
void CUndoJournal::EnsureRoom() {
  // An append writes at most two slots past nextSlot_: with 100 slots, 97 still fits because 99 is
  // the last index, while 98 doubles the array.
  if (nextSlot_ < capacity_ - 2) return;
  const int grown = capacity_ * 2;
  auto actions = std::make_unique<CUndoAction[]>(grown);
  for (int slot = 0; slot <= lastSlot_; ++slot) actions[slot].TakeFrom(actions_[slot]);
  actions_ = std::move(actions);
  capacity_ = grown;
}

// Between steps nextSlot_ rests on a group start. Writing the action over that start joins the
// group before it; stepping past it first keeps the start and opens a new group. Single bytes
// typed at 5 and 6 give start, insert, insert, start; another at 20 then gives start, insert,
// insert, start, insert, start.
void CUndoJournal::AddAction(int kind, int position, std::unique_ptr<char[]> data, int length,
                             bool& startsGroup) {
  EnsureRoom();
  // The save point lies in the redo part that this append discards. No slot has index -1, so
  // AtSavePoint stays false until the next save or Clear.
  if (nextSlot_ < savePoint_) savePoint_ = -1;
  const int before = nextSlot_;
  const CUndoAction& slot = actions_[nextSlot_];
  if (nextSlot_ == 0) {
    ++nextSlot_;
  } else if (depth_ > 0) {
    // In a user group the first action steps past the start that OpenGroup marked; later ones join
    // whatever their kind or position.
    if (slot.canMerge == 0) ++nextSlot_;
  } else {
    const CUndoAction& prev = actions_[nextSlot_ - 1];
    const bool continuesTyping = position == prev.position + prev.length;
    // After a deletion at 10, a one-byte backspace at 9 fits because 9 + 1 is 10, and a forward
    // delete fits because it is at 10 again.
    const bool continuesDeleting =
        (length == 1 || length == 2) && (position + length == prev.position || position == prev.position);
    // A change right after the save point opens its own group, so undoing it lands exactly on the
    // saved state.
    if (kind != prev.kind || nextSlot_ == savePoint_ || slot.canMerge == 0 ||
        (kind == kUndoInsert && !continuesTyping) || (kind == kUndoDelete && !continuesDeleting)) {
      ++nextSlot_;
    }
  }
  startsGroup = nextSlot_ != before;
  actions_[nextSlot_].Set(kind, position, std::move(data), length, 1);
  ++nextSlot_;
  // The trailing start closes the group for the step counts, and making it lastSlot_ cuts off the
  // redo part.
  actions_[nextSlot_].Set(kUndoGroupStart, 0, nullptr, 0, 1);
  lastSlot_ = nextSlot_;
}

void CUndoJournal::WriteGroupStart() {
  if (actions_[nextSlot_].kind != kUndoGroupStart) {
    ++nextSlot_;
    actions_[nextSlot_].Set(kUndoGroupStart, 0, nullptr, 0, 1);
    lastSlot_ = nextSlot_;
  }
}

void CUndoJournal::OpenGroup() {
  EnsureRoom();
  // Nested groups add no start of their own and so undo as one step. The 0 keeps the first change
  // from joining the typing before the group.
  if (depth_ == 0) {
    WriteGroupStart();
    actions_[nextSlot_].canMerge = 0;
  }
  ++depth_;
}

// An unmatched close changes nothing: a depth below 0 would keep every later group open.
void CUndoJournal::CloseGroup() {
  if (!SE_ASSERT(depth_ > 0)) return;
  EnsureRoom();
  if (--depth_ == 0) {
    WriteGroupStart();
    // Keeps typing after the group from joining it.
    actions_[nextSlot_].canMerge = 0;
  }
}

void CUndoJournal::Clear() {
  // Slot 0 is reset below and the last slot is a start without data, so the slots between are the
  // ones to free. Afterwards the present state counts as saved; depth_ is untouched, so an open
  // group stays open.
  for (int slot = 1; slot < lastSlot_; ++slot) actions_[slot].Clear();
  lastSlot_ = nextSlot_ = 0;
  actions_[0].Set(kUndoGroupStart, 0, nullptr, 0, 1);
  savePoint_ = 0;
}

// Steps off the start at nextSlot_ onto the group's last action, then counts back to the start
// before it. For start, insert, insert, start with nextSlot_ at 3, it moves to 2 and returns 2;
// two StepBack calls then end on slot 0.
int CUndoJournal::UndoStepCount() {
  if (actions_[nextSlot_].kind == kUndoGroupStart && nextSlot_ > 0) --nextSlot_;
  int slot = nextSlot_;
  while (slot > 0 && actions_[slot].kind != kUndoGroupStart) --slot;
  return nextSlot_ - slot;
}

// The mirror of UndoStepCount: in the same example it moves from slot 0 to 1 and returns 2, and
// two StepForward calls end on slot 3.
int CUndoJournal::RedoStepCount() {
  if (actions_[nextSlot_].kind == kUndoGroupStart && nextSlot_ < lastSlot_) ++nextSlot_;
  int slot = nextSlot_;
  while (slot < lastSlot_ && actions_[slot].kind != kUndoGroupStart) ++slot;
  return slot - nextSlot_;
}

int CUndoJournal::LastUndoableSlot() const {
  // A start at nextSlot_ has no undoable action behind it, so the backward scans begin one slot
  // lower.
  return actions_[nextSlot_].kind == kUndoGroupStart && nextSlot_ > 0 ? nextSlot_ - 1 : nextSlot_;
}

int CUndoJournal::UndoGroupKinds(char* buffer) const {
  if (!CanUndo()) return 0;
  int count = 0;
  for (int slot = LastUndoableSlot(); slot >= 0; --slot) {
    if (actions_[slot].kind != kUndoGroupStart) continue;
    if (buffer != nullptr) buffer[count] = static_cast<char>(actions_[slot + 1].kind & 0xFF);
    ++count;
  }
  return count;
}

int CUndoJournal::RedoGroupKinds(char* buffer) const {
  if (!CanRedo()) return 0;
  int count = 0;
  // The start at lastSlot_ is left out, as no action follows it.
  for (int slot = nextSlot_; slot < lastSlot_; ++slot) {
    if (actions_[slot].kind != kUndoGroupStart) continue;
    if (buffer != nullptr) buffer[count] = static_cast<char>(actions_[slot + 1].kind & 0xFF);
    ++count;
  }
  return count;
}

bool CUndoJournal::LineTouched(const std::function<int(int)>& lineOfPosition, int line) const {
  if (!CanUndo()) return false;
  for (int slot = LastUndoableSlot(); slot >= 0; --slot) {
    const CUndoAction& action = actions_[slot];
    // Group starts have length 0 and drop out here.
    if (action.position < 0 || action.length <= 0) continue;
    if (line >= lineOfPosition(action.position) &&
        line <= lineOfPosition(action.position + action.length - 1)) {
      return true;
    }
  }
  return false;
}

// ---- CMarkerSet

void CMarkerSet::Absorb(CMarkerSet& other) {
  // A forward_list has no back to append to, so the last node is searched for. The splice moves
  // the nodes without allocating and leaves other empty.
  auto last = entries_.before_begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) last = it;
  entries_.splice_after(last, other.entries_);
}

void CMarkerSet::RemoveMarker(int marker) {
  entries_.remove_if([marker](const Entry& entry) { return entry.marker == marker; });
}

bool CMarkerSet::RemoveHandle(int handle) {
  auto previous = entries_.before_begin();
  for (auto it = entries_.begin(); it != entries_.end(); previous = it++) {
    if (it->handle == handle) {
      entries_.erase_after(previous);
      return true;
    }
  }
  return false;
}

bool CMarkerSet::Contains(int handle) const {
  for (const Entry& entry : entries_) {
    if (entry.handle == handle) return true;
  }
  return false;
}

unsigned int CMarkerSet::Mask() const {
  unsigned int mask = 0;
  // The & 31 keeps the shift in range: marker 33 sets bit 1.
  for (const Entry& entry : entries_) mask |= 1u << (entry.marker & 31);
  return mask;
}

// ---- CLineTable

CLineTable::CLineTable() : starts_(kLineGrowStep) {}

CLineTable::~CLineTable() { FreeMarkerSets(); }

void CLineTable::FreeMarkerSets() {
  // The vector holds raw owning pointers, so the sets must be deleted before it is emptied.
  for (int line = 0; line < markers_.Length(); ++line) delete markers_.ValueAt(line);
  markers_.DeleteAll();
}

// nextHandle_ keeps counting, so handles given out earlier do not come back for new markers.
void CLineTable::Init() {
  starts_.Reset();
  FreeMarkerSets();
  levels_.DeleteAll();
}

void CLineTable::InsertLine(int line, int position) {
  starts_.AddPartition(line, position);
  if (markers_.Length() > 0) markers_.InsertValue(line, nullptr);
  if (levels_.Length() > 0) {
    int level = 0;
    if (line > 0) {
      level = levels_.ValueAt(line - 1) & SE_FOLD_LEVEL_MASK;
      // LineCount already includes the new line, while levels_ at this index still holds the
      // following line's entry. The higher level wins: between a header at level 1 and its body at
      // level 2, the new line gets 2 and stays in the fold.
      if (line < LineCount() - 1) {
        const int following = levels_.ValueAt(line) & SE_FOLD_LEVEL_MASK;
        if (following > level) level = following;
      }
    }
    levels_.InsertValue(line, level);
  }
}

void CLineTable::RemoveLine(int line) {
  starts_.DropPartition(line);
  if (markers_.Length() > 0) {
    // Must come before DeleteAt, which would discard the pointer with the markers still in its
    // set.
    JoinMarkerSets(line - 1);
    markers_.DeleteAt(line);
  }
  if (levels_.Length() > 0) {
    if (line > 0 && (levels_.ValueAt(line) & SE_FOLD_HEADER_FLAG) != 0) {
      levels_.SetValueAt(line - 1, levels_.ValueAt(line - 1) | SE_FOLD_HEADER_FLAG);
    }
    levels_.DeleteAt(line);
  }
}

// Moves the markers of the line after `line` onto it.
void CLineTable::JoinMarkerSets(int line) {
  CMarkerSet* following = markers_.ValueAt(line + 1);
  if (following == nullptr || line < 0) return;
  CMarkerSet* target = markers_.ValueAt(line);
  // Either the whole set changes lines, or its entries do and the empty set is deleted. Nulling
  // the old entry in both cases leaves each set with one owner.
  if (target == nullptr) {
    markers_.SetValueAt(line, following);
    markers_.SetValueAt(line + 1, nullptr);
    return;
  }
  target->Absorb(*following);
  delete following;
  markers_.SetValueAt(line + 1, nullptr);
}

// Returns a handle, counted up from 2, or -1 for a bad line or when the set or its entry cannot be
// allocated. The first marker gives every line an entry, and from then on InsertLine and
// RemoveLine keep markers_ in step with the lines.
int CLineTable::PlaceMarker(int line, int marker) {
  if (!IsLine(line)) return -1;
  ++nextHandle_;
  if (markers_.Length() == 0) markers_.InsertRepeated(0, LineCount(), nullptr);
  CMarkerSet* set = markers_.ValueAt(line);
  if (set == nullptr) {
    set = new (std::nothrow) CMarkerSet;
    if (set == nullptr) return -1;
    markers_.SetValueAt(line, set);
  }
  try {
    set->Prepend(nextHandle_, marker);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return nextHandle_;
}

void CLineTable::ClearMarker(int line, int marker) {
  if (!IsLine(line)) return;
  CMarkerSet* set = markers_.ValueAt(line);
  if (set == nullptr) return;
  if (marker != -1) set->RemoveMarker(marker);
  // A marker of -1 clears the line. A set that ran empty is deleted too, so the line goes back to
  // a null entry.
  if (marker == -1 || set->Empty()) {
    delete set;
    markers_.SetValueAt(line, nullptr);
  }
}

void CLineTable::ClearMarkerHandle(int handle) {
  const int line = LineOfMarkerHandle(handle);
  if (line < 0) return;
  CMarkerSet* set = markers_.ValueAt(line);
  set->RemoveHandle(handle);
  if (set->Empty()) {
    delete set;
    markers_.SetValueAt(line, nullptr);
  }
}

int CLineTable::LineOfMarkerHandle(int handle) const {
  for (int line = 0; line < markers_.Length(); ++line) {
    const CMarkerSet* set = markers_.ValueAt(line);
    if (set != nullptr && set->Contains(handle)) return line;
  }
  return -1;
}

unsigned int CLineTable::MarkerMaskOfLine(int line) const {
  if (!IsLine(line)) return 0;
  const CMarkerSet* set = markers_.ValueAt(line);
  return set != nullptr ? set->Mask() : 0;
}

int CLineTable::GetLevel(int line) const {
  if (levels_.Length() == 0 || !IsLine(line)) return 0;
  return levels_.ValueAt(line);
}

int CLineTable::SetLevel(int line, int level) {
  if (!IsLine(line)) return 0;
  if (levels_.Length() == 0) levels_.InsertRepeated(0, LineCount() + 1, 0);
  const int previous = levels_.ValueAt(line);
  levels_.SetValueAt(line, level);
  return previous;
}

// ---- CTextBuffer

int CTextBuffer::CopyByteRange(int position, char* buffer, int length) const {
  // All or nothing: a range reaching past the end copies no bytes and returns 0.
  if (length < 0 || position < 0) return 0;
  if (position + length > Length()) {
#ifndef NDEBUG
    std::fprintf(stderr, "Bad GetCharRange %d for %d of %d\n", position, length, Length());
#endif
    return 0;
  }
  for (int i = 0; i < length; ++i) buffer[i] = text_.ValueAt(position + i);
  return length;
}

void CTextBuffer::Allocate(int capacity) {
  text_.Reallocate(capacity);
  styles_.Reallocate(capacity);
}

bool CTextBuffer::SetStyleAt(int position, int style, int mask) {
  if (position < 0 || position >= styles_.Length()) return false;
  const int old = styles_.ValueAt(position);
  // Bits outside the mask survive: old 0x31 with style 0x05 and mask 0x0F becomes 0x35. An
  // unchanged value returns early and so keeps the remembered run.
  if ((style & mask) == (old & mask)) return false;
  styles_.SetValueAt(position, (style & mask) | (old & ~mask));
  ForgetRunReaching(position);
  return true;
}

int CTextBuffer::StyleRunStart(int position, int mask) const {
  const int style = StyleAt(position) & mask;
  const RunMemo memo = runMemo_;
  // The memo helps when it lies at or before position with the same mask and masked style. If it
  // says that the run holding 100 starts at 20, a query at 150 walks back to 100 and answers 20;
  // meeting another style on the way gives a later start instead.
  const bool known = !stylesHandedOut_ && memo.from >= 0 && memo.mask == mask && memo.from <= position &&
                     (StyleAt(memo.from) & mask) == style;
  const int stop = known ? memo.from : 0;
  int start = position;
  while (start > stop && (StyleAt(start - 1) & mask) == style) --start;
  if (known && start == stop) start = memo.start;
  runMemo_ = {position, start, mask};
  return start;
}

bool CTextBuffer::SetStyleRun(int position, int length, int style, int mask) {
  if (!SE_ASSERT(length == 0 || (length > 0 && position >= 0 && position + length <= styles_.Length()))) {
    return false;
  }
  bool changed = false;
  // The |= calls SetStyleAt for each position; a short-circuiting || would stop styling after the
  // first change.
  for (int i = 0; i < length; ++i) changed |= SetStyleAt(position + i, style, mask);
  return changed;
}

const char* CTextBuffer::InsertString(int position, const char* bytes, int length, bool& startsGroup) {
  if (IsReadOnly()) return nullptr;
  const char* copy = nullptr;
  if (CollectsUndo()) {
    auto owned = CopyOf(bytes, length);
    // The raw pointer stays valid after the move, since only ownership of the buffer passes to the
    // journal. The caller must not free it.
    copy = owned.get();
    undo_.AddAction(kUndoInsert, position, std::move(owned), length, startsGroup);
  }
  InsertBytes(position, bytes, length);
  return copy;
}

const char* CTextBuffer::DeleteChars(int position, int length, bool& startsGroup) {
  if (IsReadOnly()) return nullptr;
  const char* copy = nullptr;
  if (CollectsUndo()) {
    auto owned = std::make_unique_for_overwrite<char[]>(length);
    // The bytes must be saved before RemoveBytes erases them.
    CopyByteRange(position, owned.get(), length);
    copy = owned.get();
    undo_.AddAction(kUndoDelete, position, std::move(owned), length, startsGroup);
  }
  RemoveBytes(position, length);
  return copy;
}

int CTextBuffer::LineStart(int line) const {
  if (line < 0) return 0;
  if (line >= LineCount()) return Length();
  return lines_.LineStart(line);
}

// A pure read: lines without a stored state answer 0 without growing the vector.
int CTextBuffer::GetLineState(int line) const { return line < 0 ? 0 : lineStates_.ValueAt(line); }

int CTextBuffer::SetLineState(int line, int state) {
  if (line < 0) return 0;
  lineStates_.EnsureLength(line + 1);
  const int previous = lineStates_.ValueAt(line);
  lineStates_.SetValueAt(line, state);
  return previous;
}

void CTextBuffer::ClearMarkerEverywhere(int marker) {
  for (int line = 0; line < LineCount(); ++line) lines_.ClearMarker(line, marker);
}

bool CTextBuffer::SwitchUndoCollection(bool collect) {
  undoEnabled_ = collect ? 1 : 0;
  // Groups still open are forgotten whichever way the switch goes; recorded actions stay.
  undo_.EndOpenGroups();
  return collect;
}

void CTextBuffer::ApplyUndoStep() {
  // The action is used before StepBack moves off it. An undone deletion reinserts the journal's
  // bytes, which come back with style 0.
  const CUndoAction& action = undo_.ActionAtNextSlot();
  if (action.kind == kUndoInsert) {
    RemoveBytes(action.position, action.length);
  } else if (action.kind == kUndoDelete) {
    InsertBytes(action.position, action.data.get(), action.length);
  }
  undo_.StepBack();
}

void CTextBuffer::ApplyRedoStep() {
  const CUndoAction& action = undo_.ActionAtNextSlot();
  if (action.kind == kUndoInsert) {
    InsertBytes(action.position, action.data.get(), action.length);
  } else if (action.kind == kUndoDelete) {
    RemoveBytes(action.position, action.length);
  }
  undo_.StepForward();
}

bool CTextBuffer::IsLineInUndoHistory(int line) const {
  return undo_.LineTouched([this](int position) { return LineFromPosition(position); }, line);
}

void CTextBuffer::InsertBytes(int position, const char* bytes, int n) {
  if (!SE_ASSERT(n > 0)) return;
  text_.InsertArray(position, bytes, 0, n);
  styles_.InsertRepeated(position, n, 0);
  ForgetRunReaching(position);

  // The line is looked up before the shift, while the starts still have their old positions; it
  // keeps its start and the later ones move by n.
  int addLineIndex = LineFromPosition(position) + 1;
  lines_.ShiftFrom(addLineIndex - 1, n);
  char prevByte = text_.ValueAt(position - 1);
  const char byteAfterRange = text_.ValueAt(position + n);
  // The insertion splits a CR LF, so the CR now ends a line by itself. Putting x between the two
  // in "a\r\nb" turns the starts 0, 3 into 0, 2, 4.
  if (prevByte == kCr && byteAfterRange == kLf) {
    AddLine(addLineIndex, position);
    ++addLineIndex;
  }
  for (int i = 0; i < n; ++i) {
    const char ch = bytes[i];
    const int nextLineStart = position + i + 1;
    if (ch == kCr) {
      AddLine(addLineIndex, nextLineStart);
      ++addLineIndex;
    } else if (ch == kLf && prevByte == kCr) {
      // This LF completes a CR LF whose CR already has a line start after it, so that start moves
      // one byte on instead of a second being added.
      lines_.SetLineStart(addLineIndex - 1, nextLineStart);
    } else if (ch == kLf) {
      AddLine(addLineIndex, nextLineStart);
      ++addLineIndex;
    }
    prevByte = ch;
  }
  // The last inserted CR pairs with an LF already in the text, which has its own line start, so
  // the one added after the CR goes. Inserting a CR at 1 in "a\nb" leaves the starts 0, 3.
  if (byteAfterRange == kLf && bytes[n - 1] == kCr) DropLine(addLineIndex - 1);
}

void CTextBuffer::RemoveBytes(int position, int n) {
  if (!SE_ASSERT(n > 0)) return;
  // Emptying the text resets the line table at once, which also drops its markers and fold levels.
  if (position == 0 && n == Length()) {
    lines_.Init();
  } else {
    int dropLineIndex = LineFromPosition(position) + 1;
    // The starts move first, but the bytes stay until the end, because the loop below still reads
    // them to find line ends.
    lines_.ShiftFrom(dropLineIndex - 1, -n);
    const char byteBeforeRange = text_.ValueAt(position - 1);
    char nextByte = text_.ValueAt(position);
    bool ignoreFirstLf = false;
    // The range begins inside a CR LF. The CR left behind still ends its line, so that line's
    // start moves to position and the LF must not drop it.
    if (byteBeforeRange == kCr && nextByte == kLf) {
      lines_.SetLineStart(dropLineIndex, position);
      ++dropLineIndex;
      ignoreFirstLf = true;
    }
    for (int i = 0; i < n; ++i) {
      const char ch = text_.ValueAt(position + i);
      nextByte = text_.ValueAt(position + i + 1);
      // A CR before an LF drops nothing itself: the LF does so if it is deleted too, and otherwise
      // still ends the line.
      if (ch == kCr && nextByte != kLf) {
        DropLine(dropLineIndex);
      } else if (ch == kLf) {
        if (ignoreFirstLf) {
          ignoreFirstLf = false;
        } else {
          DropLine(dropLineIndex);
        }
      }
    }
    const char byteAfterRange = text_.ValueAt(position + n);
    // A CR and an LF now meet, and two line ends become one. Deleting x from "a\rx\nb" turns the
    // starts 0, 2, 4 into 0, 3.
    if (byteBeforeRange == kCr && byteAfterRange == kLf) {
      DropLine(dropLineIndex - 1);
      lines_.SetLineStart(dropLineIndex - 1, position + 1);
    }
  }
  text_.DeleteRange(position, n);
  styles_.DeleteRange(position, n);
  ForgetRunReaching(position);
}

void CTextBuffer::AddLine(int line, int position) {
  lines_.InsertLine(line, position);
  if (lineStates_.Length() > 0) {
    // States may cover fewer lines than exist, so the vector is first filled up to the insertion
    // index.
    lineStates_.EnsureLength(line);
    lineStates_.InsertValue(line, 0);
  }
}

void CTextBuffer::DropLine(int line) {
  lines_.RemoveLine(line);
  // Lines past the stored states have nothing to delete.
  if (line < lineStates_.Length()) lineStates_.DeleteAt(line);
}

}  // namespace velmora
