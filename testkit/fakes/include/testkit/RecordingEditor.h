// An editor window for the hosts' tests, of the editor's own class "SBX_CSourceEditorWnd": a
// byte text with one 32-bit style cell per byte, its lines, a selection with caret and anchor,
// the read-only flag, the undo switch and a save point, the contiguous text and style buffers,
// and a view of rows (a document line may take several rows, as wrapped lines do). It answers
// the text, selection, undo, view and styling messages as the editor does, takes every other
// message without effect, and records each message on arrival with copies of the texts it
// carries. Like the editor it runs the host's hook from the window's user data first and
// reports to its parent: WM_COMMAND and EDN_DOCUMENT_CHANGED for changes,
// EDN_READ_ONLY_EDIT_TRIED for refused ones, EDN_VIEW_STATE_CHANGED after a paint that follows
// a change of text or selection, and the range styling request. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/msg/window.h"
#include "velmora/SourceEditor.h"

namespace velmora {

class CRecordingEditor {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The texts the message carries (a text parameter, or the bytes of EDM_APPEND_TEXT).
    std::string wText;
    std::string lText;
  };

  // The class under the editor's name; false when it cannot be registered (the real editor's
  // may be there) or removed.
  [[nodiscard]] static bool RegisterWindowClass();
  [[nodiscard]] static bool UnregisterWindowClass();
  // The window's recorder; null for a window of another class.
  static CRecordingEditor* FromWindow(HWND window);

  HWND Handle() const { return m_window; }

  const std::vector<Message>& Messages() const { return m_messages; }
  // The numbers of the editor messages (the EDM_ set, 2000 and up) in arrival order.
  std::vector<UINT> EditorMessages() const;
  // The last record of that message, or null.
  const Message* LastOf(UINT message) const;
  void ClearMessages() { m_messages.clear(); }
  // Off: messages are answered but not kept (for long runs).
  void KeepRecords(bool keep) { m_keepRecords = keep; }

  const std::string& Text() const { return m_text; }
  // The low byte of the style cell of each byte.
  std::string StyleBytes() const;
  const std::vector<uint32_t>& StyleCells() const { return m_styles; }
  // Sets the text and its styles (0) without notifications or undo.
  void Load(const std::string& text);
  int Caret() const { return m_caret; }
  int Anchor() const { return m_anchor; }
  void Select(int anchor, int caret);
  bool ReadOnly() const { return m_readOnly; }
  bool KeepsUndo() const { return m_keepUndo; }
  int UndoSteps() const { return m_undoSteps; }
  int UndoBufferEmptied() const { return m_undoEmptied; }
  bool AtSavePoint() const { return m_savedVersion == m_version; }

  // The view: rows of a document line (1 unless set), rows that fit (the client height in rows
  // of 16 pixels unless set) and the first row shown.
  void SetLineRows(int line, int rows);
  void SetRowsInView(int rows) { m_rowsInView = rows; }
  int RowsInView() const;
  int FirstVisibleRow() const { return m_firstRow; }
  void ScrollToRow(int row);
  int RowOfLine(int line) const;
  int LineOfRow(int row) const;
  int LineCount() const { return static_cast<int>(m_lineStarts.size()); }

 private:
  explicit CRecordingEditor(HWND window);

  static LRESULT EntryProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT OwnProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Record(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleText(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT HandleView(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

  int Length() const { return static_cast<int>(m_text.size()); }
  int LineOf(int position) const;
  int LineStart(int line) const;
  int LineContentEnd(int line) const;
  int Clamp(int position) const;
  // Both refuse a read-only document (and say so); they notify the parent of a change.
  bool Insert(int position, const char* bytes, int length);
  bool Delete(int position, int length);
  void Changed(int flags, int position, const std::string& bytes, int lineDelta);
  void SetSelection(int anchor, int caret);
  void BringCaretIntoView();
  void RebuildLinesFrom(int position);
  void Notify(SourceEditorNotification& record);
  void Notify(UINT code);
  void RequestStyling(int first, int last);

  HWND m_window;
  std::vector<Message> m_messages;
  std::string m_text;
  std::vector<uint32_t> m_styles;
  std::vector<int> m_lineStarts{0};
  int m_caret = 0;
  int m_anchor = 0;
  int m_targetBegin = 0;
  int m_targetLimit = 0;
  bool m_readOnly = false;
  bool m_keepUndo = true;
  int m_undoSteps = 0;
  int m_undoEmptied = 0;
  int m_version = 0;
  int m_savedVersion = 0;
  bool m_viewChanged = false;
  std::map<int, int> m_lineRows;
  int m_rowsInView = -1;
  int m_firstRow = 0;
  int m_stylingBusy = 0;
  bool m_keepRecords = true;
};

}  // namespace velmora
