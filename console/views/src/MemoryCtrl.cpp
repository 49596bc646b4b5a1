/*
 * Shows the memory of a source as a grid of addresses, formatted cells and characters, with
 * scrolling, selection, zoom and editing in place. A grid layout maps addresses to rows, columns
 * and pixels, a cache holds the bytes around the visible rows, and the source supplies bytes and
 * access states. Scrolling goes through GoToAddress, which moves the top, reloads the cache if it
 * no longer covers the view and moves an open editor along. Changes that affect geometry go
 * through RecalcLayout. The unit size is held by both cache and layout, and the two must agree.
 */
#include "views/MemoryCtrl.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "platform/clipboard.h"
#include "qzx/addr_t.h"
#include "views/MemoryEdit.h"
#include "views/WaitCursorGuard.h"

namespace velmora {

namespace {

// The cache holds a range this small whole; a larger one around the visible rows.
constexpr uint64_t kWholeCacheBytes = 4096;
// Rows kept above and below the view, so that small scrolls need no new read. With 16 bytes a row
// this is 160 bytes on either side.
constexpr int kCacheMarginRows = 10;
// Counted in bytes of memory, not in characters of the copied text, which is longer.
constexpr uint64_t kCopyLimit = 4096;
// Qt reports wheel turns in eighths of a degree, and 120 of them are one step of an ordinary
// wheel.
constexpr int kWheelNotch = 120;
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 72;
constexpr int kMessageInset = 4;

// Qt scroll bars take int positions, while row numbers come from 64-bit addresses; larger ones
// stick at INT_MAX instead of turning negative.
int ClampToInt(uint64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

bool IsPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Fills in bands small enough for this thread: Qt hands large fills to its thread pool, and a
// repaint would then wait for other threads to be scheduled.
void FillInBands(QPainter& painter, const QRect& rect, const QColor& colour) {
  constexpr int kBandBytes = 96 * 1024;
  if (rect.isEmpty()) return;
  // At 4 bytes a pixel, a width of 1000 gives 98304 / 4000 = 24 rows a band. A very wide area
  // still gets 1, so the loop always advances.
  const int band = std::max(1, kBandBytes / (4 * rect.width()));
  for (int y = rect.top(); y <= rect.bottom(); y += band) {
    painter.fillRect(QRect(rect.left(), y, rect.width(), std::min(band, rect.bottom() + 1 - y)), colour);
  }
}

}  // namespace

// Draws ASCII texts one character per fixed cell, whatever the font's own advances. Texts are
// queued and drawn by Flush as one glyph run per colour.
struct CMemoryCtrl::TEXT_PAINTER {
  struct BATCH {
    QColor colour;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };

  QFont font;
  QRawFont raw;
  // Glyph indexes by character code. Codes 0x20 to 0x7E are filled by SetFont; the others stay 0.
  std::array<quint32, 128> glyphs{};
  int ascent = 0;
  int height = 0;
  std::vector<BATCH> batches;

  // Must not run between Add and Flush: queued glyph indexes belong to the font that was current
  // when they were added, and Flush draws them with the one current then. If the raw font is not
  // valid, the glyph table is left alone and Add draws through the painter.
  void SetFont(const QFont& f) {
    font = f;
    raw = QRawFont::fromFont(f);
    const QFontMetrics metrics(f);
    ascent = metrics.ascent();
    height = metrics.height();
    if (!raw.isValid()) return;
    QString ascii;
    for (int c = 0x20; c < 0x7F; ++c) ascii += QChar(c);
    const QList<quint32> indexes = raw.glyphIndexesForString(ascii);
    for (int c = 0x20; c < 0x7F && c - 0x20 < indexes.size(); ++c)
      glyphs[static_cast<size_t>(c)] = indexes[c - 0x20];
  }

  // The reference is good until the next call, since adding a batch may move the vector's storage.
  // A linear search is enough for the few colours of a grid.
  BATCH& BatchOf(const QColor& colour) {
    for (BATCH& batch : batches) {
      if (batch.colour == colour) return batch;
    }
    batches.push_back(BATCH{colour, {}, {}});
    return batches.back();
  }

  void Add(QPainter& painter, int x, int top, int charWidth, int charHeight, const std::string& text,
           const QColor& colour) {
    // Centres the font's line in the cell height: top 0, cell height 20, font height 16 and ascent
    // 12 put the baseline at 2 + 12 = 14.
    const int baseline = top + (charHeight - height) / 2 + ascent;
    // Without a usable raw font the text is drawn at once, character by character, and nothing is
    // queued; the fixed cell positions are the same.
    if (!raw.isValid()) {
      painter.setPen(colour);
      painter.setFont(font);
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ')
          painter.drawText(x + static_cast<int>(i) * charWidth, baseline, QString(QChar(text[i])));
      }
      return;
    }
    BATCH& batch = BatchOf(colour);
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == ' ') continue;
      // Codes from 0x7F up become a full stop, which also keeps the index inside the table of 128.
      batch.glyphs.append(glyphs[c < 0x7F ? c : '.']);
      batch.positions.append(QPointF(x + static_cast<int>(i) * charWidth, baseline));
    }
  }

  // Has to follow the background fills of the cells, which are painted directly and would cover
  // glyphs drawn earlier. Batches are emptied but kept, so their colours are found again in the
  // next paint.
  void Flush(QPainter& painter) {
    for (BATCH& batch : batches) {
      if (batch.glyphs.isEmpty()) continue;
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(batch.glyphs);
      run.setPositions(batch.positions);
      painter.setPen(batch.colour);
      painter.drawGlyphRun(QPointF(0, 0), run);
      batch.glyphs.clear();
      batch.positions.clear();
    }
  }
};

// Cache and layout start with the same unit size of 1. Colours and fonts are set up before the
// first layout, which measures the font. The bars take no focus, so the keyboard stays with the
// grid.
CMemoryCtrl::CMemoryCtrl(QWidget* parent)
    : QWidget(parent),
      m_pVBar(new QScrollBar(Qt::Vertical, this)),
      m_pHBar(new QScrollBar(Qt::Horizontal, this)),
      m_pText(std::make_unique<TEXT_PAINTER>()) {
  // Qt does not clear the background for such a widget, so Paint fills its area itself before
  // drawing.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  m_pVBar->setFocusPolicy(Qt::NoFocus);
  m_pHBar->setFocusPolicy(Qt::NoFocus);
  m_pHBar->hide();
  // actionTriggered comes before the bar takes its new value, and the slider position already
  // holds the requested one. Setting the value from code does not emit it, so the handlers can
  // correct the bar without calling themselves.
  connect(m_pVBar, &QScrollBar::actionTriggered, this,
          [this](int action) { OnVScroll(action, m_pVBar->sliderPosition()); });
  connect(m_pHBar, &QScrollBar::actionTriggered, this,
          [this](int action) { OnHScroll(action, m_pHBar->sliderPosition()); });
  m_cache.SetUnitSize(1);
  m_layout.SetCell(kDisplayHex, 1);
  ReadColours();
  CreateFonts();
  RecalcLayout();
}

CMemoryCtrl::~CMemoryCtrl() {
  // The editor's loss of focus while this grid is being destroyed must not reach it.
  if (m_pEditor != nullptr) {
    m_pEditor->Abandon();
    delete m_pEditor;
  }
}

// ---- settings

void CMemoryCtrl::ShowAddressColumn(bool show) {
  if (show == m_layout.ShowsAddress()) return;
  m_layout.ShowColumns(show, m_layout.ShowsText());
  RecalcLayout();
  update();
}

void CMemoryCtrl::ShowTextColumn(bool show) {
  if (show == m_layout.ShowsText()) return;
  m_layout.ShowColumns(m_layout.ShowsAddress(), show);
  RecalcLayout();
  update();
}

void CMemoryCtrl::SetDisplayType(int type) {
  if (type == m_layout.DisplayType()) return;
  m_layout.SetCell(type, m_layout.UnitSize());
  RecalcLayout();
  update();
}

void CMemoryCtrl::SetUnitSize(int size) {
  // The cache is set ahead of the early return, so it follows even when the layout already has
  // this size.
  m_cache.SetUnitSize(size);
  if (size == m_layout.UnitSize()) return;
  m_layout.SetCell(m_layout.DisplayType(), size);
  RecalcLayout();
  update();
}

void CMemoryCtrl::SetByteOrder(int order) {
  // The cached bytes stay as they are; only their reading changes, so neither a reload nor a new
  // layout is needed.
  m_cache.SetByteOrder(order);
  update();
}

void CMemoryCtrl::SetAddressDigits(int mode) {
  if (mode == m_nAddressDigits) return;
  m_nAddressDigits = mode;
  // The number of digits changes the width of the address column, and with it the place of
  // everything to its right.
  RecalcLayout();
  update();
}

void CMemoryCtrl::SetColumns(int columns) {
  const bool automatic = columns <= 0;
  if (automatic && m_layout.IsAutoColumns()) return;
  // Compares with the clamped value, so asking for 300 while 256 fixed columns are shown changes
  // nothing.
  if (!automatic && !m_layout.IsAutoColumns() && std::clamp(columns, 1, 256) == m_layout.Columns()) return;
  m_layout.SetColumns(automatic, columns);
  RecalcLayout();
  update();
}

void CMemoryCtrl::SetGroupSize(int cells) {
  if (cells == m_layout.GroupSize()) return;
  m_layout.SetGroupSize(cells);
  RecalcLayout();
  update();
}

void CMemoryCtrl::SetGridFont(const char* face, int points) {
  // A null face keeps the current one; the wheel zoom relies on this to change the size alone.
  if (face != nullptr) m_face = QString::fromUtf8(face);
  m_nBaseSize = points;
  CreateFonts();
  RecalcLayout();
  update();
}

int CMemoryCtrl::EffectiveFontSize() const {
  if (!m_bZoomEnabled) return m_nBaseSize;
  // With zoom on, the sum is held at the minimum: base 8 with offset -4 gives 6, not 4. With zoom
  // off, the base size is used as it is.
  return std::max(m_nBaseSize + m_nZoomOffset, kMinFontSize);
}

void CMemoryCtrl::SetMessageText(const QString& text) {
  m_message = text;
  update();
}

void CMemoryCtrl::SetCharMetrics(int width, int height) {
  // Two positive values pin the cell size, and later font changes no longer alter it. Passing 0
  // and 0 goes back to measuring the font in RecalcLayout.
  m_bFixedMetrics = width > 0 && height > 0;
  m_layout.SetCharMetrics(width, height);
  RecalcLayout();
  update();
}

// Unbinds the range and drops selection and cache before it switches, then binds to the range of
// the new source and starts at its first address. The old source is not deleted, and the new one
// is kept as a bare pointer, so it must outlive its use here.
void CMemoryCtrl::SetSource(IMemorySource* source) {
  if (source == m_pSource) return;
  m_layout.SetRange(false, 0, 0);
  m_bHasSelection = false;
  m_selStart = m_selEnd = 0;
  m_caret = 0;
  m_layout.SetTop(0);
  // Bytes of the old source must never show as the new one's.
  m_cache.Clear();
  m_pSource = source;
  uint64_t first = 0;
  uint64_t last = 0;
  (void)GetRange(&first, &last);
  if (first <= last) {
    m_layout.SetRange(m_pSource != nullptr, first, last);
    m_layout.SetTop(first);
  } else {
    // A range whose first address lies above its last is refused, and the grid behaves as if it
    // had no source.
    m_pSource = nullptr;
  }
  RecalcLayout();
  update();
}

// ---- data

int CMemoryCtrl::GetRange(uint64_t* first, uint64_t* last) {
  // Without a source both ends are 0. The output pointers may then be null.
  if (m_pSource != nullptr) return m_pSource->GetRange(first, last);
  if (first != nullptr) *first = 0;
  if (last != nullptr) *last = 0;
  return 0;
}

int CMemoryCtrl::CanRead() { return m_pSource != nullptr ? m_pSource->CanRead() : 0; }

int CMemoryCtrl::CanWrite() { return m_pSource != nullptr ? m_pSource->CanWrite() : 0; }

int CMemoryCtrl::Read(uint64_t address, uint8_t* buffer, int count) {
  // -1 is the failure value, and FillCache and CommitEdit test for exactly that.
  return m_pSource != nullptr ? m_pSource->Read(address, buffer, count) : -1;
}

int CMemoryCtrl::Write(uint64_t address, const uint8_t* data, int count) {
  return m_pSource != nullptr ? m_pSource->Write(address, data, count) : -1;
}

int CMemoryCtrl::GetState(uint64_t address) {
  if (m_pSource == nullptr || !m_layout.IsBound()) return 0;
  // Addresses outside the bound range report 0, no access, without asking the source.
  if (address < m_layout.RangeFirst() || address > m_layout.RangeLast()) return 0;
  return m_pSource->GetState(address);
}

// ---- cache

bool CMemoryCtrl::FillCache(CMemoryCache& cache, uint64_t lo, uint64_t hi) {
  if (m_pSource == nullptr || lo > hi) return false;
  if (!cache.Prepare(lo, hi)) return false;
  // Only -1 counts as failure. After a shorter read the rest of the block keeps the fill byte that
  // Prepare put there.
  if (Read(lo, cache.Data(), static_cast<int>(cache.Length())) == -1) {
    cache.Clear();
    return false;
  }
  return true;
}

bool CMemoryCtrl::LoadCache() {
  if (CanRead() == 0 || !m_layout.IsBound()) return false;
  const uint64_t first = m_layout.RangeFirst();
  const uint64_t last = m_layout.RangeLast();
  // The difference is one less than the number of bytes, so a range of exactly 4096 bytes is still
  // held whole.
  if (last - first < kWholeCacheBytes) return FillCache(m_cache, first, last);
  const int64_t margin = int64_t{kCacheMarginRows} * m_layout.RowBytes();
  return FillCache(m_cache, m_layout.AddOffset(m_layout.VisibleFirst(), -margin),
                   m_layout.AddOffset(m_layout.VisibleLast(), margin));
}

// ---- navigation

int CMemoryCtrl::GoToAddress(uint64_t address, bool reload) {
  // Returns 0 and moves nothing when there is no bound source or the address is outside the range.
  // Callers that scroll past an end rely on this refusal.
  if (m_pSource == nullptr || !m_layout.IsBound()) return 0;
  if (address < m_layout.RangeFirst() || address > m_layout.RangeLast()) return 0;
  // The top is set first because the visible addresses used in the cache test follow from it.
  m_layout.SetTop(address);
  if (reload || !m_cache.Covers(m_layout.VisibleFirst(), m_layout.VisibleLast())) {
    Refresh();
  } else {
    update();
  }
  m_pVBar->setValue(ClampToInt(address / static_cast<uint64_t>(m_layout.RowBytes())));
  // An open editor belongs to an address, so it has to follow the row that has just moved.
  PlaceEditor();
  return 1;
}

void CMemoryCtrl::Refresh() {
  if (LoadCache()) update();
}

void CMemoryCtrl::ScrollRows(int rows) {
  // Computed in 64 bits and signed: one row up with 16 bytes a row is -16.
  const int64_t delta = int64_t{rows} * m_layout.RowBytes();
  (void)GoToAddress(m_layout.AddOffset(m_layout.Top(), delta, rows > 0), false);
}

void CMemoryCtrl::ShowAddress(uint64_t address) {
  if (!m_layout.IsBound() || address < m_layout.RangeFirst() || address > m_layout.RangeLast()) return;
  if (address >= m_layout.VisibleFirst() && address <= m_layout.VisibleLast()) return;
  // Aims at the middle of the view: with 20 rows of 16 bytes the top goes 160 bytes before the
  // address, which then stands in row 10. An address that is already visible causes no scroll.
  const int64_t back = -int64_t{m_layout.Rows() / 2} * m_layout.RowBytes();
  (void)GoToAddress(m_layout.AddOffset(address, back), false);
}

void CMemoryCtrl::SetSelection(bool caretAtStart, bool repaint, uint64_t start, uint64_t end) {
  start = m_layout.AddOffset(start, 0);
  end = m_layout.AddOffset(end, 0);
  // An unchanged range returns before the caret is touched, so a caller that wants only the caret
  // moved must set it itself, as MoveCaret does.
  if (m_bHasSelection && start == m_selStart && end == m_selEnd) return;
  m_selStart = start;
  m_selEnd = end;
  m_bHasSelection = true;
  // The caret stands on the first byte of a unit. For a selection ending at 0x107 with units of 4
  // bytes, a caret at the end is 0x104.
  m_caret = caretAtStart ? start : m_layout.AddOffset(end, -(m_layout.UnitSize() - 1));
  if (repaint) update();
}

void CMemoryCtrl::CopySelection() {
  IClipboard* clipboard = GetClipboard();
  if (!m_bHasSelection || clipboard == nullptr || !clipboard->Open(nullptr)) return;
  (void)clipboard->Empty();
  const uint64_t size = std::min<uint64_t>(m_selEnd - m_selStart + 1, kCopyLimit);
  // A separate cache with the same settings, because the selection may reach beyond the visible
  // rows and the grid's own cache should stay in place.
  CMemoryCache copy;
  copy.SetUnitSize(m_cache.UnitSize());
  copy.SetByteOrder(m_cache.ByteOrder());
  copy.SetFillByte(m_cache.FillByte());
  if (FillCache(copy, m_selStart, m_layout.AddOffset(m_selStart, static_cast<int64_t>(size) - 1))) {
    const int unit = m_layout.UnitSize();
    const int type = m_layout.DisplayType();
    const int width = CellChars(type, unit);
    std::string text;
    std::vector<char> cell(static_cast<size_t>(width) + 1);
    // An incomplete unit at the end is left out: 10 bytes in units of 4 give two cells.
    for (uint32_t offset = 0; offset + static_cast<uint32_t>(unit) <= copy.Length(); offset += unit) {
      const int length =
          FormatCellValue(unit, copy.ByteOrder(), copy.Data() + offset, type, cell.data(), width + 1);
      // A failed format returns a negative length and adds no text, just the separating space.
      text.append(cell.data(), static_cast<size_t>(std::max(length, 0)));
      text += ' ';
    }
    (void)clipboard->SetText(text);
  }
  clipboard->Close();
}

void CMemoryCtrl::MoveCaret(uint64_t address, bool extend) {
  const uint64_t unitLast = static_cast<uint64_t>(m_layout.UnitSize() - 1);
  if (!extend) {
    SetSelection(true, true, address, m_layout.AddOffset(address, static_cast<int64_t>(unitLast)));
    return;
  }
  // The anchor is the end of the selection away from the caret.
  const bool caretAtStart = m_caret == m_selStart;
  // The anchor is a whole cell and stays selected on either side. With units of 4, selection 0x10
  // to 0x17 and the caret at 0x10, the anchor is 0x14 to 0x17; moving to 0x18 selects 0x14 to
  // 0x1B.
  const uint64_t anchorFirst =
      caretAtStart ? m_layout.AddOffset(m_selEnd, -static_cast<int64_t>(unitLast)) : m_selStart;
  const uint64_t anchorLast =
      caretAtStart ? m_selEnd : m_layout.AddOffset(m_selStart, static_cast<int64_t>(unitLast));
  if (address >= anchorFirst) {
    SetSelection(false, true, anchorFirst, m_layout.AddOffset(address, static_cast<int64_t>(unitLast)));
  } else {
    SetSelection(true, true, address, anchorLast);
  }
  // Set directly, since SetSelection leaves the caret alone when the range did not change and
  // would otherwise derive it from the range.
  m_caret = address;
  update();
}

// Scrolls by a single row, which is enough for the arrow keys because they move the caret by at
// most one row from a visible place.
void CMemoryCtrl::KeepCaretRowVisible() {
  if (m_caret < m_layout.Top()) {
    ScrollRows(-1);
    return;
  }
  const uint64_t row = (m_caret - m_layout.Top()) / static_cast<uint64_t>(m_layout.RowBytes());
  // Counts full rows, so a caret in a row cut off at the bottom also scrolls. With top 0x100, 16
  // bytes a row and 10 full rows, 0x1A0 is row 10 and scrolls by one.
  if (row >= static_cast<uint64_t>(m_layout.FullRows())) ScrollRows(1);
}

// Returns whether the key was used; keyPressEvent passes an unused key on to the parent. While a
// message is shown or no range is bound, no key is used.
bool CMemoryCtrl::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (!m_message.isEmpty() || !m_layout.IsBound()) return false;
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  const bool shift = (modifiers & Qt::ShiftModifier) != 0;
  const int64_t rowBytes = m_layout.RowBytes();
  const int64_t unit = m_layout.UnitSize();
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // A caret out of view comes back first, so that its row and column are known. Without
      // a selection there is no caret, and the control keys scroll on from where they are.
      if (m_bHasSelection) ShowAddress(m_caret);
      break;
    case Qt::Key_C:
      if (control) CopySelection();
      return control;
    default:
      return false;
  }
  const int rows = m_layout.Rows();
  // With Control the view moves and the caret keeps its address, so these keys also work without a
  // selection.
  if (control && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    ScrollRows(key == Qt::Key_Up ? -1 : 1);
    return true;
  }
  if (control && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    ScrollRows(key == Qt::Key_PageUp ? -rows : rows);
    return true;
  }
  // The navigation keys count as used even when there is no caret to move, so they do not reach
  // the parent.
  if (!m_bHasSelection) return true;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      MoveCaret(m_layout.AddOffset(m_caret, key == Qt::Key_Left ? -unit : unit), shift);
      KeepCaretRowVisible();
      int row = -1;
      int column = -1;
      if (m_layout.AddressToCell(m_caret, row, column)) EnsureColumnVisible(column);
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      MoveCaret(m_layout.AddOffset(m_caret, key == Qt::Key_Up ? -rowBytes : rowBytes), shift);
      KeepCaretRowVisible();
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // Caret and view move by the same number of rows, so the caret keeps its place on the screen
      // unless an end of the range gets in the way.
      const int64_t page = rowBytes * rows;
      MoveCaret(m_layout.AddOffset(m_caret, key == Qt::Key_PageUp ? -page : page), shift);
      ScrollRows(key == Qt::Key_PageUp ? -rows : rows);
      break;
    }
    default:
      // Only Home and End can arrive here, since the first switch has turned away the other keys.
      MoveToRowEdge(key == Qt::Key_End, shift);
      break;
  }
  return true;
}

void CMemoryCtrl::MoveToRowEdge(bool end, bool extend) {
  int row = -1;
  int column = -1;
  if (!m_layout.AddressToCell(m_caret, row, column)) return;
  uint64_t first = 0;
  uint64_t last = 0;
  m_layout.CellAddress(row, end ? m_layout.Columns() - 1 : 0, first, last);
  MoveCaret(first, extend);
  // The cell is looked up again because the caret now stands in another column.
  if (m_layout.AddressToCell(m_caret, row, column)) EnsureColumnVisible(column);
}

void CMemoryCtrl::OnVScroll(int action, int position) {
  // Using the bar or the wheel gives the grid the focus. This matters when a cell editor has it.
  setFocus(Qt::OtherFocusReason);
  const CMemoryGridLayout& layout = m_layout;
  const int64_t rowBytes = layout.RowBytes();
  if (m_message.isEmpty() && layout.IsBound()) {
    const uint64_t top = layout.Top();
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        (void)GoToAddress(layout.AddOffset(top, -rowBytes), false);
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        (void)GoToAddress(layout.AddOffset(top, rowBytes, true), false);
        break;
      case QAbstractSlider::SliderPageStepSub:
        (void)GoToAddress(layout.AddOffset(top, -rowBytes * layout.FullRows()), false);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        (void)GoToAddress(layout.AddOffset(top, rowBytes * layout.FullRows(), true), false);
        break;
      case QAbstractSlider::SliderMove:
        (void)GoToAddress(static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(std::max(position, 0)),
                          false);
        break;
      default:
        break;
    }
  }
  // The bar shows where the top is, whatever it was asked.
  m_pVBar->setValue(ClampToInt(layout.Top() / static_cast<uint64_t>(rowBytes)));
}

void CMemoryCtrl::OnHScroll(int action, int position) {
  // A maximum of 0 means that the columns fit the width, and there is nothing to scroll.
  if (m_pHBar->maximum() == 0 || !m_message.isEmpty()) return;
  int pos = m_layout.HorzPos();
  switch (action) {
    // Horizontal positions are pixels: a step is one character and a page the visible width. The
    // result may leave the range, and SetHorzPos clamps it.
    case QAbstractSlider::SliderSingleStepSub:
      pos -= m_layout.CharWidth();
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      pos += m_layout.CharWidth();
      break;
    case QAbstractSlider::SliderPageStepSub:
      pos -= ClientWidth();
      break;
    case QAbstractSlider::SliderPageStepAdd:
      pos += ClientWidth();
      break;
    case QAbstractSlider::SliderMove:
      pos = position;
      break;
    default:
      break;
  }
  SetHorzPos(pos);
}

void CMemoryCtrl::SetHorzPos(int pos) {
  pos = std::clamp(pos, 0, m_pHBar->maximum());
  const int old = m_layout.HorzPos();
  // The bar is set before the early return, so it goes back into place even when clamping leaves
  // the position as it was.
  m_pHBar->setValue(pos);
  if (pos == old) return;
  m_layout.SetHorzPos(pos);
  // The editor moves with the cell under it, as a scrolled child window does.
  if (m_pEditor != nullptr) m_pEditor->move(m_pEditor->pos() - QPoint(pos - old, 0));
  update();
}

void CMemoryCtrl::EnsureColumnVisible(int column) {
  // Row 0 serves for any row, as only the horizontal place matters.
  const QRect cell = m_layout.CellRect(0, column);
  if (cell.isEmpty()) return;
  if (cell.left() < 0) {
    SetHorzPos(m_layout.HorzPos() + cell.left());
  } else if (cell.right() + 1 > ClientWidth()) {
    // QRect::right is the last pixel inside, hence the + 1. A cell whose right is 219 in a width
    // of 200 at position 50 moves to 50 + 220 - 200 = 70.
    SetHorzPos(m_layout.HorzPos() + cell.right() + 1 - ClientWidth());
  }
}

// ---- layout

int CMemoryCtrl::ClientWidth() const { return std::max(width() - m_pVBar->sizeHint().width(), 0); }

int CMemoryCtrl::ClientHeight() const {
  // isHidden tells whether the bar was hidden explicitly. isVisible would also be false before the
  // window is shown, and the height would come out too large.
  return std::max(height() - (m_pHBar->isHidden() ? 0 : m_pHBar->sizeHint().height()), 0);
}

QRect CMemoryCtrl::ClientRect() const { return QRect(0, 0, ClientWidth(), ClientHeight()); }

void CMemoryCtrl::PlaceScrollBars() {
  const int barWidth = m_pVBar->sizeHint().width();
  const int barHeight = m_pHBar->isHidden() ? 0 : m_pHBar->sizeHint().height();
  m_pVBar->setGeometry(width() - barWidth, 0, barWidth, std::max(height() - barHeight, 0));
  // Each bar stops short of the other, which leaves the corner free.
  m_pHBar->setGeometry(0, height() - barHeight, std::max(width() - barWidth, 0), barHeight);
}

void CMemoryCtrl::MeasureChars() {
  // A character height of 0 is the mark for not yet measured, left by CreateFonts. Pinned metrics
  // are not replaced.
  if (m_bFixedMetrics || m_layout.CharHeight() != 0) return;
  const QFontMetrics metrics(m_font);
  m_layout.SetCharMetrics(metrics.horizontalAdvance(QLatin1Char('A')), metrics.height());
}

// The order is fixed by what depends on what: the columns decide whether the horizontal bar is
// shown, the bar decides the height left for rows, and the rows decide which addresses the cache
// must cover. The bars and an open editor are placed from the result. A call that arrives while
// one is running is dropped.
void CMemoryCtrl::RecalcLayout() {
  if (m_bInLayout) return;
  m_bInLayout = true;
  MeasureChars();
  std::string label;
  // Row -1 asks for the label of address 0, used only for its length, which gives the width of the
  // address column.
  GetRowLabel(-1, label);
  const int clientWidth = ClientWidth();
  m_layout.LayOutColumns(clientWidth, static_cast<int>(label.size()));
  const int total = m_layout.TotalWidth();
  if (clientWidth < total) {
    m_pHBar->setRange(0, total - clientWidth);
    m_pHBar->setPageStep(std::max(clientWidth, 1));
    m_pHBar->setSingleStep(std::max(m_layout.CharWidth(), 1));
    m_pHBar->show();
    // The position is pulled back when the hidden part shrinks: total 900 and width 600 allow 0 to
    // 300, so 450 becomes 300.
    m_layout.SetHorzPos(std::clamp(m_layout.HorzPos(), 0, total - clientWidth));
  } else {
    m_pHBar->hide();
    m_pHBar->setRange(0, 0);
    m_layout.SetHorzPos(0);
  }
  m_pHBar->setValue(m_layout.HorzPos());
  PlaceScrollBars();
  // Only now is the horizontal bar known to be shown or hidden, which ClientHeight takes into
  // account.
  m_layout.LayOutRows(ClientHeight());
  if (m_layout.IsBound() && !m_cache.Covers(m_layout.VisibleFirst(), m_layout.VisibleLast()))
    (void)LoadCache();
  UpdateScrollBars();
  PlaceEditor();
  m_bInLayout = false;
}

void CMemoryCtrl::UpdateScrollBars() {
  const auto rowBytes = static_cast<uint64_t>(m_layout.RowBytes());
  // Bar positions are row numbers counted from address 0, not from the start of the range: a range
  // from 0x1000 with 16 bytes a row has minimum 256.
  const int minimum = ClampToInt(m_layout.RangeFirst() / rowBytes);
  // A Windows bar's maximum is the last row; a Qt bar's the last top row.
  const int64_t last = static_cast<int64_t>(ClampToInt((m_layout.RangeLast() + 1) / rowBytes));
  // Never below the minimum, so a range shorter than the view gives a bar that cannot move.
  const int maximum = static_cast<int>(std::max<int64_t>(last - m_layout.Rows() + 1, minimum));
  m_pVBar->setRange(minimum, maximum);
  m_pVBar->setPageStep(std::max(m_layout.Rows(), 1));
  m_pVBar->setSingleStep(1);
  m_pVBar->setValue(ClampToInt(m_layout.Top() / rowBytes));
}

void CMemoryCtrl::ReadColours() {
  const QPalette& p = palette();
  const QColor window = p.color(QPalette::Active, QPalette::Base);
  const QColor text = p.color(QPalette::Active, QPalette::Text);
  m_colours.cell = {text, window};
  m_colours.label = {text, window};
  m_colours.textColumn = {text, window};
  m_colours.selectionFocused = {p.color(QPalette::Active, QPalette::HighlightedText),
                                p.color(QPalette::Active, QPalette::Highlight)};
  // A selection without the focus looks like ordinary cells; it then shows only as inverted
  // characters in the text column, which do not depend on the focus.
  m_colours.selection = {text, window};
  m_colours.message = {QColor(255, 0, 0), window};
  m_colours.addressBack = window;
  m_colours.hexBack = window;
  m_colours.textBack = window;
  m_colours.controlBack = window;
  m_colours.grey = p.color(QPalette::Disabled, QPalette::Text);
}

// Uses the general system font when no face is set. The painter gets the font here, but the cell
// size is refreshed only by the next RecalcLayout, so callers must run that afterwards.
void CMemoryCtrl::CreateFonts() {
  QFont font;
  if (m_face.isEmpty()) {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  } else if (QFontDatabase::hasFamily(m_face)) {
    font = QFont(m_face);
  } else {
    // Without the asked face, the platform's fixed-pitch font.
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  }
  const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
  // Converts points to pixels: 12 points at 96 dots per inch give 12 * 96 / 72 = 16.
  font.setPixelSize(std::max(qRound(EffectiveFontSize() * dpi / 72.0), 1));
  m_font = font;
  m_pText->SetFont(font);
  if (!m_bFixedMetrics) m_layout.SetCharMetrics(0, 0);
}

int CMemoryCtrl::CellState(int row, int column, int* firstState) {
  uint64_t first = 0;
  uint64_t last = 0;
  if (!m_layout.CellAddress(row, column, first, last)) {
    // Past the end of the range there are no bytes to show.
    if (firstState != nullptr) *firstState = kMemoryNoData;
    return kMemoryNoData;
  }
  return UnitState(first, firstState);
}

int CMemoryCtrl::UnitState(uint64_t first, int* firstState) {
  // Combines the states of the bytes in one unit: an access right remains only if every byte has
  // it, so one byte that cannot be written makes the unit read-only.
  const uint64_t last = m_layout.AddOffset(first, m_layout.UnitSize() - 1);
  const int stateOfFirst = GetState(first);
  if (firstState != nullptr) *firstState = stateOfFirst;
  int result = kMemoryReadable | kMemoryWritable;
  for (uint64_t address = first;; ++address) {
    const int state = address == first ? stateOfFirst : GetState(address);
    // One byte without data settles the whole unit, whatever the bytes before it allowed.
    if (state == kMemoryNoData) return kMemoryNoData;
    result &= state;
    // Ends on equality with the last address and not on a comparison in the loop header, so a unit
    // at the very top of the address space does not wrap round and run on.
    if (result == 0 || address == last) break;
  }
  return result;
}

int CMemoryCtrl::DrawnCells(int row) {
  if (!m_layout.RowInRange(row)) return 0;
  for (int column = 0; column < m_layout.Columns(); ++column) {
    int firstState = 0;
    CellState(row, column, &firstState);
    // Looks at the state of the cell's first byte, so a cell that starts with data and runs out of
    // it still counts as drawn.
    if ((firstState & kMemoryNoData) != 0) return column;
  }
  return m_layout.Columns();
}

std::string CMemoryCtrl::DrawnCellText(int row, int column) {
  std::string text;
  GetCellText(row, column, text);
  // Keeps the length of the text, so a cell that cannot be read stays aligned with its neighbours.
  if ((CellState(row, column) & kMemoryReadable) == 0) std::fill(text.begin(), text.end(), '?');
  return text;
}

// ---- editing

bool CMemoryCtrl::HasFocusWithin() const {
  // The cell editor is a child of the grid, so the grid keeps its focused look while a cell is
  // edited.
  const QWidget* focus = QApplication::focusWidget();
  return focus == this || (focus != nullptr && isAncestorOf(focus));
}

CMemoryEdit* CMemoryCtrl::CreateCellEditor() {
  auto* editor = new CMemoryEdit(this, CMemoryEdit::FilterOf(m_layout.DisplayType()));
  editor->setFont(m_font);
  return editor;
}

// Does nothing here. BeginEdit calls it when the editor has its text but is not yet placed or
// shown.
void CMemoryCtrl::OnEditorCreated(CMemoryEdit*) {}

// Row and column are worked out from the edited address each time, so they stay right after
// scrolling or a new layout. The result is -1 while no edit is running.
int CMemoryCtrl::EditRow() const {
  int row = -1;
  int column = -1;
  if (m_bEditing) (void)m_layout.AddressToCell(m_editAddress, row, column);
  return row;
}

int CMemoryCtrl::EditColumn() const {
  int row = -1;
  int column = -1;
  if (m_bEditing) (void)m_layout.AddressToCell(m_editAddress, row, column);
  return column;
}

void CMemoryCtrl::BeginEdit(int row, int column) {
  if (!HasFocusWithin()) setFocus(Qt::OtherFocusReason);
  // Both the source as a whole and every byte of the cell must allow writing.
  if (CanWrite() == 0 || (CellState(row, column) & kMemoryWritable) == 0) return;
  const QRect cell = m_layout.CellRect(row, column);
  if (cell.isEmpty()) return;
  std::string text;
  // The editor gets the real value, not the question marks that DrawnCellText would give.
  GetCellText(row, column, text);
  CMemoryEdit* editor = CreateCellEditor();
  if (editor == nullptr) return;
  m_pEditor = editor;
  editor->setText(QString::fromLatin1(text.c_str()));
  OnEditorCreated(editor);
  editor->setGeometry(cell.adjusted(-2, 0, 2, 0));
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  editor->selectAll();
  uint64_t last = 0;
  (void)m_layout.CellAddress(row, column, m_editAddress, last);
  // Set once the editor is in place. Until then PlaceEditor and CommitEdit return at once if the
  // focus change or the text leads to them.
  m_bEditing = true;
  update(cell.adjusted(-4, -1, 4, 1));
}

void CMemoryCtrl::PlaceEditor() {
  if (!m_bEditing || m_pEditor == nullptr) return;
  const QRect cell = m_layout.CellRect(EditRow(), EditColumn());
  // If the cell has no rectangle, the editor stays where it was and the edit goes on.
  if (!cell.isEmpty()) m_pEditor->setGeometry(cell.adjusted(-2, 0, 2, 0));
}

// Ends the edit and, unless the text is null, writes the value. It returns 1 when the source took
// the bytes and 0 in the other cases, including an edit that was dropped.
int CMemoryCtrl::CommitEdit(const char* text) {
  if (!m_bEditing) return 0;
  // The edit belongs to the address it began on, wherever rows and columns have moved since.
  const uint64_t address = m_editAddress;
  // Cleared before the focus moves, because the editor losing the focus may lead back here; the
  // second call then finds no edit and returns.
  m_bEditing = false;
  if (HasFocusWithin() && !hasFocus()) setFocus(Qt::OtherFocusReason);
  update();
  if (text == nullptr || m_pSource == nullptr || CanWrite() == 0) return 0;
  if (!m_layout.IsBound() || address < m_layout.RangeFirst() || address > m_layout.RangeLast()) return 0;
  // Access is checked again, since it may have changed while the editor was open.
  if ((UnitState(address) & kMemoryWritable) == 0) return 0;
  CWaitCursorGuard wait;
  const int unitSize = m_layout.UnitSize();
  uint8_t saved[8];
  // A cell the cache does not hold has nothing to parse into: nothing is written.
  if (m_cache.ReadUnit(address, saved) == 0) return 0;
  uint8_t unit[8];
  // Starts from the old bytes, because ParseCell leaves the unit untouched for a type it does not
  // know.
  std::copy(saved, saved + unitSize, unit);
  m_cache.ParseCell(unit, m_layout.DisplayType(), text);
  m_cache.WriteUnit(address, unit);
  // Read again from the cache, so that the source is sent the bytes the cache now holds.
  m_cache.ReadUnit(address, unit);
  if (Write(address, unit, unitSize) == -1) {
    // The source refused the bytes, so the old ones go back and the grid does not show a value
    // that was never stored.
    m_cache.WriteUnit(address, saved);
    return 0;
  }
  uint8_t readBack[8];
  // Shows what the source holds after the write, which may differ from what was sent. If this read
  // gives nothing, the written bytes stay.
  if (Read(address, readBack, unitSize) > 0) m_cache.WriteUnit(address, readBack);
  update();
  return 1;
}

int CMemoryCtrl::OnEditDone(int key, bool unchanged, const char* text) {
  const auto takeFocusBack = [this] {
    if (HasFocusWithin() && !hasFocus()) setFocus(Qt::OtherFocusReason);
  };
  if (!m_bEditing) {
    takeFocusBack();
    return 0;
  }
  // Read before CommitEdit, which ends the edit and makes both return -1.
  const int row = EditRow();
  const int column = EditColumn();
  (void)CommitEdit(unchanged ? nullptr : text);
  // A cell scrolled out of view has no next cell on the screen to chain to.
  if (m_nChainKey == 0 || key != m_nChainKey || row < 0) {
    takeFocusBack();
    return 1;
  }
  // Chaining moves on to the next cell and from the last column to the start of the next row: with
  // 16 columns, column 15 goes to column 0 one row down.
  int nextRow = row;
  int nextColumn = column + 1;
  if (nextColumn >= m_layout.Columns()) {
    nextColumn = 0;
    ++nextRow;
  }
  // The next row is not fully visible, so the view scrolls by one row and the row number steps
  // back to name the same addresses.
  if (nextRow == m_layout.FullRows()) {
    (void)GoToAddress(m_layout.Top() + static_cast<uint64_t>(m_layout.RowBytes()), false);
    --nextRow;
  }
  uint64_t first = 0;
  uint64_t last = 0;
  m_layout.CellAddress(nextRow, nextColumn, first, last);
  // The selection follows the edit, so the caret is on the new cell when the chain ends.
  SetSelection(true, true, first, last);
  EnsureColumnVisible(nextColumn);
  BeginEdit(nextRow, nextColumn);
  return 1;
}

// ---- texts

std::string CMemoryCtrl::AddressLabel(uint64_t value, int digits) {
  addr_t address;
  address.FromUInt64(value);
  char buffer[kAddrTextSize];
  std::string text = FormatAddrText(&address, buffer, digits, 16);
  // Raises only the letters a to f, so 'a' (97) becomes 'A' (65) and the prefix letter is
  // untouched.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
  if (text.size() > 1) text[1] = 'x';
  return text;
}

int CMemoryCtrl::AddressDigitCount() const {
  // Mode 0 gives 4 digits and mode 2 gives 16; other values count as 8.
  return m_nAddressDigits == 0 ? 4 : m_nAddressDigits == 2 ? 16 : 8;
}

void CMemoryCtrl::GetRowLabel(int row, std::string& text) {
  const uint64_t address =
      row < 0 ? 0 : m_layout.AddOffset(m_layout.Top(), int64_t{row} * m_layout.RowBytes());
  text = AddressLabel(address, AddressDigitCount());
}

void CMemoryCtrl::GetCellText(int row, int column, std::string& text) {
  uint64_t first = 0;
  uint64_t last = 0;
  m_layout.CellAddress(row, column, first, last);
  m_cache.FormatCell(first, m_layout.DisplayType(), text);
  // Removes the padding of the fixed width. DrawGrid aligns the text to the right by itself, and
  // the editor should not start with blanks. A text of nothing but blanks becomes empty.
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
}

void CMemoryCtrl::GetRowChars(int row, int drawnCells, std::string& text) {
  text.clear();
  if (drawnCells == 0) return;
  uint64_t first = 0;
  uint64_t last = 0;
  m_layout.CellAddress(row, 0, first, last);
  const int count = m_layout.RowBytes();
  // A negative cell count means the whole row. With 3 drawn cells of 4 bytes in a row of 16, the
  // first 12 characters come from memory and the last 4 stay blank.
  const int shown = drawnCells >= 1 ? drawnCells * m_layout.UnitSize() : count;
  text.resize(static_cast<size_t>(count), ' ');
  for (int i = 0; i < std::min(shown, count); ++i) {
    const uint8_t byte = m_cache.ByteAt(first + static_cast<uint64_t>(i));
    text[static_cast<size_t>(i)] = IsPrintable(byte) ? static_cast<char>(byte) : '.';
  }
}

// Returning without touching the colours keeps the ones the caller has already put there as
// defaults.
int CMemoryCtrl::GetCellColour(int, int, int, QColor*, QColor*) { return 0; }

// ---- painting

void CMemoryCtrl::Paint(QPainter& painter, const QRect& update) {
  // A message takes the place of the grid, and with neither message nor source only the background
  // is painted.
  const QRect area = update & ClientRect();
  if (area.isEmpty()) return;
  painter.save();
  painter.setClipRect(area);
  FillInBands(painter, area, m_colours.controlBack);
  if (!m_message.isEmpty()) {
    DrawFrame(painter);
  } else if (m_pSource != nullptr) {
    DrawGrid(painter, area);
  }
  painter.restore();
}

void CMemoryCtrl::DrawFrame(QPainter& painter) {
  const QRect box = ClientRect().adjusted(kMessageInset, kMessageInset, -kMessageInset, -kMessageInset);
  FillInBands(painter, box, m_colours.message.back);
  painter.setPen(m_colours.message.text);
  painter.setFont(m_font);
  const QFontMetrics metrics(m_font);
  QTextLayout layout(m_message, m_font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int y = box.top();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    // True for the last line that has room, when a further one would cross the bottom. With lines
    // of 20 in a height of 50, the line at 0 needs 40 and passes; the one at 20 would need 60 and
    // is the last.
    const bool lastFits = y + 2 * metrics.height() > box.bottom() + 1;
    // The last line takes all the remaining text, so that shortening it with an ellipsis shows
    // that something is missing.
    const QString text = m_message.mid(line.textStart(), lastFits ? -1 : line.textLength());
    painter.drawText(box.left(), y + metrics.ascent(),
                     lastFits ? metrics.elidedText(text.simplified(), Qt::ElideRight, box.width()) : text);
    y += metrics.height();
    if (lastFits) break;
  }
  layout.endLayout();
}

void CMemoryCtrl::DrawText(QPainter& painter, int x, int top, const std::string& text,
                           const COLOUR_PAIR& colours) {
  const int cw = m_layout.CharWidth();
  const int ch = m_layout.CharHeight();
  // Paint has already filled the area with this colour. DrawGrid also uses the equality to keep a
  // selected cell's fill from being painted over. The fill happens at once, the text at the next
  // Flush.
  if (colours.back != m_colours.controlBack) {
    painter.fillRect(QRect(x, top, static_cast<int>(text.size()) * cw, ch), colours.back);
  }
  m_pText->Add(painter, x, top, cw, ch, text, colours.text);
}

QRect CMemoryCtrl::SelectionRect(int row, int column, uint64_t first, uint64_t last, int textChars) const {
  // A selection of exactly this cell is drawn as wide as its text and not as the whole cell.
  if (m_selStart == first && m_selEnd == last) return m_layout.CellRect(row, column, textChars);
  QRect rect = m_layout.CellRect(row, column);
  // The selection begins in this cell, so its left edge is moved to the text. Later cells keep
  // their full width.
  if (first <= m_selStart && m_selStart <= last)
    rect.setLeft(m_layout.CellRect(row, column, textChars).left());
  if (last < m_selEnd && column < m_layout.Columns() - 1) {
    const int g = m_layout.GroupSize();
    // Covers the gap to the next cell, so that a selection looks continuous: one character, or two
    // after a group. In groups of 4, column 3 ends a group because (3 + 1) % 4 is 0. The last
    // column has no next cell and gets no extension.
    const bool groupEnd = g > 0 && (column + 1) % g == 0;
    rect.setRight(rect.right() + m_layout.CharWidth() * (groupEnd ? 2 : 1));
  }
  return rect;
}

// Paints in layers: column backgrounds, then row by row the fills and queued texts, then the
// glyphs, the inverted characters, and on top the caret and the frame of the edited cell. Moving a
// step changes what covers what.
void CMemoryCtrl::DrawGrid(QPainter& painter, const QRect& update) {
  const CMemoryGridLayout& layout = m_layout;
  const bool focused = HasFocusWithin();
  const bool active = isEnabled() && CanRead() != 0;
  const int cw = layout.CharWidth();
  const int ch = layout.CharHeight();
  const int hpos = layout.HorzPos();
  const int columns = layout.Columns();
  const int unit = layout.UnitSize();
  const COLOUR_PAIR inactive{m_colours.grey, m_colours.controlBack};
  const auto fillArea = [&](int left, int width, const QColor& colour) {
    // Column positions are relative to the whole grid, so the scroll position is subtracted.
    if (colour != m_colours.controlBack)
      painter.fillRect(QRect(left - hpos, 0, width, ClientHeight()) & update, colour);
  };
  fillArea(0, layout.AddressWidth(), m_colours.addressBack);
  fillArea(layout.AddressWidth(), layout.HexWidth(), m_colours.hexBack);
  fillArea(layout.AddressWidth() + layout.HexWidth(), layout.TextWidth(), m_colours.textBack);

  int caretRow = -1;
  int caretColumn = -1;
  const bool caretShown = m_bHasSelection && layout.AddressToCell(m_caret, caretRow, caretColumn);
  QRect caretRect;
  std::vector<QRect> inverted;
  std::string text;
  for (int row = 0; row < layout.Rows(); ++row) {
    // Skips rows past the range and rows outside the repainted strip, so a small update stays
    // cheap.
    if (!layout.RowInRange(row) || !QRect(0, row * ch, ClientWidth(), ch).intersects(update)) continue;
    uint64_t rowFirst = 0;
    uint64_t rowLast = 0;
    layout.CellAddress(row, 0, rowFirst, rowLast);
    if (layout.ShowsAddress()) {
      COLOUR_PAIR colours = m_colours.label;
      GetCellColour(kPartRowLabel, row, 0, &colours.text, &colours.back);
      GetRowLabel(row, text);
      DrawText(painter, 1 - hpos, row * ch, text, active ? colours : inactive);
      if (m_bFrameCaretRow && caretShown && caretRow == row) {
        const QRect label(1 - hpos, row * ch, layout.AddressWidth() - cw, ch);
        painter.setPen(m_colours.selectionFocused.back);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(label.adjusted(-1, -1, 0, 0));
      }
    }
    // Cells up to the first one without data; it and the rest of the row stay empty.
    const int drawn = DrawnCells(row);
    for (int column = 0; column < drawn; ++column) {
      const QRect cell = layout.CellRect(row, column);
      if (!cell.intersects(update)) continue;
      uint64_t first = 0;
      uint64_t last = 0;
      layout.CellAddress(row, column, first, last);
      COLOUR_PAIR colours = m_colours.cell;
      GetCellColour(kPartCell, row, column, &colours.text, &colours.back);
      if (!active) colours = inactive;
      text = DrawnCellText(row, column);
      const int chars = static_cast<int>(text.size());
      if (m_bHasSelection && last >= m_selStart && first <= m_selEnd) {
        const COLOUR_PAIR& selection = focused ? m_colours.selectionFocused : m_colours.selection;
        // The fill lies under glyphs that are still in the queue. It may reach into the gap on the
        // right, which the next cell does not paint.
        painter.fillRect(SelectionRect(row, column, first, last, chars), selection.back);
        colours = {selection.text, m_colours.controlBack};
      }
      if (focused && caretShown && caretRow == row && caretColumn == column) {
        // Remembered and drawn after the loop, so that neighbouring fills cannot cover it.
        caretRect = layout.CellRect(row, column, chars);
      }
      // Aligned to the right: a text of 5 characters in a cell of 8 starts 3 characters in.
      DrawText(painter, cell.left() + cell.width() - chars * cw, row * ch, text, colours);
    }
    if (layout.ShowsText()) {
      COLOUR_PAIR colours = m_colours.textColumn;
      GetCellColour(kPartTextColumn, row, 0, &colours.text, &colours.back);
      GetRowChars(row, drawn, text);
      const QRect chars = layout.TextColumnRect(row);
      DrawText(painter, chars.left(), row * ch, text, active ? colours : inactive);
      const uint64_t rowBytes = static_cast<uint64_t>(columns * unit);
      // The comparison with the row start comes first, because the subtraction after it is
      // unsigned and would wrap for a selection that began in an earlier row.
      if (active && m_bHasSelection && m_selEnd >= rowFirst &&
          (m_selStart <= rowFirst || m_selStart - rowFirst < rowBytes)) {
        // For a selection 0x104 to 0x125 and rows of 16, row 0x100 inverts characters 4 to 15 and
        // row 0x120 characters 0 to 5.
        const uint64_t from = m_selStart > rowFirst ? m_selStart - rowFirst : 0;
        const uint64_t to = std::min<uint64_t>(m_selEnd - rowFirst, rowBytes - 1);
        inverted.push_back(QRect(chars.left() + static_cast<int>(from) * cw, row * ch,
                                 static_cast<int>(to - from + 1) * cw, ch));
      }
    }
  }
  // The glyphs must be on the surface before the inversion, which works on the pixels already
  // there.
  m_pText->Flush(painter);
  // The selected characters are inverted once they are drawn.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  for (const QRect& rect : inverted) painter.fillRect(rect, Qt::black);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!caretRect.isEmpty()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::white);
    // drawRect with a pen one pixel wide covers one pixel more than the rectangle in each
    // direction, hence the -1. The dotted frame lies one pixel further inside.
    painter.drawRect(caretRect.adjusted(0, 0, -1, -1));
    QPen dotted(m_colours.selectionFocused.text, 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.drawRect(caretRect.adjusted(1, 1, -2, -2));
  }
  if (const QRect edited = layout.CellRect(EditRow(), EditColumn()); !edited.isEmpty()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    painter.drawRect(edited.adjusted(-4, -1, 3, 0));
  }
}

// ---- events

void CMemoryCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  Paint(painter, event->rect());
}

void CMemoryCtrl::resizeEvent(QResizeEvent*) {
  // A new size starts again at the left edge, and RecalcLayout then decides whether a horizontal
  // bar is needed.
  m_layout.SetHorzPos(0);
  RecalcLayout();
  update();
}

void CMemoryCtrl::changeEvent(QEvent* event) {
  // The colours are copies of the palette, so they must be read again before the repaint.
  if (event->type() == QEvent::PaletteChange) ReadColours();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void CMemoryCtrl::focusInEvent(QFocusEvent* event) {
  // The selection and caret depend on the focus; without a selection nothing looks different.
  if (m_bHasSelection) update();
  QWidget::focusInEvent(event);
}

void CMemoryCtrl::focusOutEvent(QFocusEvent* event) {
  if (m_bHasSelection) update();
  QWidget::focusOutEvent(event);
}

void CMemoryCtrl::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event->key(), event->modifiers())) {
    event->accept();
  } else {
    event->ignore();
  }
}

void CMemoryCtrl::SelectAt(QPoint point) {
  const CMemoryGridLayout& layout = m_layout;
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t rowEnd = 0;
  // Clicking an address selects the whole row, from its first byte to the end of its last cell,
  // with the caret on the last unit. The edge is shifted by the scroll position, because the
  // address column scrolls too.
  if (layout.ShowsAddress() && point.x() < layout.AddressWidth() - layout.HorzPos()) {
    const int row = std::max(point.y(), 0) / std::max(layout.CharHeight(), 1);
    if (row >= layout.Rows() || !layout.RowInRange(row)) return;
    uint64_t lastCell = 0;
    layout.CellAddress(row, 0, first, last);
    layout.CellAddress(row, layout.Columns() - 1, lastCell, rowEnd);
    SetSelection(false, true, first, rowEnd);
    return;
  }
  const GRID_HIT hit = layout.HitTest(point, true, ClientHeight());
  // A point outside the cells leaves the selection as it was.
  if (hit.inside && layout.CellAddress(hit.row, hit.column, first, last))
    SetSelection(true, true, first, last);
}

void CMemoryCtrl::mousePressEvent(QMouseEvent* event) {
  // The right button selects like the left one, and a drag later needs the left.
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  setFocus(Qt::MouseFocusReason);
  if (!m_message.isEmpty() || !m_layout.IsBound()) return;
  SelectAt(event->position().toPoint());
}

void CMemoryCtrl::DrawSelectionDrag(QPoint point) {
  const CMemoryGridLayout& layout = m_layout;
  int caretRow = -1;
  int caretColumn = -1;
  // Without the focus or with the caret out of view there is nothing to extend, so the drag is
  // ignored.
  if (!m_bHasSelection || !HasFocusWithin() || !layout.AddressToCell(m_caret, caretRow, caretColumn)) return;
  const GRID_HIT hit = layout.HitTest(point, true, ClientHeight());
  if (!hit.inside) return;
  // Beyond an edge the view scrolls by one character for each call, so it goes on while the
  // pointer keeps moving. The cell was hit-tested before the scroll.
  if (point.x() < 0) SetHorzPos(layout.HorzPos() - layout.CharWidth());
  if (point.x() > ClientWidth()) SetHorzPos(layout.HorzPos() + layout.CharWidth());
  uint64_t first = 0;
  uint64_t last = 0;
  // Extends from the anchor, so the drag may cross the starting cell and go on in the other
  // direction.
  if (layout.CellAddress(hit.row, hit.column, first, last)) MoveCaret(first, true);
}

void CMemoryCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // Moves without a button arrive because mouse tracking is on, and they only choose the cursor
  // shape.
  if (event->buttons() == Qt::NoButton) {
    const int x = point.x() + m_layout.HorzPos();
    const int hexEnd = m_layout.AddressWidth() + m_layout.HexWidth();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (x >= m_layout.AddressWidth() && x < hexEnd) shape = Qt::IBeamCursor;
    if (m_layout.ShowsText() && x >= hexEnd && x < hexEnd + m_layout.TextWidth()) shape = Qt::ForbiddenCursor;
    setCursor(shape);
    return;
  }
  if ((event->buttons() & Qt::LeftButton) != 0 && m_message.isEmpty()) DrawSelectionDrag(point);
}

void CMemoryCtrl::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CMemoryCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_message.isEmpty() || !m_layout.IsBound()) return;
  const GRID_HIT hit = m_layout.HitTest(event->position().toPoint(), true, ClientHeight());
  uint64_t first = 0;
  uint64_t last = 0;
  if (!hit.inside || !m_layout.CellAddress(hit.row, hit.column, first, last)) return;
  // The cell is selected before the edit begins, so the caret is on it when the editor closes.
  SetSelection(true, true, first, last);
  BeginEdit(hit.row, hit.column);
}

void CMemoryCtrl::wheelEvent(QWheelEvent* event) {
  event->accept();
  // The event is used up in these cases too, so that a parent does not scroll while a cell is
  // being edited.
  if (IsEditing() || !m_message.isEmpty()) return;
  m_nWheelRest += event->angleDelta().y();
  // Fine wheels send parts of a step, which are added up. Three turns of 50 give 150: one step,
  // with 30 left over. The division rounds toward zero, so -150 likewise gives -1 and leaves -30.
  const int notches = m_nWheelRest / kWheelNotch;
  m_nWheelRest -= notches * kWheelNotch;
  if ((event->modifiers() & Qt::ControlModifier) != 0) {
    if (!m_bZoomEnabled) return;
    for (int i = 0; i < std::abs(notches); ++i) {
      const int offset = m_nZoomOffset + (notches > 0 ? 1 : -1);
      // Stops before the font would leave 6 to 72 points, so the stored offset does not grow while
      // the size stands still.
      if (m_nBaseSize + offset < kMinFontSize || m_nBaseSize + offset > kMaxFontSize) break;
      m_nZoomOffset = offset;
    }
    // The base size stays the same; the call rebuilds font and layout with the new offset.
    SetGridFont(nullptr, m_nBaseSize);
    return;
  }
  for (int i = 0; i < std::abs(notches); ++i) {
    // One call per step takes the same path as the bar's arrows; the position argument matters
    // only for dragging the slider, so 0 will do.
    OnVScroll(notches > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd, 0);
  }
  // A drag selection follows the rows that moved under the pointer.
  if ((event->buttons() & Qt::LeftButton) != 0 && m_bHasSelection && HasFocusWithin()) {
    DrawSelectionDrag(event->position().toPoint());
  }
}

}  // namespace velmora
