// The view core of an editor window: everything the window shows and edits except the text
// itself. It holds one reference to its document and follows every change of it; it lays out,
// wraps, scrolls, folds and paints the text, and keeps the caret, the selection and the mouse.
// It knows nothing of the platform window: the virtual operations (in the order of the
// component's table) are where the editor base adds its pop-ups and the window supplies
// scroll bars, timers, capture, clipboard, drag and drop and the channel to the host.
//
// The fields are the editor's state and are read and written directly by the operations of
// the message set, the key map and the editing operations that build on this class. The
// implementation is split into editor*.cpp files by topic: core, layout, scrolling, painting,
// folding, selection and mouse.
#pragma once

#include <memory>

#include "model/document.h"
#include "velmora/SourceEditor.h"
#include "view/contractionstate.h"
#include "view/gdiclass.h"
#include "view/linelayout.h"
#include "view/positioncache.h"
#include "view/viewstyle.h"

namespace velmora {

// Selection shapes of the selectionShape field.
constexpr int SE_SEL_STREAM = 1;
constexpr int SE_SEL_RECTANGLE = 2;
constexpr int SE_SEL_LINES = 3;

// Line wrapping modes.
constexpr int SE_WRAP_NONE = 0;
constexpr int SE_WRAP_WORD = 1;
constexpr int SE_WRAP_CHAR = 2;

// Wrap sign flags, and their place flags.
constexpr int SE_WRAP_SIGN_END = 1;
constexpr int SE_WRAP_SIGN_START = 2;

// Caret and reveal policy bits.
constexpr int SE_POLICY_ZONE = 0x01;
constexpr int SE_POLICY_STRICT = 0x04;
constexpr int SE_POLICY_EVEN = 0x08;
constexpr int SE_POLICY_JUMP = 0x10;

// Paint phases.
constexpr int SE_PAINT_IDLE = 0;
constexpr int SE_PAINT_RUNNING = 1;
constexpr int SE_PAINT_ABANDONED = 2;

// The fixed background of the two highlighted lines (red 100, green 160, blue 255).
constexpr COLORREF SE_HIGHLIGHT_LINE_FILL = 0xFFA064;
// Markers 13 and 14 also set the highlighted-line slots.
constexpr int SE_HIGHLIGHT_MARKER_1 = 13;
constexpr int SE_HIGHLIGHT_MARKER_2 = 14;

// Marker masks: the seven fold markers 25 to 31, and all the others.
constexpr unsigned SE_FOLD_MARKERS = 0xFE000000u;
constexpr unsigned SE_NON_FOLD_MARKERS = 0x01FFFFFFu;

// Hover delays at or above this mean never.
constexpr int SE_HOVER_NEVER = 10000000;

// Cursor kinds the mouse handling shows (CSEWindow::SetCursor).
constexpr int SE_CURSOR_TEXT = 1;
constexpr int SE_CURSOR_ARROW = 2;
constexpr int SE_CURSOR_MARGIN = 7;
constexpr int SE_CURSOR_HAND = 8;

// Printing's colour mode 1: the lightness inverted, keeping the hue; black becomes white.
COLORREF FlipLightness(COLORREF colour);

// Copied text for the clipboard and for a drag from the window.
class CCopyText {
 public:
  // Takes a copy of length bytes of text (its closing NUL included); an allocation failure
  // leaves the record empty.
  void Set(const char* text, int length, int codePage, int characterSet, bool rectangular, bool lines);
  void Clear();
  bool Empty() const { return length == 0; }

  std::unique_ptr<char[]> text;
  // Bytes with the closing NUL; 0 without a text.
  int length = 0;
  int rectangular = 0;
  int lines = 0;
  int codePage = 0;
  int characterSet = 0;
};

struct CCaretState {
  // Shown (the window has the focus), in the visible phase of its blink, the blink in ms.
  int active = 0;
  int on = 0;
  int period = 500;
};

struct CTickTimerState {
  int ticking = 0;
  int countdown = 0;
  int id = 0;
};

struct CIdleState {
  int running = 0;
  int id = 0;
};

// The key map: key codes with their modifier bits (1 Shift, 2 Ctrl, 4 Alt) bound to
// messages. The constructor makes the default map.
class CKeyBindingTable {
 public:
  struct Binding {
    int key;
    int keyFlags;
    int message;
  };
  static constexpr int kGrowth = 32;

  CKeyBindingTable();
  CKeyBindingTable(const CKeyBindingTable&) = delete;
  CKeyBindingTable& operator=(const CKeyBindingTable&) = delete;

  // Replaces the message of an existing binding or appends one; a binding that cannot be
  // stored is dropped.
  void BindKey(int key, int keyFlags, int message);
  // The bound message, 0 for none; key and flags must match exactly.
  int Find(int key, int keyFlags) const;
  void Clear();
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  const Binding& At(int index) const { return bindings_[index]; }

 private:
  std::unique_ptr<Binding[]> bindings_;
  int count_ = 0;
  int capacity_ = 0;
};

class CSEEditor;

// Walks the current selection line by line: the piece of a stream, rectangle or line
// selection on each line.
class CSelectionLines {
 public:
  CSelectionLines(CSEEditor& editor, bool forwards = true);
  void Reset();
  // The piece on the line; start and end -1 outside the selection's lines.
  void SetAt(int line);
  // The piece of the current line, then on to the next; whether the piece was valid.
  bool Iterate();

  int firstLine;
  int lastLine;
  int start = -1;
  int end = -1;

 private:
  CSEEditor& editor_;
  int line_ = 0;
  bool forwards_;
  int selStart_;
  int selEnd_;
  int leftX_;
  int rightX_;
};

class CSEEditor : public CSEDocWatcher {
 public:
  CSEEditor();
  ~CSEEditor() override;
  CSEEditor(const CSEEditor&) = delete;
  CSEEditor& operator=(const CSEEditor&) = delete;

  // ---- The virtual operations, in the component's order. Those marked "window" the window
  // supplies; the editor base extends some.

  // Document watcher.
  void ReadOnlyEditAttempted(CSEDocument* document, int userValue) override;
  void SavePointChanged(CSEDocument* document, int userValue, bool reachedSavePoint) override;
  void DocumentChanged(CSEDocument* document, CDocChange change, int userValue) override;
  void DocumentDeleting(CSEDocument* document, int userValue) override;
  void StylingNeeded(CSEDocument* document, int userValue, int position) override;

  virtual void InitialiseOle() = 0;
  // Idle timer off and the modes ended; the window extends it.
  virtual void WindDown();
  virtual void EnterPaletteColours(CSEPalette& palette, bool allocate);
  virtual RECT ClientRectangle();
  // Repaints everything; the window scrolls the pixels instead.
  virtual void ScrollClientArea(int lines);
  // The window moves its caret to the caret's point.
  virtual void PlaceCaret();
  virtual void SyncVerticalThumb() = 0;
  virtual void SyncHorizontalThumb() = 0;
  // Range and page of the bars; whether one changed.
  virtual bool UpdateScrollBars(int maximum, int page) = 0;
  virtual void ScrollBarsChanged();
  virtual void ClientSizeChanged(int width, int height);
  virtual void InsertTypedBytes(const char* bytes, int length, bool doubleByteChar);
  virtual void CopySelectionToClipboard() = 0;
  virtual void CopyLineOrSelection();
  virtual bool ClipboardHasText();
  virtual void PasteFromClipboard() = 0;
  virtual void TakeSelectionOwnership() = 0;
  virtual void ReportTextChange() = 0;
  virtual void ReportFocus(bool focused);
  virtual int ControlId();
  virtual void DeliverNotification(SourceEditorNotification& notification) = 0;
  virtual void HandleStylingDue(int position);
  virtual void ReportDoubleClick(POINT point, bool shift, bool ctrl, bool alt);
  virtual void EndModes();
  virtual int ExecuteKeyMessage(UINT message);
  virtual int UnboundKey(int key, int keyFlags);
  virtual void PutTextOnClipboard(CCopyText& record) = 0;
  virtual void ShowMouseCursor(int kind);
  virtual bool BeyondDragDistance(POINT from, POINT to);
  virtual void StartTextDrag();
  virtual void PointerPress(POINT point, int time, bool doubleClick, bool shift, bool ctrl, bool alt);
  // The 100 ms step: autoscroll while captured, caret blink, scroll width, hover.
  virtual void TimerTick();
  // One step of background wrapping; whether work remains.
  virtual bool Idle();
  virtual void SetTickTimer(bool on) = 0;
  // Whether an idle timer now runs; none here.
  virtual bool SetIdleTimer(bool on);
  virtual void ChangeMouseCapture(bool on) = 0;
  virtual bool IsMouseCaptured() = 0;
  virtual bool PaintCovers(const RECT& rect);
  virtual bool AcceptsCodePage(int codePage);
  virtual LRESULT DefWndProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The dispatcher of the message set; recording first, unhandled numbers to DefWndProc.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

  // ---- Seams of this platform (not in the component's table)

  // A measuring surface on the window: by default one like the screen. Tests give a surface
  // of fixed advances; leaving the surface unattached means none can be had.
  virtual void AttachWindowSurface(CSEDC& surface);
  // Schedules a repaint of a client rectangle (with erase).
  virtual void InvalidateWindowArea(const RECT& rect);
  // The mouse in client coordinates, for the hover notification.
  virtual POINT CursorClientPoint();

  // ---- Core (document, changes, notifications, timers, recording)

  // Switches to the document (a new empty one for null), keeping the old one's other holders.
  void BindDocument(CSEDocument* document);
  CSEDocument& Document() const { return *boundDoc; }
  void SetFocusFlag(bool focused);
  // The highlighted-line slots of markers 13 and 14.
  void NoteMarkerPlaced(int line, int marker);
  void NoteMarkerCleared(int line, int marker);
  void NoteMarkerClearedEverywhere(int marker);
  void SetHighlightLine(int line) { highlightLine1 = line; }
  void ClearHighlightLine() { highlightLine1 = -1; }
  void RestartDwell(bool on);
  void ReportMacroStep(UINT message, WPARAM wParam, LPARAM lParam);
  static bool IsRecordableMessage(UINT message);
  // A zero-filled record with the code, through slot 26.
  void Notify(UINT code);
  void Notify(SourceEditorNotification& notification);

  // ---- Folding display

  void FlipFold(int line);
  // Walks the subordinate lines of a header, showing them when expanding; leaves line after
  // the header's last subordinate line.
  void ExpandChildren(int& line, bool expand);
  // Toggles a fold header under a fold margin, or tells the host of a sensitive margin's
  // press; the margin pressed, -1 for none.
  int ReportMarginPress(POINT point, bool shift, bool ctrl, bool alt);
  int StoreFoldLevel(int line, int level);
  void UnhideLineRange(int first, int last);
  // Line 0 is never hidden.
  void HideLineRange(int first, int last);
  void SetFoldOpen(int line, bool open);

  // ---- Line layout and wrapping

  void BuildLineLayout(int line, CSEDC& surface, CViewStyle& style, CLineLayout* layout, int width);
  // The lent layout of the line; hold it in a CLineLayoutLease.
  CLineLayout* LayoutForLine(int line);
  CLineLayoutLease LeaseLayout(int line) { return CLineLayoutLease(layoutStore, LayoutForLine(line)); }
  bool WrapPendingLines(bool full, int priorityLine);
  void MarkLinesForWrap(int first, int last);
  bool WrapDocumentLine(CSEDC& surface, int line);
  void NoteTextChangeForLayout(const CDocChange& change);
  int RowCountOfLine(int line);
  // The start or end of the display line holding the position.
  int DisplayLineEdge(int position, bool start);
  int MeasureStyledText(int style, const char* text);
  bool IsUtf8Document() const;
  void SetLineWrapping(int mode);
  void SetWrapSigns(int flags);
  void SetWrapSignPlaces(int flags);
  void SetContinuationIndent(int indent);
  // The wrap width the text area gives: client width less the margin columns and the right
  // margin.
  int TextWidth();

  // ---- Scrolling and geometry

  RECT TextAreaRect();
  int CountWholeRows(bool partial);
  int PageLines();
  int MaxFirstRow();
  void SetFirstLine(int row);
  void ScrollToLine(int row, bool moveThumb);
  void ScrollToX(int x);
  void ResetScrollBars();
  POINT ClientPointOf(int position);
  int PositionAtPoint(POINT point);
  int PositionAtPointStrict(POINT point);
  int LineAtPoint(POINT point);
  int RowOfPosition(int position);
  // x of a position in the text area's own coordinates, the horizontal offset included.
  int ColumnX(int position);
  // The character boundary nearest x (as ColumnX counts it) on the line's first display line,
  // never past the line's content end.
  int PositionAtX(int line, int x);
  void BringCaretIntoView(bool useMargins, bool vertical, bool horizontal);
  void RevealLine(int line, bool enforcePolicy);
  int LineScroll(int columns, int lines);
  void SetHorizontalShift(int x);
  // A width below 1 is refused.
  void SetScrollableWidth(int width);
  void SetStopAtLastLine(bool stop);
  void SetHorizontalBarShown(bool shown);
  void SetVerticalBarShown(bool shown);
  void SetZoom(int points);

  // ---- Painting and invalidation

  void Paint(CSEDC& surface, const RECT& area);
  void DrawRow(CSEDC& surface, CViewStyle& style, int line, int row, int xStart, const RECT& rowRect,
               CLineLayout& layout, int subLine);
  void PaintMargins(CSEDC& surface, const RECT& area);
  void PreparePatternSurfaces(CSEDC& windowSurface);
  void ReleaseSurfaces();
  void EnsureStyleMetrics();
  // A measuring surface on the window in the document's encoding; check IsReady().
  void WindowSurface(CSEDC& surface);
  void Redraw();
  void RepaintMargins(int line);
  void InvalidatePositions(int start, int end);
  RECT RowsRectOfRange(int start, int end);
  void InvalidateClientRect(const RECT& rect);
  void ResetStyleMetrics();
  void ResetStylesAndRepaint();
  bool GiveUpPaint();
  void GuardPaintRange(int start, int end);
  bool MarginPaintCovered();
  COLORREF SelectionColour() const;
  void ResetCaretBlink();
  void StopCaret();
  void RepaintCaret();
  void SetBackgroundsFirst(bool first);
  void SetCaretThickness(int width);
  void SetCaretShape(int shape);
  void SetCaretColour(COLORREF colour);
  void SetCaretLineShown(bool shown);
  void SetCaretLineColour(COLORREF colour);
  void SetCaretLineAlpha(int alpha);
  void SetLongLineColumn(int column);
  void SetLongLineMode(int mode);
  void SetLongLineColour(COLORREF colour);
  void HideSelection(bool hide);

  // ---- Selection and caret

  void SetSelection(int caret, int anchorPosition);
  void MoveCaretKeepAnchor(int position);
  void CollapseSelection(int position);
  int SelectionMin() const { return caretPos < anchor ? caretPos : anchor; }
  int SelectionMax() const { return caretPos > anchor ? caretPos : anchor; }
  bool SelectionEmpty() const { return caretPos == anchor; }
  void RepaintSelectionChange(int newCaret, int newAnchor, bool whole);
  void UpdateColumnBounds();
  void SelectAll();
  void SelectLines(int currentLine, int anchorLine);
  int CompareWithSelection(int position);
  bool PointHitsSelection(POINT point);
  bool RangeHasProtectedStyle(int a, int b);
  bool SelectionHasProtectedStyle();
  int SnapPosition(int position, int direction, bool checkLineEnd = true);
  int VisiblePosition(int position, int direction);
  // mode 0 collapses (unless extending), 1 extends as a stream, 2 as a rectangle.
  void MoveCaretTo(int position, int mode, bool makeVisible);
  void RememberCaretX();
  void MoveVertically(int direction, int mode);
  void CaretPageStep(int direction, int mode, bool stuttered);
  void MoveParagraph(int direction, int mode);
  void KeepCaretInView(bool makeVisible);
  void GoToLine(int line, bool centre);

  // ---- Editing operations (editoredit.cpp)

  void InsertTypedChar(char byte);
  void InsertLineEnd();
  void DeleteBack(bool mayDeleteLineEnd);
  void DeleteForward();
  void Clear();
  void ClearSelection();
  void ClearAll();
  void WipeStyling();
  void TabIndent(bool forwards);
  void Cut();
  void FillCopyText(CCopyText& record, bool caretLineWhenEmpty);
  void CopySpanToClipboard(int start, int end);
  void CopyGivenText(int length, const char* text);
  void Undo();
  void Redo();
  void DuplicateSelection(bool wholeCaretLine);
  void SwapWithPreviousLine();
  void ConvertSelectedTextCase(bool upper);
  void InsertColumnText(int position, const char* text, int length);
  void DropText(int position, const char* text, bool moving, bool rectangular);
  // The line end of the document's mode: CR LF, CR or LF.
  const char* LineEndText() const;

  // ---- Search, target and braces (editorsearch.cpp)

  int SearchSpan(int flags, SourceEditorFindRecord& record);
  void AnchorFindAtSelection() { findAnchor = SelectionMin(); }
  int FindFromAnchor(UINT message, int flags, const char* text);
  int FindWithinTarget(const char* text, int length);
  int OverwriteTarget(bool substitute, const char* text, int length);
  void JoinTargetLines();
  void SplitTargetLines(int pixelWidth);
  void ShowBracePair(int first, int second, int style);

  // ---- Key map (editorkeys.cpp)

  LRESULT KeyPressed(int key, bool shift, bool ctrl, bool alt, bool& consumed);

  // ---- Printing (editorprint.cpp)

  int RenderPrintRange(bool draw, const SourceEditorFormatRange* record);

  // ---- Mouse

  void PointerMove(POINT point);
  void PointerRelease(POINT point, int time, bool ctrl);
  void SetDropMark(int position);
  void SetActiveHotspot(const POINT* point);
  bool PositionIsHotspot(int position);
  int MarginAt(POINT point);
  int MarginCursor(POINT point);

  // ---- State (see the class comment)

  CSEWindow window;
  int ownControlId = 0;
  int styleMetricsFresh = 0;
  CViewStyle viewSettings;
  CSEPalette palette;
  int printZoom = 0;
  int printColourHandling = 0;
  int printWrapping = 1;
  int pointerShape = -1;
  int controlCharGlyph = 0;
  int hasFocus = 0;
  int concealSelection = 0;
  int overtype = 0;
  int status = 0;
  int pressCapturesMouse = 1;
  int offscreenDrawing = 1;
  int backgroundsFirst = 1;
  int highlightLine1 = -1;
  int highlightLine2 = -1;
  int horizontalShift = 0;
  int horizontalBarShown = 1;
  int scrollableWidth = 2000;
  int scrollableWidthGrows = 0;
  int widestLineDrawn = 0;
  int verticalBarShown = 1;
  int stopAtLastLine = 1;
  int keepCaretX = 0;
  // The off-screen line, margin, fold pattern, guide and highlighted guide surfaces.
  CSEDC lineSurface;
  CSEDC marginSurface;
  CSEDC patternSurface;
  CSEDC guideSurface;
  CSEDC litGuideSurface;
  CLineLayoutCache layoutStore;
  CPositionCache positionCache;
  CCaretState caret;
  CTickTimerState tickTimer;
  // The second counts mouse moves between selection updates while captured.
  int scrollThrottle[3] = {0, 0, 0};
  CIdleState idleState;
  int lastPressTime = 0;
  int hoverDelay = SE_HOVER_NEVER;
  int hoverCountdown = SE_HOVER_NEVER;
  int hoverActive = 0;
  POINT mouseSeenAt{0, 0};
  int dragLeftWindow = 0;
  // What a captured drag extends: 0 characters, 1 words, 2 lines.
  int mouseSelectUnit = 0;
  // 0 none, 1 pressed on the selection, 2 dragging from this window.
  int dragPhase = 0;
  int dropMarkPos = -1;
  int lastDropMarkPos = -1;
  int rememberedCaretX = 0;
  int marginAnchorLine = 0;
  int extendOriginPos = 0;
  int caretPos = 0;
  int anchor = 0;
  int targetBegin = 0;
  int targetLimit = 0;
  int findOptions = 0;
  int firstRowShown = 0;
  int firstRowPos = 0;
  int lengthHint = -1;
  int viewStatePending = 1;
  int braces[2] = {-1, -1};
  int bracePairStyle = 3;
  int litGuideColumn = 0;
  int longLineColumn = 0;
  int paintPhase = SE_PAINT_IDLE;
  RECT paintRect{0, 0, 0, 0};
  int paintCoversText = 0;
  int changeReportMask = 0xFFFF;
  CCopyText drag;
  int selectionShape = SE_SEL_STREAM;
  int extendOnMove = 0;
  int anchorColumnX = 0;
  int caretColumnX = 0;
  int usePrimarySelColour = 1;
  int caretRuleX = SE_POLICY_ZONE | SE_POLICY_EVEN;
  int caretZoneX = 50;
  int caretRuleY = SE_POLICY_EVEN;
  int caretZoneY = 0;
  int revealRule = 0;
  int revealZone = 0;
  int findAnchor = 0;
  int recording = 0;
  CContractionState rowMap;
  int liveLinkFrom = -1;
  int liveLinkTo = -1;
  int lineWrapping = SE_WRAP_NONE;
  int wrapPixelWidth = SE_NO_WRAP;
  int pendingWrapFirst = SE_NO_WRAP;
  int pendingWrapLast = SE_NO_WRAP;
  int wrapSigns = 0;
  int wrapSignPlaces = 0;
  int continuationIndent = 0;
  int effectiveContinuationIndent = 0;
  int pasteUnifiesBreaks = 1;
  CSEDocument* boundDoc = nullptr;
  CKeyBindingTable keyMap;

 private:
  // Painting helpers (editorpaint.cpp, editorrow.cpp, editormargins.cpp).
  void DrawCaret(CSEDC& surface, CLineLayout& layout, int subLine, int offset, int caretPosition, int xStart,
                 const RECT& rowRect);
  void PaintBelowLastLine(CSEDC& surface, const RECT& client, int xStart);
  COLORREF SegmentBackground(const CLineLayout& layout, bool inSelection, bool inHotspot, int style,
                             int index, bool hasOverride, COLORREF override) const;
  void DrawLineEnd(CSEDC& surface, CLineLayout& layout, int line, int subLine, int xStart,
                   const RECT& rowRect, bool hasOverride, COLORREF override);
  void DrawLineIndicators(CSEDC& surface, CLineLayout& layout, int line, int subLine, int xStart,
                          const RECT& rowRect, bool under);
  void DrawTabMark(CSEDC& surface, const RECT& rect, int y);
  void DrawControlCharBox(CSEDC& surface, const RECT& rect, const char* text, COLORREF background,
                          COLORREF foreground, bool twoPhase);
  void DrawWrapArrow(CSEDC& surface, const RECT& cell, bool endArrow, COLORREF colour);
  void DrawFoldEllipsis(CSEDC& surface, const RECT& cell, COLORREF background, bool twoPhase);
  void DrawGuideSegment(CSEDC& surface, int row, int lineHeight, int x, const RECT& rect, bool highlight);
  void DrawBlockCaretChars(CSEDC& surface, CLineLayout& layout, int subLine, int offset, int caretPosition,
                           int xStart, const RECT& rowRect);
  void FillTranslucentRect(CSEDC& surface, const RECT& rect, COLORREF colour, int alpha);
  void DrawBlankStretchGuides(CSEDC& surface, CLineLayout& layout, int line, int row, int xStart,
                              const RECT& rowRect);
  unsigned FoldMarksOf(int line, bool firstSubLine, bool& needWhiteClosure);
  bool StartsWithWhiteClosure(int line);

  // The style the row being drawn uses: the view's, or printing's copy.
  const CViewStyle& RowStyle() const { return rowStyle_ != nullptr ? *rowStyle_ : viewSettings; }
  const CViewStyle* rowStyle_ = nullptr;

  // Layout helpers (editorlayout.cpp).
  void MeasureLine(CSEDC& surface, CViewStyle& style, CLineLayout& layout);
  void WrapLayout(CViewStyle& style, CLineLayout& layout, int lineStart, int width);
  bool RecheckLayout(CLineLayout& layout, int start, int end) const;

  // Mouse helpers (editormouse.cpp).
  void ReportIndicatorMouse(bool press, int position, bool shift, bool ctrl, bool alt);
  void DropOwnDrag(int position, bool copy);
  void AutoScroll(POINT point);

  void ApplyInsertion(int& position, int insertPoint, int length);
  void ApplyDeletion(int& position, int deleteStart, int length);
  void ReportDocumentChange(const CDocChange& change);
};

}  // namespace velmora
