// The message set's dispatcher, and the handlers of text access, undo, selection, clipboard,
// search, documents, key bindings and recording. Messages pick their handler from tables
// indexed by number; every number without a handler reaches the default procedure.
#include "view/editormessages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "model/seassert.h"

namespace velmora {

namespace {

using E = CSEEditor;

// The dense ranges of the message set and the two single numbers beside them.
constexpr UINT kRangeAFirst = 2001;
// Range bounds are inclusive, so this range has 2515 - 2001 + 1 = 515 slots. A message number
// added outside the ranges needs a wider range or its own slot, or Add drops its entry without
// notice.
constexpr UINT kRangeALast = 2515;
constexpr UINT kCopySelectionOrLine = 2519;
constexpr UINT kRangeBFirst = 2523;
constexpr UINT kRangeBLast = 2535;
constexpr UINT kMarkerSymbol = 3550;
constexpr UINT kRangeCFirst = 3551;
constexpr UINT kRangeCLast = 3847;

// Holds one handler pointer per message number, so finding a handler is a subtraction and an array
// access. Separate arrays avoid storing the wide gap between 2535 and 3550.
struct DispatchTables {
  std::array<MessageHandler, kRangeALast - kRangeAFirst + 1> rangeA{};
  MessageHandler copySelectionOrLine = nullptr;
  std::array<MessageHandler, kRangeBLast - kRangeBFirst + 1> rangeB{};
  MessageHandler markerSymbol = nullptr;
  std::array<MessageHandler, kRangeCLast - kRangeCFirst + 1> rangeC{};

  // The cast lets both overloads share one lookup. It writes nothing, and the result is const
  // again for the caller.
  const MessageHandler* Slot(UINT message) const { return const_cast<DispatchTables*>(this)->Slot(message); }
  MessageHandler* Slot(UINT message) {
    // Message 2523 maps to the first slot of the second range, while 2516 falls between the ranges
    // and gives a null pointer. Each number has at most one slot, so the order of these tests does
    // not matter.
    if (message >= kRangeAFirst && message <= kRangeALast) return &rangeA[message - kRangeAFirst];
    if (message == kCopySelectionOrLine) return &copySelectionOrLine;
    if (message >= kRangeBFirst && message <= kRangeBLast) return &rangeB[message - kRangeBFirst];
    if (message == kMarkerSymbol) return &markerSymbol;
    if (message >= kRangeCFirst && message <= kRangeCLast) return &rangeC[message - kRangeCFirst];
    return nullptr;
  }

  // A message listed twice keeps the handler added last, so view entries, which Tables adds
  // second, would replace text entries with the same number.
  void Add(std::span<const MessageEntry> entries) {
    for (const MessageEntry& entry : entries) {
      MessageHandler* slot = Slot(entry.message);
      if (slot != nullptr) *slot = entry.handler;
    }
  }
};

// The tables are built on the first call and stay constant after that; C++ guarantees that this
// initialisation runs once even with several threads. All editors share the one set, which works
// because handlers receive their editor as a parameter.
const DispatchTables& Tables() {
  static const DispatchTables tables = [] {
    DispatchTables built;
    built.Add(TextMessageEntries());
    built.Add(ViewMessageEntries());
    return built;
  }();
  return tables;
}

// Commands listed here carry no parameters to a handler: WndProc passes just the message number to
// ExecuteKeyMessage. A new key command has to be added here as well, or it reaches the default
// procedure.
constexpr UINT kKeyCommands[] = {
    EDM_CARET_DOWN,
    EDM_CARET_DOWN_SELECTING,
    EDM_CARET_UP,
    EDM_CARET_UP_SELECTING,
    EDM_CARET_LEFT,
    EDM_CARET_LEFT_SELECTING,
    EDM_CARET_RIGHT,
    EDM_CARET_RIGHT_SELECTING,
    EDM_CARET_PREV_WORD,
    EDM_CARET_PREV_WORD_SELECTING,
    EDM_CARET_NEXT_WORD,
    EDM_CARET_NEXT_WORD_SELECTING,
    EDM_CARET_TO_LINE_START,
    EDM_CARET_TO_LINE_START_SELECTING,
    EDM_CARET_TO_LINE_END,
    EDM_CARET_TO_LINE_END_SELECTING,
    EDM_CARET_TO_DOC_START,
    EDM_CARET_TO_DOC_START_SELECTING,
    EDM_CARET_TO_DOC_END,
    EDM_CARET_TO_DOC_END_SELECTING,
    EDM_CARET_PAGE_UP,
    EDM_CARET_PAGE_UP_SELECTING,
    EDM_CARET_PAGE_DOWN,
    EDM_CARET_PAGE_DOWN_SELECTING,
    EDM_FLIP_OVERWRITE_MODE,
    EDM_CANCEL,
    EDM_BACKSPACE,
    EDM_TAB_FORWARD,
    EDM_TAB_BACKWARD,
    EDM_NEW_LINE,
    EDM_INSERT_FORM_FEED,
    EDM_CARET_TO_SMART_START,
    EDM_CARET_TO_SMART_START_SELECTING,
    EDM_ZOOM_IN,
    EDM_ZOOM_OUT,
    EDM_ERASE_TO_PREV_WORD,
    EDM_ERASE_TO_NEXT_WORD,
    EDM_ERASE_TO_NEXT_WORD_END,
    EDM_CUT_WHOLE_LINES,
    EDM_ERASE_WHOLE_LINE,
    EDM_SWAP_WITH_LINE_ABOVE,
    EDM_DUPLICATE_CARET_LINE,
    EDM_NUDGE_VIEW_DOWN,
    EDM_NUDGE_VIEW_UP,
    EDM_BACKSPACE_IN_LINE,
    EDM_CARET_TO_ROW_START,
    EDM_CARET_TO_ROW_START_SELECTING,
    EDM_CARET_TO_ROW_END,
    EDM_CARET_TO_ROW_END_SELECTING,
    EDM_CARET_TO_ROW_OR_LINE_START,
    EDM_CARET_TO_ROW_OR_LINE_START_SELECTING,
    EDM_CARET_TO_ROW_OR_LINE_END,
    EDM_CARET_TO_ROW_OR_LINE_END_SELECTING,
    EDM_CARET_TO_ROW_OR_SMART_START,
    EDM_CARET_TO_ROW_OR_SMART_START_SELECTING,
    EDM_COPY_WHOLE_LINES,
    EDM_SELECTION_TO_LOWER,
    EDM_SELECTION_TO_UPPER,
    EDM_CARET_PREV_SUBWORD,
    EDM_CARET_PREV_SUBWORD_SELECTING,
    EDM_CARET_NEXT_SUBWORD,
    EDM_CARET_NEXT_SUBWORD_SELECTING,
    EDM_ERASE_TO_LINE_START,
    EDM_ERASE_TO_LINE_END,
    EDM_CARET_NEXT_PARAGRAPH,
    EDM_CARET_NEXT_PARAGRAPH_SELECTING,
    EDM_CARET_PREV_PARAGRAPH,
    EDM_CARET_PREV_PARAGRAPH_SELECTING,
    EDM_CARET_DOWN_SELECTING_BLOCK,
    EDM_CARET_UP_SELECTING_BLOCK,
    EDM_CARET_LEFT_SELECTING_BLOCK,
    EDM_CARET_RIGHT_SELECTING_BLOCK,
    EDM_CARET_TO_LINE_START_SELECTING_BLOCK,
    EDM_CARET_TO_SMART_START_SELECTING_BLOCK,
    EDM_CARET_TO_LINE_END_SELECTING_BLOCK,
    EDM_CARET_PAGE_UP_SELECTING_BLOCK,
    EDM_CARET_PAGE_DOWN_SELECTING_BLOCK,
    EDM_CARET_PAGE_UP_STEPPED,
    EDM_CARET_PAGE_UP_STEPPED_SELECTING,
    EDM_CARET_PAGE_DOWN_STEPPED,
    EDM_CARET_PAGE_DOWN_STEPPED_SELECTING,
    EDM_CARET_PREV_WORD_END,
    EDM_CARET_PREV_WORD_END_SELECTING,
    EDM_CARET_NEXT_WORD_END,
    EDM_CARET_NEXT_WORD_END_SELECTING,
    EDM_DUPLICATE_SELECTED,
};
// Adding or removing a command means changing this number too, which turns an accidental loss from
// the list into a build error.
static_assert(std::size(kKeyCommands) == 86);

// Marks the key commands in the tables: the dispatcher hands their number to
// ExecuteKeyMessage, which a handler could not see.
LRESULT KeyCommand(E&, WPARAM, LPARAM) { return 0; }

// A null pointer counts as empty text, and the length is cut to int, the type of all document
// positions.
int TextLength(const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

// The target, which the host sets without checks, within the text before it is used.
// A word walk from a position past the text would step through every position in between.
int WordEdgeAt(const E& e, WPARAM w, int direction, bool wordBytesOnly) {
  const CSEDocument& doc = e.Document();
  return doc.WordRunEdge(doc.ClampToDocument(IntOf(w)), direction, wordBytesOnly);
}

// Both ends are brought into the text separately and their order is not touched. Handlers that
// read the target call this first, since the setters store whatever the host sends and the text
// may have shrunk since then.
void ClampTarget(E& e) {
  const CSEDocument& doc = e.Document();
  e.targetBegin = doc.ClampToDocument(e.targetBegin);
  e.targetLimit = doc.ClampToDocument(e.targetLimit);
}

// A length below -1 (the NUL-terminated text) is refused: nothing is replaced.
LRESULT OverwriteTarget(E& e, bool substitute, int length, const char* text) {
  if (!SE_ASSERT(text != nullptr) || length < -1) return 0;
  ClampTarget(e);
  return e.OverwriteTarget(substitute, text, length);
}

// ---- Text access and insertion

LRESULT GetTextRange(E& e, WPARAM, LPARAM l) {
  // The copy is end - start bytes plus a NUL, so the host's buffer needs one byte more than the
  // span. The return value does not count the NUL.
  auto* range = PointerOf<SourceEditorTextRange>(l);
  if (range == nullptr || range->buffer == nullptr) return 0;
  const CSEDocument& doc = e.Document();
  // An end of -1 stands for the end of the text; other negative ends fail the test below.
  const int end = range->end == -1 ? doc.Length() : range->end;
  // An end below the start, or a range outside the text, copies nothing: the NUL goes to
  // the buffer's first byte, never before it.
  if (!SE_ASSERT(range->start >= 0 && end <= doc.Length()) || end < range->start) {
    range->buffer[0] = '\0';
    return 0;
  }
  doc.Buffer().CopyByteRange(range->start, range->buffer, end - range->start);
  range->buffer[end - range->start] = '\0';
  return end - range->start;
}

// The result has two meanings: without a buffer it is the size needed, including the NUL, and with
// one it is the caret's offset within its line. The line's end bytes are part of the copied text.
LRESULT ReadCaretLine(E& e, WPARAM w, LPARAM l) {
  const CSEDocument& doc = e.Document();
  const int line = doc.LineFromPosition(e.caretPos);
  const int start = doc.LineStart(line);
  const int length = doc.LineStart(line + 1) - start;
  char* buffer = PointerOf<char>(l);
  if (buffer == nullptr) return length + 1;
  // No room even for the NUL: nothing is written.
  if (!SE_ASSERT(IntOf(w) >= 1)) return 0;
  // A line of 12 bytes and a buffer of 8 give 7 copied bytes with the NUL in the eighth. A smaller
  // buffer shortens the text but does not change the caret offset returned.
  const int copied = std::min(length, IntOf(w) - 1);
  doc.Buffer().CopyByteRange(start, buffer, copied);
  buffer[copied] = '\0';
  return e.caretPos - start;
}

// No buffer size is passed, so the host must ask with a null buffer first and provide that many
// bytes. The text stops at the line's content end, unlike ReadCaretLine, which copies up to the
// next line's start.
LRESULT GetLine(E& e, WPARAM w, LPARAM l) {
  const CSEDocument& doc = e.Document();
  const int line = IntOf(w);
  char* buffer = PointerOf<char>(l);
  if (line < 0 || line >= doc.NumberOfLines()) {
    // The buffer becomes an empty string for a line that does not exist, so a host that ignores
    // the result reads no stale text.
    if (buffer != nullptr) buffer[0] = '\0';
    return 0;
  }
  const int start = doc.LineStart(line);
  const int length = doc.LineEnd(line) - start;
  if (buffer == nullptr) return length + 1;
  doc.Buffer().CopyByteRange(start, buffer, length);
  buffer[length] = '\0';
  return length;
}

LRESULT GetSelText(E& e, WPARAM w, LPARAM l) {
  CCopyText record;
  e.FillCopyText(record, false);
  // An empty selection still needs one byte for the NUL, so the size reported is at least 1.
  const int needed = std::max(record.length, 1);
  char* buffer = PointerOf<char>(l);
  if (buffer == nullptr) return needed;
  const int size = IntOf(w);
  // Size 0 means no limit; a negative size leaves no room at all.
  if (size < 0) return 0;
  if (record.length == 0) {
    buffer[0] = '\0';
    // The unlimited form counts the NUL in its result and returns 1 for an empty selection; the
    // sized form does not count it and returns 0.
    return size > 0 ? 0 : 1;
  }
  if (size == 0) {
    std::memcpy(buffer, record.text.get(), static_cast<size_t>(record.length));
    return record.length;
  }
  // The record's length includes its final byte, which the NUL written here replaces. A length of
  // 6 and a size of 4 give min(5, 3) = 3 copied bytes and the NUL as the fourth.
  const int copied = std::min(record.length - 1, size - 1);
  std::memcpy(buffer, record.text.get(), static_cast<size_t>(copied));
  buffer[copied] = '\0';
  return copied;
}

LRESULT GetText(E& e, WPARAM w, LPARAM l) {
  const CSEDocument& doc = e.Document();
  char* buffer = PointerOf<char>(l);
  // Without a buffer the answer is the size needed for the whole text and its NUL.
  if (buffer == nullptr) return doc.Length() + 1;
  const int size = IntOf(w);
  if (size <= 0) return 0;
  const int copied = std::min(doc.Length(), size - 1);
  doc.Buffer().CopyByteRange(0, buffer, copied);
  // The rest of the buffer is cleared, not just one byte: a text of 4 bytes in a buffer of 10 gets
  // NULs in bytes 4 to 9. The host must therefore really own all the bytes it announces.
  std::memset(buffer + copied, 0, static_cast<size_t>(size - copied));
  return size - 1;
}

LRESULT InsertAtCaret(E& e, WPARAM w, LPARAM l) {
  const char* text = PointerOf<const char>(l);
  if (text == nullptr) return 0;
  const int length = IntOf(w);
  // The caret is saved because inserting text can move it, and the new position is counted from
  // where the insertion began.
  const int oldCaret = e.caretPos;
  e.Document().InsertString(oldCaret, text, length);
  // If the document did not take the text, the old caret plus the length could lie past the end;
  // clamping keeps the selection inside.
  const int position = e.Document().ClampToDocument(oldCaret + length);
  e.SetSelection(position, position);
  return 1;
}

// Here the text comes in the first parameter and the styles in the second, the other way round
// from its neighbours. The style array must hold one int for each byte of text, as its length is
// not passed.
LRESULT InsertStyledAtCaret(E& e, WPARAM w, LPARAM l) {
  const char* text = PointerOf<const char>(w);
  if (text == nullptr) return 0;
  const int length = TextLength(text);
  if (length == 0) return 1;
  CSEDocument& doc = e.Document();
  const int at = e.caretPos;
  // A refused insertion ends here, so that text already in the document is not restyled and the
  // caret stays. The result is still 1, which means the request was valid, not that text went in.
  if (!doc.InsertString(at, text, length)) return 1;
  if (l != 0) {
    // Styling continues from a position kept by the document, so it has to be set to the insertion
    // point before the array is applied.
    doc.BeginStylingAt(at);
    doc.StyleNextFromArray(length, PointerOf<const int>(l));
  }
  e.SetSelection(at + length, at + length);
  return 1;
}

LRESULT InsertAtPosition(E& e, WPARAM w, LPARAM l) {
  const char* text = PointerOf<const char>(l);
  if (text == nullptr) return 0;
  // Position -1 means the caret; other values are passed on as they are.
  const int position = IntOf(w) == -1 ? e.caretPos : IntOf(w);
  e.Document().InsertNulTerminated(position, text);
  // The caret is read after the insertion, which may have moved it. The call leaves no selection
  // and drops the anchor onto the caret.
  e.SetSelection(e.caretPos, e.caretPos);
  return 1;
}

LRESULT ReplaceSel(E& e, WPARAM, LPARAM l) {
  const char* text = PointerOf<const char>(l);
  if (text == nullptr) return 0;
  CSEDocument& doc = e.Document();
  const int length = TextLength(text);
  // The removal and the insertion form one undo step, so a single undo brings back the replaced
  // text.
  doc.BeginUndoGroup();
  e.ClearSelection();
  // The caret is read after ClearSelection, since removing the selection changes where it stands.
  const bool inserted = doc.InsertString(e.caretPos, text, length);
  doc.EndUndoGroup();
  // The group is closed before the caret moves, and the move happens just when the text went in;
  // otherwise the length would be added to a position with nothing inserted behind it.
  if (inserted) e.SetSelection(e.caretPos + length, e.caretPos + length);
  e.BringCaretIntoView(true, true, true);
  return 1;
}

// Replaces the whole text in one undo group, so undoing it restores the former content in a single
// step.
LRESULT SetText(E& e, WPARAM, LPARAM l) {
  const char* text = PointerOf<const char>(l);
  if (text == nullptr) return 0;
  CSEDocument& doc = e.Document();
  doc.BeginUndoGroup();
  if (doc.Length() > 0) doc.DeleteChars(0, doc.Length());
  // Caret and anchor go to the start once the old text is gone, so neither refers to a position
  // that no longer exists.
  e.SetSelection(0, 0);
  doc.InsertNulTerminated(0, text);
  doc.EndUndoGroup();
  return 1;
}

constexpr MessageEntry kText[] = {
    {EDM_INSERT_AT_CARET, InsertAtCaret},
    {EDM_INSERT_STYLED_AT_CARET, InsertStyledAtCaret},
    {EDM_INSERT_AT_POSITION, InsertAtPosition},
    {EDM_CLEAR_ALL, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.ClearAll(), 0; }},
    {EDM_WIPE_STYLING, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.WipeStyling(), 0; }},
    {EDM_GET_LENGTH, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().Length(); }},
    {EDM_GET_TEXT_LENGTH, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().Length(); }},
    {EDM_GET_CHAR_AT,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const int position = IntOf(w);
       // Positions outside the text give 0, which a host cannot tell from a NUL byte in the
       // document.
       if (position < 0 || position >= e.Document().Length()) return 0;
       // Bytes from 128 up come back negative: 0xE9 is returned as -23. Hosts that need the byte
       // value must mask it with 0xFF.
       return static_cast<signed char>(e.Document().CharAt(position));
     }},
    {EDM_GET_POSITION_STYLE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const int position = IntOf(w);
       if (position < 0 || position >= e.Document().Length()) return 0;
       // This is the full style word, with indicator bits beside the style number in its low byte.
       return e.Document().Buffer().StyleAt(position);
     }},
    {EDM_READ_CARET_LINE, ReadCaretLine},
    {EDM_GET_LINE, GetLine},
    {EDM_GET_SEL_TEXT, GetSelText},
    {EDM_GET_TEXT_RANGE, GetTextRange},
    {EDM_REPLACE_SEL, ReplaceSel},
    {EDM_SET_TEXT, SetText},
    {EDM_GET_TEXT, GetText},
    {EDM_APPEND_TEXT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const char* text = PointerOf<const char>(l);
       if (text == nullptr) return 0;
       // The length is the host's, so the text may contain NUL bytes. The insertion goes to the
       // end of the document whatever the selection is.
       return Flag(e.Document().InsertString(e.Document().Length(), text, IntOf(w)));
     }},
    {EDM_GET_LINE_BYTES,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const CSEDocument& doc = e.Document();
       const int line = IntOf(w);
       if (line < 0 || line >= doc.NumberOfLines()) return 0;
       // Counted up to the next line's start, so line-end bytes are included, unlike the length
       // EDM_GET_LINE returns.
       return doc.LineStart(line + 1) - doc.LineStart(line);
     }},
    {EDM_GET_FLAT_TEXT_POINTER,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       return reinterpret_cast<LRESULT>(e.Document().Buffer().ContiguousBytes());
     }},
    {EDM_GET_FLAT_STYLE_POINTER,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       return reinterpret_cast<LRESULT>(e.Document().Buffer().StylePointer());
     }},
    {EDM_RESERVE_BUFFER,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // Room for the text and a bounded stretch ahead of it; the text grows past it anyway.
       const int64_t most = int64_t{e.Document().Length()} + kHostReserveAhead;
       // The sum is formed in 64 bits because a long text plus the reserve could overflow int.
       // Requests of 0 or less are ignored, and a huge one is cut to the text length plus the
       // reserve.
       if (IntOf(w) > 0) e.Document().Buffer().Allocate(static_cast<int>(std::min<int64_t>(IntOf(w), most)));
       return 0;
     }},

    // ---- Undo, save point and read-only
    {EDM_REDO, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Redo(), 0; }},
    {EDM_SET_KEEP_UNDO,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return Flag(e.Document().Buffer().SwitchUndoCollection(w != 0)); }},
    {EDM_CAN_REDO,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       const CTextBuffer& buffer = e.Document().Buffer();
       // A read-only document reports that there is nothing to redo even if the history holds
       // steps, so a host can enable its menu item from this answer alone.
       return Flag(buffer.CanRedo() && !buffer.IsReadOnly());
     }},
    {EDM_CAN_UNDO,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       const CTextBuffer& buffer = e.Document().Buffer();
       return Flag(buffer.CanUndo() && !buffer.IsReadOnly());
     }},
    {EDM_GET_MODIFY,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(!e.Document().Buffer().MatchesSavePoint()); }},
    {EDM_SET_READ_ONLY,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().Buffer().SetReadOnly(w != 0), 1; }},
    {EDM_UNDO,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       e.Undo();
       // Undo can move the caret, so the column that vertical movement aims for is taken again
       // from the new place.
       e.RememberCaretX();
       return 0;
     }},
    {EDM_GET_UNDO_HISTORY_DATA,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       return e.Document().Buffer().GetUndoHistoryData(PointerOf<char>(l));
     }},
    {EDM_GET_REDO_HISTORY_DATA,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       return e.Document().Buffer().GetRedoHistoryData(PointerOf<char>(l));
     }},
    {EDM_IS_LINE_IN_UNDO_HISTORY,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return Flag(e.Document().Buffer().IsLineInUndoHistory(IntOf(w))); }},
    {EDM_DECLARE_SAVED, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().SetSavePoint(), 0; }},
    {EDM_GET_KEEP_UNDO, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.Document().Buffer().CollectsUndo()); }},
    {EDM_BEGIN_UNDO_GROUP, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().BeginUndoGroup(), 0; }},
    {EDM_END_UNDO_GROUP, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().EndUndoGroup(), 0; }},
    {EDM_GET_READ_ONLY, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.Document().Buffer().IsReadOnly()); }},
    {EDM_EMPTY_UNDO_BUFFER,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return e.Document().Buffer().DiscardUndoHistory(), 0; }},

    // ---- Caret, selection and positions
    {EDM_SELECT_ALL, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.SelectAll(), 0; }},
    {EDM_POSITION_AT_POINT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       return e.PositionAtPoint({HostPixels(IntOf(w)), HostPixels(IntOf(l))});
     }},
    {EDM_POSITION_AT_POINT_STRICT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       return e.PositionAtPointStrict({HostPixels(IntOf(w)), HostPixels(IntOf(l))});
     }},
    {EDM_GOTO_LINE, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.GoToLine(IntOf(w), l != 0), 0; }},
    {EDM_JUMP_TO_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // The selection goes first, because scrolling into view depends on where the caret has
       // ended up.
       e.CollapseSelection(IntOf(w));
       e.BringCaretIntoView(true, true, true);
       e.Redraw();
       return 0;
     }},
    {EDM_SET_ANCHOR_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetSelection(e.caretPos, IntOf(w)), 0; }},
    {EDM_SET_CARET_POSITION, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetSelection(IntOf(w), e.anchor), 0; }},
    {EDM_SET_SELECTION_MIN,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetSelection(std::max(e.caretPos, IntOf(w)), IntOf(w)), 0; }},
    {EDM_SET_SELECTION_MAX,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.SetSelection(IntOf(w), std::min(e.anchor, IntOf(w))), 0; }},
    {EDM_SET_SEL,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // A negative caret means the end of the text and a negative anchor means the caret itself.
       // So 0 and -1 select everything, while -1 and 5 give an empty selection at 5.
       const int caret = IntOf(l) < 0 ? e.Document().Length() : IntOf(l);
       const int anchorPosition = IntOf(w) < 0 ? caret : IntOf(w);
       // A former block or line selection is turned into a stream before the positions are set.
       e.selectionShape = SE_SEL_STREAM;
       e.SetSelection(caret, anchorPosition);
       e.BringCaretIntoView(true, true, true);
       return 0;
     }},
    {EDM_CLIENT_X_OF_POSITION,
     [](E& e, WPARAM, LPARAM l) -> LRESULT { return IntOf(l) < 0 ? 0 : e.ClientPointOf(IntOf(l)).x; }},
    {EDM_CLIENT_Y_OF_POSITION,
     [](E& e, WPARAM, LPARAM l) -> LRESULT { return IntOf(l) < 0 ? 0 : e.ClientPointOf(IntOf(l)).y; }},
    {EDM_LINE_OF_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return IntOf(w) < 0 ? 0 : e.Document().LineFromPosition(IntOf(w)); }},
    {EDM_POSITION_OF_LINE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const CSEDocument& doc = e.Document();
       const int line = IntOf(w);
       // A negative line asks for the line on which the selection begins.
       if (line < 0) return doc.LineStart(doc.LineFromPosition(e.SelectionMin()));
       // The number just past the last line is accepted and gives the text length, so a host can
       // compute the end of line n as the start of n + 1. Larger numbers give -1.
       if (line > doc.NumberOfLines()) return -1;
       return line == doc.NumberOfLines() ? doc.Length() : doc.LineStart(line);
     }},
    {EDM_GET_LINE_COUNT, [](E& e, WPARAM, LPARAM) -> LRESULT { return std::max(e.Document().NumberOfLines(), 1); }},
    {EDM_START_OF_WORD_AT, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return WordEdgeAt(e, w, -1, l != 0); }},
    {EDM_END_OF_WORD_AT, [](E& e, WPARAM w, LPARAM l) -> LRESULT { return WordEdgeAt(e, w, 1, l != 0); }},
    {EDM_PULL_CARET_INTO_VIEW, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.KeepCaretInView(true), 0; }},
    {EDM_IS_BLOCK_SELECTION,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.selectionShape == SE_SEL_RECTANGLE); }},
    {EDM_REMEMBER_CARET_X, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.RememberCaretX(), 0; }},
    {EDM_PREV_CHAR_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const CSEDocument& doc = e.Document();
       // One byte back may land inside a multi-byte character, so the position is moved on
       // backwards to that character's start. Clamping in between keeps a step from position 0
       // within the text.
       return doc.SnapOutOfChar(doc.ClampToDocument(PositionOf(e, IntOf(w)) - 1), -1, true, true);
     }},
    {EDM_NEXT_CHAR_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const CSEDocument& doc = e.Document();
       // The same step forwards: a landing place inside a character is moved to its end, so
       // repeated calls go through the text one character at a time.
       return doc.SnapOutOfChar(doc.ClampToDocument(PositionOf(e, IntOf(w)) + 1), 1, true, true);
     }},
    {EDM_SET_SELECTION_SHAPE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       const int shape = w == 1 ? SE_SEL_RECTANGLE : (w == 2 ? SE_SEL_LINES : SE_SEL_STREAM);
       // Asking for the shape already in force while extension is on turns extension off; any
       // other request turns it on. The comparison needs the old shape, so it comes before the
       // assignment.
       e.extendOnMove = e.extendOnMove != 0 && shape == e.selectionShape ? 0 : 1;
       e.selectionShape = shape;
       // The column bounds depend on the shape, so they are refreshed before the selected range is
       // invalidated for repainting.
       e.UpdateColumnBounds();
       e.InvalidatePositions(e.SelectionMin(), e.SelectionMax() + 1);
       return 0;
     }},
    {EDM_GET_SELECTION_SHAPE,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       // The numbers mirror those of EDM_SET_SELECTION_SHAPE: 1 for a rectangle, 2 for lines and 0
       // for a stream.
       return e.selectionShape == SE_SEL_RECTANGLE ? 1 : (e.selectionShape == SE_SEL_LINES ? 2 : 0);
     }},
    {EDM_SELECTION_START_ON_LINE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       CSelectionLines pieces(e);
       // The helper works out the selected piece of one line from the editor's current selection.
       // It lives for this call alone, so later selection changes cannot leave it out of date.
       pieces.SetAt(IntOf(w));
       return pieces.start;
     }},
    {EDM_SELECTION_END_ON_LINE,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       CSelectionLines pieces(e);
       pieces.SetAt(IntOf(w));
       return pieces.end;
     }},
    {EDM_SET_KEEP_CARET_X, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.keepCaretX = Flag(w != 0), 0; }},
    {EDM_FLIP_KEEP_CARET_X, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.keepCaretX = Flag(e.keepCaretX == 0), 0; }},
    {EDM_GET_KEEP_CARET_X, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.keepCaretX; }},
    {EDM_GET_CARET_POSITION, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.caretPos; }},
    {EDM_GET_ANCHOR_POSITION, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.anchor; }},
    {EDM_GET_SELECTION_MIN, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.SelectionMin(); }},
    {EDM_GET_SELECTION_MAX, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.SelectionMax(); }},
    {EDM_COLUMN_OF_POSITION,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().ColumnOfPosition(IntOf(w)); }},
    {EDM_GET_LINE_CONTENT_END, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.Document().LineEnd(IntOf(w)); }},
    {EDM_POSITION_OF_COLUMN,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.Document().PositionOfColumn(IntOf(w), IntOf(l)); }},
    {EDM_ROW_COUNT_OF_LINE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.RowCountOfLine(IntOf(w)); }},
    {EDM_HIDE_SELECTION, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.HideSelection(w != 0), 0; }},

    // ---- Clipboard
    {EDM_CAN_PASTE, [](E& e, WPARAM, LPARAM) -> LRESULT { return Flag(e.ClipboardHasText()); }},
    {EDM_CUT,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       e.Cut();
       // Cutting takes text away at the caret, so vertical movement needs the new x to aim for.
       e.RememberCaretX();
       return 0;
     }},
    {EDM_COPY, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.CopySelectionToClipboard(), 0; }},
    {EDM_PASTE,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       e.PasteFromClipboard();
       // Pasting respects the host's wish to keep the caret's x, while cut and clear take the new
       // one regardless.
       if (e.keepCaretX == 0) e.RememberCaretX();
       e.BringCaretIntoView(true, true, true);
       return 0;
     }},
    {EDM_CLEAR,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       e.Clear();
       e.RememberCaretX();
       e.BringCaretIntoView(true, true, true);
       return 0;
     }},
    {EDM_COPY_SPAN_TO_CLIPBOARD,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.CopySpanToClipboard(IntOf(w), IntOf(l)), 0; }},
    {EDM_COPY_BYTES_TO_CLIPBOARD,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.CopyGivenText(IntOf(w), PointerOf<const char>(l)), 0; }},
    {EDM_COPY_SELECTION_OR_LINE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.CopyLineOrSelection(), 0; }},
    {EDM_SET_PASTE_UNIFIES_BREAKS,
     [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.pasteUnifiesBreaks = Flag(w != 0), 0; }},
    {EDM_GET_PASTE_UNIFIES_BREAKS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.pasteUnifiesBreaks; }},

    // ---- Search, target and braces
    {EDM_FIND_TEXT,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       auto* record = PointerOf<SourceEditorFindRecord>(l);
       // A missing record gives -1, the same answer as EDM_FIND_WITHIN_TARGET gives for missing
       // text.
       return record == nullptr ? -1 : e.SearchSpan(IntOf(w), *record);
     }},
    {EDM_OVERWRITE_TARGET,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return OverwriteTarget(e, false, IntOf(w), PointerOf<const char>(l)); }},
    {EDM_OVERWRITE_TARGET_GROUPS,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return OverwriteTarget(e, true, IntOf(w), PointerOf<const char>(l)); }},
    {EDM_FIND_WITHIN_TARGET,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       const char* text = PointerOf<const char>(l);
       // The length is explicit here, so -1 does not mean NUL-terminated text as it does when the
       // target is overwritten; a negative length is refused.
       if (!SE_ASSERT(text != nullptr) || IntOf(w) < 0) return -1;
       ClampTarget(e);
       return e.FindWithinTarget(text, IntOf(w));
     }},
    {EDM_COPY_SELECTION_TO_TARGET,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       // The target is stored as the ordered ends of the selection, so its beginning does not come
       // after its limit even if the caret stands before the anchor.
       e.targetBegin = e.SelectionMin();
       e.targetLimit = e.SelectionMax();
       return 0;
     }},
    {EDM_JOIN_TARGET_LINES,
     [](E& e, WPARAM, LPARAM) -> LRESULT {
       ClampTarget(e);
       e.JoinTargetLines();
       return 0;
     }},
    {EDM_SPLIT_TARGET_LINES,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // The clamp comes first because the split works on the lines of the target, and the stored
       // ends may lie outside the text.
       ClampTarget(e);
       e.SplitTargetLines(HostPixels(IntOf(w)));
       return 0;
     }},
    {EDM_SHOW_BRACE_PAIR,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT { return e.ShowBracePair(PositionOf(e, IntOf(w)), PositionOf(e, IntOf(l)), 2), 0; }},
    {EDM_SHOW_UNPAIRED_BRACE, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.ShowBracePair(PositionOf(e, IntOf(w)), -1, 3), 0; }},
    {EDM_SET_FIND_ANCHOR, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.AnchorFindAtSelection(), 0; }},
    {EDM_FIND_NEXT_FROM_ANCHOR,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // The message number goes along because the forward and backward searches share one
       // function and differ by it.
       return e.FindFromAnchor(EDM_FIND_NEXT_FROM_ANCHOR, IntOf(w), PointerOf<const char>(l));
     }},
    {EDM_FIND_PREV_FROM_ANCHOR,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       return e.FindFromAnchor(EDM_FIND_PREV_FROM_ANCHOR, IntOf(w), PointerOf<const char>(l));
     }},
    {EDM_SET_TARGET_BEGIN, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.targetBegin = IntOf(w), 0; }},
    {EDM_GET_TARGET_BEGIN, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.targetBegin; }},
    {EDM_SET_TARGET_LIMIT, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.targetLimit = IntOf(w), 0; }},
    {EDM_GET_TARGET_LIMIT, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.targetLimit; }},
    {EDM_SET_FIND_OPTIONS, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.findOptions = IntOf(w), 0; }},
    {EDM_GET_FIND_OPTIONS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.findOptions; }},

    // ---- Documents and the modification mask
    {EDM_GET_BOUND_DOCUMENT,
     [](E& e, WPARAM, LPARAM) -> LRESULT { return reinterpret_cast<LRESULT>(&e.Document()); }},
    {EDM_BIND_DOCUMENT,
     [](E& e, WPARAM, LPARAM l) -> LRESULT {
       // Modes are ended while the old document is still bound, as they may refer to its
       // positions.
       e.EndModes();
       e.BindDocument(PointerOf<CSEDocument>(l));
       return 0;
     }},
    {EDM_SET_CHANGE_REPORT_MASK, [](E& e, WPARAM w, LPARAM) -> LRESULT { return e.changeReportMask = IntOf(w), 0; }},
    {EDM_GET_CHANGE_REPORT_MASK, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.changeReportMask; }},
    {EDM_MAKE_DOCUMENT,
     [](E&, WPARAM, LPARAM) -> LRESULT {
       auto* document = new (std::nothrow) CSEDocument();
       // The reference added here belongs to the host, which gives it back with
       // EDM_RELINQUISH_DOCUMENT. If memory runs out the result is 0 and nothing needs releasing.
       if (document != nullptr) document->AddRef();
       return reinterpret_cast<LRESULT>(document);
     }},
    {EDM_RETAIN_DOCUMENT,
     [](E&, WPARAM, LPARAM l) -> LRESULT {
       // Each retain must be matched by one relinquish, or the document's count does not come back
       // down. Null is accepted and does nothing.
       if (auto* document = PointerOf<CSEDocument>(l)) document->AddRef();
       return 0;
     }},
    {EDM_RELINQUISH_DOCUMENT,
     [](E&, WPARAM, LPARAM l) -> LRESULT {
       // The host must not use its pointer after giving up its last reference, as the document may
       // be gone by then.
       if (auto* document = PointerOf<CSEDocument>(l)) document->Release();
       return 0;
     }},

    // ---- Key bindings, recording, highlighted lines
    {EDM_BIND_KEY,
     [](E& e, WPARAM w, LPARAM l) -> LRESULT {
       // The first parameter packs two 16-bit values, the low half passed first and the high half
       // second; the other parameter is the message to bind. EDM_UNBIND_KEY unpacks it in the same
       // way and both must stay alike.
       return e.keyMap.BindKey(static_cast<int>(w & 0xFFFF), static_cast<int>((w >> 16) & 0xFFFF), IntOf(l)), 0;
     }},
    {EDM_UNBIND_KEY,
     [](E& e, WPARAM w, LPARAM) -> LRESULT {
       // Unbinding stores EDM_NULL as the key's message instead of removing the entry, while
       // EDM_UNBIND_ALL_KEYS clears the map.
       e.keyMap.BindKey(static_cast<int>(w & 0xFFFF), static_cast<int>((w >> 16) & 0xFFFF),
                        static_cast<int>(EDM_NULL));
       return 0;
     }},
    {EDM_UNBIND_ALL_KEYS, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.keyMap.Clear(), 0; }},
    {EDM_BEGIN_MACRO_CAPTURE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.recording = 1, 0; }},
    {EDM_END_MACRO_CAPTURE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.recording = 0, 0; }},
    {EDM_SET_HIGHLIGHT_LINE, [](E& e, WPARAM, LPARAM l) -> LRESULT { return e.SetHighlightLine(IntOf(l)), 0; }},
    {EDM_CLEAR_HIGHLIGHT_LINE, [](E& e, WPARAM, LPARAM) -> LRESULT { return e.ClearHighlightLine(), 0; }},
};

// Joins both lists into one array because the function below hands out a single span. The size is
// the sum of the two list sizes, so the running index fills it exactly.
const std::array<MessageEntry, std::size(kText) + std::size(kKeyCommands)> kTextAndKeys = [] {
  std::array<MessageEntry, std::size(kText) + std::size(kKeyCommands)> all{};
  size_t at = 0;
  for (const MessageEntry& entry : kText) all[at++] = entry;
  // Every key command gets the same marker function, which WndProc recognises by its address.
  for (const UINT message : kKeyCommands) all[at++] = MessageEntry{message, KeyCommand};
  return all;
}();

}  // namespace

// The span points into a namespace constant, so it stays valid for as long as the program runs.
std::span<const MessageEntry> TextMessageEntries() { return kTextAndKeys; }

LRESULT CSEEditor::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The step is reported before it is carried out and for every number, handled or not. A message
  // that itself switches recording on is not reported, because the flag is still 0 at this point;
  // the one that ends recording is.
  if (recording != 0) ReportMacroStep(message, wParam, lParam);
  const MessageHandler* slot = Tables().Slot(message);
  // Two cases lead to the default procedure: a number outside the table ranges, and one inside
  // them whose slot was not filled.
  if (slot == nullptr || *slot == nullptr) return DefWndProc(message, wParam, lParam);
  // Key commands need their own number, which the handler signature does not carry, so they are
  // routed by comparing the pointer instead of calling it.
  if (*slot == KeyCommand) return ExecuteKeyMessage(message);
  return (*slot)(*this, wParam, lParam);
}

}  // namespace velmora
