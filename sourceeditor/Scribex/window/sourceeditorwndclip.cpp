// The window's clipboard and drag and drop. Text leaves as UTF-16 (and as bytes for a drag
// of a UTF-8 document); two marker formats say it came from a column or a whole-line copy.
// Markers travel between editor windows only.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "model/document.h"
#include "model/utilclass.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/ui/msg/window.h"
#include "window/sourceeditorwnd.h"

namespace velmora {

namespace {

constexpr HRESULT DV_E_FORMATETC = ToHResult(0x80040064u);

// A trailing odd byte is dropped, so 5 bytes give 2 units. The bytes are copied rather than cast
// because a byte string need not be aligned for char16_t.
std::u16string UnitsOf(const std::string& bytes) {
  std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
  return units;
}

std::string BytesOf(const std::u16string& units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
}

// Bytes up to the first NUL.
std::string UpToNul(const std::string& bytes) { return bytes.substr(0, std::strlen(bytes.c_str())); }

// UTF-16 text up to its first NUL, as UTF-8.
std::string Utf8Of(const std::u16string& units) {
  const int count = static_cast<int>(std::char_traits<char16_t>::length(units.c_str()));
  const int length = Utf8BytesForWideText(units.c_str(), count);
  // The buffer is one byte longer than the length given to the converter, and the resize below
  // cuts that byte off again.
  std::string utf8(static_cast<size_t>(length) + 1, '\0');
  WideTextAsUtf8Bytes(units.c_str(), count, utf8.data(), length);
  utf8.resize(static_cast<size_t>(length));
  return utf8;
}

}  // namespace

// UTF-8 is the halfway form for every document. It is also the fallback: with no usable code page,
// or when the conversion fails, the UTF-8 bytes are returned as they are. Unlike TypeCodePoint,
// this does not ask how many characters were replaced, so a paste is not refused on that account.
std::string CSourceEditorWnd::FromWide(const std::u16string& units) {
  std::string utf8 = Utf8Of(units);
  if (IsUtf8Document()) return utf8;
  const int codePage = TextCodePage();
  if (codePage == 0 || codePage == SE_CP_UTF8) return utf8;
  std::string bytes;
  if (!ConvertFromUtf8(utf8, CodePageEncoding(static_cast<UINT>(codePage)).c_str(), bytes)) return utf8;
  return bytes;
}

std::u16string CSourceEditorWnd::ToWide(const char* bytes, int length) {
  // Two units per byte plus one: 10 bytes reserve 21 units, and the buffer is never empty even for
  // length 0. The count returned by the conversion then trims it.
  std::u16string units(static_cast<size_t>(length) * 2 + 1, u'\0');
  int count = 0;
  if (IsUtf8Document()) {
    count = Utf8BytesToWideText(bytes, length, units.data(), static_cast<int>(units.size()));
  } else {
    const CTextStyle* base = viewSettings.StyleAt(0);
    const int codePage = LookupCharSetCodePage(base != nullptr ? base->characterSet : SE_DEFAULT_CHARSET,
                                               Document().CodePage());
    count = MultiByteToWide(codePage, bytes, length, units.data(), static_cast<int>(units.size()));
  }
  units.resize(static_cast<size_t>(count));
  return units;
}

// ---- Clipboard

void CSourceEditorWnd::CopySelectionToClipboard() {
  // With nothing selected the clipboard keeps what it held.
  if (caretPos == anchor) return;
  CCopyText record;
  FillCopyText(record, false);
  PutTextOnClipboard(record);
}

bool CSourceEditorWnd::ClipboardHasText() {
  if (!CSourceEditorBase::ClipboardHasText()) return false;
  return IsClipboardFormatAvailable(CF_TEXT) != FALSE ||
         (IsUtf8Document() && IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
}

void CSourceEditorWnd::PutTextOnClipboard(CCopyText& record) {
  if (OpenClipboard(Handle()) == FALSE) return;
  if (EmptyClipboard() != FALSE) {
    // The record's length includes one final byte that is not copied: a length of 6 gives 5 bytes,
    // and 0 stays 0 instead of going negative.
    const int length = record.length > 0 ? record.length - 1 : 0;
    const std::u16string units = ToWide(record.text.get() != nullptr ? record.text.get() : "", length);
    bool placed = SetClipboardData(CF_UNICODETEXT, units.data(), units.size() * sizeof(char16_t)) != FALSE;
    // Plain bytes are a fallback, offered when the UTF-16 text could not be placed.
    if (!placed && record.text != nullptr) {
      placed = SetClipboardData(CF_TEXT, record.text.get(), static_cast<size_t>(length)) != FALSE;
    }
    // The markers carry no data; a paste tests just for their presence. They must follow
    // EmptyClipboard, which would remove them.
    if (record.rectangular != 0)
      placed = SetClipboardData(columnSelectFormat_, nullptr, 0) != FALSE && placed;
    if (record.lines != 0) placed = SetClipboardData(lineSelectFormat_, nullptr, 0) != FALSE && placed;
  }
  CloseClipboard();
}

void CSourceEditorWnd::PasteFromClipboard() {
  if (OpenClipboard(Handle()) == FALSE) return;
  CSEDocument& doc = Document();
  doc.BeginUndoGroup();
  // This must be decided before ClearSelection: a whole-line paste applies only when nothing was
  // selected, and once the selection is gone that can no longer be told.
  const bool line = caretPos == anchor && IsClipboardFormatAvailable(lineSelectFormat_) != FALSE;
  ClearSelection();
  // Read after the deletion, so that it is a position in the text as it now stands. The deletion
  // and the insertion share one undo group and are undone together.
  const int position = SelectionMin();
  const bool column = IsClipboardFormatAvailable(columnSelectFormat_) != FALSE;
  std::string bytes;
  if (GetClipboardData(CF_UNICODETEXT, &bytes) != FALSE) {
    InsertPasted(FromWide(UnitsOf(bytes)), column, line, position);
  } else if (GetClipboardData(CF_TEXT, &bytes) != FALSE) {
    InsertPasted(UpToNul(bytes), column, line, position);
  }
  CloseClipboard();
  doc.EndUndoGroup();
  ReportTextChange();
  Redraw();
}

void CSourceEditorWnd::InsertPasted(std::string text, bool column, bool line, int position) {
  CSEDocument& doc = Document();
  // Column wins when both markers are present, and its text goes on without the line-end
  // conversion below.
  if (column) {
    InsertColumnText(position, text.c_str(), static_cast<int>(text.size()));
    return;
  }
  if (pasteUnifiesBreaks != 0) {
    int converted = 0;
    const std::unique_ptr<char[]> unified = CSEDocument::ConvertedLineEnds(
        converted, text.c_str(), static_cast<int>(text.size()), doc.LineEndMode());
    // A null result means there is nothing to take over, and the text stays as it came.
    if (unified != nullptr) text.assign(unified.get(), static_cast<size_t>(converted));
  }
  const int length = static_cast<int>(text.size());
  if (line) {
    // A whole-line paste goes in above the caret's line, not at the caret: with the caret at 25 in
    // a line starting at 20, the text is inserted at 20.
    const int lineStart = doc.LineStart(doc.LineFromPosition(caretPos));
    if (!doc.InsertString(lineStart, text.c_str(), length)) return;
    int inserted = length;
    // Text without a final line break gets the document's own, so it does not run into the line
    // below. The break counts towards the length only if its insertion succeeded.
    if (length == 0 || (text.back() != '\r' && text.back() != '\n')) {
      const char* end = LineEndText();
      const int endLength = static_cast<int>(std::strlen(end));
      if (doc.InsertString(lineStart + length, end, endLength)) inserted += endLength;
    }
    // A caret at the very start of the line is put behind the new text: at 20, with 4 bytes
    // inserted, it goes to 24. Any other caret is not set here.
    if (caretPos == lineStart) SetSelection(lineStart + inserted, lineStart + inserted);
    return;
  }
  if (doc.InsertString(caretPos, text.c_str(), length)) SetSelection(caretPos + length, caretPos + length);
}

// ---- Drag and drop

bool CSourceEditorWnd::BeyondDragDistance(POINT from, POINT to) {
  // The distance must be exceeded on one axis; a move of exactly the system's distance is not yet
  // a drag.
  return std::abs(to.x - from.x) > GetSystemMetrics(SM_CXDRAG) ||
         std::abs(to.y - from.y) > GetSystemMetrics(SM_CYDRAG);
}

// The drag carries what the data object would render: Unicode text and text for a UTF-8
// document, text otherwise, and the column marker during a column drag. The layer's text is
// UTF-8, so a document in another code page converts as a copy does.
void CSourceEditorWnd::StartTextDrag() {
  // Both values must be set before DoDragDrop, which returns only when the drag is over. Meanwhile
  // ChooseDropEffect and OnSetCursor read the phase, 2 meaning that this window is the source.
  dragPhase = 2;
  dragLeftWindow = 1;
  CDataSet data;
  const int length = drag.length > 0 ? drag.length - 1 : 0;
  const char* text = drag.text != nullptr ? drag.text.get() : "";
  const std::u16string units = ToWide(text, length);
  if (IsUtf8Document()) data.Set(CF_UNICODETEXT, BytesOf(units));
  data.Set(CF_TEXT, IsUtf8Document() ? std::string(text, static_cast<size_t>(length)) : Utf8Of(units));
  if (drag.rectangular != 0) data.SetMarker(columnSelectFormat_);
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT result = DoDragDrop(Handle(), data, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  // The source text is deleted here only after a completed move with dragLeftWindow still set. A
  // cancelled drag or a copy leaves it alone.
  if (result == DRAGDROP_S_DROP && effect == DROPEFFECT_MOVE && dragLeftWindow != 0) ClearSelection();
  // Reached however the drag ended; otherwise a later drag from another window would count as this
  // window's own and default to a move.
  dragPhase = 0;
  SetDropMark(-1);
}

DWORD CSourceEditorWnd::ChooseDropEffect(DWORD keyState) const {
  // Ctrl is tested first and so wins over the rest: Ctrl with Alt, or Ctrl in a drag from this
  // window, still copies.
  if ((keyState & MK_CONTROL) != 0) return DROPEFFECT_COPY;
  if (dragPhase == 2 || (keyState & MK_ALT) != 0) return DROPEFFECT_MOVE;
  return DROPEFFECT_COPY;
}

HRESULT CSourceEditorWnd::DragEnter(const IDataSource& data, DWORD keyState, POINT, DWORD* effect) {
  // The answer is kept because DragOver receives no data object to ask. Whether the document is
  // read-only is tested there, on each move.
  dropAcceptable_ = data.HasFormat(CF_UNICODETEXT) || data.HasFormat(CF_TEXT) ? 1 : 0;
  if (effect != nullptr) *effect = dropAcceptable_ != 0 ? ChooseDropEffect(keyState) : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT CSourceEditorWnd::DragOver(DWORD keyState, POINT point, DWORD* effect) {
  if (dropAcceptable_ == 0 || Document().Buffer().IsReadOnly()) {
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  if (effect != nullptr) *effect = ChooseDropEffect(keyState);
  // Drop points arrive in screen coordinates, while PositionAtPoint expects client ones.
  ScreenToClient(Handle(), &point);
  SetDropMark(PositionAtPoint(point));
  return S_OK;
}

HRESULT CSourceEditorWnd::DragLeave() {
  SetDropMark(-1);
  return S_OK;
}

// A dropped text ends at its first NUL, as a pasted one does.
HRESULT CSourceEditorWnd::Drop(const IDataSource& data, DWORD keyState, POINT point, DWORD* effect) {
  // The effect is worked out afresh from the keys held at the drop, not taken from the last
  // DragOver. It also tells DropText whether this is a move.
  const DWORD chosen = ChooseDropEffect(keyState);
  if (effect != nullptr) *effect = chosen;
  SetDropMark(-1);
  std::string bytes;
  std::string text;
  if (data.GetData(CF_UNICODETEXT, &bytes)) {
    text = FromWide(UnitsOf(bytes));
  } else if (data.GetData(CF_TEXT, &bytes)) {
    text = UpToNul(bytes);
  } else {
    return DV_E_FORMATETC;
  }
  const bool column = data.HasFormat(columnSelectFormat_);
  ScreenToClient(Handle(), &point);
  DropText(PositionAtPoint(point), text.c_str(), chosen == DROPEFFECT_MOVE, column);
  return S_OK;
}

}  // namespace velmora
