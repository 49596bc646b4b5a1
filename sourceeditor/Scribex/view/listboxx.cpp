/*
 * Implements the popup list an editor shows for completions: a text store, a self-drawn list
 * window and the completion session that drives it. A session starts by creating the frame, loads
 * the items as one block of text cut in place, and narrows by prefix through a binary search,
 * which expects the host's items sorted. Selection, scrolling and resizing meet in topIndex_ and
 * current_, which painting and the item tip read. Destroying the window records the row count if
 * the user dragged its size, and FittingRect then uses it for later lists of the process.
 */
#include "view/listboxx.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/seassert.h"
#include "platform/ui/msg/cursor.h"
#include "platform/ui/msg/window.h"

namespace velmora {

namespace {

constexpr const char* kListClassName = "SBX_CListBoxX";
constexpr DWORD kFrameStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME;
constexpr DWORD kFrameExStyle = WS_EX_WINDOWEDGE | WS_EX_TOPMOST;
// Win32's minimum tracking height and dialog frame, which no platform value stands for here.
constexpr int kMinTrackHeight = 38;
constexpr int kDialogFrame = 3;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr LRESULT MA_NOACTIVATE = 3;

// The process-wide insets: item (0, 0), text (2, 0), image (1, 0).
constexpr POINT kItemInset{0, 0};
constexpr POINT kTextInset{2, 0};
constexpr POINT kImageInset{1, 0};

// Rows of the last list the user resized, shared by the lists of the process; -1 means none yet,
// and FittingRect then falls back to visibleRows_.
int g_rememberedRows = -1;

CSEListBoxX* ListOf(HWND window) { return reinterpret_cast<CSEListBoxX*>(GetWindowLongPtr(window, 0)); }

void ConvertCase(char* begin, char* end, int caseMode) {
  for (char* p = begin; p < end; ++p) {
    // ASCII letters only, so the bytes of multi-byte UTF-8 characters pass unchanged; a caseMode
    // of 0 changes nothing.
    if (caseMode < 0 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    if (caseMode > 0 && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
}

signed char LowerFirst(const char* text) {
  const char c = text != nullptr ? text[0] : 0;
  return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace

// ---- CListItems

void CListItems::Clear() {
  text_.reset();
  textUsed_ = 0;
  textCapacity_ = 0;
  entries_.reset();
  count_ = 0;
  entryCapacity_ = 0;
}

char* CListItems::CopyText(const char* text, int length) {
  const size_t needed = textUsed_ + static_cast<size_t>(std::max(length, 0)) + 1;
  if (needed > textCapacity_) {
    // Twice the need, rounded up to 8192: 5000 bytes give 18191 / 8192 = 2 blocks, 16384 bytes.
    const size_t capacity = (2 * needed + 8191) / 8192 * 8192;
    auto grown = std::make_unique<char[]>(capacity);
    if (textUsed_ > 0) std::memcpy(grown.get(), text_.get(), textUsed_);
    // The entries point into the old block, so each is moved to the same offset in the new one.
    // Pointers kept elsewhere, such as longestItem_, are not; LoadItemText makes its one copy
    // before it adds items, so none go stale there.
    for (int i = 0; i < count_; ++i) entries_[i].text = grown.get() + (entries_[i].text - text_.get());
    text_ = std::move(grown);
    textCapacity_ = capacity;
  }
  char* copy = text_.get() + textUsed_;
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  copy[std::max(length, 0)] = 0;
  textUsed_ = needed;
  return copy;
}

void CListItems::Add(const char* text, int type) {
  if (count_ >= entryCapacity_) {
    const int capacity = (2 * count_ + 1025) / 1024 * 1024;
    auto grown = std::make_unique<Entry[]>(static_cast<size_t>(capacity));
    std::copy(entries_.get(), entries_.get() + count_, grown.get());
    entries_ = std::move(grown);
    entryCapacity_ = capacity;
  }
  // Stores the pointer without copying: the text must come from CopyText, whose growth recomputes
  // it as an offset into the block.
  entries_[count_++] = {text, type};
}

const char* CListItems::Get(int index) const {
  return index >= 0 && index < count_ ? entries_[index].text : nullptr;
}

int CListItems::TypeOf(int index) const { return index >= 0 && index < count_ ? entries_[index].type : -1; }

// ---- CSEListBoxX

CSEListBoxX::CSEListBoxX() = default;

CSEListBoxX::~CSEListBoxX() {
  DestroyHandle();
  font_.Release();
}

int CSEListBoxX::RememberedRows() { return g_rememberedRows; }

void CSEListBoxX::SetRememberedRows(int rows) { g_rememberedRows = rows; }

int CSEListBoxX::Create(HWND parent, int controlId, int anchorX, int anchorY, int lineHeight,
                        bool unicodeMode, bool seeThroughTimer) {
  // A second Create on a living window keeps that window and reports success; the new arguments
  // are not taken over.
  if (!SE_ASSERT(window_ == nullptr)) return 1;
  parent_ = parent;
  controlId_ = controlId;
  lineHeight_ = lineHeight;
  unicodeMode_ = unicodeMode ? 1 : 0;
  const HWND frame = CreateWindowEx(kFrameExStyle, kListClassName, "", kFrameStyle, 0, 0, 100, 100, parent,
                                    nullptr, nullptr, this);
  if (frame == nullptr) return 0;
  window_ = frame;
  anchor_ = {anchorX, anchorY};
  // Kept in screen coordinates, because OnNcHitTest compares it with the window's rectangle to
  // tell which edge may be dragged.
  ClientToScreen(parent, &anchor_);
  if (seeThroughTimer) {
    seeThrough_ = 0;
    SetTimer(frame, timer_, 100);
  }
  return 1;
}

void CSEListBoxX::Clear() {
  current_ = -1;
  topIndex_ = 0;
  longestLength_ = 0;
  // Dropped along with the items, since it points into the text block that items_.Clear frees.
  longestItem_ = nullptr;
  items_.Clear();
  UpdateScrollBar();
  if (window_ != nullptr && redraw_) InvalidateRect(window_, nullptr, TRUE);
}

void CSEListBoxX::AddItem(char* text, const char* typeSeparator) {
  if (text[0] == 0) return;
  int type = -1;
  if (typeSeparator != nullptr) {
    // Every byte counts as a digit, as hosts have always been read; unsigned arithmetic keeps
    // a long or odd type text a meaningless number rather than an overflow.
    uint32_t value = 0;
    for (const char* p = typeSeparator + 1; *p != 0; ++p) {
      // From "12" the value goes 0, 1, 12; a separator with nothing after it gives type 0, and an
      // item without a separator keeps -1.
      value =
          value * 10u + static_cast<uint32_t>(static_cast<unsigned char>(*p)) - static_cast<uint32_t>('0');
    }
    type = static_cast<int32_t>(value);
  }
  items_.Add(text, type);
  const int length = static_cast<int>(std::strlen(text));
  if (length > longestLength_) {
    longestLength_ = length;
    longestItem_ = text;
  }
}

void CSEListBoxX::LoadItemText(const char* text, char separator, char typeSeparator, int caseMode,
                               bool convert) {
  // With redraw_ off, Clear does not invalidate the window; one repaint follows at the end.
  redraw_ = false;
  // Clear frees the block before text is read, so text must not point into this list's own items.
  Clear();
  if (text == nullptr) text = "";
  const int length = static_cast<int>(std::strlen(text));
  char* block = items_.CopyText(text, length);
  char* itemStart = block;
  char* typeMark = nullptr;
  // The loop includes the terminator, which closes the last item. With a space and '?' as
  // separators, "foo?1 bar" gives foo with type 1 and bar with type -1. In "a?b?3" the last mark
  // wins, leaving "a?b" with type 3.
  for (int i = 0; i <= length; ++i) {
    char* p = block + i;
    const bool atEnd = i == length;
    if (!atEnd && *p != separator) {
      if (*p == typeSeparator) typeMark = p;
      continue;
    }
    // A trailing separator leaves nothing behind it; empty pieces between separators are dropped
    // by AddItem.
    if (atEnd && p == itemStart) break;
    *p = 0;
    if (typeMark != nullptr) *typeMark = 0;
    if (convert) ConvertCase(itemStart, p, caseMode);
    AddItem(itemStart, typeMark);
    itemStart = p + 1;
    typeMark = nullptr;
  }
  redraw_ = true;
  UpdateScrollBar();
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void CSEListBoxX::GetValue(int index, char* buffer, int size) const {
  if (buffer == nullptr || size < 1) return;
  const char* text = items_.Get(index);
  if (text == nullptr) text = "";
  // Cuts by bytes and leaves room for the terminator: "printf" in a buffer of 5 becomes "prin".
  const size_t length = std::min(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
}

int CSEListBoxX::VisibleRowCount() const {
  const RECT client = GetClientArea();
  return std::max(1, static_cast<int>(client.bottom - client.top) / ItemHeight());
}

void CSEListBoxX::SetTopIndex(int top) {
  // The last page stays full: 20 items in 6 rows allow a top of at most 14, which SB_BOTTOM
  // reaches by asking for 20.
  const int last = std::max(0, Length() - VisibleRowCount());
  top = std::clamp(top, 0, last);
  if (top == topIndex_) return;
  topIndex_ = top;
  UpdateScrollBar();
  if (window_ != nullptr && redraw_) InvalidateRect(window_, nullptr, FALSE);
}

void CSEListBoxX::UpdateScrollBar() {
  if (window_ == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The range is inclusive, so it ends at the last index; with a page of 6 and 20 items the thumb
  // stops at 14, the same limit SetTopIndex keeps.
  info.nMax = std::max(0, Length() - 1);
  info.nPage = static_cast<UINT>(VisibleRowCount());
  info.nPos = topIndex_;
  SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void CSEListBoxX::EnsureVisible(int index) {
  if (index < 0 || window_ == nullptr) return;
  const int rows = VisibleRowCount();
  if (Length() <= rows) return;
  // Scrolls down only, placing the item near the middle: in a long list with 6 rows, index 10
  // makes the top 8. Items above the top are brought in by SetCurrent.
  if (topIndex_ + (rows - 1) / 2 < index) SetTopIndex(index - (rows - 1) / 2);
}

void CSEListBoxX::SetCurrent(int index, bool unselected) {
  unselected_ = unselected ? 1 : 0;
  redraw_ = false;
  EnsureVisible(index);
  current_ = index >= 0 && index < Length() ? index : -1;
  if (current_ >= 0 && window_ != nullptr) {
    // Selecting brings the item into view, as a list box does.
    const int rows = VisibleRowCount();
    if (current_ < topIndex_) SetTopIndex(current_);
    if (current_ >= topIndex_ + rows) SetTopIndex(current_ - rows + 1);
  }
  redraw_ = true;
  if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
  // Runs even when the index did not change or became -1, and after redraw_ is back on, so
  // scrolling done by the callback repaints normally.
  RunSelectionAction();
}

void CSEListBoxX::RunSelectionAction() {
  if (selectionChange_ != nullptr) selectionChange_(selectionChangeData_);
}

RECT CSEListBoxX::ItemRect(int index) const {
  const RECT client = GetClientArea();
  const int height = ItemHeight();
  const int top = (index - topIndex_) * height;
  return {client.left, top, client.right, top + height};
}

int CSEListBoxX::ItemFromPoint(POINT client) const {
  const RECT area = GetClientArea();
  if (client.x < area.left || client.x >= area.right || client.y < area.top || client.y >= area.bottom)
    return -1;
  const int index = topIndex_ + static_cast<int>(client.y) / ItemHeight();
  return index < Length() ? index : -1;
}

void CSEListBoxX::Place(const RECT& rect) {
  CSEWindow::Place(rect);
  PositionItemTip(false);
}

void CSEListBoxX::PlaceRelative(RECT rect, HWND relativeTo, bool keepOnScreen) {
  CSEWindow::PlaceRelative(rect, relativeTo, keepOnScreen);
  PositionItemTip(false);
}

RECT CSEListBoxX::FrameBands() const {
  RECT bands{0, 0, 0, 0};
  // Growing an empty rectangle yields the border widths as signed offsets, left and top negative,
  // so adding them to a client rectangle gives the frame around it.
  AdjustWindowRectEx(&bands, WS_THICKFRAME, FALSE, WS_EX_WINDOWEDGE);
  return bands;
}

RECT CSEListBoxX::FittingRect() {
  RECT rect = GetWindowArea();
  const int rows = g_rememberedRows != -1 ? g_rememberedRows : visibleRows_;
  const int count = Length();
  // An empty list gets the full row count rather than no height at all.
  const int shown = count >= 1 && count <= rows ? count : rows;
  rect.bottom = rect.top + ItemHeight() * shown;
  CSEDC surface;
  surface.CreateScreenCompatible();
  surface.SetUtf8Input(unicodeMode_ != 0);
  const int extent = longestItem_ != nullptr ? surface.MeasureText(font_, longestItem_, longestLength_) : 0;
  surface.UseFont(font_);
  const SETextMetrics metrics = surface.Surface()->Metrics();
  // Kept for GetMaxSize, whose width limit depends on this having run.
  maxCharWidth_ = std::max(1, metrics.maxCharWidth);
  // The longest item is the one with most bytes, not the widest, so an estimate backs up the
  // measurement: average 7 and 10 bytes give at least 80.
  const int textWidth = std::max(extent, (metrics.averageCharWidth + 1) * longestLength_);
  const int width = std::max(MinWidth(), textWidth);
  rect.right = rect.left + IconAreaWidth() + width + 2 * kTextInset.x;
  if (count > shown) rect.right += GetSystemMetrics(SM_CXVSCROLL);
  const RECT bands = FrameBands();
  rect.left += bands.left;
  rect.top += bands.top;
  rect.right += bands.right;
  rect.bottom += bands.bottom;
  return rect;
}

int CSEListBoxX::TextIndentFromEdge() const {
  return IconAreaWidth() + kTextInset.x + static_cast<int>(-FrameBands().left) - 1;
}

int CSEListBoxX::ItemHeight() const {
  // At least 1, because row counts, hit testing and snapping divide by it.
  return std::max({1, lineHeight_ + 2 * static_cast<int>(kTextInset.y),
                   images_.GetImageHeight() + 2 * static_cast<int>(kImageInset.y)});
}

int CSEListBoxX::IconAreaWidth() const {
  const int width = images_.GetImageWidth();
  if (width <= 0) return kItemInset.x;
  return width + kItemInset.x + 2 * kImageInset.x;
}

int CSEListBoxX::MinWidth() const { return (averageCharWidth_ / 3 + averageCharWidth_) * 12; }

SIZE CSEListBoxX::GetMinSize() const {
  const RECT bands = FrameBands();
  const int rows = std::min(Length(), 5);
  return {MinWidth() + bands.right - bands.left, ItemHeight() * rows + bands.bottom - bands.top};
}

SIZE CSEListBoxX::GetMaxSize() const {
  const RECT bands = FrameBands();
  const int width =
      maxCharWidth_ * longestLength_ + 2 * kTextInset.x + IconAreaWidth() + GetSystemMetrics(SM_CXVSCROLL);
  return {width + bands.right - bands.left, ItemHeight() * Length() + bands.bottom - bands.top};
}

SIZE CSEListBoxX::SnapToRows(int width, int height) const {
  const RECT window = GetWindowArea();
  const RECT client = GetClientArea();
  const int frame = (window.bottom - window.top) - (client.bottom - client.top);
  const int itemHeight = ItemHeight();
  const int h = height - frame;
  int rows = h / itemHeight;
  // Rounds up only past half a row: with rows of 16, 104 leaves 8 and gives 6 rows, 105 leaves 9
  // and gives 7.
  if (itemHeight / 2 < h % itemHeight) ++rows;
  return {width, rows * itemHeight + frame};
}

void CSEListBoxX::SetTypeImage(int type, HICON icon) {
  images_.SetIcon(type, reinterpret_cast<SEIconHandle>(icon));
}

int CSEListBoxX::CopyFont(const CSEFont& font) {
  LOGFONT description;
  if (!GetFontDescription(font.GetHandle(), &description)) return 0;
  // The list owns its copy, so it does not depend on the caller's font; the old one is released
  // only once the copy exists, and on failure stays in use.
  const HFONT copy = CreateFontIndirect(description);
  if (copy == nullptr) return 0;
  font_.Release();
  font_.SetHandle(copy);
  if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
  return 1;
}

// ---- The item tip

int CSEListBoxX::ShowItemTip(const char* text) {
  if (text == nullptr || text[0] == 0) {
    HideItemTip();
    return 1;
  }
  // First shown far above the screen, because PositionItemTip needs the tip's real size before it
  // can choose a side.
  if (current_ >= 0 && window_ != nullptr && ShowItemTipAt({0, -2000}, text) != 0) {
    PositionItemTip(false);
    return 1;
  }
  HideItemTip();
  return 0;
}

int CSEListBoxX::ShowItemTipAt(POINT screen, const char* text) {
  if (parent_ == nullptr) return 0;
  POINT point = screen;
  ScreenToClient(parent_, &point);
  CSEWindow parent(parent_);
  return itemTip_.Show(parent, current_, point, true, text);
}

void CSEListBoxX::PositionItemTip(bool pump) {
  const HWND tip = itemTip_.Window().GetHandle();
  if (tip == nullptr) return;
  const RECT client = GetClientArea();
  const RECT item = ItemRect(current_);
  const bool overlaps =
      current_ >= 0 && current_ < Length() && item.bottom > client.top && item.top < client.bottom;
  if (window_ == nullptr || !overlaps) {
    HideItemTip();
    return;
  }
  const RECT frame = GetWindowArea();
  POINT left{-(kDialogFrame + 2), item.top};
  POINT right{left.x + (frame.right - frame.left) + 4, item.top};
  ClientToScreen(window_, &left);
  ClientToScreen(window_, &right);
  const RECT tipRect = itemTip_.Window().GetWindowArea();
  const int tipWidth = tipRect.right - tipRect.left;
  const RECT desktop = GetDesktopRectAt(right);
  int x = right.x;
  // The right side is preferred; the left is used only when the tip overruns the desktop on the
  // right and fits on the left.
  if (right.x + tipWidth > desktop.right && left.x - tipWidth >= desktop.left) x = left.x - tipWidth;
  SetWindowPos(tip, nullptr, x, right.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(tip);
  // What pumping the thread's paint messages did after a scroll: the list painted at once.
  if (pump) UpdateWindow(window_);
}

void CSEListBoxX::HideItemTip() {
  if (itemTip_.Window().GetHandle() != nullptr) itemTip_.Hide(false);
}

// ---- Drawing

void CSEListBoxX::Paint(CSEDC& surface) {
  const RECT client = GetClientArea();
  // Tracks how far the rows reach, so the rest can be filled. Rows and remainder cover the whole
  // client area, which lets WM_ERASEBKGND skip erasing.
  int bottom = client.top;
  for (int index = topIndex_; index < Length(); ++index) {
    const RECT item = ItemRect(index);
    if (item.top >= client.bottom) break;
    DrawItem(surface, index, item);
    bottom = item.bottom;
  }
  if (bottom < client.bottom)
    surface.FillColour({client.left, bottom, client.right, client.bottom}, GetSysColor(COLOR_WINDOW));
}

namespace {

// The text cut with an ellipsis at its end when it is wider than the width.
std::string Elided(CSEDC& surface, const CSEFont& font, const char* text, int width) {
  const int length = static_cast<int>(std::strlen(text));
  if (length == 0) return {};
  std::vector<int> positions(static_cast<size_t>(length));
  surface.MeasurePositions(font, text, length, positions.data());
  if (positions.back() <= width) return std::string(text, static_cast<size_t>(length));
  const int ellipsis = surface.MeasureText(font, "...", 3);
  int keep = 0;
  for (int k = 1; k <= length; ++k) {
    // Bytes of one character that share a position are kept or cut together. With positions 8, 16,
    // 16, 24, 32, a width of 30 and an ellipsis of 12, k = 2 is no boundary, k = 3 is kept and k =
    // 4 would need 36, so three bytes remain.
    const bool boundary =
        k == length || positions[static_cast<size_t>(k)] != positions[static_cast<size_t>(k - 1)];
    if (positions[static_cast<size_t>(k - 1)] + ellipsis > width) break;
    if (boundary) keep = k;
  }
  return std::string(text, static_cast<size_t>(keep)) + "...";
}

}  // namespace

void CSEListBoxX::DrawItem(CSEDC& surface, int index, const RECT& item) {
  RECT text = item;
  text.left += IconAreaWidth();
  COLORREF fore = 0;
  // A current but unselected item keeps normal colours and gets just the focus frame below; the
  // highlight leaves the icon column out.
  if (index == current_ && unselected_ == 0) {
    surface.FillColour({item.left, item.top, text.left, item.bottom}, GetSysColor(COLOR_WINDOW));
    surface.FillColour(text, GetSysColor(COLOR_HIGHLIGHT));
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    surface.FillColour(item, GetSysColor(COLOR_WINDOW));
    fore = GetSysColor(COLOR_WINDOWTEXT);
  }
  const RECT inner{text.left + kTextInset.x, text.top + kTextInset.y, text.right - kTextInset.x,
                   text.bottom - kTextInset.y};
  const char* value = items_.Get(index);
  if (value != nullptr) {
    const std::string shown = Elided(surface, font_, value, inner.right - inner.left);
    surface.TextOverlay(inner, font_, inner.top + surface.AscentOf(font_), shown.data(),
                        static_cast<int>(shown.size()), fore);
  }
  if (index == current_) surface.FocusFrame(text);
  const SEIconHandle icon = images_.Find(items_.TypeOf(index));
  if (icon != nullptr) {
    const int width = images_.GetImageWidth();
    const int height = images_.GetImageHeight();
    const int left = item.left + kItemInset.x + kImageInset.x;
    const int top = item.top + (item.bottom - item.top - height) / 2;
    surface.DrawIcon(left, top, reinterpret_cast<HICON>(icon), width, height);
  }
}

// ---- Resizing by the edges

LRESULT CSEListBoxX::OnNcHitTest(LPARAM lParam) {
  LRESULT code = DefWindowProc(window_, WM_NCHITTEST, 0, lParam);
  const RECT window = GetWindowArea();
  if ((code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT) &&
      window.bottom - window.top < kMinTrackHeight &&
      GET_Y_LPARAM(lParam) > (window.top + window.bottom) / 2) {
    // On a window this low, top hits in the lower half count as bottom: adding 3 turns HTTOP, 12,
    // into HTBOTTOM, 15, and the two corners likewise.
    code += 3;
  }
  // Only edges away from the anchor may move: a list below the anchor keeps its top, one above
  // keeps its bottom, and the left edge stays put. HTERROR lies outside the range BeginEdgeDrag
  // accepts.
  switch (code) {
    case HTLEFT:
    case HTTOPLEFT:
    case HTBOTTOMLEFT:
      return HTERROR;
    case HTTOP:
    case HTTOPRIGHT:
      return anchor_.y < window.top ? HTERROR : code;
    case HTBOTTOM:
    case HTBOTTOMRIGHT:
      return window.bottom < anchor_.y ? HTERROR : code;
    default:
      return code;
  }
}

void CSEListBoxX::BeginEdgeDrag(int code) {
  if (code < HTLEFT || code > HTBOTTOMRIGHT) return;
  dragStart_ = GetWindowArea();
  POINT cursor{0, 0};
  // Without the cursor's place there is no edge to follow: no drag starts.
  if (!GetCursorPos(&cursor)) return;
  POINT corner{dragStart_.right, dragStart_.bottom};
  switch (code) {
    case HTLEFT:
    case HTTOP:
    case HTTOPLEFT:
      corner = {dragStart_.left, dragStart_.top};
      break;
    case HTTOPRIGHT:
      corner = {dragStart_.right, dragStart_.top};
      break;
    case HTBOTTOMLEFT:
      corner = {dragStart_.left, dragStart_.bottom};
      break;
    default:
      break;
  }
  // Keeps the grabbed point under the cursor: pressing at 297 on an edge at 300 stores 3, so a
  // cursor at 320 later puts the edge at 323.
  dragOffset_ = {corner.x - cursor.x, corner.y - cursor.y};
  SetCapture(window_);
  // Set after SetCapture, since a WM_CAPTURECHANGED arriving during that call would reset it to 0.
  resizeEdge_ = code;
}

void CSEListBoxX::DoResize() {
  POINT point{0, 0};
  // A step without the cursor's place keeps the size the last one gave.
  if (!GetCursorPos(&point)) return;
  point.x += dragOffset_.x;
  point.y += dragOffset_.y;
  // Each step starts from the rectangle at the press, so snapping differences do not add up during
  // the drag.
  RECT r = dragStart_;
  const bool left = resizeEdge_ == HTLEFT || resizeEdge_ == HTTOPLEFT || resizeEdge_ == HTBOTTOMLEFT;
  const bool right = resizeEdge_ == HTRIGHT || resizeEdge_ == HTTOPRIGHT || resizeEdge_ == HTBOTTOMRIGHT;
  const bool top = resizeEdge_ == HTTOP || resizeEdge_ == HTTOPLEFT || resizeEdge_ == HTTOPRIGHT;
  const bool bottom = resizeEdge_ == HTBOTTOM || resizeEdge_ == HTBOTTOMLEFT || resizeEdge_ == HTBOTTOMRIGHT;
  if (left) r.left = point.x;
  if (right) r.right = point.x;
  if (top) r.top = point.y;
  if (bottom) r.bottom = point.y;
  const SIZE minimum = GetMinSize();
  const SIZE maximum = GetMaxSize();
  const RECT& s = dragStart_;
  // The opposite edge of the starting rectangle is the fixed point. With left 100, a minimum width
  // of 120 and a maximum of 400, a right edge dragged to 150 stops at 220.
  r.left = std::max(s.right - maximum.cx, std::min(r.left, s.right - minimum.cx));
  r.top = std::max(s.bottom - maximum.cy, std::min(r.top, s.bottom - minimum.cy));
  r.right = std::max(s.left + minimum.cx, std::min(r.right, s.left + maximum.cx));
  r.bottom = std::max(s.top + minimum.cy, std::min(r.bottom, s.top + maximum.cy));
  const SIZE snapped = SnapToRows(r.right - r.left, r.bottom - r.top);
  r.right = r.left + snapped.cx;
  r.bottom = r.top + snapped.cy;
  userSized_ = true;
  Place(r);
}

// ---- The window

bool CSEListBoxX::RegisterWindowClass() {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  // The rows take double clicks themselves.
  windowClass.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = &CSEListBoxX::FrameWndProc;
  // Room for the object pointer, which ListOf reads at offset 0.
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.hCursor = LoadCursor(IDC_ARROW);
  windowClass.lpszClassName = kListClassName;
  return RegisterClassEx(&windowClass) != 0;
}

bool CSEListBoxX::UnregisterWindowClass() { return UnregisterClass(kListClassName, nullptr) != FALSE; }

LRESULT CSEListBoxX::FrameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* list = static_cast<CSEListBoxX*>(create->lpCreateParams);
    // Messages sent before WM_CREATE find no pointer and go to DefWindowProc. window_ is set here
    // because handlers run before CreateWindowEx has returned the handle to Create.
    SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(list));
    if (list != nullptr) list->window_ = window;
  }
  CSEListBoxX* list = ListOf(window);
  if (list == nullptr) return DefWindowProc(window, message, wParam, lParam);
  return list->WndProc(message, wParam, lParam);
}

void CSEListBoxX::OnScroll(int code) {
  const int rows = VisibleRowCount();
  switch (code) {
    case SB_LINEUP:
      SetTopIndex(topIndex_ - 1);
      break;
    case SB_LINEDOWN:
      SetTopIndex(topIndex_ + 1);
      break;
    case SB_PAGEUP:
      SetTopIndex(topIndex_ - rows);
      break;
    case SB_PAGEDOWN:
      SetTopIndex(topIndex_ + rows);
      break;
    case SB_TOP:
      SetTopIndex(0);
      break;
    case SB_BOTTOM:
      SetTopIndex(Length());
      break;
    default:
      break;
  }
}

void CSEListBoxX::OnTimer() {
  const bool held = IsControlKeyHeld();
  if (held && seeThrough_ == 0) {
    // The layered style has to be on before its alpha can be set; seeThrough_ limits the work to
    // the ticks on which the state of Ctrl has changed.
    ModifyExStyleBits(0, WS_EX_LAYERED, 0);
    SetLayeredAttributes(0, SE_SEE_THROUGH_ALPHA, LWA_ALPHA);
    seeThrough_ = 1;
  } else if (!held && seeThrough_ != 0) {
    ModifyExStyleBits(WS_EX_LAYERED, 0, 0);
    seeThrough_ = 0;
  }
}

LRESULT CSEListBoxX::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A copy, because WM_DESTROY clears window_ and still has to pass the handle on.
  const HWND window = window_;
  switch (message) {
    case WM_CREATE:
      unselected_ = 0;
      return 0;
    case WM_DESTROY:
      KillTimer(window, timer_);
      // Only a size the user dragged carries over: a list of a few items is no size to keep.
      if (userSized_) g_rememberedRows = static_cast<int>(GetClientArea().bottom) / ItemHeight();
      userSized_ = false;
      itemTip_.Hide(true);
      // Later messages to the dying window then bypass the object, which may no longer exist.
      SetWindowLongPtr(window, 0, 0);
      // The parent's destruction takes the frame with it: the object must not keep the handle.
      window_ = nullptr;
      seeThrough_ = 0;
      resizeEdge_ = 0;
      return DefWindowProc(window, message, wParam, lParam);
    case WM_SIZE:
      UpdateScrollBar();
      // A taller window may leave the top too far down; setting it to itself clamps it again, for
      // example from 14 to 10 when 20 items get 10 rows.
      SetTopIndex(topIndex_);
      EnsureVisible(current_);
      PositionItemTip(false);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC painter = BeginPaint(window, &paint);
      if (painter != nullptr) {
        CSEDC surface(painter);
        surface.SetUtf8Input(unicodeMode_ != 0);
        Paint(surface);
        surface.ReleaseAll();
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      // Clicking the list must not take activation from the editor being typed in.
      return MA_NOACTIVATE;
    case WM_CANCELMODE:
    case WM_LBUTTONUP:
      if (resizeEdge_ != 0) {
        resizeEdge_ = 0;
        ReleaseCapture();
        return 0;
      }
      return message == WM_LBUTTONUP ? 0 : DefWindowProc(window, message, wParam, lParam);
    case WM_CAPTURECHANGED:
      resizeEdge_ = 0;
      return 0;
    case WM_LBUTTONDOWN: {
      // A click makes the current item truly selected. It sets current_ directly, so the list does
      // not scroll under the mouse as SetCurrent might.
      unselected_ = 0;
      const int index = ItemFromPoint({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (index >= 0) {
        current_ = index;
        InvalidateRect(window, nullptr, FALSE);
        RunSelectionAction();
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (doubleClick_ != nullptr) doubleClick_(doubleClickData_);
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(lParam);
    case WM_NCLBUTTONDOWN:
      // Not passed to DefWindowProc, whose own sizing loop would bypass the row snapping; the drag
      // goes on through capture and WM_MOUSEMOVE.
      BeginEdgeDrag(static_cast<int>(wParam));
      return 0;
    case WM_MOUSEMOVE:
      if (resizeEdge_ != 0) {
        DoResize();
        return 0;
      }
      return DefWindowProc(window, message, wParam, lParam);
    case WM_VSCROLL:
      OnScroll(LOWORD(wParam));
      if (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) SetTopIndex(HIWORD(wParam));
      PositionItemTip(true);
      return 0;
    case WM_MOUSEWHEEL: {
      // Turning up is positive: 240 gives 2 notches and moves the list back six rows.
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      SetTopIndex(topIndex_ - notches * 3);
      PositionItemTip(true);
      return 0;
    }
    case WM_COMMAND:
      SendMessage(parent_, WM_COMMAND, wParam, lParam);
      return 0;
    case WM_TIMER:
      if (wParam == timer_) OnTimer();
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// ---- CCompletionList

CCompletionList::~CCompletionList() {
  if (HasWindow()) list_.DestroyHandle();
}

int CCompletionList::Start(CSEWindow& parent, int controlId, int startPosition, POINT anchor, int typedLength,
                           int lineHeight, bool unicodeMode) {
  // Cancel destroys the old frame, so the new session gets one with its own anchor and line
  // height.
  if (active_ != 0) Cancel();
  if (!HasWindow() &&
      list_.Create(parent.GetHandle(), controlId, anchor.x, anchor.y, lineHeight, unicodeMode, true) == 0) {
    return 0;
  }
  list_.Clear();
  active_ = 1;
  typedLength_ = std::max(0, typedLength);
  startPosition_ = startPosition;
  return 1;
}

int CCompletionList::Cancel() {
  if (!HasWindow()) return 0;
  list_.Clear();
  list_.DestroyHandle();
  active_ = 0;
  return 1;
}

void CCompletionList::Show(bool show) {
  if (!HasWindow()) return;
  list_.ShowNoActivate(show);
  if (show) list_.SetCurrent(0, list_.IsUnselected());
}

void CCompletionList::LoadItemText(const char* text, int caseMode) {
  if (text == nullptr) text = "";
  // The text itself decides about case: if void occurs at any place, even within avoid, matching
  // is case-sensitive and caseMode is not applied.
  ignoreCase_ = std::strstr(text, "void") == nullptr ? 1 : 0;
  list_.LoadItemText(text, separator_, typeSeparator_, caseMode, ignoreCase_ != 0);
}

void CCompletionList::Select(const char* prefix) {
  if (!HasWindow()) return;
  const int count = list_.Length();
  if (count == 0) {
    list_.SetCurrent(-1, false);
    return;
  }
  if (prefix == nullptr || prefix[0] == 0) {
    Cancel();
    return;
  }
  const size_t length = std::strlen(prefix);
  char item[SE_LIST_ITEM_BUFFER];
  auto compare = [&](int index, bool ignoreCase) {
    list_.GetValue(index, item, SE_LIST_ITEM_BUFFER);
    return ignoreCase ? strncasecmp(prefix, item, length) : std::strncmp(prefix, item, length);
  };
  const bool ignoreCase = ignoreCase_ != 0;
  int low = 0;
  int high = count - 1;
  int found = -1;
  // Finds an item that starts with the prefix; the items must be sorted in the order compare uses,
  // or matches are missed.
  while (low <= high && found == -1) {
    int pivot = (low + high) / 2;
    const int result = compare(pivot, ignoreCase);
    if (result < 0) {
      high = pivot - 1;
    } else if (result > 0) {
      low = pivot + 1;
    } else {
      while (pivot > low && compare(pivot - 1, ignoreCase) == 0) --pivot;
      found = pivot;
      if (ignoreCase) {
        // Prefers an item with the typed case: for pr among Print, print the first match is 0 and
        // this moves on to 1. Without one the first match stays.
        for (int i = found; i <= high; ++i) {
          if (compare(i, false) == 0) {
            found = i;
            break;
          }
          if (compare(i, true) != 0) break;
        }
      }
    }
  }
  if (found == -1 && autoHide_ != 0) {
    Cancel();
    return;
  }
  int current = found;
  if (found == -1) {
    item[0] = 0;
    const signed char c = LowerFirst(prefix);
    signed char s = 0;
    signed char e = 0;
    if (low < count) {
      list_.GetValue(low, item, SE_LIST_ITEM_BUFFER);
      s = LowerFirst(item);
    }
    if (high > 0) {
      list_.GetValue(high, item, SE_LIST_ITEM_BUFFER);
      e = LowerFirst(item);
    }
    // low is now the insertion point and high the item before it; their first letters choose the
    // neighbour. For bo among apple, banana, cherry low is 2 and high 1, c < s holds and banana is
    // taken. For d low is 3, s stays 0, and low + 1 = 4 is clamped to 2.
    if (s < c) {
      current = low + 1;
    } else if (c < e) {
      current = high - 1;
    } else if (c < s) {
      current = low - 1;
    } else if (e < c) {
      current = high + 1;
    } else if (c == e) {
      current = high;
    } else {
      current = low;
    }
    current = std::max(0, std::min(current, count - 1));
  }
  list_.SetCurrent(current, found == -1);
}

void CCompletionList::Move(int delta) {
  if (!HasWindow()) return;
  const int count = list_.Length();
  // An unselected item counts as one step back, so moving down by 1 from an unselected 3 selects 3
  // itself. In an empty list the target becomes 0, which SetCurrent turns into -1.
  int target = delta + list_.GetCurrent() - (list_.IsUnselected() ? 1 : 0);
  target = std::max(0, std::min(target, count - 1));
  list_.SetCurrent(target, false);
}

namespace {

void CopySet(char (&set)[64], const char* text) {
  // Keeps at most 63 bytes; null empties the set.
  const size_t length = text != nullptr ? std::min(std::strlen(text), sizeof(set) - 1) : 0;
  if (length > 0) std::memcpy(set, text, length);
  set[length] = 0;
}

bool InSet(const char (&set)[64], int character) {
  const char low = static_cast<char>(character & 0xFF);
  // Only the low byte is compared. Zero is excluded because strchr would find the terminator and
  // call it a member.
  return low != 0 && std::strchr(set, low) != nullptr;
}

}  // namespace

void CCompletionList::SetClosers(const char* text) { CopySet(closers_, text); }

void CCompletionList::SetAcceptors(const char* text) { CopySet(acceptors_, text); }

bool CCompletionList::IsCloser(int character) const { return InSet(closers_, character); }

bool CCompletionList::IsAcceptor(int character) const { return InSet(acceptors_, character); }

}  // namespace velmora
