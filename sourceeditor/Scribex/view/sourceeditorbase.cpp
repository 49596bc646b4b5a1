/*
 * Sorts host messages into three groups by number, answers those for the completion list, call
 * hint and properties, and passes the rest to CSEEditor. Typing, key commands and pointer presses
 * come through here first, so an open list or hint can take, follow or end on them before the core
 * edits the text. A list runs from OpenCompletionList through placing and prefix selection to
 * AcceptCompletionItem or DismissCompletionList, with the typed word found again through
 * WordStart. The host hears of these steps through Notify and can call back in, so state such as
 * pickListId_ is set before a notification and read again after it.
 */
#include "view/sourceeditorbase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/document.h"
#include "model/seassert.h"
#include "platform/ui/msg/menu.h"
#include "platform/ui/msg/window.h"
#include "view/hostcontract.h"
#include "view/hostnumbers.h"

namespace velmora {

namespace {

// Smallest width and provisional height of the list in pixels, used before its items can be
// measured.
constexpr int kListMinimum = 100;
// Most text bytes an item buffer can hold; the last byte is kept for the NUL.
constexpr int kItemBytes = SE_LIST_ITEM_BUFFER - 1;

LRESULT Flag(bool value) { return value ? 1 : 0; }

const char* TextArgument(LPARAM lParam) { return reinterpret_cast<const char*>(lParam); }

POINT ToScreen(HWND window, POINT point) {
  ClientToScreen(window, &point);
  return point;
}

int Height(const RECT& rect) { return static_cast<int>(rect.bottom - rect.top); }
int Width(const RECT& rect) { return static_cast<int>(rect.right - rect.left); }

}  // namespace

CSourceEditorBase::CSourceEditorBase() = default;

CSourceEditorBase::~CSourceEditorBase() = default;

void CSourceEditorBase::EnterPaletteColours(CSEPalette& palette, bool allocate) {
  CSEEditor::EnterPaletteColours(palette, allocate);
  callHint_.EnterColours(palette, allocate);
}

// PlaceListAtWord hides the call hint even when no list is open, so a resize ends the hint, while
// an open list is moved or dismissed.
void CSourceEditorBase::ClientSizeChanged(int width, int height) {
  PlaceListAtWord();
  CSEEditor::ClientSizeChanged(width, height);
}

// The order of the two insertions matters. An acceptor character waits until the item is in the
// text: with "pri" typed, "print" selected and "(" as acceptor, the result is "print(". Other
// characters go in first, because OnListCharTyped reads the typed word back from the document.
void CSourceEditorBase::InsertTypedBytes(const char* bytes, int length, bool doubleByteChar) {
  // With the hover delay at SE_HOVER_NEVER or above, a hint stays up while the user types.
  if (hoverDelay < SE_HOVER_NEVER) HideCallHint();
  // Remembered before the insertion, so the character is judged against the list that was open
  // when it was typed.
  const bool shown = completion_.IsActive();
  const bool acceptorTyped =
      shown && length > 0 && completion_.IsAcceptor(static_cast<unsigned char>(bytes[0]));
  if (!acceptorTyped) CSEEditor::InsertTypedBytes(bytes, length, doubleByteChar);
  if (shown && length > 0) {
    OnListCharTyped(bytes[0]);
    if (acceptorTyped) CSEEditor::InsertTypedBytes(bytes, length, doubleByteChar);
  }
}

// Widens the range backwards so that the host starts colouring at a stable place: first to the
// start of the line that holds the last styled position, then over line ends before it, then to
// the edge of the style run found there. Nothing is asked for when the styling already reaches the
// position.
void CSourceEditorBase::HandleStylingDue(int position) {
  CSEDocument& doc = Document();
  int start = doc.StyledEnd();
  if (start >= position) return;
  start = doc.LineStart(doc.LineFromPosition(start));
  while (start > 0 && CSEDocument::IsLineEndChar(doc.CharAt(start - 1))) --start;
  if (start > 0) start = doc.StyleRunEdge(start, -1, false);
  RequestRangeStyling(start, position);
}

// List and hint go first, so their notifications are sent before the core ends its own modes.
void CSourceEditorBase::EndModes() {
  DismissCompletionList();
  HideCallHint();
  CSEEditor::EndModes();
}

// An open list sees the command first, then an open hint, then the core. Commands that the list
// consumes return 0 at once and so reach neither of the others.
int CSourceEditorBase::ExecuteKeyMessage(UINT message) {
  if (completion_.IsActive()) {
    switch (message) {
      case EDM_CARET_DOWN:
        completion_.Move(1);
        return 0;
      case EDM_CARET_UP:
        completion_.Move(-1);
        return 0;
      case EDM_CARET_PAGE_DOWN:
        completion_.Move(5);
        return 0;
      case EDM_CARET_PAGE_UP:
        completion_.Move(-5);
        return 0;
      case EDM_CARET_TO_LINE_END:
        // Line end and smart start use a step of 5000 items in place of a separate jump to the
        // last or first item.
        completion_.Move(5000);
        return 0;
      case EDM_CARET_TO_SMART_START:
        completion_.Move(-5000);
        return 0;
      case EDM_BACKSPACE:
      case EDM_BACKSPACE_IN_LINE:
        // The deletion must come before the recheck, which compares the new caret with the word
        // start and reads the shortened word. The list stays open if the caret is still within the
        // word.
        DeleteBack(message == EDM_BACKSPACE);
        RecheckListAfterDelete();
        BringCaretIntoView(true, true, true);
        return 0;
      case EDM_TAB_FORWARD:
      case EDM_NEW_LINE:
        // Tab and new line are used up by the list: no tab or line break is inserted, even when no
        // item is selected and the list just closes.
        AcceptCompletionItem();
        return 0;
      default:
        // Any other command closes the list and still runs, so the switch is left without
        // returning.
        DismissCompletionList();
        break;
    }
  }
  if (callHint_.IsActive()) {
    switch (message) {
      case EDM_CARET_LEFT:
      case EDM_CARET_LEFT_SELECTING:
      case EDM_CARET_RIGHT:
      case EDM_CARET_RIGHT_SELECTING:
      case EDM_FLIP_OVERWRITE_MODE:
        // Moving sideways by a character or switching overwrite mode leaves the hint open.
        break;
      case EDM_BACKSPACE:
      case EDM_BACKSPACE_IN_LINE:
        // Tested before the core deletes. For a hint opened with the caret at 20, a backspace at
        // 21 keeps it and the next one, at 20, hides it.
        if (caretPos <= callHint_.StartPosition()) HideCallHint();
        break;
      default:
        HideCallHint();
        break;
    }
  }
  return CSEEditor::ExecuteKeyMessage(message);
}

// The list and hint end before the core sees the press. The busy flag is raised just for the
// core's part, so styling requests made during it are dropped, and it is lowered again afterwards.
void CSourceEditorBase::PointerPress(POINT point, int time, bool doubleClick, bool shift, bool ctrl,
                                     bool alt) {
  EndModes();
  rangeStylingBusy_ = 1;
  CSEEditor::PointerPress(point, time, doubleClick, shift, ctrl, alt);
  rangeStylingBusy_ = 0;
}

// The two range tests depend on the message numbers of each group lying together. Each handler
// clears handled for a number it does not know, so a gap inside a range still reaches the core.
LRESULT CSourceEditorBase::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = true;
  LRESULT result = 0;
  if (message >= EDM_SHOW_PICK_LIST && message <= EDM_SHOW_COMPLETION_ITEM_TIP) {
    result = CompletionMessage(message, wParam, lParam, handled);
  } else if (message >= EDM_SHOW_CALL_HINT && message <= EDM_PLACE_CALL_HINT) {
    result = CallHintMessage(message, wParam, lParam, handled);
  } else {
    result = PropertyMessage(message, wParam, lParam, handled);
  }
  return handled ? result : CSEEditor::WndProc(message, wParam, lParam);
}

LRESULT CSourceEditorBase::PropertyMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  const char* key = reinterpret_cast<const char*>(wParam);
  switch (message) {
    case EDM_ENABLE_CONTEXT_MENU:
      contextMenuEnabled_ = wParam != 0 ? 1 : 0;
      return 0;
    case EDM_REQUEST_STYLING: {
      const int length = Document().Length();
      RequestRangeStyling(JustOutside(static_cast<int>(wParam), 0, length),
                          JustOutside(static_cast<int>(lParam), 0, length));
      Redraw();
      return 0;
    }
    case EDM_SET_PROPERTY:
      // A null or empty key is ignored, while a null value removes the property.
      if (key == nullptr || key[0] == 0) return 0;
      if (lParam == 0) {
        properties_.Unset(key);
      } else {
        properties_.Set(key, TextArgument(lParam));
      }
      return 0;
    case EDM_GET_PROPERTY: {
      const char* value = key != nullptr ? properties_.Get(key) : nullptr;
      // A null key or a property that is not set reads as an empty text: the result is 0, and a
      // given buffer receives just the NUL.
      if (value == nullptr) value = "";
      const size_t length = std::strlen(value);
      if (lParam != 0) std::memcpy(reinterpret_cast<char*>(lParam), value, length + 1);
      return static_cast<LRESULT>(length);
    }
    case EDM_GET_PROPERTY_AS_NUMBER:
      // lParam is the host's default value, returned directly when there is no key.
      return key != nullptr ? properties_.GetInt(key, static_cast<int>(lParam)) : static_cast<int>(lParam);
    default:
      handled = false;
      return 0;
  }
}

LRESULT CSourceEditorBase::CompletionMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  CSEListBoxX& list = completion_.List();
  switch (message) {
    case EDM_SHOW_PICK_LIST:
      // The id is set before the list opens, because ChooseSingle and the notifications read it. A
      // pick list starts with a typed length of 0, so its word start is the caret.
      pickListId_ = static_cast<int>(wParam);
      OpenCompletionList(0, TextArgument(lParam));
      return 0;
    case EDM_SHOW_COMPLETIONS:
      // An id of 0 marks an ordinary completion list, whose chosen item the editor inserts itself.
      pickListId_ = 0;
      OpenCompletionList(static_cast<int>(wParam), TextArgument(lParam));
      return 0;
    case EDM_CLOSE_COMPLETIONS:
      DismissCompletionList();
      return 0;
    case EDM_COMPLETIONS_SHOWN:
      return Flag(completion_.IsActive());
    case EDM_COMPLETIONS_ANCHOR:
      return completion_.StartPosition();
    case EDM_ACCEPT_COMPLETION:
      AcceptCompletionItem();
      return 0;
    case EDM_SET_COMPLETION_CLOSERS:
      completion_.SetClosers(TextArgument(lParam));
      return 0;
    case EDM_SET_COMPLETION_DELIMITER:
      completion_.SetDelimiter(static_cast<char>(wParam & 0xFF));
      return 0;
    case EDM_GET_COMPLETION_DELIMITER:
      // The cast gives the same sign on platforms where char is unsigned: the byte 0xE9 comes back
      // as -23, not 233.
      return static_cast<signed char>(completion_.GetDelimiter());
    case EDM_SELECT_COMPLETION_PREFIX:
      completion_.Select(TextArgument(lParam));
      return 0;
    case EDM_SET_COMPLETION_CLOSE_BEFORE_ANCHOR:
      completion_.SetCancelAtStartPosition(wParam != 0);
      return 0;
    case EDM_GET_COMPLETION_CLOSE_BEFORE_ANCHOR:
      return Flag(completion_.CancelsAtStartPosition());
    case EDM_SET_COMPLETION_ACCEPTORS:
      completion_.SetAcceptors(TextArgument(lParam));
      return 0;
    case EDM_SET_COMPLETION_TAKE_LONE_MATCH:
      completion_.SetChooseSingle(wParam != 0);
      return 0;
    case EDM_GET_COMPLETION_TAKE_LONE_MATCH:
      return Flag(completion_.ChoosesSingle());
    case EDM_SET_COMPLETION_CASE_BLIND:
      completion_.SetIgnoreCase(wParam != 0);
      return 0;
    case EDM_GET_COMPLETION_CASE_BLIND:
      return Flag(completion_.IgnoresCase());
    case EDM_SET_COMPLETION_HIDE_ON_MISS:
      completion_.SetAutoHide(wParam != 0);
      return 0;
    case EDM_GET_COMPLETION_HIDE_ON_MISS:
      return Flag(completion_.AutoHides());
    case EDM_SET_COMPLETION_REPLACES_WORD_TAIL:
      completion_.SetDropRestOfWord(wParam != 0);
      return 0;
    case EDM_GET_COMPLETION_REPLACES_WORD_TAIL:
      return Flag(completion_.DropsRestOfWord());
    case EDM_SET_COMPLETION_OPTION_WORD:
      list.SetOptionWord(static_cast<int>(wParam));
      return 0;
    case EDM_ADD_COMPLETION_IMAGE:
      list.SetTypeImage(static_cast<int>(wParam), reinterpret_cast<HICON>(lParam));
      return 0;
    case EDM_DROP_COMPLETION_IMAGES:
      list.DropTypeImages();
      return 0;
    case EDM_GET_COMPLETION_TYPE_MARK:
      return static_cast<signed char>(completion_.GetTypeMark());
    case EDM_SET_COMPLETION_TYPE_MARK:
      completion_.SetTypeMark(static_cast<char>(wParam & 0xFF));
      return 0;
    case EDM_SET_COMPLETION_WIDTH_LIMIT:
      completionWidthLimit_ = static_cast<int>(wParam);
      return 0;
    case EDM_GET_COMPLETION_WIDTH_LIMIT:
      return completionWidthLimit_;
    case EDM_SET_COMPLETION_VISIBLE_ITEMS:
      list.LimitRows(static_cast<int>(wParam));
      return 0;
    case EDM_GET_COMPLETION_VISIBLE_ITEMS:
      return list.RowLimit();
    case EDM_GET_COMPLETION_INDEX:
      return list.GetCurrent();
    case EDM_SHOW_COMPLETION_ITEM_TIP:
      list.ShowItemTip(TextArgument(lParam));
      return 0;
    default:
      handled = false;
      return 0;
  }
}

LRESULT CSourceEditorBase::CallHintMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  switch (message) {
    case EDM_SHOW_CALL_HINT:
      // The host's position decides where the hint is drawn. Its start position, reported by
      // EDM_CALL_HINT_ANCHOR and tested on backspace, is the caret at that moment.
      return ShowCallHint(ClientPointOf(static_cast<int>(wParam)), TextArgument(lParam));
    case EDM_HIDE_CALL_HINT:
      HideCallHint();
      return 0;
    case EDM_CALL_HINT_SHOWN:
      return Flag(callHint_.IsActive());
    case EDM_CALL_HINT_ANCHOR:
      return callHint_.StartPosition();
    case EDM_SET_CALL_HINT_FILL_COLOUR:
      SetCallHintColour(true, static_cast<COLORREF>(wParam));
      return 0;
    case EDM_SET_CALL_HINT_TEXT_COLOUR:
      SetCallHintColour(false, static_cast<COLORREF>(wParam));
      return 0;
    case EDM_CALL_HINT_USE_OWN_STYLE:
      callHint_.UseOwnStyle(static_cast<int>(wParam));
      ResetStylesAndRepaint();
      return 0;
    case EDM_PLACE_CALL_HINT:
      PlaceCallHint(static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
      return 0;
    default:
      handled = false;
      return 0;
  }
}

// Colours go both to the hint and to style 6. A hint that uses its own style copies that style's
// colours each time it is shown, so changing the hint alone would be undone by the next showing.
void CSourceEditorBase::SetCallHintColour(bool background, COLORREF colour) {
  CTextStyle* style = viewSettings.StyleAt(6);
  if (background) {
    callHint_.SetBackground(colour);
    if (style != nullptr) style->back = colour;
  } else {
    callHint_.SetTextColour(colour);
    if (style != nullptr) style->fore = colour;
  }
  ResetStylesAndRepaint();
}

// ---- Completion

void CSourceEditorBase::OpenCompletionList(int typedLength, const char* text) {
  // The hint closes before the text is checked, so a null text still hides it.
  HideCallHint();
  if (text == nullptr) return;
  // Holding the length to 0..caretPos keeps the word start, caretPos minus this length, from
  // falling below 0.
  typedLength = std::clamp(typedLength, 0, caretPos);
  completion_.SetItemTipCodePage(Document().CodePage());
  completion_.SetItemTipViewStyle(&viewSettings);
  if (ChooseSingle(typedLength, text)) return;
  PlaceNewList(typedLength, text);
}

// Inserts a lone item without opening a list and returns true when the request is finished. Any
// delimiter in the text means several items, and a pick list is left to the host, so both return
// false and the list is placed as usual.
bool CSourceEditorBase::ChooseSingle(int typedLength, const char* text) {
  if (!completion_.ChoosesSingle() || pickListId_ != 0 ||
      std::strchr(text, completion_.GetDelimiter()) != nullptr)
    return false;
  // The text from the type mark on is not inserted: with "?" as the mark, "print?2" yields five
  // bytes. A mark of 0 finds the terminating NUL and so gives the full length.
  const char* mark = std::strchr(text, completion_.GetTypeMark());
  const int itemLength =
      mark != nullptr ? static_cast<int>(mark - text) : static_cast<int>(std::strlen(text));
  CSEDocument& doc = Document();
  const int wordStart = caretPos - typedLength;
  // When case is ignored the typed letters may differ from the item, so the whole word is
  // replaced: "PRI" becomes "print". The group makes deletion and insertion one undo step.
  if (completion_.IgnoresCase()) {
    doc.BeginUndoGroup();
    doc.DeleteChars(wordStart, typedLength);
    doc.InsertString(wordStart, text, itemLength);
    doc.EndUndoGroup();
    SetSelection(wordStart + itemLength, wordStart + itemLength);
  } else if (itemLength > typedLength) {
    // An item shorter than the typed word has nothing to add.
    const int added = itemLength - typedLength;
    doc.InsertString(caretPos, text + typedLength, added);
    SetSelection(caretPos + added, caretPos + added);
  }
  return true;
}

// Places the list twice. A provisional window of at most 100 by 100 pixels is needed before font
// and items can be loaded, and the final size comes from measuring those items.
void CSourceEditorBase::PlaceNewList(int typedLength, const char* text) {
  const HWND handle = window.GetHandle();
  const int lineHeight = viewSettings.lineHeight;
  POINT word = ClientPointOf(caretPos - typedLength);
  POINT p = ToScreen(handle, word);
  if (completion_.Start(window, ControlId(), caretPos, word, typedLength, lineHeight, IsUtf8Document()) == 0)
    return;
  CSEListBoxX& list = completion_.List();
  const RECT desk = GetDesktopRectAt(p);
  int h = kListMinimum;
  // A word within 100 pixels of the right edge scrolls the text left. With the edge at 1920 and
  // the word at 1880 the scroll grows by 60, and the point must be read again because the text has
  // moved.
  if (p.x >= desk.right - kListMinimum) {
    ScrollToX(horizontalShift + static_cast<int>(p.x - desk.right) + kListMinimum);
    Redraw();
    p = ToScreen(handle, ClientPointOf(caretPos));
  }
  // The indent is taken off so that the items' text, not the window's border, lines up with the
  // word.
  const int left = static_cast<int>(p.x) - list.TextIndentFromEdge();
  int top = static_cast<int>(p.y) + lineHeight;
  // The list goes above the line when fewer than h pixels are left below and the point lies past
  // half the desktop's height. If it then passes the top edge, the height shrinks by the excess.
  if (p.y > desk.bottom - h && p.y > Height(desk) / 2) {
    top = static_cast<int>(p.y) - h;
    if (top < desk.top) {
      h -= static_cast<int>(desk.top) - top;
      top = static_cast<int>(desk.top);
    }
  }
  list.Place({left, top, left + kListMinimum, std::min<LONG>(top + h, desk.bottom)});

  const CTextStyle* base = viewSettings.StyleAt(0);
  // The font and character width are set before FittingRect is asked for, since the measured size
  // depends on them.
  if (base != nullptr) {
    list.CopyFont(base->font);
    list.SetCharWidthHint(base->averageCharWidth);
  }
  // The callbacks receive this as their data, so they are bound before items are loaded or
  // selected.
  list.BindDoubleClick(&CSourceEditorBase::OnListDoubleClick, this);
  list.BindSelectionChange(&CSourceEditorBase::OnListSelection, this);
  list.BindItemTipClick(&CSourceEditorBase::OnToolTipClick, this);
  completion_.LoadItemText(text, TypedWordCase());

  // 8 pixels stand in for the average character width when style 0 is absent.
  const int average = base != nullptr ? base->averageCharWidth : 8;
  const RECT fitting = list.FittingRect();
  int w = std::max(kListMinimum, Width(fitting));
  h = Height(fitting);
  // The limit is in characters, and 0 means none. It is applied after the minimum and can undercut
  // it: 10 characters of 7 pixels give 70, below the usual 100.
  if (completionWidthLimit_ != 0) w = std::min(w, completionWidthLimit_ * average);
  int finalLeft = static_cast<int>(p.x) - list.TextIndentFromEdge();
  int finalTop = static_cast<int>(p.y) + lineHeight;
  // The same choice of side, now with the real height. On a desktop from 0 to 1080 with p.y 1000,
  // line height 16 and h 120, the bottom would be 1136, so the top becomes 880.
  if (p.y + lineHeight + h > desk.bottom && p.y + lineHeight > Height(desk) / 2)
    finalTop = static_cast<int>(p.y) - h;
  // A list too wide for the space to the right is set against the right edge, provided the word is
  // past half the desktop's width.
  if (p.x + w > desk.right && p.x > Width(desk) / 2) finalLeft = static_cast<int>(desk.right) - w;
  list.Place({finalLeft, finalTop, finalLeft + w, finalTop + h});
  completion_.Show(true);
  // Selection waits until the items are loaded and the list is shown. With nothing typed there is
  // no prefix to look for.
  if (typedLength != 0) SelectTypedPrefix();
  Notify(EDN_LIST_SHOWN);
}

// Reports the case of the word's first letter to LoadItemText: -1 for a to z, 1 for A to Z, 0 for
// anything else or a start outside the document.
int CSourceEditorBase::TypedWordCase() const {
  const int start = WordStart();
  const char first = start >= 0 && start < Document().Length() ? Document().CharAt(start) : 0;
  if (first >= 'a' && first <= 'z') return -1;
  if (first >= 'A' && first <= 'Z') return 1;
  return 0;
}

// Reads the word from its start to the caret and selects by it. A list opened at 12 with 3 bytes
// typed has its word start at 9; after one more letter the caret is 13 and the prefix is 4 bytes.
// Longer words are cut to fit the buffer with its NUL.
void CSourceEditorBase::SelectTypedPrefix() {
  char prefix[SE_LIST_ITEM_BUFFER];
  const int start = std::max(0, WordStart());
  const int length = std::clamp(caretPos - start, 0, kItemBytes);
  const int copied = Document().Buffer().CopyByteRange(start, prefix, length);
  prefix[std::clamp(copied, 0, kItemBytes)] = 0;
  completion_.Select(prefix);
}

// The buffer must have SE_LIST_ITEM_BUFFER bytes. Its last byte is set to NUL whatever GetValue
// wrote, so callers can use it as a string.
bool CSourceEditorBase::SelectedItem(char* buffer) {
  CSEListBoxX& list = completion_.List();
  const int current = list.GetCurrent();
  if (current < 0 || list.IsUnselected()) return false;
  list.GetValue(current, buffer, SE_LIST_ITEM_BUFFER);
  buffer[kItemBytes] = 0;
  return true;
}

// Hides the list, tells the host and then replaces the typed word. The list stays active during
// the notification, so the host can refuse the insertion by closing it from there.
void CSourceEditorBase::AcceptCompletionItem() {
  char item[SE_LIST_ITEM_BUFFER];
  if (!SelectedItem(item)) {
    DismissCompletionList();
    return;
  }
  completion_.Show(false);
  // Taken before Cancel, as the word start is derived from the list's own state.
  const int wordStart = WordStart();
  SourceEditorNotification notification{};
  notification.code = pickListId_ > 0 ? EDN_PICK_LIST_CHOSEN : EDN_COMPLETION_ACCEPTING;
  notification.position = wordStart;
  notification.text = item;
  notification.listId = pickListId_;
  Notify(notification);
  // Inactive here means that the list was closed during the notification, and the text is left
  // alone.
  if (!completion_.IsActive()) return;
  completion_.Cancel();
  // A pick list ends at this point: the host has received the item and decides what to do with it.
  if (pickListId_ > 0) return;

  CSEDocument& doc = Document();
  // The caret is read after the notification, in which the host may have moved it. A caret now
  // before the word start leaves nothing to replace.
  int end = caretPos;
  if (completion_.DropsRestOfWord()) end = doc.WordRunEdge(caretPos, 1, true);
  if (end < wordStart) return;
  const int replaced = end - wordStart;
  // The old style bytes are kept and laid over the new text, so the word keeps its colours until
  // it is styled again. The limit keeps the writes inside the document.
  std::vector<int> styles(static_cast<size_t>(replaced));
  for (int i = 0; i < replaced; ++i) styles[static_cast<size_t>(i)] = doc.Buffer().StyleAt(wordStart + i);
  doc.BeginUndoGroup();
  doc.DeleteChars(wordStart, replaced);
  doc.InsertNulTerminated(wordStart, item);
  doc.EndUndoGroup();
  const int limit = std::min(replaced, doc.Length() - wordStart);
  for (int i = 0; i < limit; ++i) doc.Buffer().SetStyleAt(wordStart + i, styles[static_cast<size_t>(i)], -1);
  const int caret = wordStart + static_cast<int>(std::strlen(item));
  SetSelection(caret, caret);
}

// The notification goes out while the list is still active, and just when it was. Cancel runs in
// either case.
void CSourceEditorBase::DismissCompletionList() {
  if (completion_.IsActive()) Notify(EDN_COMPLETION_DISMISSED);
  completion_.Cancel();
}

// Runs on each selection change the list reports. The host is told nothing when there is no
// selection or just a nearest guess.
void CSourceEditorBase::ReportListSelection() {
  HideCallHint();
  char item[SE_LIST_ITEM_BUFFER];
  if (!SelectedItem(item)) return;
  SourceEditorNotification notification{};
  notification.code = EDN_LIST_SELECTION_CHANGED;
  notification.position = WordStart();
  notification.text = item;
  notification.listId = pickListId_;
  Notify(notification);
}

void CSourceEditorBase::OnListCharTyped(char typed) {
  // Read as unsigned so that bytes above 127 do not become negative. A character that is both
  // acceptor and closer accepts, since that test comes first.
  const int character = static_cast<unsigned char>(typed);
  if (completion_.IsAcceptor(character)) {
    AcceptCompletionItem();
  } else if (completion_.IsCloser(character)) {
    DismissCompletionList();
  } else {
    SelectTypedPrefix();
  }
}

void CSourceEditorBase::RecheckListAfterDelete() {
  // The list closes when the caret falls before the word start. With the cancel option it closes
  // sooner: opened at 12 with the word starting at 9, it ends as soon as the caret is back at 12.
  if (caretPos < WordStart() ||
      (completion_.CancelsAtStartPosition() && caretPos <= completion_.StartPosition())) {
    DismissCompletionList();
  } else {
    SelectTypedPrefix();
  }
}

// Moves an open list to its word after the view has changed, keeping its size. A caret outside the
// text area dismisses the list, as there is no visible place to attach it.
void CSourceEditorBase::PlaceListAtWord() {
  HideCallHint();
  if (!completion_.IsActive()) return;
  const POINT caretPoint = ClientPointOf(caretPos);
  const RECT text = TextAreaRect();
  if (caretPoint.x < text.left || caretPoint.x >= text.right || caretPoint.y < text.top ||
      caretPoint.y >= text.bottom) {
    DismissCompletionList();
    return;
  }
  CSEListBoxX& list = completion_.List();
  const RECT area = list.GetWindowArea();
  const int w = Width(area);
  const int h = Height(area);
  POINT p = ClientPointOf(WordStart());
  p.x -= list.TextIndentFromEdge();
  p = ToScreen(window.GetHandle(), p);
  const RECT desk = GetDesktopRectAt(p);
  const int lineHeight = viewSettings.lineHeight;
  int top = static_cast<int>(p.y) + lineHeight;
  // Above the line is the second choice, and if that passes the top edge the list returns below.
  // The horizontal placing follows the same pattern: right of the word, then left, then right
  // again.
  if (top + h > desk.bottom) top = static_cast<int>(p.y) - h;
  if (top < desk.top) top = static_cast<int>(p.y) + lineHeight;
  int left = static_cast<int>(p.x);
  if (left + w > desk.right) left = static_cast<int>(p.x) - w;
  if (left < desk.left) left = static_cast<int>(p.x);
  // The flags keep size, stacking order and activation as they are, so the editor does not lose
  // the focus.
  SetWindowPos(list.GetHandle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSourceEditorBase::OnListDoubleClick(void* data) {
  auto* self = static_cast<CSourceEditorBase*>(data);
  self->HideCallHint();
  self->AcceptCompletionItem();
}

void CSourceEditorBase::OnListSelection(void* data) {
  static_cast<CSourceEditorBase*>(data)->ReportListSelection();
}

// ---- Call hint

int CSourceEditorBase::ShowCallHint(POINT client, const char* text) {
  // Code page and view style are set first because the tip is measured with them, and Show fails
  // without a view style. A null text is passed as an empty one, which has no size and also makes
  // Show return 0.
  callHint_.SetCodePage(Document().CodePage());
  callHint_.SetViewStyle(&viewSettings);
  callHint_.SetClickAction(&CSourceEditorBase::OnToolTipClick, this);
  if (callHint_.Show(window, caretPos, client, false, text != nullptr ? text : "") == 0) return 0;
  Notify(EDN_CALL_HINT_SHOWN);
  return 1;
}

void CSourceEditorBase::HideCallHint() {
  // Asked before Hide, which clears the active state; the host is notified once per shown hint and
  // not on calls without one.
  const bool wasShown = callHint_.IsActive();
  callHint_.Hide(true);
  if (wasShown) Notify(EDN_CALL_HINT_HIDDEN);
}

// Serves both the call hint and the list's item tip. A click on a hot spot is reported and leaves
// the tip open; a click elsewhere closes the call hint but not an item tip. The reported text
// points into the tip's own copy and is bounded by length, not by a NUL.
void CSourceEditorBase::OnToolTipClick(CSEToolTip* tip, void* data) {
  auto* self = static_cast<CSourceEditorBase*>(data);
  const CSEToolTip::HotspotItem* item = tip->HotspotAtCursor();
  if (item != nullptr) {
    SourceEditorNotification notification{};
    notification.code = EDN_TIP_LINK_CLICK;
    notification.position = item->id;
    notification.text = item->text;
    notification.length = item->length;
    self->Notify(notification);
  } else if (tip == &self->callHint_) {
    self->HideCallHint();
  }
}

// The rectangle arrives and returns in screen coordinates, while the tip is placed in client
// coordinates between the two conversions.
void CSourceEditorBase::PlaceCallHint(int position, RECT* rect) {
  if (rect == nullptr) return;
  // The host's rectangle is held to the pixel limit, so its width and height stay in range.
  for (LONG* side : {&rect->left, &rect->top, &rect->right, &rect->bottom}) *side = HostPixels(*side);
  callHint_.SetCodePage(Document().CodePage());
  callHint_.SetViewStyle(&viewSettings);
  const POINT p = ClientPointOf(position);
  const HWND handle = window.GetHandle();
  RECT placed;
  if (rect->right <= rect->left || rect->bottom <= rect->top) {
    // An empty rectangle carries no size, so the size of a one-letter hint is used.
    placed = callHint_.PlaceTip(window, position, p, false, "a");
  } else {
    // Just the corner is converted; width and height are the same in both systems.
    POINT corner{rect->left, rect->top};
    ScreenToClient(handle, &corner);
    const RECT size{corner.x, corner.y, corner.x + Width(*rect), corner.y + Height(*rect)};
    placed = callHint_.PlaceSized(window, p, false, size);
  }
  POINT topLeft{placed.left, placed.top};
  POINT bottomRight{placed.right, placed.bottom};
  ClientToScreen(handle, &topLeft);
  ClientToScreen(handle, &bottomRight);
  *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// ---- Colouring on request

void CSourceEditorBase::RequestRangeStyling(int first, int last) {
  ::velmora::RequestRangeStyling(Document(), first, last, rangeStylingBusy_,
                                 [this](SourceEditorNotification& notification) { Notify(notification); });
}

// ---- Context menu

bool CSourceEditorBase::ContextMenu(POINT screen) {
  if (contextMenuEnabled_ == 0) return false;
  // Asked through WndProc, so that the answer comes from the core's message handling.
  const bool writable = WndProc(EDM_GET_READ_ONLY, 0, 0) == 0;
  const bool selected = caretPos != anchor;
  // Cleared at the start, so LastMenu describes this menu and keeps doing so after the menu itself
  // is destroyed.
  menuItems_.clear();
  menu_.NewPopupMenu();
  AddContextMenuItem("Undo", SE_MENU_UNDO, writable && WndProc(EDM_CAN_UNDO, 0, 0) != 0);
  AddContextMenuItem("Redo", SE_MENU_REDO, writable && WndProc(EDM_CAN_REDO, 0, 0) != 0);
  AddContextMenuItem("", 0, true);
  AddContextMenuItem("Cut", SE_MENU_CUT, writable && selected);
  AddContextMenuItem("Copy", SE_MENU_COPY, selected);
  AddContextMenuItem("Paste", SE_MENU_PASTE, writable && WndProc(EDM_CAN_PASTE, 0, 0) != 0);
  AddContextMenuItem("Delete", SE_MENU_DELETE, writable && selected);
  AddContextMenuItem("", 0, true);
  AddContextMenuItem("Select All", SE_MENU_SELECT_ALL, true);
  // The menu is destroyed after tracking, so TrackContextMenu must not return while it is still
  // open.
  TrackContextMenu(screen);
  menu_.Destroy();
  return true;
}

void CSourceEditorBase::TrackContextMenu(POINT screen) {
  menu_.Track(static_cast<int>(screen.x), static_cast<int>(screen.y), window.GetHandle());
}

void CSourceEditorBase::AddContextMenuItem(const char* text, int commandId, bool enabled) {
  // Recorded before the handle is checked, so the list is complete even if no menu could be made.
  menuItems_.push_back({text, commandId, enabled});
  if (menu_.GetHandle() == nullptr) return;
  if (text[0] == 0) {
    AppendMenu(menu_.GetHandle(), MF_SEPARATOR, 0, "");
  } else {
    AppendMenu(menu_.GetHandle(), enabled ? MF_STRING : MF_GRAYED | MF_DISABLED,
               static_cast<UINT_PTR>(commandId), text);
  }
}

void CSourceEditorBase::RunMenuCommand(int commandId) {
  // The table follows the order of the SE_MENU ids from 10 to 16: id 15, delete, has index 5 and
  // sends EDM_CLEAR. A new id needs its entry at the same place. The range check keeps other ids
  // from indexing outside the table.
  static constexpr UINT kCommands[] = {EDM_UNDO,  EDM_REDO,  EDM_CUT,       EDM_COPY,
                                       EDM_PASTE, EDM_CLEAR, EDM_SELECT_ALL};
  if (commandId < SE_MENU_UNDO || commandId > SE_MENU_SELECT_ALL) return;
  WndProc(kCommands[commandId - SE_MENU_UNDO], 0, 0);
}

void CSourceEditorBase::WindDownEditor() {
  // The core's own: the window's WindDown calls this one.
  CSEEditor::WindDown();
  menu_.Destroy();
}

}  // namespace velmora
