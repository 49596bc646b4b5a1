// The editor window: the class "SBX_CSourceEditorWnd" a host creates by name, the object that
// lives inside each such window, and the chain every message passes: the host's hook, the
// object layer, the window-message layer below, the editor base and the editor core. The
// window turns the layer's messages (keys and characters, input method, mouse and wheel,
// timers, scroll bars, focus, painting, the edit-control messages) into calls of the editor
// and supplies the editor's platform side: scroll bars, timers, capture, notifications,
// clipboard and drag and drop. UI thread only; see FastCallEntry for direct calls.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/ui/msg/clipboard.h"
#include "platform/ui/msg/window.h"
#include "view/sourceeditorbase.h"

namespace velmora {

// The component's start-up and shut-down, run by the loader when libScribex.so is loaded and
// freed (and by tests that link the window directly).
class CSEEditorApp {
 public:
  // Registers the three window classes; start-up succeeds whether or not they register.
  static void InitInstance();
  static void ExitInstance();
};

// The registered number of "QZWM_QUERYINTERFACE", relayed to the parent unchanged.
UINT QueryInterfaceMessage();
// The process-wide flag EDM_KEEP_IME_COMPOSITION_ONCE sets: the next left click is swallowed.
bool KeepImeCompositionOnce();
// Reads and clears it.
bool TakeKeepImeCompositionOnce();

// The registered procedure: the host's hook, then SourceEditorObjectWndProc.
LRESULT SourceEditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The object layer, also the hook's default procedure: makes the object on WM_CREATE (-1 when
// it cannot be made), deletes it on WM_NCDESTROY; without an object, DefWindowProc.
LRESULT SourceEditorObjectWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What EDM_GET_FAST_CALL_ENTRY hands out; the object is EDM_GET_FAST_CALL_OBJECT's answer.
using SourceEditorFastCall = LRESULT (*)(void* object, UINT message, WPARAM wParam, LPARAM lParam);

class CSourceEditorWnd : public CSourceEditorBase, private IDropTarget {
 public:
  explicit CSourceEditorWnd(HWND window);
  ~CSourceEditorWnd() override;

  [[nodiscard]] static bool RegisterWindowClasses();
  static void UnregisterWindowClasses();
  // Enters the window-message layer at once, without the hook. Only on the window's thread:
  // from another thread it reports an assertion and answers 0 without acting (SendMessage
  // from other threads goes through the UI bridge instead).
  static LRESULT FastCallEntry(void* object, UINT message, WPARAM wParam, LPARAM lParam);

  virtual int ApplyScrollInfo(int bar, const SCROLLINFO& info, bool redraw);
  virtual bool QueryScrollInfo(int bar, SCROLLINFO& info);

  // ---- The editor's platform operations
  void InitialiseOle() override;
  void WindDown() override;
  void ScrollClientArea(int lines) override;
  void PlaceCaret() override;
  void SyncVerticalThumb() override;
  void SyncHorizontalThumb() override;
  bool UpdateScrollBars(int maximum, int page) override;
  void CopySelectionToClipboard() override;
  bool ClipboardHasText() override;
  void PasteFromClipboard() override;
  void TakeSelectionOwnership() override {}
  void ReportTextChange() override;
  void ReportFocus(bool focused) override;
  int ControlId() override;
  void DeliverNotification(SourceEditorNotification& notification) override;
  void PutTextOnClipboard(CCopyText& record) override;
  bool BeyondDragDistance(POINT from, POINT to) override;
  void StartTextDrag() override;
  void SetTickTimer(bool on) override;
  bool SetIdleTimer(bool on) override;
  void ChangeMouseCapture(bool on) override;
  bool IsMouseCaptured() override { return mouseCaptured_ != 0; }
  bool PaintCovers(const RECT& rect) override;
  bool AcceptsCodePage(int codePage) override;
  LRESULT DefWndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The window-message layer; what it does not take goes on to the editor base.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  static UINT TranslateEditMessage(UINT message);
  static int EditorKeyCode(int virtualKey);
  // DROPEFFECT_COPY with Ctrl; DROPEFFECT_MOVE when this window is the drag's source or with
  // Alt; else DROPEFFECT_COPY.
  DWORD ChooseDropEffect(DWORD keyState) const;

  // The rectangle the input method places its candidates at (the system caret's stand-in).
  int SystemCaretWidth() const { return caretWidth_; }
  int SystemCaretHeight() const { return caretHeight_; }

 private:
  // ---- Drop target
  [[nodiscard]] HRESULT DragEnter(const IDataSource& data, DWORD keyState, POINT point,
                                  DWORD* effect) override;
  [[nodiscard]] HRESULT DragOver(DWORD keyState, POINT point, DWORD* effect) override;
  [[nodiscard]] HRESULT DragLeave() override;
  [[nodiscard]] HRESULT Drop(const IDataSource& data, DWORD keyState, POINT point, DWORD* effect) override;

  LRESULT OnCreate();
  LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnChar(WPARAM wParam);
  LRESULT OnUniChar(WPARAM wParam);
  LRESULT OnImeComposition(WPARAM wParam, LPARAM lParam);
  void OnImeStartComposition();
  // The caret's style at its zoomed size.
  COMPOSITIONFONT CaretStyleFont();
  void OnImeEndComposition();
  void AddKeyboardChar(BYTE lead, BYTE trail);
  // Types one character given as a code point, in the document's encoding.
  void TypeCodePoint(char32_t codePoint);
  LRESULT OnButtonDown(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
  LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM id);
  LRESULT OnIdle(WPARAM start, LPARAM fromTimer);
  void OnVScroll(WPARAM wParam);
  void OnHScroll(WPARAM wParam);
  LRESULT OnPaint(WPARAM wParam);
  void PaintAll(HDC context);
  bool MatchesWindowDC(HDC context) const;
  void RepaintAll();
  LRESULT OnSetSel(WPARAM wParam, LPARAM lParam);
  LRESULT OnExSetSel(LPARAM lParam);
  void ShowSystemCaret();
  void RemoveSystemCaret();
  bool CaretNeedsResize() const;
  void SetScrollBarPosition(int bar, int position);
  // Range 0..maximum and the page, when they differ from the bar's; whether they did.
  bool ApplyRangeIfChanged(int bar, int maximum, int page);
  void ReadWheelLines();
  // The code page characters are typed and pasted in when the document is not UTF-8: that of
  // the default style's character set, else the document's.
  int TextCodePage();
  // UTF-16 text up to its first NUL, in the document's encoding.
  std::string FromWide(const std::u16string& units);
  std::u16string ToWide(const char* bytes, int length);
  void InsertPasted(std::string text, bool column, bool line, int position);
  HWND Handle() const { return window.GetHandle(); }

  int caretWidth_ = 0;
  int caretHeight_ = 0;
  int keysUnicode_ = 0;
  bool keyConsumed_ = false;
  int mouseCaptured_ = 0;
  UINT wheelLines_ = 0;
  int wheelAccumulator_ = 0;
  int dropAcceptable_ = 0;
  UINT columnSelectFormat_ = 0;
  UINT lineSelectFormat_ = 0;
  // The first half of a surrogate pair typed as two WM_CHARs.
  char16_t pendingHighSurrogate_ = 0;
  bool dropRegistered_ = false;
};

}  // namespace velmora
