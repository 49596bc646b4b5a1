// The editor core in a layer window, for tests and pictures, until the component's own window
// exists: a child of the test host window that paints on WM_PAINT with a drawing surface on
// the layer's painter and turns the layer's mouse, focus and size messages into the editor's
// operations. Scroll bars and timers are only recorded (tests tick the editor themselves);
// capture, invalidation and the cursor go through the layer; notifications reach the host
// through the host contract's delivery. UI thread only; the UI platform is started with the
// first editor.
#pragma once

#include <QImage>

#include <vector>

#include "testkit/TestHostWindow.h"
#include "view/editor.h"

namespace velmora {

class CTestEditor : public CSEEditor {
 public:
  static constexpr int kControlId = 21;

  explicit CTestEditor(CTestHostWindow& host, int width = 400, int height = 200);
  ~CTestEditor() override;
  CTestEditor(const CTestEditor&) = delete;
  CTestEditor& operator=(const CTestEditor&) = delete;

  HWND Handle() const { return window.GetHandle(); }
  // Measuring on the test's surface (fixed advances); null goes back to the layer's fonts.
  void MeasureWith(ISESurface* surface);
  // A paint of the area on the surface as the window paints: the paint phases around it, and a
  // repaint of the whole window asked for when the paint was given up.
  void PaintOn(ISESurface& surface, const RECT& area);
  void PaintOn(CSEDC& surface, const RECT& area);
  void PaintAllOn(ISESurface& surface);
  // The window as the layer paints it.
  QImage Grab();
  // The text, as the host would set it, without an undo step.
  void SetText(const char* text);

  // What the window was asked to do.
  struct Bar {
    int maximum = 0;
    int page = 0;
    int position = 0;
  };
  Bar vertical;
  Bar horizontal;
  int scrollBarUpdates = 0;
  // Line counts of ScrollClientArea, which repaints everything as the editor's own does.
  std::vector<int> scrolledBy;
  bool tickTimerOn = false;
  bool idleTimerOn = false;
  // Whether SetIdleTimer may start the idle timer; refused, wrapping runs in full.
  bool idleTimerAllowed = true;
  std::vector<RECT> invalidated;
  bool fullRepaintAsked = false;
  int dragsStarted = 0;
  std::vector<int> cursorsShown;
  POINT caretPlaced{-1, -1};
  // The mouse for the hover notification.
  POINT cursorPoint{0, 0};
  // The editor base's answer for "linestate.draw".
  int lineStateDraw = 1;
  CCopyText clipboard;

  // ---- The window's operations
  void InitialiseOle() override {}
  void SyncVerticalThumb() override { vertical.position = firstRowShown; }
  void SyncHorizontalThumb() override { horizontal.position = horizontalShift; }
  bool UpdateScrollBars(int maximum, int page) override;
  // The clipboard is the record below.
  void CopySelectionToClipboard() override;
  void PasteFromClipboard() override;
  void TakeSelectionOwnership() override {}
  void ReportTextChange() override;
  void ReportFocus(bool focused) override;
  int ControlId() override;
  void DeliverNotification(SourceEditorNotification& notification) override;
  void PutTextOnClipboard(CCopyText& record) override;
  void SetTickTimer(bool on) override;
  bool SetIdleTimer(bool on) override;
  void ChangeMouseCapture(bool on) override;
  bool IsMouseCaptured() override { return captured_; }
  LRESULT DefWndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PlaceCaret() override;
  void ScrollClientArea(int lines) override;
  void ShowMouseCursor(int kind) override;
  void StartTextDrag() override { ++dragsStarted; }
  void AttachWindowSurface(CSEDC& surface) override;
  void InvalidateWindowArea(const RECT& rect) override;
  POINT CursorClientPoint() override { return cursorPoint; }

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);

  ISESurface* measuring_ = nullptr;
  bool captured_ = false;
};

}  // namespace velmora
