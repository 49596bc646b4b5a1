// The host's handle of one editor window. It owns nothing: the view that holds it creates and
// destroys the window. Each method sends its one editor message synchronously (SendMessage,
// so from another thread through the UI bridge) and returns the message's result; the message
// is EDM_ and the method's name in capitals, words joined by '_'.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/ui/msg/window.h"
#include "velmora/SourceEditor.h"
#include "views/StyleSpec.h"

namespace velmora {

// Every method, by how its arguments become wParam and lParam:
//   NONE    no arguments;
//   W       one argument as wParam;
//   TEXT    one text as lParam;
//   FLAG    one flag as wParam, sent as 0 or 1;
//   WL      two arguments (numbers, texts or buffers) as wParam and lParam;
//   W_FLAG  two arguments, the second a flag sent as 0 or 1;
//   FLAG_L  two arguments, the first a flag sent as 0 or 1.
#define VELMORA_EDITOR_PROXY_METHODS(NONE, W, TEXT, FLAG, WL, W_FLAG, FLAG_L) \
  NONE(CompletionsShown, EDM_COMPLETIONS_SHOWN)                               \
  NONE(Clear, EDM_CLEAR)                                                      \
  NONE(ClearAll, EDM_CLEAR_ALL)                                               \
  NONE(EmptyUndoBuffer, EDM_EMPTY_UNDO_BUFFER)                                \
  NONE(ScrollCaret, EDM_SCROLL_CARET)                                         \
  NONE(GetFlatStylePointer, EDM_GET_FLAT_STYLE_POINTER)                       \
  NONE(GetFirstVisibleLine, EDM_GET_FIRST_VISIBLE_LINE)                       \
  NONE(GetLength, EDM_GET_LENGTH)                                             \
  NONE(GetLineCount, EDM_GET_LINE_COUNT)                                      \
  NONE(GetSelectionMax, EDM_GET_SELECTION_MAX)                                \
  NONE(GetSelectionMin, EDM_GET_SELECTION_MIN)                                \
  NONE(GetFlatTextPointer, EDM_GET_FLAT_TEXT_POINTER)                         \
  NONE(GetTextLength, EDM_GET_TEXT_LENGTH)                                    \
  NONE(GetReadOnly, EDM_GET_READ_ONLY)                                        \
  NONE(RestoreCharClasses, EDM_RESTORE_CHAR_CLASSES)                          \
  NONE(DeclareSaved, EDM_DECLARE_SAVED)                                       \
  NONE(CopyDefaultToAllStyles, EDM_COPY_DEFAULT_TO_ALL_STYLES)                \
  NONE(RestoreDefaultStyle, EDM_RESTORE_DEFAULT_STYLE)                        \
  W(CallHintUseOwnStyle, EDM_CALL_HINT_USE_OWN_STYLE)                         \
  W(GetCharAt, EDM_GET_CHAR_AT)                                               \
  W(RowsInView, EDM_ROWS_IN_VIEW)                                             \
  W(RowOfDocLine, EDM_ROW_OF_DOC_LINE)                                        \
  W(LineOfPosition, EDM_LINE_OF_POSITION)                                     \
  W(PositionOfLine, EDM_POSITION_OF_LINE)                                     \
  W(SetAnchorPosition, EDM_SET_ANCHOR_POSITION)                               \
  W(SetCaretPosition, EDM_SET_CARET_POSITION)                                 \
  W(SetCaretColour, EDM_SET_CARET_COLOUR)                                     \
  W(SetCurrentLineColour, EDM_SET_CURRENT_LINE_COLOUR)                        \
  W(SetCurrentLineTranslucency, EDM_SET_CURRENT_LINE_TRANSLUCENCY)            \
  W(SetCaretBlinkInterval, EDM_SET_CARET_BLINK_INTERVAL)                      \
  W(SetCaretThickness, EDM_SET_CARET_THICKNESS)                               \
  W(SetDocumentEncoding, EDM_SET_DOCUMENT_ENCODING)                           \
  W(SetControlCharGlyph, EDM_SET_CONTROL_CHAR_GLYPH)                          \
  W(SetLongLineColour, EDM_SET_LONG_LINE_COLOUR)                              \
  W(SetLongLineColumn, EDM_SET_LONG_LINE_COLUMN)                              \
  W(SetLongLineMarking, EDM_SET_LONG_LINE_MARKING)                            \
  W(SetIndentStep, EDM_SET_INDENT_STEP)                                       \
  W(SetTargetBegin, EDM_SET_TARGET_BEGIN)                                     \
  W(SetTargetLimit, EDM_SET_TARGET_LIMIT)                                     \
  W(SetIndentGuideMode, EDM_SET_INDENT_GUIDE_MODE)                            \
  W(SetScrollableWidth, EDM_SET_SCROLLABLE_WIDTH)                             \
  W(SetSelectionTranslucency, EDM_SET_SELECTION_TRANSLUCENCY)                 \
  W(SetTabColumns, EDM_SET_TAB_COLUMNS)                                       \
  W(SetBlankMarking, EDM_SET_BLANK_MARKING)                                   \
  W(SetLineWrapping, EDM_SET_LINE_WRAPPING)                                   \
  W(SetWrapSigns, EDM_SET_WRAP_SIGNS)                                         \
  W(SetWrapSignPlaces, EDM_SET_WRAP_SIGN_PLACES)                              \
  W(SetContinuationIndent, EDM_SET_CONTINUATION_INDENT)                       \
  TEXT(SetCompletionAcceptors, EDM_SET_COMPLETION_ACCEPTORS)                  \
  TEXT(ReplaceSel, EDM_REPLACE_SEL)                                           \
  TEXT(ClassifyAsBlank, EDM_CLASSIFY_AS_BLANK)                                \
  TEXT(ClassifyAsWord, EDM_CLASSIFY_AS_WORD)                                  \
  FLAG(EnableContextMenu, EDM_ENABLE_CONTEXT_MENU)                            \
  FLAG(SetBackspaceRemovesIndent, EDM_SET_BACKSPACE_REMOVES_INDENT)           \
  FLAG(SetReadOnly, EDM_SET_READ_ONLY)                                        \
  FLAG(SetScrollableWidthGrows, EDM_SET_SCROLLABLE_WIDTH_GROWS)               \
  FLAG(SetCurrentLineHighlight, EDM_SET_CURRENT_LINE_HIGHLIGHT)               \
  FLAG(SetTabAddsIndent, EDM_SET_TAB_ADDS_INDENT)                             \
  FLAG(SetKeepUndo, EDM_SET_KEEP_UNDO)                                        \
  FLAG(SetPaletteMode, EDM_SET_PALETTE_MODE)                                  \
  FLAG(SetIndentWithTabs, EDM_SET_INDENT_WITH_TABS)                           \
  FLAG(SetLineBreakMarking, EDM_SET_LINE_BREAK_MARKING)                       \
  FLAG(SetHorizontalBarShown, EDM_SET_HORIZONTAL_BAR_SHOWN)                   \
  FLAG(SetVerticalBarShown, EDM_SET_VERTICAL_BAR_SHOWN)                       \
  WL(RequestStyling, EDM_REQUEST_STYLING)                                     \
  WL(GetLine, EDM_GET_LINE)                                                   \
  WL(SetIndicatorColour, EDM_SET_INDICATOR_COLOUR)                            \
  WL(SetIndicatorLook, EDM_SET_INDICATOR_LOOK)                                \
  WL(SetMarginMarkerMask, EDM_SET_MARGIN_MARKER_MASK)                         \
  WL(SetMarginKind, EDM_SET_MARGIN_KIND)                                      \
  WL(SetMarginPixels, EDM_SET_MARGIN_PIXELS)                                  \
  WL(SetMarkerSymbol, EDM_SET_MARKER_SYMBOL)                                  \
  WL(SetMarkerTranslucency, EDM_SET_MARKER_TRANSLUCENCY)                      \
  WL(SetMarkerFill, EDM_SET_MARKER_FILL)                                      \
  WL(SetMarkerInk, EDM_SET_MARKER_INK)                                        \
  WL(SetProperty, EDM_SET_PROPERTY)                                           \
  WL(SetSel, EDM_SET_SEL)                                                     \
  WL(OverwriteTarget, EDM_OVERWRITE_TARGET)                                   \
  WL(SetStyleFillColour, EDM_SET_STYLE_FILL_COLOUR)                           \
  WL(SetStyleCharset, EDM_SET_STYLE_CHARSET)                                  \
  WL(SetStyleFaceName, EDM_SET_STYLE_FACE_NAME)                               \
  WL(SetStyleTextColour, EDM_SET_STYLE_TEXT_COLOUR)                           \
  WL(SetStylePointSize, EDM_SET_STYLE_POINT_SIZE)                             \
  W_FLAG(SetIndicatorBehindText, EDM_SET_INDICATOR_BEHIND_TEXT)               \
  W_FLAG(SetMarginClickable, EDM_SET_MARGIN_CLICKABLE)                        \
  W_FLAG(SetStyleIsBold, EDM_SET_STYLE_IS_BOLD)                               \
  W_FLAG(SetStyleIsLink, EDM_SET_STYLE_IS_LINK)                               \
  W_FLAG(SetStyleIsItalic, EDM_SET_STYLE_IS_ITALIC)                           \
  W_FLAG(SetStyleIsUnderlined, EDM_SET_STYLE_IS_UNDERLINED)                   \
  W_FLAG(SetStyleIsShown, EDM_SET_STYLE_IS_SHOWN)                             \
  FLAG_L(SetSelectionFillColour, EDM_SET_SELECTION_FILL_COLOUR)               \
  FLAG_L(SetSelectionTextColour, EDM_SET_SELECTION_TEXT_COLOUR)               \
  FLAG_L(SetBlankFillColour, EDM_SET_BLANK_FILL_COLOUR)                       \
  FLAG_L(SetBlankMarkColour, EDM_SET_BLANK_MARK_COLOUR)

class CSourceEditorProxy {
 public:
  explicit CSourceEditorProxy(HWND window = nullptr) : m_window(window) {}

  HWND GetSafeHwnd() const { return m_window; }
  void Attach(HWND window) { m_window = window; }
  HWND Detach();

#define VELMORA_PROXY_NONE(method, message) \
  LRESULT method() const { return Send(message, 0, 0); }
#define VELMORA_PROXY_W(method, message) \
  LRESULT method(intptr_t value) const { return Send(message, Param(value), 0); }
#define VELMORA_PROXY_TEXT(method, message) \
  LRESULT method(const char* text) const { return Send(message, 0, Param(text)); }
#define VELMORA_PROXY_FLAG(method, message) \
  LRESULT method(intptr_t flag) const { return Send(message, flag != 0 ? 1 : 0, 0); }
#define VELMORA_PROXY_WL(method, message)              \
  template <class A, class B>                          \
  LRESULT method(A first, B second) const {            \
    return Send(message, Param(first), Param(second)); \
  }
#define VELMORA_PROXY_W_FLAG(method, message)              \
  LRESULT method(intptr_t value, intptr_t flag) const {    \
    return Send(message, Param(value), flag != 0 ? 1 : 0); \
  }
#define VELMORA_PROXY_FLAG_L(method, message)              \
  LRESULT method(intptr_t flag, intptr_t value) const {    \
    return Send(message, flag != 0 ? 1 : 0, Param(value)); \
  }
  VELMORA_EDITOR_PROXY_METHODS(VELMORA_PROXY_NONE, VELMORA_PROXY_W, VELMORA_PROXY_TEXT, VELMORA_PROXY_FLAG,
                               VELMORA_PROXY_WL, VELMORA_PROXY_W_FLAG, VELMORA_PROXY_FLAG_L)
#undef VELMORA_PROXY_NONE
#undef VELMORA_PROXY_W
#undef VELMORA_PROXY_TEXT
#undef VELMORA_PROXY_FLAG
#undef VELMORA_PROXY_WL
#undef VELMORA_PROXY_W_FLAG
#undef VELMORA_PROXY_FLAG_L

  // EDM_APPEND_TEXT of length bytes; -1 is the whole NUL-terminated text.
  LRESULT AppendText(const char* text, intptr_t length = -1) const;
  // The line without its line end; empty for an empty line or one the editor does not have.
  std::string GetLineString(intptr_t line) const;

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessage(m_window, message, wParam, lParam);
  }
  // Numbers keep their sign in the 64-bit parameters, which the editor reads as 32-bit ones.
  template <class T>
  static intptr_t Param(T value) {
    if constexpr (std::is_null_pointer_v<T>) {
      return 0;
    } else if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<intptr_t>(value);
    } else {
      return static_cast<intptr_t>(value);
    }
  }

  HWND m_window;
};

// Sends the fields the record's flags mark, in this order: face name, size, bold, underline,
// italic, text colour, fill colour, hot spot, and visibility (shown unless invisible).
// Strike-out, mark and alpha are never sent.
void ApplyStyleRecord(const CSourceEditorProxy& editor, int style, const STYLESPEC& spec);
// The marker's ink (fore), fill (back) and translucency (alpha), each when its flag is set.
void ApplyMarkerRecord(const CSourceEditorProxy& editor, int marker, const STYLESPEC& spec);

}  // namespace velmora
