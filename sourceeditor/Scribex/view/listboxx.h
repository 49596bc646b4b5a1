// The auto-completion list: its state and matching rules (CCompletionList), the item store
// (CListItems) and the pop-up itself (CSEListBoxX), a frame of the class "SBX_CListBoxX" that
// never takes the focus, paints its rows itself (type images, the current item highlighted or,
// when it is only the nearest item, framed), sizes itself to its items, resizes by its edges
// in whole rows, turns see-through while Ctrl is held and shows an item tip beside the
// current item. The size a user drags carries over to the next list in the process. UI thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "model/utilclass.h"
#include "platform/ui/msg/winmsg.h"
#include "view/gdiclass.h"
#include "view/tooltip.h"

namespace velmora {

class CViewStyle;

// Items longer than this are cut wherever an item is read.
constexpr int SE_LIST_ITEM_BUFFER = 1000;

// The items' texts in one block, with their types (-1: none).
class CListItems {
 public:
  CListItems() = default;
  CListItems(const CListItems&) = delete;
  CListItems& operator=(const CListItems&) = delete;

  void Clear();
  // Appends a copy of the bytes and a NUL to the block; the copy's start. Entries keep
  // pointing at their texts when the block moves.
  char* CopyText(const char* text, int length);
  void Add(const char* text, int type);
  int Count() const { return count_; }
  // Null outside the range.
  const char* Get(int index) const;
  int TypeOf(int index) const;
  // The sizes the growth steps give (tests).
  size_t TextCapacity() const { return textCapacity_; }
  int EntryCapacity() const { return entryCapacity_; }

 private:
  struct Entry {
    const char* text;
    int type;
  };

  std::unique_ptr<char[]> text_;
  size_t textUsed_ = 0;
  size_t textCapacity_ = 0;
  std::unique_ptr<Entry[]> entries_;
  int count_ = 0;
  int entryCapacity_ = 0;
};

class CSEListBoxX : public CSEWindow {
 public:
  using Action = void (*)(void* data);

  CSEListBoxX();
  ~CSEListBoxX() override;

  // Makes the hidden frame; 0 when it cannot be made. The anchor is in the parent's client
  // coordinates (kept in screen coordinates).
  [[nodiscard]] int Create(HWND parent, int controlId, int anchorX, int anchorY, int lineHeight,
                           bool unicodeMode, bool seeThroughTimer);
  void Clear();
  void LoadItemText(const char* text, char separator, char typeSeparator, int caseMode, bool convert);
  int Length() const { return items_.Count(); }
  int GetCurrent() const { return current_; }
  // The item's text cut to size - 1 bytes (the empty text outside the range).
  void GetValue(int index, char* buffer, int size) const;
  int TypeOf(int index) const { return items_.TypeOf(index); }
  void SetCurrent(int index, bool unselected);
  bool IsUnselected() const { return unselected_ != 0; }
  void EnsureVisible(int index);
  int TopIndex() const { return topIndex_; }
  // Placing the frame also moves the item tip beside the current item (the layer reports no
  // moves of its own).
  void Place(const RECT& rect);
  void PlaceRelative(RECT rect, HWND relativeTo, bool keepOnScreen);
  // The frame's window rectangle that fits the items.
  RECT FittingRect();
  int TextIndentFromEdge() const;
  int ItemHeight() const;
  int IconAreaWidth() const;
  int MinWidth() const;
  SIZE GetMinSize() const;
  SIZE GetMaxSize() const;
  SIZE SnapToRows(int width, int height) const;
  // The row's rectangle in the client area (also when scrolled out of it).
  RECT ItemRect(int index) const;
  // The item under a client point, -1 when none.
  int ItemFromPoint(POINT client) const;
  // Whole rows that fit the client area.
  int VisibleRowCount() const;

  int ShowItemTip(const char* text);
  [[nodiscard]] int ShowItemTipAt(POINT screen, const char* text);
  void PositionItemTip(bool pump);
  void HideItemTip();
  CSEToolTip& ItemTip() { return itemTip_; }

  void BindDoubleClick(Action action, void* data) {
    doubleClick_ = action;
    doubleClickData_ = data;
  }
  void BindSelectionChange(Action action, void* data) {
    selectionChange_ = action;
    selectionChangeData_ = data;
  }
  void BindItemTipClick(CSEToolTip::ClickAction action, void* data) { itemTip_.SetClickAction(action, data); }

  void SetTypeImage(int type, HICON icon);
  void DropTypeImages() { images_.Clear(); }
  void SetImagesCopied(bool copied) { images_.SetCopyIcons(copied); }
  void LimitRows(int rows) { visibleRows_ = rows; }
  int RowLimit() const { return visibleRows_; }
  void SetCharWidthHint(int width) { averageCharWidth_ = width; }
  // A private copy of the font; 0 (the previous font kept) when it cannot be read.
  int CopyFont(const CSEFont& font);
  void ApplyFont(const CSEFont& font) override { CopyFont(font); }
  const CSEFont& ListFont() const { return font_; }
  bool IsSeeThrough() const { return seeThrough_ != 0; }
  HWND Parent() const { return parent_; }
  POINT Anchor() const { return anchor_; }

  // The whole rows that fit the client area of the last destroyed list the user resized, -1
  // before the first: later lists open that many rows high.
  static int RememberedRows();
  static void SetRememberedRows(int rows);

  [[nodiscard]] static bool RegisterWindowClass();
  [[nodiscard]] static bool UnregisterWindowClass();
  static LRESULT FrameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- The frame's handling (FrameWndProc passes every message here)
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNcHitTest(LPARAM lParam);
  void BeginEdgeDrag(int code);
  void DoResize();
  void Paint(CSEDC& surface);
  void DrawItem(CSEDC& surface, int index, const RECT& item);

 private:
  void AddItem(char* text, const char* typeSeparator);
  void UpdateScrollBar();
  void SetTopIndex(int top);
  void OnScroll(int code);
  void RunSelectionAction();
  RECT FrameBands() const;
  void OnTimer();

  HWND parent_ = nullptr;
  int controlId_ = 0;
  CSEFont font_;
  CIconSet images_;
  CListItems items_;
  int unicodeMode_ = 0;
  int unselected_ = 0;
  int lineHeight_ = 10;
  int visibleRows_ = 8;
  int longestLength_ = 0;
  int averageCharWidth_ = 8;
  int resizeEdge_ = 0;
  const char* longestItem_ = nullptr;
  int maxCharWidth_ = 1;
  RECT dragStart_{0, 0, 0, 0};
  POINT dragOffset_{0, 0};
  POINT anchor_{0, 0};
  CSEToolTip itemTip_;
  UINT_PTR timer_ = SE_SEE_THROUGH_TIMER;
  int seeThrough_ = 0;
  Action doubleClick_ = nullptr;
  void* doubleClickData_ = nullptr;
  Action selectionChange_ = nullptr;
  void* selectionChangeData_ = nullptr;
  int current_ = -1;
  int topIndex_ = 0;
  bool redraw_ = true;
  bool userSized_ = false;
};

class CCompletionList {
 public:
  CCompletionList() = default;
  ~CCompletionList();
  CCompletionList(const CCompletionList&) = delete;
  CCompletionList& operator=(const CCompletionList&) = delete;

  [[nodiscard]] int Start(CSEWindow& parent, int controlId, int startPosition, POINT anchor, int typedLength,
                          int lineHeight, bool unicodeMode);
  int Cancel();
  void Show(bool show);
  bool HasWindow() const { return list_.GetHandle() != nullptr; }
  void LoadItemText(const char* text, int caseMode);
  void Select(const char* prefix);
  void Move(int delta);
  void SetClosers(const char* text);
  void SetAcceptors(const char* text);
  bool IsCloser(int character) const;
  bool IsAcceptor(int character) const;
  char GetDelimiter() const { return separator_; }
  void SetDelimiter(char separator) { separator_ = separator; }
  char GetTypeMark() const { return typeSeparator_; }
  void SetTypeMark(char separator) { typeSeparator_ = separator; }
  void SetItemTipCodePage(int codePage) { list_.ItemTip().SetCodePage(codePage); }
  void SetItemTipViewStyle(CViewStyle* viewStyle) { list_.ItemTip().SetViewStyle(viewStyle); }

  CSEListBoxX& List() { return list_; }
  bool IsActive() const { return active_ != 0; }
  bool IgnoresCase() const { return ignoreCase_ != 0; }
  void SetIgnoreCase(bool ignore) { ignoreCase_ = ignore ? 1 : 0; }
  bool ChoosesSingle() const { return chooseSingle_ != 0; }
  void SetChooseSingle(bool choose) { chooseSingle_ = choose ? 1 : 0; }
  int StartPosition() const { return startPosition_; }
  int TypedLength() const { return typedLength_; }
  bool CancelsAtStartPosition() const { return cancelAtStartPosition_ != 0; }
  void SetCancelAtStartPosition(bool cancel) { cancelAtStartPosition_ = cancel ? 1 : 0; }
  bool AutoHides() const { return autoHide_ != 0; }
  void SetAutoHide(bool hide) { autoHide_ = hide ? 1 : 0; }
  bool DropsRestOfWord() const { return dropRestOfWord_ != 0; }
  void SetDropRestOfWord(bool drop) { dropRestOfWord_ = drop ? 1 : 0; }

 private:
  static constexpr int kSetBytes = 64;

  CSEListBoxX list_;
  int ignoreCase_ = 1;
  int chooseSingle_ = 1;
  int startPosition_ = 0;
  int typedLength_ = 0;
  int cancelAtStartPosition_ = 0;
  int autoHide_ = 0;
  int dropRestOfWord_ = 0;
  int active_ = 0;
  char closers_[kSetBytes] = {};
  char acceptors_[kSetBytes] = {' ', 0};
  char separator_ = '\n';
  char typeSeparator_ = '\t';
};

}  // namespace velmora
