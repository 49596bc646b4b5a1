// The key map and the key commands: a key press is looked up and sent to the window's own
// procedure as its message, so keys and the host's messages take one road and are recorded
// alike; the movement and editing messages are carried out here.
#include <algorithm>
#include <new>

#include "view/editor.h"

namespace velmora {

namespace {

// Maps key presses to messages and carries those messages out. The default rows fill
// CKeyBindingTable when it is built; KeyPressed packs the modifiers into flags, looks up the pair
// and sends the message found through WndProc. ExecuteKeyMessage then turns a message into caret
// movement, deletion, scrolling or zoom, with mode 0, 1 or 2 telling the movement code whether to
// move, extend a stream or extend a rectangle.
constexpr int kShift = EDN_KEY_SHIFT;
constexpr int kCtrl = EDN_KEY_CTRL;
constexpr int kAlt = EDN_KEY_ALT;

// One default row. The flags are matched exactly, so every modifier combination needs a row of its
// own: Shift+Enter is listed beside Enter, while Ctrl+Page Up has no row and stays unbound.
struct DefaultBinding {
  int key;
  int keyFlags;
  UINT message;
};

// Key by key, in the order of the modifier columns none, Shift, Ctrl, Ctrl+Shift, Alt,
// Shift+Alt.
constexpr DefaultBinding kDefaultMap[] = {
    {EDK_DOWN, 0, EDM_CARET_DOWN},
    {EDK_DOWN, kShift, EDM_CARET_DOWN_SELECTING},
    {EDK_DOWN, kCtrl, EDM_NUDGE_VIEW_DOWN},
    {EDK_DOWN, kShift | kAlt, EDM_CARET_DOWN_SELECTING_BLOCK},
    {EDK_UP, 0, EDM_CARET_UP},
    {EDK_UP, kShift, EDM_CARET_UP_SELECTING},
    {EDK_UP, kCtrl, EDM_NUDGE_VIEW_UP},
    {EDK_UP, kShift | kAlt, EDM_CARET_UP_SELECTING_BLOCK},
    {EDK_LEFT_BRACKET, kCtrl, EDM_CARET_PREV_PARAGRAPH},
    {EDK_LEFT_BRACKET, kCtrl | kShift, EDM_CARET_PREV_PARAGRAPH_SELECTING},
    {EDK_RIGHT_BRACKET, kCtrl, EDM_CARET_NEXT_PARAGRAPH},
    {EDK_RIGHT_BRACKET, kCtrl | kShift, EDM_CARET_NEXT_PARAGRAPH_SELECTING},
    {EDK_LEFT, 0, EDM_CARET_LEFT},
    {EDK_LEFT, kShift, EDM_CARET_LEFT_SELECTING},
    {EDK_LEFT, kCtrl, EDM_CARET_PREV_WORD},
    {EDK_LEFT, kCtrl | kShift, EDM_CARET_PREV_WORD_SELECTING},
    {EDK_LEFT, kShift | kAlt, EDM_CARET_LEFT_SELECTING_BLOCK},
    {EDK_RIGHT, 0, EDM_CARET_RIGHT},
    {EDK_RIGHT, kShift, EDM_CARET_RIGHT_SELECTING},
    {EDK_RIGHT, kCtrl, EDM_CARET_NEXT_WORD},
    {EDK_RIGHT, kCtrl | kShift, EDM_CARET_NEXT_WORD_SELECTING},
    {EDK_RIGHT, kShift | kAlt, EDM_CARET_RIGHT_SELECTING_BLOCK},
    {EDK_SLASH, kCtrl, EDM_CARET_PREV_SUBWORD},
    {EDK_SLASH, kCtrl | kShift, EDM_CARET_PREV_SUBWORD_SELECTING},
    {EDK_BACKSLASH, kCtrl, EDM_CARET_NEXT_SUBWORD},
    {EDK_BACKSLASH, kCtrl | kShift, EDM_CARET_NEXT_SUBWORD_SELECTING},
    {EDK_HOME, 0, EDM_CARET_TO_SMART_START},
    {EDK_HOME, kShift, EDM_CARET_TO_SMART_START_SELECTING},
    {EDK_HOME, kCtrl, EDM_CARET_TO_DOC_START},
    {EDK_HOME, kCtrl | kShift, EDM_CARET_TO_DOC_START_SELECTING},
    {EDK_HOME, kAlt, EDM_CARET_TO_ROW_START},
    {EDK_HOME, kShift | kAlt, EDM_CARET_TO_SMART_START_SELECTING_BLOCK},
    {EDK_END, 0, EDM_CARET_TO_LINE_END},
    {EDK_END, kShift, EDM_CARET_TO_LINE_END_SELECTING},
    {EDK_END, kCtrl, EDM_CARET_TO_DOC_END},
    {EDK_END, kCtrl | kShift, EDM_CARET_TO_DOC_END_SELECTING},
    {EDK_END, kAlt, EDM_CARET_TO_ROW_END},
    {EDK_END, kShift | kAlt, EDM_CARET_TO_LINE_END_SELECTING_BLOCK},
    {EDK_PAGE_UP, 0, EDM_CARET_PAGE_UP},
    {EDK_PAGE_UP, kShift, EDM_CARET_PAGE_UP_SELECTING},
    {EDK_PAGE_UP, kShift | kAlt, EDM_CARET_PAGE_UP_SELECTING_BLOCK},
    {EDK_PAGE_DOWN, 0, EDM_CARET_PAGE_DOWN},
    {EDK_PAGE_DOWN, kShift, EDM_CARET_PAGE_DOWN_SELECTING},
    {EDK_PAGE_DOWN, kShift | kAlt, EDM_CARET_PAGE_DOWN_SELECTING_BLOCK},
    {EDK_DELETE, 0, EDM_CLEAR},
    {EDK_DELETE, kShift, EDM_CUT},
    {EDK_DELETE, kCtrl, EDM_ERASE_TO_NEXT_WORD},
    {EDK_DELETE, kCtrl | kShift, EDM_ERASE_TO_LINE_END},
    {EDK_INSERT, 0, EDM_FLIP_OVERWRITE_MODE},
    {EDK_INSERT, kShift, EDM_PASTE},
    {EDK_INSERT, kCtrl, EDM_COPY},
    {EDK_ESCAPE, 0, EDM_CANCEL},
    {EDK_BACKSPACE, 0, EDM_BACKSPACE},
    {EDK_BACKSPACE, kShift, EDM_BACKSPACE},
    {EDK_BACKSPACE, kCtrl, EDM_ERASE_TO_PREV_WORD},
    {EDK_BACKSPACE, kCtrl | kShift, EDM_ERASE_TO_LINE_START},
    {EDK_BACKSPACE, kAlt, EDM_UNDO},
    {'Z', kCtrl, EDM_UNDO},
    {'Y', kCtrl, EDM_REDO},
    {'X', kCtrl, EDM_CUT},
    {'C', kCtrl, EDM_COPY},
    {'V', kCtrl, EDM_PASTE},
    {'A', kCtrl, EDM_SELECT_ALL},
    {EDK_TAB, 0, EDM_TAB_FORWARD},
    {EDK_TAB, kShift, EDM_TAB_BACKWARD},
    {EDK_ENTER, 0, EDM_NEW_LINE},
    {EDK_ENTER, kShift, EDM_NEW_LINE},
    {EDK_PAD_PLUS, kCtrl, EDM_ZOOM_IN},
    {EDK_PAD_MINUS, kCtrl, EDM_ZOOM_OUT},
    {EDK_PAD_DIVIDE, kCtrl, EDM_SET_ZOOM},
};
// Stops the build when a row is added or lost without this number being changed as well.
static_assert(std::size(kDefaultMap) == 70);

// Limits for the single zoom steps in ExecuteKeyMessage: at 20 zooming in does nothing, and at -10
// zooming out does nothing.
constexpr int kZoomMax = 20;
constexpr int kZoomMin = -10;

}  // namespace

// ---- CKeyBindingTable

CKeyBindingTable::CKeyBindingTable() {
  // Going through BindKey means that a later row for the same key and flags would replace an
  // earlier one instead of adding a second entry.
  for (const DefaultBinding& binding : kDefaultMap)
    BindKey(binding.key, binding.keyFlags, static_cast<int>(binding.message));
}

// Keeps at most one entry per key and flags, so Find can stop at its first match. Rebinding
// changes the message in place, and a message of 0 makes the key count as unbound in KeyPressed.
void CKeyBindingTable::BindKey(int key, int keyFlags, int message) {
  for (int i = 0; i < count_; ++i) {
    if (bindings_[i].key == key && bindings_[i].keyFlags == keyFlags) {
      bindings_[i].message = message;
      return;
    }
  }
  // Grows while one slot is still free, and also covers the empty table, where 0 + 1 >= 0 forces
  // the first allocation.
  if (count_ + 1 >= capacity_) {
    // The allocation does not throw. On failure the new binding is dropped and the existing table
    // stays as it was.
    std::unique_ptr<Binding[]> grown(new (std::nothrow) Binding[static_cast<size_t>(capacity_ + kGrowth)]);
    if (!grown) return;
    // The entries are copied before the old array is released by the move. With count_ at 0
    // nothing is copied, so a null bindings_ does no harm.
    std::copy(bindings_.get(), bindings_.get() + count_, grown.get());
    bindings_ = std::move(grown);
    capacity_ += kGrowth;
  }
  bindings_[count_++] = Binding{key, keyFlags, message};
}

// Returns 0 for a pair without a binding, which KeyPressed takes as not found.
int CKeyBindingTable::Find(int key, int keyFlags) const {
  for (int i = 0; i < count_; ++i) {
    if (bindings_[i].key == key && bindings_[i].keyFlags == keyFlags) return bindings_[i].message;
  }
  return 0;
}

// The capacity must fall to 0 together with the storage, so that the next BindKey allocates before
// it writes. The default rows are not loaded again.
void CKeyBindingTable::Clear() {
  bindings_.reset();
  count_ = 0;
  capacity_ = 0;
}

// ---- Key presses

LRESULT CSEEditor::KeyPressed(int key, bool shift, bool ctrl, bool alt, bool& consumed) {
  RestartDwell(false);
  const int keyFlags = (shift ? kShift : 0) | (ctrl ? kCtrl : 0) | (alt ? kAlt : 0);
  const int message = keyMap.Find(key, keyFlags);
  if (message != 0) {
    consumed = true;
    // Both message parameters are 0, so a key can only stand for a message that makes sense with
    // zeros; Ctrl with the keypad's divide key sends EDM_SET_ZOOM this way.
    return WndProc(static_cast<UINT>(message), 0, 0);
  }
  // An unbound key is handed on with its flags, and the caller learns through consumed that no
  // binding took it.
  consumed = false;
  return UnboundKey(key, keyFlags);
}

// ---- Key commands

namespace {

// The selection mode of a movement message: 0 moves, 1 extends a stream, 2 a rectangle.
int ModeOf(UINT message) {
  // Only the messages that ExecuteKeyMessage passes in need a place here. Arrow, word and subword
  // messages work out their mode at the call, so asking about one of their selecting forms would
  // give 0.
  switch (message) {
    case EDM_CARET_TO_LINE_START_SELECTING_BLOCK:
    case EDM_CARET_TO_SMART_START_SELECTING_BLOCK:
    case EDM_CARET_TO_LINE_END_SELECTING_BLOCK:
    case EDM_CARET_PAGE_UP_SELECTING_BLOCK:
    case EDM_CARET_PAGE_DOWN_SELECTING_BLOCK:
      return 2;
    case EDM_CARET_TO_LINE_START_SELECTING:
    case EDM_CARET_TO_SMART_START_SELECTING:
    case EDM_CARET_TO_LINE_END_SELECTING:
    case EDM_CARET_TO_ROW_START_SELECTING:
    case EDM_CARET_TO_ROW_END_SELECTING:
    case EDM_CARET_TO_ROW_OR_LINE_START_SELECTING:
    case EDM_CARET_TO_ROW_OR_LINE_END_SELECTING:
    case EDM_CARET_TO_ROW_OR_SMART_START_SELECTING:
    case EDM_CARET_TO_DOC_START_SELECTING:
    case EDM_CARET_TO_DOC_END_SELECTING:
    case EDM_CARET_PAGE_UP_SELECTING:
    case EDM_CARET_PAGE_DOWN_SELECTING:
    case EDM_CARET_PAGE_UP_STEPPED_SELECTING:
    case EDM_CARET_PAGE_DOWN_STEPPED_SELECTING:
    case EDM_CARET_PREV_PARAGRAPH_SELECTING:
    case EDM_CARET_NEXT_PARAGRAPH_SELECTING:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Carries out one message and returns 0 in every case; a message without a case does nothing. The
// cases share the helpers below, which differ in whether the remembered x is replaced.
int CSEEditor::ExecuteKeyMessage(UINT message) {
  CSEDocument& doc = *boundDoc;
  // Takes a wished position, such as caretPos - 1, and lets VisiblePosition settle it in the
  // direction of travel before the caret moves. The new x is then remembered for later vertical
  // moves.
  const auto moveTo = [this](int position, int mode, int direction) {
    MoveCaretTo(VisiblePosition(position, direction), mode, true);
    RememberCaretX();
  };
  // For edits that do not bring the caret into view themselves. A nonzero keepCaretX preserves the
  // remembered x.
  const auto after = [this]() {
    if (keepCaretX == 0) RememberCaretX();
    BringCaretIntoView(true, true, true);
  };
  // An empty or reversed range is skipped, as when the caret already stands at the document's or
  // line's edge.
  const auto eraseRange = [&doc](int start, int end) {
    if (end > start) doc.DeleteChars(start, end - start);
  };
  // The line before anything moves; the cases below use it for their line starts and ends.
  const int caretLine = doc.LineFromPosition(caretPos);
  switch (message) {
    case EDM_CARET_DOWN:
      // Vertical steps do not go through moveTo, whose RememberCaretX would replace the x to be
      // kept from line to line.
      MoveVertically(1, 0);
      break;
    case EDM_CARET_DOWN_SELECTING:
      MoveVertically(1, 1);
      break;
    case EDM_CARET_DOWN_SELECTING_BLOCK:
      MoveVertically(1, 2);
      break;
    case EDM_CARET_UP:
      MoveVertically(-1, 0);
      break;
    case EDM_CARET_UP_SELECTING:
      MoveVertically(-1, 1);
      break;
    case EDM_CARET_UP_SELECTING_BLOCK:
      MoveVertically(-1, 2);
      break;
    case EDM_CARET_LEFT:
      // With text selected, plain Left goes to the start of the selection instead of one character
      // back. A nonzero extendOnMove turns that off, and the caret steps as usual.
      if (SelectionEmpty() || extendOnMove != 0) {
        moveTo(caretPos - 1, 0, -1);
      } else {
        moveTo(SelectionMin(), 0, -1);
      }
      break;
    case EDM_CARET_LEFT_SELECTING:
    case EDM_CARET_LEFT_SELECTING_BLOCK:
      moveTo(caretPos - 1, message == EDM_CARET_LEFT_SELECTING ? 1 : 2, -1);
      break;
    case EDM_CARET_RIGHT:
      // Mirrors Left: a selection collapses to its end unless extendOnMove is set.
      if (SelectionEmpty() || extendOnMove != 0) {
        moveTo(caretPos + 1, 0, 1);
      } else {
        moveTo(SelectionMax(), 0, 1);
      }
      break;
    case EDM_CARET_RIGHT_SELECTING:
    case EDM_CARET_RIGHT_SELECTING_BLOCK:
      moveTo(caretPos + 1, message == EDM_CARET_RIGHT_SELECTING ? 1 : 2, 1);
      break;
    case EDM_CARET_PREV_WORD:
    case EDM_CARET_PREV_WORD_SELECTING:
      // The sign picks the search direction, and the same sign goes to moveTo so that the result
      // settles the same way.
      moveTo(doc.WordStartFrom(caretPos, -1), message == EDM_CARET_PREV_WORD ? 0 : 1, -1);
      break;
    case EDM_CARET_NEXT_WORD:
    case EDM_CARET_NEXT_WORD_SELECTING:
      moveTo(doc.WordStartFrom(caretPos, 1), message == EDM_CARET_NEXT_WORD ? 0 : 1, 1);
      break;
    case EDM_CARET_PREV_WORD_END:
    case EDM_CARET_PREV_WORD_END_SELECTING:
      moveTo(doc.WordEndFrom(caretPos, -1), message == EDM_CARET_PREV_WORD_END ? 0 : 1, -1);
      break;
    case EDM_CARET_NEXT_WORD_END:
    case EDM_CARET_NEXT_WORD_END_SELECTING:
      moveTo(doc.WordEndFrom(caretPos, 1), message == EDM_CARET_NEXT_WORD_END ? 0 : 1, 1);
      break;
    case EDM_CARET_PREV_SUBWORD:
    case EDM_CARET_PREV_SUBWORD_SELECTING:
      moveTo(doc.PreviousSubword(caretPos), message == EDM_CARET_PREV_SUBWORD ? 0 : 1, -1);
      break;
    case EDM_CARET_NEXT_SUBWORD:
    case EDM_CARET_NEXT_SUBWORD_SELECTING:
      moveTo(doc.NextSubword(caretPos), message == EDM_CARET_NEXT_SUBWORD ? 0 : 1, 1);
      break;
    case EDM_CARET_TO_LINE_START:
    case EDM_CARET_TO_LINE_START_SELECTING:
    case EDM_CARET_TO_LINE_START_SELECTING_BLOCK:
      moveTo(doc.LineStart(caretLine), ModeOf(message), -1);
      break;
    case EDM_CARET_TO_SMART_START:
    case EDM_CARET_TO_SMART_START_SELECTING:
    case EDM_CARET_TO_SMART_START_SELECTING_BLOCK:
      moveTo(doc.HomeSmartPosition(caretPos), ModeOf(message), -1);
      break;
    case EDM_CARET_TO_LINE_END:
    case EDM_CARET_TO_LINE_END_SELECTING:
    case EDM_CARET_TO_LINE_END_SELECTING_BLOCK:
      moveTo(doc.LineEnd(caretLine), ModeOf(message), 1);
      break;
    case EDM_CARET_TO_ROW_START:
    case EDM_CARET_TO_ROW_START_SELECTING:
      moveTo(DisplayLineEdge(caretPos, true), ModeOf(message), -1);
      break;
    case EDM_CARET_TO_ROW_END:
    case EDM_CARET_TO_ROW_END_SELECTING:
      moveTo(DisplayLineEdge(caretPos, false), ModeOf(message), 1);
      break;
    case EDM_CARET_TO_ROW_OR_LINE_START:
    case EDM_CARET_TO_ROW_OR_LINE_START_SELECTING: {
      const int rowStart = DisplayLineEdge(caretPos, true);
      // Goes to the row's start first and to the line's start when already there. In a wrapped
      // line starting at 100 with a row starting at 140, the caret goes from 150 to 140, and from
      // 140 to 100.
      moveTo(caretPos <= rowStart ? doc.LineStart(caretLine) : rowStart, ModeOf(message), -1);
      break;
    }
    case EDM_CARET_TO_ROW_OR_LINE_END:
    case EDM_CARET_TO_ROW_OR_LINE_END_SELECTING: {
      const int rowEnd = DisplayLineEdge(caretPos, false);
      const int lineEnd = doc.LineEnd(caretLine);
      // The counterpart at the end: with the row ending at 180 and the line at 230, the caret at
      // 150 goes to 180, and a caret at or past the row's end goes to 230. A row end beyond the
      // line end is not used.
      moveTo(caretPos < rowEnd && rowEnd <= lineEnd ? rowEnd : lineEnd, ModeOf(message), 1);
      break;
    }
    case EDM_CARET_TO_ROW_OR_SMART_START:
    case EDM_CARET_TO_ROW_OR_SMART_START_SELECTING: {
      const int rowStart = DisplayLineEdge(caretPos, true);
      const int smart = doc.HomeSmartPosition(caretPos);
      // The row start wins only when it lies between the smart position and the caret. With the
      // smart position at 104, the caret at 150 in a row starting at 140 goes to 140; in the first
      // row, starting at 100, it goes to 104.
      moveTo(caretPos > rowStart && smart < rowStart ? rowStart : smart, ModeOf(message), -1);
      break;
    }
    case EDM_CARET_TO_DOC_START:
    case EDM_CARET_TO_DOC_START_SELECTING:
      moveTo(0, ModeOf(message), -1);
      break;
    case EDM_CARET_TO_DOC_END:
    case EDM_CARET_TO_DOC_END_SELECTING:
      moveTo(doc.Length(), ModeOf(message), 1);
      break;
    case EDM_CARET_PAGE_UP:
    case EDM_CARET_PAGE_UP_SELECTING:
    case EDM_CARET_PAGE_UP_SELECTING_BLOCK:
      // The last argument is true only for the stepped messages, which share the direction and
      // mode handling.
      CaretPageStep(-1, ModeOf(message), false);
      break;
    case EDM_CARET_PAGE_DOWN:
    case EDM_CARET_PAGE_DOWN_SELECTING:
    case EDM_CARET_PAGE_DOWN_SELECTING_BLOCK:
      CaretPageStep(1, ModeOf(message), false);
      break;
    case EDM_CARET_PAGE_UP_STEPPED:
    case EDM_CARET_PAGE_UP_STEPPED_SELECTING:
      CaretPageStep(-1, ModeOf(message), true);
      break;
    case EDM_CARET_PAGE_DOWN_STEPPED:
    case EDM_CARET_PAGE_DOWN_STEPPED_SELECTING:
      CaretPageStep(1, ModeOf(message), true);
      break;
    case EDM_CARET_PREV_PARAGRAPH:
    case EDM_CARET_PREV_PARAGRAPH_SELECTING:
      MoveParagraph(-1, ModeOf(message));
      break;
    case EDM_CARET_NEXT_PARAGRAPH:
    case EDM_CARET_NEXT_PARAGRAPH_SELECTING:
      MoveParagraph(1, ModeOf(message));
      break;
    case EDM_NUDGE_VIEW_DOWN:
      // Scrolls by one row first and only then deals with a caret the scrolling may have left
      // outside the view.
      ScrollToLine(firstRowShown + 1, true);
      KeepCaretInView(false);
      break;
    case EDM_NUDGE_VIEW_UP:
      ScrollToLine(firstRowShown - 1, true);
      KeepCaretInView(false);
      break;
    case EDM_FLIP_OVERWRITE_MODE:
      // InsertTypedBytes reads this flag on the next typed character. The host is notified so that
      // it can show the new state.
      overtype = overtype != 0 ? 0 : 1;
      StopCaret();
      ResetCaretBlink();
      Notify(EDN_VIEW_STATE_CHANGED);
      break;
    case EDM_CANCEL:
      EndModes();
      break;
    case EDM_BACKSPACE:
    case EDM_BACKSPACE_IN_LINE:
      // Both messages share this path; only EDM_BACKSPACE may join the line to the one before.
      DeleteBack(message == EDM_BACKSPACE);
      after();
      break;
    case EDM_TAB_FORWARD:
    case EDM_TAB_BACKWARD:
      TabIndent(message == EDM_TAB_FORWARD);
      after();
      break;
    case EDM_NEW_LINE:
      // No call of after is needed, as InsertLineEnd remembers the x and brings the caret into
      // view itself.
      InsertLineEnd();
      break;
    case EDM_INSERT_FORM_FEED:
      // Goes in as typed input, so it replaces a selection, follows overtype and reports
      // EDN_CHAR_TYPED.
      InsertTypedChar('\f');
      break;
    case EDM_ZOOM_IN:
      if (viewSettings.zoom < kZoomMax) SetZoom(viewSettings.zoom + 1);
      break;
    case EDM_ZOOM_OUT:
      if (viewSettings.zoom > kZoomMin) SetZoom(viewSettings.zoom - 1);
      break;
    case EDM_ERASE_TO_PREV_WORD:
      eraseRange(doc.WordStartFrom(caretPos, -1), caretPos);
      // Erasing in front of the caret shifts its x, so the x is remembered again. The cases that
      // erase behind the caret leave out this step.
      RememberCaretX();
      break;
    case EDM_ERASE_TO_NEXT_WORD:
      eraseRange(caretPos, doc.WordStartFrom(caretPos, 1));
      break;
    case EDM_ERASE_TO_NEXT_WORD_END:
      eraseRange(caretPos, doc.WordEndFrom(caretPos, 1));
      break;
    case EDM_ERASE_TO_LINE_START:
      eraseRange(doc.LineStart(caretLine), caretPos);
      RememberCaretX();
      break;
    case EDM_ERASE_TO_LINE_END:
      eraseRange(caretPos, doc.LineEnd(caretLine));
      break;
    case EDM_CUT_WHOLE_LINES: {
      // Widens the selection to whole lines, from the start of its first line to the start of the
      // line after its last, so the last line end is included. With an empty selection this is the
      // caret's line.
      const int start = doc.LineStart(doc.LineFromPosition(SelectionMin()));
      const int end = doc.LineStart(doc.LineFromPosition(SelectionMax()) + 1);
      // Cut works on the selection, so the widened range has to be selected first.
      SetSelection(start, end);
      Cut();
      RememberCaretX();
      break;
    }
    case EDM_ERASE_WHOLE_LINE:
      // Ends at the next line's start, so the line end goes too; EDM_ERASE_TO_LINE_END stops
      // before it.
      eraseRange(doc.LineStart(caretLine), doc.LineStart(caretLine + 1));
      break;
    case EDM_COPY_WHOLE_LINES:
      // The same range as in EDM_CUT_WHOLE_LINES, but passed as positions, so the user's selection
      // stays as it is.
      CopySpanToClipboard(doc.LineStart(doc.LineFromPosition(SelectionMin())),
                          doc.LineStart(doc.LineFromPosition(SelectionMax()) + 1));
      break;
    case EDM_SWAP_WITH_LINE_ABOVE:
      SwapWithPreviousLine();
      break;
    case EDM_DUPLICATE_CARET_LINE:
      // True duplicates the caret's line even when text is selected; false does so only when the
      // selection is empty.
      DuplicateSelection(true);
      break;
    case EDM_DUPLICATE_SELECTED:
      DuplicateSelection(false);
      break;
    case EDM_SELECTION_TO_LOWER:
      ConvertSelectedTextCase(false);
      break;
    case EDM_SELECTION_TO_UPPER:
      ConvertSelectedTextCase(true);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace velmora
