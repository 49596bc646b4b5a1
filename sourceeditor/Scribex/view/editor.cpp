// The editor core: construction, the document and its changes, notifications, the tick and
// hover, recording, and the default forms of the virtual operations.
#include "view/editor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/seassert.h"
#include "platform/ui/msg/window.h"

namespace velmora {

namespace {

// Key commands that are recorded: all but new line, zooming and pulling the caret into view.
constexpr UINT kRecordedKeyCommands[] = {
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
    EDM_INSERT_FORM_FEED,
    EDM_CARET_TO_SMART_START,
    EDM_CARET_TO_SMART_START_SELECTING,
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

// The case commands stand in the key table as well; only membership is asked, so the double entry
// has no effect.
constexpr UINT kRecordedMessages[] = {
    EDM_INSERT_AT_CARET,
    EDM_INSERT_AT_POSITION,
    EDM_CLEAR_ALL,
    EDM_SELECT_ALL,
    EDM_GOTO_LINE,
    EDM_JUMP_TO_POSITION,
    EDM_REPLACE_SEL,
    EDM_CUT,
    EDM_COPY,
    EDM_PASTE,
    EDM_CLEAR,
    EDM_APPEND_TEXT,
    EDM_COPY_SELECTION_OR_LINE,
    EDM_SELECTION_TO_LOWER,
    EDM_SELECTION_TO_UPPER,
    EDM_SET_FIND_ANCHOR,
    EDM_FIND_NEXT_FROM_ANCHOR,
    EDM_FIND_PREV_FROM_ANCHOR,
    EDM_SET_SELECTION_SHAPE,
};

bool Listed(const UINT* begin, const UINT* end, UINT message) {
  return std::find(begin, end, message) != end;
}

}  // namespace

// ---- CCopyText

void CCopyText::Set(const char* source, int bytes, int page, int charSet, bool isRectangular, bool isLines) {
  // Clearing first means that a null source, an empty size or a failed allocation leaves an empty
  // object, not the previous copy. The source must not point into this object's own text, which is
  // freed here.
  Clear();
  if (source == nullptr || bytes <= 0) return;
  // Exactly the given bytes are stored, with no terminator added, so readers have to go by length.
  // The non-throwing form turns lack of memory into a null pointer.
  text.reset(new (std::nothrow) char[static_cast<size_t>(bytes)]);
  if (!text) return;
  std::memcpy(text.get(), source, static_cast<size_t>(bytes));
  length = bytes;
  codePage = page;
  characterSet = charSet;
  rectangular = isRectangular ? 1 : 0;
  lines = isLines ? 1 : 0;
}

void CCopyText::Clear() {
  text.reset();
  length = 0;
  rectangular = 0;
  lines = 0;
  codePage = 0;
  characterSet = 0;
}

// ---- Construction

CSEEditor::CSEEditor() {
  // The editor holds a document from construction on, which is why other methods use boundDoc
  // without a null test. The reference taken here is given back in the destructor or when another
  // document is bound.
  boundDoc = new CSEDocument();
  boundDoc->AddRef();
  boundDoc->AddWatcher(this, 0);
  layoutStore.ChangeLevel(SE_CACHE_CARET);
  positionCache.Resize(1024);
}

CSEEditor::~CSEEditor() {
  // Unregister while the document surely still exists: the release may free it, and no change may
  // be reported to an editor that is being destroyed.
  boundDoc->RemoveWatcher(this, 0);
  boundDoc->Release();
  boundDoc = nullptr;
  ReleaseSurfaces();
}

// A null argument binds a fresh empty document. Selection, target, braces, row map and cached
// layouts all refer to the old text, so they are reset before the new document is watched.
void CSEEditor::BindDocument(CSEDocument* document) {
  // The new reference first: binding the document already shown must not free it.
  CSEDocument* next = document != nullptr ? document : new CSEDocument();
  next->AddRef();
  boundDoc->RemoveWatcher(this, 0);
  boundDoc->Release();
  boundDoc = next;
  selectionShape = SE_SEL_STREAM;
  caretPos = 0;
  anchor = 0;
  targetBegin = 0;
  targetLimit = 0;
  braces[0] = -1;
  braces[1] = -1;
  rowMap.FreeRunLists();
  // FreeRunLists leaves one line, so only the others are added: a document of 20 lines adds 19.
  rowMap.AddLines(1, boundDoc->NumberOfLines() - 1);
  layoutStore.Deallocate();
  MarkLinesForWrap(0, SE_NO_WRAP);
  boundDoc->AddWatcher(this, 0);
  ResetScrollBars();
  Redraw();
}

// ---- Notifications

void CSEEditor::Notify(UINT code) {
  SourceEditorNotification notification{};
  notification.code = code;
  Notify(notification);
}

// The notifications built in these methods all pass through here, so this is the one place to
// catch them before delivery. The reference lets the receiving side write into the structure.
void CSEEditor::Notify(SourceEditorNotification& notification) { DeliverNotification(notification); }

void CSEEditor::ReadOnlyEditAttempted(CSEDocument*, int) { Notify(EDN_READ_ONLY_EDIT_TRIED); }

void CSEEditor::SavePointChanged(CSEDocument*, int, bool reachedSavePoint) {
  Notify(reachedSavePoint ? EDN_SAVED_STATE_REGAINED : EDN_SAVED_STATE_LOST);
}

void CSEEditor::DocumentDeleting(CSEDocument*, int) {}

void CSEEditor::StylingNeeded(CSEDocument*, int, int position) { HandleStylingDue(position); }

// No styling happens here; the notification leaves that work to its receiver.
void CSEEditor::HandleStylingDue(int position) {
  SourceEditorNotification notification{};
  notification.code = EDN_STYLING_DUE;
  notification.position = position;
  Notify(notification);
}

void CSEEditor::ReportDoubleClick(POINT point, bool shift, bool ctrl, bool alt) {
  SourceEditorNotification notification{};
  notification.code = EDN_DOUBLE_CLICK;
  notification.position = PositionAtPointStrict(point);
  notification.keyFlags = (shift ? EDN_KEY_SHIFT : 0) | (ctrl ? EDN_KEY_CTRL : 0) | (alt ? EDN_KEY_ALT : 0);
  notification.line = LineAtPoint(point);
  Notify(notification);
}

// ---- Following the document

void CSEEditor::ApplyInsertion(int& position, int insertPoint, int length) {
  // A position exactly at the insertion point stays in front of the new text. Inserting 3 bytes at
  // 5 leaves 5 alone and moves 6 to 9. An unset brace of -1 is never moved.
  if (position > insertPoint) position += length;
}

void CSEEditor::ApplyDeletion(int& position, int deleteStart, int length) {
  // Positions inside the deleted range, its end included, collapse to its start. Deleting 4 bytes
  // at 10 turns 12 and 14 into 10 and 20 into 16.
  if (position <= deleteStart) return;
  position = position > deleteStart + length ? position - length : deleteStart;
}

// The editor first brings its own state up to date and reports the change last, so a handler of
// the document notification finds positions and row map already adjusted. Style and indicator
// changes take a branch of their own, because they move no text; everything else goes through the
// text branch, including the events sent ahead of an edit.
void CSEEditor::DocumentChanged(CSEDocument*, CDocChange change, int) {
  const int flags = change.changeFlags;
  CSEDocument& doc = *boundDoc;
  viewStatePending = 1;
  // During a paint the changed range is handed to the paint guard; the invalidations of ranges
  // below are reserved for the idle phase.
  if (paintPhase == SE_PAINT_RUNNING) GuardPaintRange(change.position, change.position + change.length);
  if ((flags & EDMOD_LINE_STATE_CHANGED) != 0) {
    if (paintPhase == SE_PAINT_RUNNING) {
      GuardPaintRange(doc.LineStart(change.line), doc.LineStart(change.line + 1));
    } else {
      Redraw();
    }
  }
  if ((flags & (EDMOD_STYLE_CHANGED | EDMOD_INDICATOR_CHANGED)) != 0) {
    if ((flags & EDMOD_STYLE_CHANGED) != 0) doc.AdvanceStyleEpoch();
    if (paintPhase == SE_PAINT_IDLE) {
      if (change.position < doc.LineStart(firstRowShown)) {
        Redraw();
      } else {
        InvalidatePositions(change.position, change.position + change.length);
      }
    }
    // A style change lowers cached layouts to a recheck instead of dropping them. An indicator
    // change leaves them as they are.
    if ((flags & EDMOD_STYLE_CHANGED) != 0) layoutStore.LowerValidity(SE_LAYOUT_RECHECK);
  } else {
    if ((flags & EDMOD_TEXT_INSERTED) != 0) {
      for (int* position : {&caretPos, &anchor, &braces[0], &braces[1]})
        ApplyInsertion(*position, change.position, change.length);
    } else if ((flags & EDMOD_TEXT_DELETED) != 0) {
      for (int* position : {&caretPos, &anchor, &braces[0], &braces[1]})
        ApplyDeletion(*position, change.position, change.length);
    }
    // Fewer rows than lines means that some lines are hidden. The warning goes out on the events
    // before an edit, while the text is still unchanged; only a deletion carries a length, an
    // insertion gives 0.
    if (rowMap.DisplayLineCount() < doc.NumberOfLines()) {
      if ((flags & EDMOD_BEFORE_INSERT) != 0 || (flags & EDMOD_BEFORE_DELETE) != 0) {
        SourceEditorNotification notification{};
        notification.code = EDN_HIDDEN_LINES_TOUCHED;
        notification.position = change.position;
        notification.length = (flags & EDMOD_BEFORE_DELETE) != 0 ? change.length : 0;
        Notify(notification);
      }
    }
    if (change.lineCountDelta != 0) {
      const int line = doc.LineFromPosition(change.position);
      if (change.lineCountDelta > 0) {
        rowMap.AddLines(line + 1, change.lineCountDelta);
      } else {
        rowMap.RemoveLines(line + 1, -change.lineCountDelta);
      }
    }
    NoteTextChangeForLayout(change);
    const bool coming = (flags & (EDMOD_BEFORE_INSERT | EDMOD_BEFORE_DELETE)) != 0;
    // Scrolling, scroll bars and full redraws wait in two cases: when the edit has not happened
    // yet, and during the steps of a multi-step undo or redo, where a single refresh further down
    // serves the whole group if its lines changed.
    const bool deferrable =
        coming || ((flags & (EDMOD_BY_UNDO | EDMOD_BY_REDO)) != 0 && (flags & EDMOD_MULTI_STEP) != 0);
    if (change.lineCountDelta != 0) {
      if (change.position < firstRowPos && !deferrable) {
        // Lines added or removed above the view shift the top row with them, so the same text
        // stays in sight. With the top at 40, three new lines above give 43; with the top at 3,
        // removing five gives 0 through the clamp.
        const int top = std::clamp(firstRowShown + change.lineCountDelta, 0, MaxFirstRow());
        if (top != firstRowShown) {
          SetFirstLine(top);
          SyncVerticalThumb();
        }
      }
      if (paintPhase == SE_PAINT_IDLE && !deferrable) Redraw();
    } else if (paintPhase == SE_PAINT_IDLE && change.length != 0 && !coming) {
      // An edit within one line repaints only its range, and does so even in the middle of a
      // multi-step undo.
      InvalidatePositions(change.position, change.position + change.length);
    }
    if (change.lineCountDelta != 0 && !deferrable) ResetScrollBars();
  }
  if ((flags & EDMOD_MARKER_CHANGED) != 0 && !MarginPaintCovered())
    RepaintMargins((flags & EDMOD_FOLD_CHANGED) != 0 ? -1 : change.line);
  constexpr int kMultiStepEnd = EDMOD_MULTI_STEP | EDMOD_LAST_STEP | EDMOD_LINES_CHANGED;
  // All three bits must be set together. Testing for any one of them would refresh on every step
  // of the group.
  if ((flags & (EDMOD_BY_UNDO | EDMOD_BY_REDO)) != 0 && (flags & kMultiStepEnd) == kMultiStepEnd) {
    ResetScrollBars();
    Redraw();
  }
  // The mask limits only what is reported; the editor's own state has been updated by now whatever
  // it says.
  if ((flags & changeReportMask) == 0) return;
  if ((flags & (EDMOD_STYLE_CHANGED | EDMOD_INDICATOR_CHANGED)) == 0) ReportTextChange();
  ReportDocumentChange(change);
}

void CSEEditor::ReportDocumentChange(const CDocChange& change) {
  const CSEDocument& doc = *boundDoc;
  SourceEditorNotification notification{};
  notification.code = EDN_DOCUMENT_CHANGED;
  notification.position = change.position;
  notification.changeFlags = change.changeFlags;
  notification.text = change.text;
  notification.length = change.length;
  notification.lineCountDelta = change.lineCountDelta;
  notification.line = change.line;
  notification.newFoldLevel = change.newFoldLevel;
  notification.oldFoldLevel = change.oldFoldLevel;
  if ((change.changeFlags & (EDMOD_TEXT_INSERTED | EDMOD_TEXT_DELETED)) != 0) {
    notification.line = doc.LineFromPosition(change.position);
  }
  if ((change.changeFlags & EDMOD_BEFORE_DELETE) != 0) {
    // Which whole lines the deletion will remove.
    const int end = change.position + change.length;
    int first = doc.LineFromPosition(change.position);
    if (change.position != doc.LineStart(first)) ++first;
    int last = doc.LineFromPosition(end);
    if (end < doc.LineEnd(last)) --last;
    notification.line = first;
    notification.lineCountDelta = last < first ? 0 : -(last - first + 1);
  }
  Notify(notification);
}

// ---- Focus, highlighted lines

void CSEEditor::SetFocusFlag(bool focused) {
  // The flag is set before ReportFocus runs, so an override already sees the new state. Losing
  // focus also ends any mode in progress, which gaining it does not.
  hasFocus = focused ? 1 : 0;
  ReportFocus(focused);
  if (focused) {
    ResetCaretBlink();
  } else {
    EndModes();
    StopCaret();
  }
}

void CSEEditor::NoteMarkerPlaced(int line, int marker) {
  // Each of the two highlight markers is remembered for one line only: placing it again replaces
  // the earlier line. Other markers need nothing here.
  if (marker == SE_HIGHLIGHT_MARKER_1) {
    highlightLine1 = line;
    Redraw();
  } else if (marker == SE_HIGHLIGHT_MARKER_2) {
    highlightLine2 = line;
    Redraw();
  }
}

void CSEEditor::NoteMarkerCleared(int line, int marker) {
  // Clearing the marker from a line other than the remembered one must not drop the highlight. The
  // value -1 stands for no line.
  if (marker == SE_HIGHLIGHT_MARKER_1 && highlightLine1 == line) {
    highlightLine1 = -1;
    Redraw();
  } else if (marker == SE_HIGHLIGHT_MARKER_2 && highlightLine2 == line) {
    highlightLine2 = -1;
    Redraw();
  }
}

void CSEEditor::NoteMarkerClearedEverywhere(int marker) {
  if (marker == SE_HIGHLIGHT_MARKER_1) {
    highlightLine1 = -1;
    Redraw();
  } else if (marker == SE_HIGHLIGHT_MARKER_2) {
    highlightLine2 = -1;
    Redraw();
  }
}

// ---- Tick, hover, recording

void CSEEditor::TimerTick() {
  // While the mouse is captured, the last known point is replayed on every tick, so a drag keeps
  // working when the pointer stands still.
  if (IsMouseCaptured()) PointerMove(mouseSeenAt);
  if (caret.period > 0) {
    // Each call takes 100 off the countdown: a period of 500 flips the caret on every fifth call.
    // A period of zero or less stops the blinking.
    tickTimer.countdown -= 100;
    if (tickTimer.countdown <= 0) {
      caret.on = caret.on != 0 ? 0 : 1;
      tickTimer.countdown = caret.period;
      // The on state flips even for an inactive caret; only the repaint is skipped.
      if (caret.active != 0) RepaintCaret();
    }
  }
  // The scrollable width only grows here, up to the widest line drawn so far; shorter lines never
  // pull it back.
  if (horizontalBarShown != 0 && scrollableWidthGrows != 0 && widestLineDrawn > scrollableWidth) {
    scrollableWidth = widestLineDrawn;
    ResetScrollBars();
  }
  // The countdown must be above zero to enter, so a hover is announced once and then stays quiet
  // until RestartDwell sets a new delay. A delay of 250 runs 150, 50, -50 and fires on the third
  // tick.
  if (hoverDelay < SE_HOVER_NEVER && hoverCountdown > 0 && !IsMouseCaptured()) {
    hoverCountdown -= 100;
    if (hoverCountdown <= 0) {
      hoverActive = 1;
      const POINT point = CursorClientPoint();
      SourceEditorNotification notification{};
      notification.code = EDN_HOVER_BEGAN;
      notification.position = PositionAtPointStrict(point);
      notification.x = point.x;
      notification.y = point.y;
      Notify(notification);
    }
  }
}

void CSEEditor::RestartDwell(bool on) {
  hoverCountdown = on ? hoverDelay : SE_HOVER_NEVER;
  // The end is reported only for a hover that was announced. The flag is cleared before Notify, so
  // a handler that gets back into this method does not cause a second report.
  if (hoverActive != 0 && hoverDelay < SE_HOVER_NEVER) {
    hoverActive = 0;
    SourceEditorNotification notification{};
    notification.code = EDN_HOVER_ENDED;
    notification.position = PositionAtPointStrict(mouseSeenAt);
    notification.x = mouseSeenAt.x;
    notification.y = mouseSeenAt.y;
    Notify(notification);
  }
}

bool CSEEditor::IsRecordableMessage(UINT message) {
  return Listed(std::begin(kRecordedMessages), std::end(kRecordedMessages), message) ||
         Listed(std::begin(kRecordedKeyCommands), std::end(kRecordedKeyCommands), message);
}

void CSEEditor::ReportMacroStep(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsRecordableMessage(message)) return;
  SourceEditorNotification notification{};
  notification.code = EDN_MACRO_STEP;
  notification.message = message;
  // Both parameters are passed on unchanged. Where one is a pointer, the receiver gets that
  // pointer and not a copy of what it points to.
  notification.wParam = wParam;
  notification.lParam = lParam;
  Notify(notification);
}

// ---- Default forms of the virtual operations

void CSEEditor::WindDown() {
  SetIdleTimer(false);
  EndModes();
}

void CSEEditor::EnterPaletteColours(CSEPalette& colours, bool allocate) {
  viewSettings.EnterColours(colours, allocate);
}

RECT CSEEditor::ClientRectangle() { return window.GetClientArea(); }

// The default ignores the distance and repaints everything, which is correct for any scroll; an
// override may move the existing pixels instead.
void CSEEditor::ScrollClientArea(int) { Redraw(); }

void CSEEditor::PlaceCaret() {}

void CSEEditor::ScrollBarsChanged() {}

bool CSEEditor::ClipboardHasText() {
  // The clipboard itself is not looked at: the default answers only whether the document and the
  // selection would accept a paste.
  return !boundDoc->Buffer().IsReadOnly() && !SelectionHasProtectedStyle();
}

void CSEEditor::ReportFocus(bool) {}

int CSEEditor::ControlId() { return ownControlId; }

void CSEEditor::EndModes() { extendOnMove = 0; }

int CSEEditor::UnboundKey(int, int) { return 0; }

// A pointerShape other than -1 overrides the shape asked for by the caller.
void CSEEditor::ShowMouseCursor(int kind) { window.SetCursor(pointerShape != -1 ? pointerShape : kind); }

bool CSEEditor::BeyondDragDistance(POINT from, POINT to) {
  const long dx = to.x - from.x;
  const long dy = to.y - from.y;
  // Comparing squares avoids a root: the pointer has to move more than 4 units. A move of (4, 0)
  // gives 16 and does not count, while (3, 3) gives 18 and does.
  return dx * dx + dy * dy > 16;
}

void CSEEditor::StartTextDrag() {}

// The default starts no timer and says so by returning false, whichever state is requested.
bool CSEEditor::SetIdleTimer(bool) { return false; }

bool CSEEditor::PaintCovers(const RECT& rect) {
  // An empty rectangle has nothing to paint and counts as covered. Otherwise it must lie wholly
  // inside paintRect, where touching edges are allowed; a partial overlap is not enough.
  if (rect.left >= rect.right || rect.top >= rect.bottom) return true;
  return rect.left >= paintRect.left && rect.right <= paintRect.right && rect.top >= paintRect.top &&
         rect.bottom <= paintRect.bottom;
}

bool CSEEditor::AcceptsCodePage(int) { return true; }

void CSEEditor::AttachWindowSurface(CSEDC& surface) { surface.CreateScreenCompatible(); }

void CSEEditor::InvalidateWindowArea(const RECT& rect) { window.InvalidateArea(rect, true); }

POINT CSEEditor::CursorClientPoint() {
  POINT point{0, 0};
  // If either call fails the result is the client origin, never a point still in screen
  // coordinates.
  if (GetCursorPos(&point) == FALSE || ScreenToClient(window.GetHandle(), &point) == FALSE)
    return POINT{0, 0};
  return point;
}

}  // namespace velmora
