/*
 * Plays a source editor control as a real window class, holding text, style cells, line starts,
 * selection and scroll row in memory. EntryProcedure finds the editor by its window, records the
 * message, offers it to the host's hook and then falls back to OwnProcedure. From there
 * HandleMessage tries HandleText, then HandleView, then its own switch. Edit messages end in
 * Insert and Delete, which bring text, styles, line starts and selection into step before Changed
 * tells the parent. The object lives from WM_NCCREATE to WM_NCDESTROY.
 */
#include "testkit/RecordingEditor.h"

#include <QColor>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// The document change kinds of EDN_DOCUMENT_CHANGED.
constexpr int kTextInserted = 0x1;
constexpr int kTextDeleted = 0x2;
// Insert and Delete set this on each change, even when a message from the program caused it.
constexpr int kByUser = 0x10;
// Painting and RowsInView share this height, so both must use the same value: a client area 100
// pixels high holds 100 / 16 = 6 whole rows.
constexpr int kRowHeight = 16;
// Lines drawn are cut here; the drawing only shows that something is there.
constexpr int kDrawnBytes = 300;

// The map is built on first use, so it does not depend on the order in which static objects are
// set up.
std::map<HWND, CRecordingEditor*>& Editors() {
  static std::map<HWND, CRecordingEditor*> editors;
  return editors;
}

// The step through intptr_t keeps the sign, so -1 sent as a WPARAM comes back as -1; several
// messages give negative values a meaning of their own.
int ToInt(WPARAM value) { return static_cast<int>(static_cast<intptr_t>(value)); }
int ToInt(LPARAM value) { return static_cast<int>(value); }

const char* TextOf(uintptr_t value) { return reinterpret_cast<const char*>(value); }

// A null address becomes an empty string, because std::string must not be built from a null
// pointer.
std::string Copy(uintptr_t value) { return value != 0 ? std::string(TextOf(value)) : std::string(); }

// Lists the messages whose lParam is zero-terminated text, for Record to copy. EDM_APPEND_TEXT and
// EDM_INSERT_AT_CARET stay out because their length comes in wParam and Record copies them by that
// count.
bool CarriesTextInLParam(UINT message) {
  switch (message) {
    case EDM_INSERT_AT_POSITION:
    case EDM_REPLACE_SEL:
    case EDM_SET_TEXT:
    case EDM_SET_STYLE_FACE_NAME:
    case EDM_CLASSIFY_AS_WORD:
    case EDM_CLASSIFY_AS_BLANK:
    case EDM_SET_COMPLETION_ACCEPTORS:
    case EDM_SET_PROPERTY:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CRecordingEditor::RegisterWindowClass() {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = &EntryProcedure;
  // EntryProcedure writes the editor's address at offset 0 of this extra room.
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = SOURCE_EDITOR_CLASS;
  return RegisterClassEx(&windowClass) != 0;
}

bool CRecordingEditor::UnregisterWindowClass() { return UnregisterClass(SOURCE_EDITOR_CLASS, nullptr) != 0; }

CRecordingEditor* CRecordingEditor::FromWindow(HWND window) {
  const auto it = Editors().find(window);
  return it != Editors().end() ? it->second : nullptr;
}

// The map holds a plain pointer to this object, so the entry has to go before the object does;
// OwnProcedure sees to that order.
CRecordingEditor::CRecordingEditor(HWND window) : m_window(window) { Editors()[window] = this; }

// Gives the message numbers in order of arrival, without those below EDN_STYLING_DUE, such as
// painting and focus. HandleMessage uses the same bound to tell editor messages from window
// messages.
std::vector<UINT> CRecordingEditor::EditorMessages() const {
  std::vector<UINT> numbers;
  for (const Message& m : m_messages) {
    if (m.message >= EDN_STYLING_DUE) numbers.push_back(m.message);
  }
  return numbers;
}

// Searches from the newest record back. The result points into m_messages, so it must not be used
// once that entry is gone.
const CRecordingEditor::Message* CRecordingEditor::LastOf(UINT message) const {
  for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
    if (it->message == message) return &*it;
  }
  return nullptr;
}

std::string CRecordingEditor::StyleBytes() const {
  std::string bytes;
  for (uint32_t cell : m_styles) bytes += static_cast<char>(cell & 0xFF);
  return bytes;
}

// Replaces the text directly: no notification is sent, no undo step or version is counted and the
// read-only state is not asked. The single line start 0 must be in place first, because
// RebuildLinesFrom looks up a line in the existing list.
void CRecordingEditor::Load(const std::string& text) {
  m_text = text;
  m_styles.assign(text.size(), 0);
  m_lineStarts.assign(1, 0);
  RebuildLinesFrom(0);
  m_caret = m_anchor = 0;
}

void CRecordingEditor::Select(int anchor, int caret) { SetSelection(anchor, caret); }

// Only lines of two or more rows are stored; lookups take a line without an entry as one row.
void CRecordingEditor::SetLineRows(int line, int rows) {
  if (rows <= 1) {
    m_lineRows.erase(line);
  } else {
    m_lineRows[line] = rows;
  }
}

int CRecordingEditor::RowsInView() const {
  // A value of 0 or more set in m_rowsInView takes the place of the measured height.
  if (m_rowsInView >= 0) return m_rowsInView;
  RECT client{};
  if (!GetClientRect(m_window, &client)) return 0;
  return std::max(0, static_cast<int>(client.bottom - client.top) / kRowHeight);
}

int CRecordingEditor::RowOfLine(int line) const {
  line = std::clamp(line, 0, LineCount());
  int row = line;
  for (const auto& [wrapped, rows] : m_lineRows) {
    if (wrapped >= line) break;
    if (wrapped < LineCount()) row += rows - 1;
  }
  return row;
}

int CRecordingEditor::LineOfRow(int row) const {
  int extra = 0;
  for (const auto& [wrapped, rows] : m_lineRows) {
    if (wrapped >= LineCount()) break;
    if (row < wrapped + extra) break;
    if (row < wrapped + extra + rows) return wrapped;
    extra += rows - 1;
  }
  return std::clamp(row - extra, 0, LineCount() - 1);
}

// Even the last row may become the top one: with 10 rows the range is 0 to 9.
void CRecordingEditor::ScrollToRow(int row) {
  const int rows = RowOfLine(LineCount());
  m_firstRow = std::clamp(row, 0, std::max(0, rows - 1));
}

// ---- Window procedure: record, the host's hook, then the editor's own handling

LRESULT CRecordingEditor::EntryProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE find no editor and get the default handling.
  // WM_NCCREATE itself is not recorded, since the editor is only made while it is handled.
  CRecordingEditor* editor = FromWindow(window);
  if (editor == nullptr) {
    if (message == WM_NCCREATE) {
      editor = new CRecordingEditor(window);
      SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(editor));
    }
    return DefWindowProc(window, message, wParam, lParam);
  }
  // Recording comes before the hook, so messages that the hook answers itself are in the list too.
  editor->Record(message, wParam, lParam);
  // The window's user data belongs to the host, which puts the address of its hook there; zero
  // means no hook.
  const auto hook = reinterpret_cast<SourceEditorHookProc>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (hook != nullptr) {
    // The hook gets OwnProcedure to call the editor's own handling without being recorded or
    // hooked a second time. Its answer counts only if it sets handled; otherwise the message goes
    // on with the original parameters, whatever the hook wrote into info.
    SourceEditorHookInfo info{wParam, lParam, &OwnProcedure, 0};
    const LRESULT answer = hook(window, message, wParam, &info);
    if (info.handled != 0) return answer;
  }
  return OwnProcedure(window, message, wParam, lParam);
}

LRESULT CRecordingEditor::OwnProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CRecordingEditor* editor = FromWindow(window);
  if (editor == nullptr) return DefWindowProc(window, message, wParam, lParam);
  // The entry is erased before the object is deleted, so FromWindow gives null from here on. A
  // hook that answers WM_NCDESTROY itself has to call OwnProcedure, or the editor is never
  // deleted.
  if (message == WM_NCDESTROY) {
    Editors().erase(window);
    delete editor;
    return DefWindowProc(window, message, wParam, lParam);
  }
  return editor->HandleMessage(message, wParam, lParam);
}

void CRecordingEditor::Record(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_keepRecords) return;
  // The raw parameters are kept as numbers. Where they were addresses, the sender's memory may be
  // gone by the time a test looks, so the text is copied now.
  Message copy{message, wParam, lParam, {}, {}};
  // These two carry a byte count, so the text need not end in a zero and may contain zeros.
  if (message == EDM_APPEND_TEXT || message == EDM_INSERT_AT_CARET) {
    if (lParam != 0 && ToInt(wParam) > 0)
      copy.lText.assign(TextOf(lParam), static_cast<size_t>(ToInt(wParam)));
  } else if (CarriesTextInLParam(message)) {
    copy.lText = Copy(lParam);
  }
  // This message carries two strings, the second one in wParam.
  if (message == EDM_SET_PROPERTY) copy.wText = Copy(wParam);
  m_messages.push_back(std::move(copy));
}

// A handler clears handled only for a message it does not know. Its result cannot serve as that
// sign, because 0 is a valid answer.
LRESULT CRecordingEditor::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = true;
  LRESULT result = HandleText(message, wParam, lParam, &handled);
  if (handled) return result;
  handled = true;
  result = HandleView(message, wParam, lParam, &handled);
  if (handled) return result;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      if (HDC dc = BeginPaint(m_window, &paint)) {
        const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
        dc->setPen(QColor(GetRValue(ink), GetGValue(ink), GetBValue(ink)));
        // Each line is drawn one row high, also when SetLineRows gave it more. Drawing begins with
        // the line that holds the top row.
        for (int line = LineOfRow(m_firstRow), y = 0; line < LineCount() && y < paint.rcPaint.bottom;
             ++line, y += kRowHeight) {
          const int start = LineStart(line);
          const int length = std::min(LineContentEnd(line) - start, kDrawnBytes);
          // Qt takes y as the text's baseline, so it sits 12 pixels down in the 16-pixel row and
          // leaves 4 for descenders.
          dc->drawText(2, y + kRowHeight - 4, QString::fromUtf8(m_text.data() + start, length));
        }
        EndPaint(m_window, &paint);
      }
      // Any number of changes between two paints gives one notification. The flag is cleared
      // first, so a change that the parent makes while handling it is reported at the next paint.
      if (m_viewChanged) {
        m_viewChanged = false;
        Notify(EDN_VIEW_STATE_CHANGED);
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (const HWND parent = GetParent(m_window)) {
        const UINT code = message == WM_SETFOCUS ? EDN_COMMAND_FOCUS_GAINED : EDN_COMMAND_FOCUS_LOST;
        // As with standard controls, the low word holds the control's id and the high word the
        // notification code.
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), static_cast<int>(code)),
                    reinterpret_cast<LPARAM>(m_window));
      }
      return 0;
    case EDM_REQUEST_STYLING:
      RequestStyling(ToInt(wParam), ToInt(lParam));
      return 0;
    case EDM_SET_READ_ONLY:
      m_readOnly = wParam != 0;
      return 1;
    case EDM_GET_READ_ONLY:
      return m_readOnly ? 1 : 0;
    case EDM_SET_KEEP_UNDO:
      m_keepUndo = wParam != 0;
      return m_keepUndo ? 1 : 0;
    case EDM_GET_KEEP_UNDO:
      return m_keepUndo ? 1 : 0;
    // Undo is only a count of steps; no old text is kept to restore. m_undoEmptied counts how
    // often this message came.
    case EDM_EMPTY_UNDO_BUFFER:
      m_undoSteps = 0;
      ++m_undoEmptied;
      return 0;
    case EDM_CAN_UNDO:
      return m_undoSteps > 0 && !m_readOnly ? 1 : 0;
    case EDM_DECLARE_SAVED:
      // Marks the present version as the saved one; Changed raises m_version with each edit.
      m_savedVersion = m_version;
      return 0;
    case EDM_GET_MODIFY:
      return AtSavePoint() ? 0 : 1;
    case EDM_COMPLETIONS_SHOWN:
      return 0;
    default:
      // Unknown editor messages are answered with 0, and only ordinary window messages reach the
      // default procedure.
      if (message >= EDN_STYLING_DUE) return 0;
      return DefWindowProc(m_window, message, wParam, lParam);
  }
}

LRESULT CRecordingEditor::HandleText(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  switch (message) {
    case EDM_GET_LENGTH:
    case EDM_GET_TEXT_LENGTH:
      return Length();
    case EDM_GET_CHAR_AT: {
      const int position = ToInt(wParam);
      // Bytes from 0x80 up come back negative: 0xE9 gives -23. A caller that wants the byte value
      // has to mask it.
      return position >= 0 && position < Length() ? static_cast<signed char>(m_text[position]) : 0;
    }
    case EDM_GET_POSITION_STYLE: {
      const int position = ToInt(wParam);
      return position >= 0 && position < Length() ? static_cast<LRESULT>(m_styles[position] & 0xFF) : 0;
    }
    // This pointer and the style pointer below hold only until the next edit, which may move the
    // storage.
    case EDM_GET_FLAT_TEXT_POINTER:
      return reinterpret_cast<LRESULT>(m_text.c_str());
    case EDM_GET_FLAT_STYLE_POINTER:
      return reinterpret_cast<LRESULT>(m_styles.data());
    case EDM_GET_LINE: {
      const int line = ToInt(wParam);
      if (line < 0 || line >= LineCount()) return 0;
      const int start = LineStart(line);
      const int length = LineContentEnd(line) - start;
      // Without a buffer the answer includes room for the terminator; with one it does not. A line
      // "ab\\r\\n" gives 3, then 2. No buffer size is passed, so the caller must provide that many
      // bytes.
      if (lParam == 0) return length + 1;
      auto* buffer = reinterpret_cast<char*>(lParam);
      std::memcpy(buffer, m_text.data() + start, static_cast<size_t>(length));
      buffer[length] = '\0';
      return length;
    }
    case EDM_GET_TEXT: {
      if (lParam == 0) return Length() + 1;
      const int size = ToInt(wParam);
      if (size <= 0) return 0;
      auto* buffer = reinterpret_cast<char*>(lParam);
      // The size includes the terminator and the rest of the buffer is filled with zeros. For
      // "abc" and size 6 it writes the text and three zeros and returns 5, not the text length.
      for (int i = 0; i < size - 1; ++i) buffer[i] = i < Length() ? m_text[i] : '\0';
      buffer[size - 1] = '\0';
      return size - 1;
    }
    case EDM_APPEND_TEXT:
      if (lParam == 0 || ToInt(wParam) < 0) return 0;
      // Insert moves only selection ends beyond the position, so a caret at the old end stays
      // before the appended text.
      return Insert(Length(), TextOf(lParam), ToInt(wParam)) ? 1 : 0;
    case EDM_INSERT_AT_CARET: {
      if (lParam == 0) return 0;
      const int caret = m_caret;
      Insert(caret, TextOf(lParam), std::max(0, ToInt(wParam)));
      SetSelection(caret + ToInt(wParam), caret + ToInt(wParam));
      return 1;
    }
    case EDM_INSERT_AT_POSITION: {
      if (lParam == 0) return 0;
      // A negative position means the caret.
      const int position = ToInt(wParam) < 0 ? m_caret : Clamp(ToInt(wParam));
      Insert(position, TextOf(lParam), static_cast<int>(std::strlen(TextOf(lParam))));
      SetSelection(m_caret, m_caret);
      return 1;
    }
    case EDM_REPLACE_SEL: {
      if (lParam == 0) return 0;
      const int start = std::min(m_caret, m_anchor);
      // Delete also succeeds on an empty selection, so this serves as a plain insert too. When a
      // read-only editor refuses the deletion, Insert is not tried and the parent hears of it
      // once.
      if (Delete(start, std::abs(m_caret - m_anchor))) {
        const int length = static_cast<int>(std::strlen(TextOf(lParam)));
        if (Insert(start, TextOf(lParam), length)) SetSelection(start + length, start + length);
      }
      BringCaretIntoView();
      return 1;
    }
    case EDM_SET_TEXT:
      if (lParam == 0) return 0;
      // The parent sees the replacement as two changes, a deletion and an insertion; an empty old
      // or new text drops its half.
      if (Delete(0, Length())) {
        SetSelection(0, 0);
        Insert(0, TextOf(lParam), static_cast<int>(std::strlen(TextOf(lParam))));
      }
      return 1;
    case EDM_CLEAR: {
      const int start = std::min(m_caret, m_anchor);
      if (Delete(start, std::abs(m_caret - m_anchor))) SetSelection(start, start);
      BringCaretIntoView();
      return 0;
    }
    case EDM_CLEAR_ALL:
      if (Delete(0, Length())) SetSelection(0, 0);
      return 0;
    case EDM_SET_TARGET_BEGIN:
      // The target is clamped to the text as it is now, and later edits by other messages do not
      // move it.
      m_targetBegin = Clamp(ToInt(wParam));
      return 0;
    case EDM_SET_TARGET_LIMIT:
      m_targetLimit = Clamp(ToInt(wParam));
      return 0;
    // A length of -1 means zero-terminated text. The target ends may be in either order, and
    // afterwards they enclose the new text: replacing 2 to 5 with 5 bytes leaves 2 to 7.
    case EDM_OVERWRITE_TARGET: {
      if (lParam == 0) return 0;
      const int length = ToInt(wParam) == -1 ? static_cast<int>(std::strlen(TextOf(lParam))) : ToInt(wParam);
      const int begin = std::min(m_targetBegin, m_targetLimit);
      if (Delete(begin, std::abs(m_targetLimit - m_targetBegin)) && Insert(begin, TextOf(lParam), length)) {
        m_targetBegin = begin;
        m_targetLimit = begin + length;
      }
      return length;
    }
    default:
      *handled = false;
      return 0;
  }
}

LRESULT CRecordingEditor::HandleView(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  switch (message) {
    case EDM_GET_LINE_COUNT:
      return LineCount();
    case EDM_LINE_OF_POSITION:
      return ToInt(wParam) < 0 ? 0 : LineOf(Clamp(ToInt(wParam)));
    case EDM_POSITION_OF_LINE: {
      const int line = ToInt(wParam);
      // A negative line asks for the line where the selection starts.
      if (line < 0) return LineStart(LineOf(std::min(m_caret, m_anchor)));
      return LineStart(line);
    }
    case EDM_GET_CARET_POSITION:
      return m_caret;
    case EDM_GET_ANCHOR_POSITION:
      return m_anchor;
    case EDM_GET_SELECTION_MIN:
      return std::min(m_caret, m_anchor);
    case EDM_GET_SELECTION_MAX:
      return std::max(m_caret, m_anchor);
    case EDM_SET_ANCHOR_POSITION:
      SetSelection(ToInt(wParam), m_caret);
      return 0;
    case EDM_SET_CARET_POSITION:
      SetSelection(m_anchor, ToInt(wParam));
      return 0;
    case EDM_SET_SEL: {
      // A negative caret means the end of the text and a negative anchor means the caret. So 0 and
      // -1 select everything, while -1 and 5 put both ends at 5.
      const int caret = ToInt(lParam) < 0 ? Length() : ToInt(lParam);
      const int anchor = ToInt(wParam) < 0 ? caret : ToInt(wParam);
      SetSelection(anchor, caret);
      BringCaretIntoView();
      return 0;
    }
    case EDM_SELECT_ALL:
      // The caret goes to the start and the anchor to the end, the reverse of EDM_SET_SEL with 0
      // and -1.
      SetSelection(Length(), 0);
      return 0;
    case EDM_JUMP_TO_POSITION:
      SetSelection(ToInt(wParam), ToInt(wParam));
      BringCaretIntoView();
      return 0;
    case EDM_GET_FIRST_VISIBLE_LINE:
      // The answer is a display row, which differs from the line number once a line above is
      // wrapped.
      return m_firstRow;
    case EDM_ROWS_IN_VIEW:
      return RowsInView();
    case EDM_ROW_OF_DOC_LINE:
      return RowOfLine(ToInt(wParam));
    case EDM_ROW_COUNT_OF_LINE: {
      const auto it = m_lineRows.find(ToInt(wParam));
      return it != m_lineRows.end() ? it->second : 1;
    }
    case EDM_DOC_LINE_OF_ROW:
      return LineOfRow(ToInt(wParam));
    case EDM_LINE_SCROLL:
      ScrollToRow(m_firstRow + ToInt(lParam));
      return 1;
    case EDM_SCROLL_CARET:
      BringCaretIntoView();
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

// ---- Text

int CRecordingEditor::LineOf(int position) const {
  const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
  return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

int CRecordingEditor::LineStart(int line) const {
  // The line just past the last one is accepted and starts at the text's end, which lets
  // LineContentEnd ask for line + 1 on the last line.
  if (line < 0 || line > LineCount()) return -1;
  return line == LineCount() ? Length() : m_lineStarts[static_cast<size_t>(line)];
}

int CRecordingEditor::LineContentEnd(int line) const {
  int end = LineStart(line + 1);
  const int start = LineStart(line);
  // Takes off "\\n" and then "\\r", so "\\r\\n" goes whole and either one alone goes too. The test
  // against start keeps an empty line from reaching into the line before.
  if (end > start && m_text[static_cast<size_t>(end) - 1] == '\n') --end;
  if (end > start && m_text[static_cast<size_t>(end) - 1] == '\r') --end;
  return end;
}

int CRecordingEditor::Clamp(int position) const { return std::clamp(position, 0, Length()); }

// The position must already lie within the text; unlike Delete, this does not clamp it. An empty
// insertion counts as success and sends nothing, even when read-only.
bool CRecordingEditor::Insert(int position, const char* bytes, int length) {
  if (length <= 0) return true;
  if (m_readOnly) {
    Notify(EDN_READ_ONLY_EDIT_TRIED);
    return false;
  }
  const int linesBefore = LineCount();
  m_text.insert(static_cast<size_t>(position), bytes, static_cast<size_t>(length));
  m_styles.insert(m_styles.begin() + position, static_cast<size_t>(length), 0);
  RebuildLinesFrom(position);
  // Ends beyond the position move with their text. An end exactly at the position stays in front
  // of the new bytes, so callers that want it behind them set the selection afterwards.
  if (m_caret > position) m_caret += length;
  if (m_anchor > position) m_anchor += length;
  Changed(kTextInserted | kByUser, position, std::string(bytes, static_cast<size_t>(length)),
          LineCount() - linesBefore);
  return true;
}

bool CRecordingEditor::Delete(int position, int length) {
  position = Clamp(position);
  // A range past the end is cut: 10 bytes from position 8 of a 10-byte text become 2.
  length = std::min(length, Length() - position);
  if (length <= 0) return true;
  if (m_readOnly) {
    Notify(EDN_READ_ONLY_EDIT_TRIED);
    return false;
  }
  const int linesBefore = LineCount();
  // The bytes are copied before they are erased, because the notification reports them.
  const std::string bytes = m_text.substr(static_cast<size_t>(position), static_cast<size_t>(length));
  m_text.erase(static_cast<size_t>(position), static_cast<size_t>(length));
  m_styles.erase(m_styles.begin() + position, m_styles.begin() + position + length);
  RebuildLinesFrom(position);
  // Deleting 3 bytes at 4 moves an end at 9 to 6 and one at 5, inside the range, to 4.
  for (int* end : {&m_caret, &m_anchor}) {
    if (*end >= position + length) {
      *end -= length;
    } else if (*end > position) {
      *end = position;
    }
  }
  Changed(kTextDeleted | kByUser, position, bytes, LineCount() - linesBefore);
  return true;
}

// Call this only when text, styles, line starts and selection agree, because the parent may query
// the editor while it handles these messages. It gets the WM_COMMAND first and the detailed
// WM_NOTIFY second.
void CRecordingEditor::Changed(int flags, int position, const std::string& bytes, int lineDelta) {
  if (m_keepUndo) ++m_undoSteps;
  ++m_version;
  m_viewChanged = true;
  InvalidateRect(m_window, nullptr, FALSE);
  if (const HWND parent = GetParent(m_window)) {
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), static_cast<int>(EDN_COMMAND_CHANGE)),
                reinterpret_cast<LPARAM>(m_window));
  }
  SourceEditorNotification record{};
  record.code = EDN_DOCUMENT_CHANGED;
  record.position = position;
  record.changeFlags = flags;
  // The text belongs to the caller's string, so the parent must copy what it wants to keep.
  record.text = bytes.data();
  record.length = static_cast<int32_t>(bytes.size());
  record.lineCountDelta = lineDelta;
  record.line = LineOf(position);
  Notify(record);
}

// Line starts before the position stay; those from the line that holds it are found again.
void CRecordingEditor::RebuildLinesFrom(int position) {
  const int keep = std::max(0, LineOf(std::max(0, position - 1)));
  m_lineStarts.resize(static_cast<size_t>(keep) + 1);
  const int length = Length();
  for (int i = m_lineStarts.back(); i < length; ++i) {
    const char c = m_text[static_cast<size_t>(i)];
    // In "\\r\\n" only the "\\n" ends the line; a "\\r" on its own, also as the last byte, ends
    // one too.
    if (c == '\n' || (c == '\r' && (i + 1 >= length || m_text[static_cast<size_t>(i) + 1] != '\n'))) {
      m_lineStarts.push_back(i + 1);
    }
  }
}

// Positions out of range are clamped. The repaint asked for here is what later sends
// EDN_VIEW_STATE_CHANGED.
void CRecordingEditor::SetSelection(int anchor, int caret) {
  m_anchor = Clamp(anchor);
  m_caret = Clamp(caret);
  m_viewChanged = true;
  InvalidateRect(m_window, nullptr, FALSE);
}

void CRecordingEditor::BringCaretIntoView() {
  const int row = RowOfLine(LineOf(m_caret));
  if (row < m_firstRow) {
    m_firstRow = row;
  } else if (row >= m_firstRow + RowsInView()) {
    // Scrolls just far enough to make the caret's row the last visible one: row 8 with 6 rows in
    // view gives 8 - 6 + 1 = 3. With no rows in view the caret's row becomes the top.
    m_firstRow = row - std::max(1, RowsInView()) + 1;
  }
}

// SendMessage returns only after the parent has handled the message, so the record can live on the
// caller's stack.
void CRecordingEditor::Notify(SourceEditorNotification& record) {
  record.hwndFrom = m_window;
  record.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(m_window));
  if (const HWND parent = GetParent(m_window)) {
    SendMessage(parent, WM_NOTIFY, record.idFrom, reinterpret_cast<LPARAM>(&record));
  }
}

void CRecordingEditor::Notify(UINT code) {
  SourceEditorNotification record{};
  record.code = code;
  Notify(record);
}

void CRecordingEditor::RequestStyling(int first, int last) {
  // A parent that asks for styling again while it handles one of these notifications is ignored,
  // which prevents endless nesting.
  if (m_stylingBusy != 0) return;
  // Both ends are inclusive, so 2 to 5 gives length 4; a negative or too large last means the
  // final byte. For an empty text last becomes -1 and nothing is sent.
  if (last < 0 || last >= Length() - 1) last = Length() - 1;
  if (first < 0 || last < first) return;
  m_stylingBusy = 1;
  SourceEditorNotification request{};
  request.code = EDN_RANGE_STYLING_REQUEST;
  request.position = first;
  request.length = last - first + 1;
  Notify(request);
  SourceEditorNotification done{};
  done.code = EDN_RANGE_STYLING_DONE;
  done.position = first;
  done.length = last - first + 1;
  Notify(done);
  m_stylingBusy = 0;
}

}  // namespace velmora
