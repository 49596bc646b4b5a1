/*
 * Puts the editing rules of a document on top of its text buffer: edits, undo, markers,
 * indicators, styles, folds, and moves by character, word, paragraph and column. An edit is
 * announced to the watchers, applied to the buffer, and then reported with the change in line
 * count. Indicator layers are adjusted in that last report, before the watchers hear of it. Edits
 * and styling each have a depth counter that refuses nested calls made by watchers. Styles are
 * valid up to a moving end, which edits lower and styling raises.
 */
#include "model/document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "model/defaultregex.h"
#include "model/utilclass.h"
#include "platform/codepage.h"

namespace velmora {

namespace {

constexpr char kReturn = '\r';
constexpr char kNewLine = '\n';
constexpr int kIndentBufferSize = 1000;
constexpr int kStyleMask = 0xFF;
constexpr int kStyleEpochs = 0x100000;

// The system code page is UTF-8, so the character tests of the "ANSI" functions are those
// of ASCII: no single byte from 0x80 is a character of its own.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlphaNumeric(char c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }
bool IsPunctuation(char c) { return c > ' ' && c < 0x7F && !IsAlphaNumeric(c); }
bool IsSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The kinds the sub-word moves step over as one part.
enum class Kind { kOther, kDigit, kPunctuation, kSpace };

Kind KindOf(char c) {
  if (IsDigit(c)) return Kind::kDigit;
  if (IsPunctuation(c)) return Kind::kPunctuation;
  if (IsSpaceByte(c)) return Kind::kSpace;
  return Kind::kOther;
}

// Fills with tabs first and spaces for the rest: width 10 with tabs of 4 gives two tabs and two
// spaces. Output is cut at size - 1 characters, which leaves room for the NUL.
void BuildIndentation(char* buffer, int size, int width, int tabWidth, bool spacesOnly) {
  int written = 0;
  if (!spacesOnly) {
    for (; width >= tabWidth && written < size - 1; width -= tabWidth) buffer[written++] = '\t';
  }
  for (; width > 0 && written < size - 1; --width) buffer[written++] = ' ';
  buffer[written] = '\0';
}

}  // namespace

// ---- CDocChange

CDocChange CDocChange::FromAction(int type, const CUndoAction& action, int lineCountDelta) {
  return CDocChange(type, action.position, action.length, lineCountDelta, action.data.get(), 0);
}

// ---- Lifetime and watchers

CSEDocument::CSEDocument() : codePage_(GetAnsiCodePage()) { charClasses_.SetDefault(true); }

CSEDocument::~CSEDocument() {
  // Watchers are told while all members still exist, so they can still query the document. They
  // must drop their pointer to it then.
  for (size_t i = 0; i < watchers_.size(); ++i)
    watchers_[i].watcher->DocumentDeleting(this, watchers_[i].userValue);
  watchers_.clear();
  regex_.reset();
}

int CSEDocument::Release() {
  // The count is kept in a local, since the member is gone after the delete.
  const int count = --refCount_;
  if (count == 0) delete this;
  return count;
}

// A watcher may register several times with different user values; the pair is what must be
// unique. A repeated pair and a failed allocation both return false.
bool CSEDocument::AddWatcher(CSEDocWatcher* watcher, int userValue) {
  for (const Watcher& entry : watchers_) {
    if (entry.watcher == watcher && entry.userValue == userValue) return false;
  }
  try {
    watchers_.push_back({watcher, userValue});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CSEDocument::RemoveWatcher(CSEDocWatcher* watcher, int userValue) {
  for (auto it = watchers_.begin(); it != watchers_.end(); ++it) {
    if (it->watcher == watcher && it->userValue == userValue) {
      watchers_.erase(it);
      return true;
    }
  }
  return false;
}

// Watchers may register or leave while they are told, so the list is indexed afresh.
void CSEDocument::NotifyChanged(const CDocChange& change) {
  // The layers move before any watcher runs, so a watcher that asks for indicators gets them at
  // the new positions.
  if ((change.changeFlags & EDMOD_TEXT_INSERTED) != 0) {
    decorations_.GrowAt(change.position, change.length);
  } else if ((change.changeFlags & EDMOD_TEXT_DELETED) != 0) {
    decorations_.DeleteRange(change.position, change.length);
  }
  for (size_t i = 0; i < watchers_.size(); ++i)
    watchers_[i].watcher->DocumentChanged(this, change, watchers_[i].userValue);
}

void CSEDocument::NotifyReadOnlyEditAttempted() {
  for (size_t i = 0; i < watchers_.size(); ++i)
    watchers_[i].watcher->ReadOnlyEditAttempted(this, watchers_[i].userValue);
}

void CSEDocument::NotifySavePointChanged(bool reachedSavePoint) {
  for (size_t i = 0; i < watchers_.size(); ++i) {
    watchers_[i].watcher->SavePointChanged(this, watchers_[i].userValue, reachedSavePoint);
  }
}

// ---- Positions and characters

int CSEDocument::LineEnd(int line) const {
  // The last line has no break after it and ends with the text.
  if (line >= NumberOfLines() - 1) return Length();
  const int start = LineStart(line);
  const int next = LineStart(line + 1);
  // A line that holds nothing but a one-byte break must not look at the byte before its own start.
  if (next - 1 <= start) return next - 1;
  // For "ab\r\n" at 0 the next line starts at 4 and byte 2 is CR, so the end is 2. For "ab\n" the
  // next starts at 3, byte 1 is "b", and the end is again 2.
  return CharAt(next - 2) == kReturn ? next - 2 : next - 1;
}

int CSEDocument::ClampToDocument(int position) const {
  if (position < 0) return 0;
  return position > Length() ? Length() : position;
}

// Accepts positions outside the text, which callers rely on when they pass position - 1 or
// position - 2 unchecked.
bool CSEDocument::IsLineBreakPair(int position) const {
  return position >= 0 && position < Length() - 1 && CharAt(position) == kReturn &&
         CharAt(position + 1) == kNewLine;
}

// A UTF-8 byte that starts no well-formed sequence counts alone, so that deleting it never
// takes the characters after it along.
int CSEDocument::CharByteCount(int position) const {
  if (position < 0) return 1;
  if (IsLineBreakPair(position)) return 2;
  const auto byte = static_cast<unsigned char>(CharAt(position));
  if (codePage_ == SE_CP_UTF8) {
    const int length = UTF8LeadLength(byte);
    if (length == 0) return 1;
    for (int i = 1; i < length; ++i) {
      if (position + i >= Length() || !IsUtf8Continuation(static_cast<unsigned char>(CharAt(position + i))))
        return 1;
    }
    return length;
  }
  // A lead byte that is the last byte of the text has no partner and counts as one.
  if (codePage_ != 0 && IsCodePageLeadByte(codePage_, byte)) return position + 1 < Length() ? 2 : 1;
  return 1;
}

// Moves a position that falls inside a character to its end when direction is positive, otherwise
// to its start. With CR at 5 and LF at 6, position 6 becomes 7 or 5 if pairs are respected.
// Positions outside the text are clamped to it.
int CSEDocument::SnapOutOfChar(int position, int direction, bool respectCrLf, bool fromLineStart) const {
  if (position <= 0) return 0;
  if (position >= Length()) return Length();
  if (respectCrLf && IsLineBreakPair(position - 1)) return direction > 0 ? position + 1 : position - 1;
  if (codePage_ == 0) return position;
  if (codePage_ == SE_CP_UTF8) return Utf8CharEdge(position, direction);
  return DoubleByteCharEdge(position, direction, fromLineStart);
}

// Walks back over continuation bytes to the lead byte and then checks that the sequence is
// complete. In a three-byte character at 10, position 11 gives 13 forwards and 10 backwards.
// Inside malformed bytes the position stays, so each of them can be reached alone.
int CSEDocument::Utf8CharEdge(int position, int direction) const {
  auto byteAt = [this](int at) { return static_cast<unsigned char>(CharAt(at)); };
  if (!IsUtf8Continuation(byteAt(position))) return position;
  int first = position;
  while (first > 0 && IsUtf8Continuation(byteAt(first - 1)) && position - first < 4) --first;
  const int lead = first - 1;
  if (lead < 0) return position;
  const int length = UTF8LeadLength(byteAt(lead));
  // Also catches a stray continuation byte that follows a complete character and so lies beyond
  // the length its lead byte announces.
  if (length == 0 || position - lead > length - 1 || lead + length > Length()) return position;
  for (int i = position + 1; i < lead + length; ++i) {
    if (!IsUtf8Continuation(byteAt(i))) return position;
  }
  return direction > 0 ? lead + length : lead;
}

// A trail byte can have the value of a lead byte, so the boundaries are known only by stepping
// through from the line's start. Callers that do not ask for that scan get their position back
// unchanged.
int CSEDocument::DoubleByteCharEdge(int position, int direction, bool fromLineStart) const {
  if (!fromLineStart) return position;
  for (int at = LineStart(LineFromPosition(position)); at < position;) {
    const int next = at + (IsCodePageLeadByte(codePage_, static_cast<unsigned char>(CharAt(at))) ? 2 : 1);
    if (next > position) return direction > 0 ? next : at;
    at = next;
  }
  return position;
}

bool CSEDocument::StartsCharacter(int position) const {
  return codePage_ == 0 || codePage_ == SE_CP_UTF8 || DoubleByteCharEdge(position, -1, true) == position;
}

// ---- Editing

bool CSEDocument::BeginModification() {
  // Comes first because a watcher may lift the read-only state in response; callers test that
  // state afterwards.
  WarnIfReadOnly();
  // A watcher that edits while it is being told of a change is refused here. On true, the caller
  // must lower the depth again when done.
  if (modifyDepth_ != 0) return false;
  ++modifyDepth_;
  return true;
}

bool CSEDocument::InsertString(int position, const char* bytes, int length) {
  if (length <= 0 || position < 0 || position > Length() || bytes == nullptr) return false;
  if (!BeginModification()) return false;
  if (!buffer_.IsReadOnly()) {
    // This notice carries the caller's bytes, while the one after the edit carries the pointer
    // that the buffer returned.
    NotifyChanged(CDocChange(EDMOD_BEFORE_INSERT | EDMOD_BY_USER, position, length, 0, bytes));
    const int lines = NumberOfLines();
    // Has to be read before the buffer changes, or the step away from the save point would go
    // unnoticed.
    const bool wasAtSavePoint = buffer_.MatchesSavePoint();
    bool startsGroup = false;
    const char* copy = buffer_.InsertString(position, bytes, length, startsGroup);
    if (wasAtSavePoint && buffer_.CollectsUndo()) NotifySavePointChanged(false);
    LowerStyledEnd(position);
    const int type = EDMOD_TEXT_INSERTED | EDMOD_BY_USER | (startsGroup ? EDMOD_GROUP_START : 0);
    NotifyChanged(CDocChange(type, position, length, NumberOfLines() - lines, copy));
  }
  --modifyDepth_;
  return !buffer_.IsReadOnly();
}

bool CSEDocument::InsertNulTerminated(int position, const char* text) {
  return text != nullptr && InsertString(position, text, static_cast<int>(std::strlen(text)));
}

bool CSEDocument::DeleteChars(int position, int length) {
  if (length <= 0 || position < 0 || position + length > Length()) return false;
  if (!BeginModification()) return false;
  if (!buffer_.IsReadOnly()) {
    NotifyChanged(CDocChange(EDMOD_BEFORE_DELETE | EDMOD_BY_USER, position, length, 0, nullptr));
    const int lines = NumberOfLines();
    const bool wasAtSavePoint = buffer_.MatchesSavePoint();
    bool startsGroup = false;
    const char* copy = buffer_.DeleteChars(position, length, startsGroup);
    if (wasAtSavePoint && buffer_.CollectsUndo()) NotifySavePointChanged(false);
    // A deletion at the end leaves no character at its position, so the last one left is restyled.
    // Deleting bytes 8 and 9 of 10 makes the length 8, and the styled end drops to 7.
    LowerStyledEnd(position >= Length() && position > 0 ? position - 1 : position);
    const int type = EDMOD_TEXT_DELETED | EDMOD_BY_USER | (startsGroup ? EDMOD_GROUP_START : 0);
    NotifyChanged(CDocChange(type, position, length, NumberOfLines() - lines, copy));
  }
  --modifyDepth_;
  return !buffer_.IsReadOnly();
}

// Deletes a CR LF pair as one, and otherwise the whole character that ends at the position.
void CSEDocument::DeleteCharBefore(int position) {
  if (position <= 0) return;
  if (IsLineBreakPair(position - 2)) {
    DeleteChars(position - 2, 2);
    return;
  }
  int start = position - 1;
  if (codePage_ != 0) start = SnapOutOfChar(start, -1, false, true);
  DeleteChars(start, position - start);
}

// The byte count is the same afterwards, so a loop over positions can carry on.
void CSEDocument::ReplaceByteAt(int position, char byte) {
  DeleteChars(position, 1);
  InsertChar(position, byte);
}

// Touches one-byte ASCII letters and steps over longer characters whole, so none of their bytes
// can be taken for a letter.
void CSEDocument::ChangeCase(int start, int end, bool toUpper) {
  for (int position = start; position < end;) {
    const int count = CharByteCount(position);
    const char c = CharAt(position);
    if (count == 1 && toUpper && IsLower(c)) ReplaceByteAt(position, ToUpperAscii(c));
    if (count == 1 && !toUpper && IsUpper(c)) ReplaceByteAt(position, ToLowerAscii(c));
    position += count;
  }
}

void CSEDocument::RewriteLineEnds(int mode) {
  BeginUndoGroup();
  // The length is read afresh on each turn, as the edits below change it.
  for (int position = 0; position < Length(); ++position) {
    const char c = CharAt(position);
    if (IsLineBreakPair(position)) {
      if (mode == SE_EOL_CR) {
        DeleteChars(position + 1, 1);
      } else if (mode == SE_EOL_LF) {
        DeleteChars(position, 1);
      } else {
        // Steps over the LF of a pair that is already right; the next turn would otherwise take it
        // for a lone LF.
        ++position;
      }
    } else if (c == kReturn) {
      if (mode == SE_EOL_CRLF) {
        InsertString(position + 1, "\n", 1);
        ++position;
      } else if (mode == SE_EOL_LF) {
        InsertString(position, "\n", 1);
        DeleteChars(position + 1, 1);
      }
    } else if (c == kNewLine) {
      if (mode == SE_EOL_CRLF) {
        // In "a\nb" the CR goes in at 1 and pushes the LF to 2. The extra step lands on that LF,
        // and the loop then moves on to "b".
        InsertString(position, "\r", 1);
        ++position;
      } else if (mode == SE_EOL_CR) {
        InsertString(position, "\r", 1);
        DeleteChars(position + 1, 1);
      }
    }
  }
  EndUndoGroup();
}

std::unique_ptr<char[]> CSEDocument::ConvertedLineEnds(int& outLength, const char* bytes, int length,
                                                       int mode) {
  outLength = 0;
  const int size = bytes != nullptr && length > 0 ? length : 0;
  // The worst case is lone breaks that each become two bytes, hence twice the size and a NUL. Null
  // or empty input gives an empty string; a null result means that the allocation failed.
  std::unique_ptr<char[]> converted(new (std::nothrow) char[2 * static_cast<size_t>(size) + 1]);
  if (converted == nullptr) return nullptr;
  char* out = converted.get();
  // A NUL in the input ends the conversion early, even within the given length.
  for (int i = 0; i < size && bytes[i] != '\0'; ++i) {
    if (bytes[i] != kReturn && bytes[i] != kNewLine) {
      *out++ = bytes[i];
      continue;
    }
    // A pair is taken as one break, so it does not turn into two.
    if (bytes[i] == kReturn && i + 1 < size && bytes[i + 1] == kNewLine) ++i;
    if (mode == SE_EOL_CR) {
      *out++ = kReturn;
    } else if (mode == SE_EOL_LF) {
      *out++ = kNewLine;
    } else {
      *out++ = kReturn;
      *out++ = kNewLine;
    }
  }
  *out = '\0';
  outLength = static_cast<int>(out - converted.get());
  return converted;
}

// Applies one undo or redo group, announcing each step and reporting it after.
int CSEDocument::ReplayStep(bool undo) {
  // The result is where the last step leaves the caret, or -1 when nothing was replayed.
  int result = -1;
  if (!BeginModification()) return -1;
  if (!buffer_.IsReadOnly()) {
    const bool wasAtSavePoint = buffer_.MatchesSavePoint();
    bool linesChanged = false;
    const int steps = undo ? buffer_.UndoStepCount() : buffer_.RedoStepCount();
    const int by = undo ? EDMOD_BY_UNDO : EDMOD_BY_REDO;
    for (int step = 0; step < steps; ++step) {
      const int lines = NumberOfLines();
      // A copy: watchers told before the step may grow the history under the reference.
      const CUndoAction& next = undo ? buffer_.NextUndoAction() : buffer_.NextRedoAction();
      const int position = next.position;
      const int length = next.length;
      const char* data = next.data.get();
      // Text goes in when a deletion is undone or an insertion is redone; in the other two cases
      // it comes out.
      const bool inserts = (next.kind == kUndoDelete) == undo;
      const int announced = (inserts ? EDMOD_BEFORE_INSERT : EDMOD_BEFORE_DELETE) | by;
      NotifyChanged(CDocChange(announced, position, length, 0, data));
      if (undo) {
        buffer_.ApplyUndoStep();
      } else {
        buffer_.ApplyRedoStep();
      }
      LowerStyledEnd(position);
      // Undoing the deletion of 4 bytes at 3 gives 7, behind the restored text; redoing it gives
      // 3.
      result = inserts ? position + length : position;
      int type = (inserts ? EDMOD_TEXT_INSERTED : EDMOD_TEXT_DELETED) | by;
      if (steps > 1) type |= EDMOD_MULTI_STEP;
      const int delta = NumberOfLines() - lines;
      linesChanged = linesChanged || delta != 0;
      // Line changes are gathered over the whole group and flagged on its last step, so a watcher
      // can put off its layout work until then.
      if (step == steps - 1) type |= EDMOD_LAST_STEP | (linesChanged ? EDMOD_LINES_CHANGED : 0);
      NotifyChanged(CDocChange(type, position, length, delta, data));
    }
    // Reported once after the group, and only if the state differs from the one before it.
    if (buffer_.MatchesSavePoint() != wasAtSavePoint) NotifySavePointChanged(buffer_.MatchesSavePoint());
  }
  --modifyDepth_;
  return result;
}

int CSEDocument::Undo() { return ReplayStep(true); }

int CSEDocument::Redo() { return ReplayStep(false); }

void CSEDocument::SetSavePoint() {
  buffer_.MarkSavePoint();
  NotifySavePointChanged(true);
}

void CSEDocument::WarnIfReadOnly() {
  // The depth test keeps a watcher that tries to edit from within this notice from setting off
  // another one.
  if (!buffer_.IsReadOnly() || readOnlyAlertDepth_ != 0) return;
  ++readOnlyAlertDepth_;
  NotifyReadOnlyEditAttempted();
  --readOnlyAlertDepth_;
}

// Text from the styled end onwards needs styling again, so an edit may pull this mark back but not
// push it forward.
void CSEDocument::LowerStyledEnd(int position) {
  if (position < styledEnd_) styledEnd_ = position;
}

// ---- Markers, line states and indicators

int CSEDocument::PlaceMarker(int line, int marker) {
  const int handle = buffer_.PlaceMarker(line, marker);
  NotifyChanged(CDocChange(EDMOD_MARKER_CHANGED, LineStart(line), 0, 0, nullptr, line));
  return handle;
}

void CSEDocument::PlaceMarkerMask(int line, unsigned int mask) {
  // Each bit stands for a marker number: mask 5 places markers 0 and 2. A single notice covers
  // them all.
  for (int marker = 0; marker < 32; ++marker) {
    if ((mask & (1u << marker)) != 0) buffer_.PlaceMarker(line, marker);
  }
  NotifyChanged(CDocChange(EDMOD_MARKER_CHANGED, LineStart(line), 0, 0, nullptr, line));
}

void CSEDocument::ClearMarker(int line, int marker) {
  buffer_.ClearMarker(line, marker);
  NotifyChanged(CDocChange(EDMOD_MARKER_CHANGED, LineStart(line), 0, 0, nullptr, line));
}

void CSEDocument::ClearMarkerHandle(int handle) {
  buffer_.ClearMarkerHandle(handle);
  // The handle does not tell which line it was on, so the notice carries line -1.
  NotifyChanged(CDocChange(EDMOD_MARKER_CHANGED, 0, 0, 0, nullptr, -1));
}

void CSEDocument::ClearMarkerEverywhere(int marker) {
  buffer_.ClearMarkerEverywhere(marker);
  NotifyChanged(CDocChange(EDMOD_MARKER_CHANGED, 0, 0, 0, nullptr, -1));
}

int CSEDocument::SetLineState(int line, int state) {
  if (line < 0) return 0;
  const int previous = buffer_.SetLineState(line, state);
  if (previous != state) NotifyChanged(CDocChange(EDMOD_LINE_STATE_CHANGED, 0, 0, 0, nullptr, line));
  return previous;
}

void CSEDocument::FillIndicatorRange(int position, int value, int length) {
  // Fill trims the local position and length, so the notice covers just the part that changed.
  if (decorations_.Fill(position, value, length)) {
    NotifyChanged(CDocChange(EDMOD_INDICATOR_CHANGED | EDMOD_BY_USER, position, length, 0, nullptr, 0));
  }
}

// ---- Character classes and words

int CSEDocument::ClassForWordScan(unsigned char byte) const {
  // Bytes from 0x80 count as word bytes whatever the table says, so words hold together across
  // multi-byte characters.
  return byte >= 0x80 ? kClassWord : charClasses_.Entry(byte);
}

void CSEDocument::AssignCharClass(const char* bytes, int newClass) {
  if (bytes == nullptr) return;
  // The list replaces the class and does not add to it: bytes that had the class and are not
  // listed end up with none.
  for (int b = 0; b < 256; ++b) {
    if (charClasses_.Entry(static_cast<unsigned char>(b)) == newClass) {
      charClasses_.SetClass(static_cast<unsigned char>(b), kClassNone);
    }
  }
  for (const char* at = bytes; *at != '\0'; ++at) {
    if (!IsHigh(*at)) charClasses_.SetClass(static_cast<unsigned char>(*at), newClass);
  }
}

int CSEDocument::SkipClass(int position, int direction, int charClass) const {
  if (direction < 0) {
    while (position > 0 && ClassBefore(position) == charClass) --position;
  } else {
    while (position < Length() && ClassAt(position) == charClass) ++position;
  }
  return position;
}

// Finds the end of the run beside the position. Unless only word bytes count, the neighbouring
// byte sets the class, so a run of spaces or punctuation is found as well. The result is moved out
// of any character or CR LF pair it falls into.
int CSEDocument::WordRunEdge(int position, int direction, bool wordBytesOnly) const {
  if (direction < 0) {
    const int charClass = wordBytesOnly || position <= 0 ? kClassWord : ClassBefore(position);
    position = SkipClass(position, -1, charClass);
  } else {
    const int charClass = wordBytesOnly || position >= Length() ? kClassWord : ClassAt(position);
    position = SkipClass(position, 1, charClass);
  }
  return SnapOutOfChar(position, direction, true, true);
}

// In "foo  bar" with the default classes, going forwards from 1 leaves "foo" at 3 and skips the
// spaces to 5. Backwards from 5 it skips the spaces to 3 and then the word to 0. Line ends are a
// class of their own, so the space skip stops at them.
int CSEDocument::WordStartFrom(int position, int direction) const {
  if (direction > 0) {
    if (position < Length()) position = SkipClass(position, 1, ClassAt(position));
    return SkipClass(position, 1, kClassSpace);
  }
  position = SkipClass(position, -1, kClassSpace);
  return position > 0 ? SkipClass(position, -1, ClassBefore(position)) : position;
}

// The mirror of the start search: in "foo  bar", forwards from 3 gives 8, and backwards from 8
// gives 3.
int CSEDocument::WordEndFrom(int position, int direction) const {
  if (direction > 0) {
    position = SkipClass(position, 1, kClassSpace);
    return position < Length() ? SkipClass(position, 1, ClassAt(position)) : position;
  }
  if (position > 0 && ClassBefore(position) != kClassSpace)
    position = SkipClass(position, -1, ClassBefore(position));
  return SkipClass(position, -1, kClassSpace);
}

bool CSEDocument::StartsWord(int position) const {
  if (position <= 0) return true;
  const int charClass = ClassAt(position);
  // Spaces and line ends start no word, but punctuation does: in "a+b" a word starts at each of
  // the three bytes.
  return (charClass == kClassWord || charClass == kClassPunctuation) && charClass != ClassBefore(position);
}

bool CSEDocument::EndsWord(int position) const {
  if (position >= Length()) return true;
  const int charClass = ClassBefore(position);
  return (charClass == kClassWord || charClass == kClassPunctuation) && charClass != ClassAt(position);
}

// With the default classes this is the underscore, a word byte that is also punctuation.
bool CSEDocument::IsSubwordBreak(char byte) const {
  return ClassForWordScan(static_cast<unsigned char>(byte)) == kClassWord && IsPunctuation(byte);
}

// In "fooBar" a step from 6 runs back over "ar" and takes in the capital, giving 3; the next step
// gives 0.
int CSEDocument::PreviousSubword(int position) const {
  if (position <= 0) return position;
  --position;
  while (IsSubwordBreak(CharAt(position)) && position > 0) --position;
  if (position == 0) return 0;
  const char c = CharAt(position);
  int n = position - 1;
  if (IsLower(c)) {
    while (IsLower(CharAt(n)) && n > 0) --n;
    // The loop also stops at 0 without testing that byte, so the byte at n is checked again: it
    // belongs to the part, or the part starts one later.
    return IsUpper(CharAt(n)) || IsLower(CharAt(n)) ? n : n + 1;
  }
  if (IsUpper(c)) {
    while (IsUpper(CharAt(n)) && n > 0) --n;
    return IsUpper(CharAt(n)) ? n : n + 1;
  }
  if (KindOf(c) != Kind::kOther) {
    const Kind kind = KindOf(c);
    while (KindOf(CharAt(n)) == kind && n > 0) --n;
    return KindOf(CharAt(n)) == kind ? n : n + 1;
  }
  if (IsHigh(c)) {
    while (IsHigh(CharAt(n)) && n > 0) --n;
    return IsHigh(CharAt(n)) ? n : n + 1;
  }
  return position;
}

int CSEDocument::NextSubword(int position) const {
  const int length = Length();
  auto skip = [&](auto test) {
    while (position < length && test(CharAt(position))) ++position;
  };
  // Breaks before a part are skipped together with it: in "foo_bar" a step from 3 passes the
  // underscore and ends at 7.
  skip([this](char c) { return IsSubwordBreak(c); });
  if (position >= length) return position;
  const char c = CharAt(position);
  if (IsHigh(c)) {
    skip(IsHigh);
  } else if (IsLower(c)) {
    skip(IsLower);
  } else if (IsUpper(c) && IsLower(CharAt(position + 1))) {
    ++position;
    skip(IsLower);
  } else if (IsUpper(c)) {
    skip(IsUpper);
    // The last capital belongs to the word after it. In "HTMLParser" the capitals run to 5, and
    // stepping back to 4 leaves "Parser" whole.
    if (position < length && IsLower(CharAt(position)) && IsUpper(CharAt(position - 1))) --position;
  } else if (KindOf(c) != Kind::kOther) {
    const Kind kind = KindOf(c);
    skip([kind](char b) { return KindOf(b) == kind; });
  } else {
    ++position;
  }
  return position;
}

// ---- Lines and paragraphs

bool CSEDocument::IsBlankLine(int line) const {
  for (int position = LineStart(line); position < LineEnd(line); ++position) {
    if (!IsBlank(CharAt(position))) return false;
  }
  return true;
}

int CSEDocument::NextParagraph(int position) const {
  // Leaves the current paragraph first and then the blank lines after it. When no text follows,
  // the end of the document is the answer.
  int line = LineFromPosition(position);
  while (line < NumberOfLines() && !IsBlankLine(line)) ++line;
  while (line < NumberOfLines() && IsBlankLine(line)) ++line;
  return line < NumberOfLines() ? LineStart(line) : LineEnd(NumberOfLines() - 1);
}

int CSEDocument::PreviousParagraph(int position) const {
  // Begins on the line above, so that from a paragraph's first line the move reaches the paragraph
  // before it.
  int line = LineFromPosition(position) - 1;
  while (line >= 0 && IsBlankLine(line)) --line;
  while (line >= 0 && !IsBlankLine(line)) --line;
  return LineStart(line + 1);
}

int CSEDocument::HomeSmartPosition(int position) const {
  const int line = LineFromPosition(position);
  const int start = LineStart(line);
  const int end = LineEnd(line);
  int indented = start;
  while (indented < end && IsBlank(CharAt(indented))) ++indented;
  // Toggles: at the first non-blank character it goes to the line's start, and from anywhere else
  // to that character.
  return position == indented ? start : indented;
}

// ---- Columns and indentation

bool CSEDocument::StepColumn(int& position, int& column) const {
  const char c = CharAt(position);
  if (c == kReturn || c == kNewLine) return false;
  if (c == '\t') {
    column = NextTabStop(column);
    ++position;
  } else {
    ++column;
    // A character takes one column however many bytes it has.
    position = SnapOutOfChar(position + 1, 1, false, true);
  }
  return true;
}

int CSEDocument::ColumnOfPosition(int position) const {
  if (position < 0 || position > Length()) return 0;
  int column = 0;
  // With tab stops every 4 columns, position 2 in "a\tb" is column 4: "a" leads to 1 and the tab
  // to 4.
  for (int at = LineStart(LineFromPosition(position)); at < position && StepColumn(at, column);) {
  }
  return column;
}

int CSEDocument::PositionOfColumn(int line, int column) const {
  if (line < 0 || line >= NumberOfLines()) return LineStart(line);
  int position = LineStart(line);
  // A column inside a tab gives the position after it: column 2 of "a\tb" gives 2. A line that is
  // too short gives its end.
  for (int reached = 0; reached < column && position < Length() && StepColumn(position, reached);) {
  }
  return position;
}

int CSEDocument::LineIndentWidth(int line) const {
  if (line < 0 || line >= NumberOfLines()) return 0;
  int width = 0;
  for (int position = LineStart(line); position < Length(); ++position) {
    const char c = CharAt(position);
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width = NextTabStop(width);
    } else {
      break;
    }
  }
  return width;
}

int CSEDocument::IndentEndOf(int line) const {
  if (line < 0) return 0;
  int position = LineStart(line);
  while (position < Length() && IsBlank(CharAt(position))) ++position;
  return position;
}

void CSEDocument::SetLineIndentWidth(int line, int columns) {
  if (line < 0 || line >= NumberOfLines()) return;
  if (columns < 0) columns = 0;
  // Equal width leaves the text alone, even if its mix of tabs and spaces is not what would be
  // written now.
  if (columns == LineIndentWidth(line)) return;
  char indentation[kIndentBufferSize];
  BuildIndentation(indentation, kIndentBufferSize, columns, tabColumns_, !UseTabs());
  const int start = LineStart(line);
  // Grouped so that one undo restores the old indentation.
  BeginUndoGroup();
  // DeleteChars refuses a length of 0, so a line without indentation just gets the insertion.
  DeleteChars(start, IndentEndOf(line) - start);
  InsertNulTerminated(start, indentation);
  EndUndoGroup();
}

// The last line comes before the first in the arguments. Empty lines are passed over when
// indenting, so they do not gain trailing blanks.
void CSEDocument::Indent(bool forwards, int lastLineOfRange, int firstLineOfRange) {
  for (int line = lastLineOfRange; line >= firstLineOfRange; --line) {
    if (!forwards) {
      SetLineIndentWidth(line, LineIndentWidth(line) - IndentSize());
    } else if (LineStart(line) < LineEnd(line)) {
      SetLineIndentWidth(line, LineIndentWidth(line) + IndentSize());
    }
  }
}

// ---- Styling

bool CSEDocument::StyleNextRun(int length, int style) {
  // Refuses a call from a watcher that is being told of a style change, as the styled end has not
  // moved yet at that point.
  if (stylingDepth_ != 0) return false;
  ++stylingDepth_;
  const int start = styledEnd_;
  if (buffer_.SetStyleRun(start, length, style, kStyleMask)) {
    NotifyChanged(CDocChange(EDMOD_STYLE_CHANGED | EDMOD_BY_USER, start, length, 0, nullptr, 0));
  }
  styledEnd_ += length;
  --stylingDepth_;
  return true;
}

bool CSEDocument::StyleNextFromArray(int length, const int* styles) {
  if (stylingDepth_ != 0) return false;
  ++stylingDepth_;
  int first = -1;
  int last = -1;
  for (int i = 0; i < length; ++i) {
    SE_ASSERT(styledEnd_ < Length());
    if (buffer_.SetStyleAt(styledEnd_, styles[i], kStyleMask)) {
      if (first < 0) first = styledEnd_;
      last = styledEnd_;
    }
    ++styledEnd_;
  }
  // One notice spans the first to the last changed byte, with unchanged ones between them
  // included: changes at 10 and 14 give position 10 and length 5.
  if (first >= 0)
    NotifyChanged(CDocChange(EDMOD_STYLE_CHANGED | EDMOD_BY_USER, first, last - first + 1, 0, nullptr, 0));
  --stylingDepth_;
  return true;
}

void CSEDocument::StyleUpTo(int position) {
  if (stylingDepth_ != 0 || styledEnd_ >= position) return;
  AdvanceStyleEpoch();
  // Watchers are asked in turn until the styled end reaches the position, so later ones may not be
  // asked at all.
  for (size_t i = 0; i < watchers_.size() && styledEnd_ < position; ++i) {
    watchers_[i].watcher->StylingNeeded(this, watchers_[i].userValue, position);
  }
}

// Wraps to 0 after 0xFFFFF, so epochs can be compared for equality but not for order.
void CSEDocument::AdvanceStyleEpoch() { styleEpoch_ = (styleEpoch_ + 1) % kStyleEpochs; }

// Backwards the run's start; a run that reaches the start of the text starts at 0.
int CSEDocument::StyleRunEdge(int position, int direction, bool singleLine) const {
  const int style = buffer_.StyleAt(position) & kStyleMask;
  auto same = [&](int at) {
    return (buffer_.StyleAt(at) & kStyleMask) == style && !(singleLine && IsLineEndChar(CharAt(at)));
  };
  // The buffer can find the run's start by style alone; line ends matter only for a single line,
  // which needs the byte tests.
  if (direction < 0 && !singleLine) return buffer_.StyleRunStart(position, kStyleMask);
  if (direction < 0) {
    while (position > 0 && same(position)) --position;
    // The search stops on the first character outside the run, except at the document's start,
    // where that character may still belong to it.
    return position == 0 && same(0) ? 0 : position + 1;
  }
  while (position < Length() && same(position)) ++position;
  return position;
}

// ---- Fold levels

int CSEDocument::SetLevel(int line, int level) {
  const int previous = buffer_.SetLevel(line, level);
  // A line outside the document or an unchanged level causes no notice.
  if (line >= 0 && line < NumberOfLines() && previous != level) {
    CDocChange change(EDMOD_FOLD_CHANGED | EDMOD_MARKER_CHANGED, LineStart(line), 0, 0, nullptr, line);
    change.newFoldLevel = level;
    change.oldFoldLevel = previous;
    NotifyChanged(change);
  }
  return previous;
}

// Looks upwards for the nearest header with a lower level than this line, and gives -1 if there is
// none.
int CSEDocument::FoldHeaderOf(int line) const {
  const int level = GetLevel(line) & SE_FOLD_LEVEL_MASK;
  int above = line - 1;
  auto isParent = [&](int candidate) {
    const int candidateLevel = GetLevel(candidate);
    return (candidateLevel & SE_FOLD_HEADER_FLAG) != 0 && (candidateLevel & SE_FOLD_LEVEL_MASK) < level;
  };
  while (above > 0 && !isParent(above)) --above;
  return above >= 0 && isParent(above) ? above : -1;
}

int CSEDocument::FoldBlockEnd(int lineParent, int level) {
  // Level -1 stands for the parent's own level.
  if (level == -1) level = GetLevel(lineParent) & SE_FOLD_LEVEL_MASK;
  int n = lineParent;
  while (n < NumberOfLines() - 1) {
    // Reaching the start of line n + 2 styles line n + 1 completely before its level is read,
    // since the watchers that style may also set levels.
    StyleUpTo(LineStart(n + 2));
    const int next = GetLevel(n + 1);
    if ((next & SE_FOLD_WHITE_FLAG) == 0 && (level & SE_FOLD_LEVEL_MASK) >= (next & SE_FOLD_LEVEL_MASK))
      break;
    ++n;
  }
  // Trailing white lines belong to the outer level.
  if (n > lineParent && level > (GetLevel(n + 1) & SE_FOLD_LEVEL_MASK) &&
      (GetLevel(n) & SE_FOLD_WHITE_FLAG) != 0) {
    --n;
  }
  return n;
}

}  // namespace velmora
