/*
 * Does the arithmetic of the memory grid: it turns pixels, rows and columns into addresses and
 * back, without drawing or reading memory. The setters store the range, character size and cell
 * format. LayOutColumns and LayOutRows then work out the counts and widths the other methods use,
 * so they must run again after such a setting or the client size changes. Address steps go through
 * AddOffset, which keeps results inside the bound range.
 */
#include "views/MemoryGridLayout.h"

#include <algorithm>

#include "views/MemoryCache.h"

namespace velmora {

namespace {

// Rows times row bytes may pass 64 bits near the top of the address space.
using Wide = __int128;

}  // namespace

void CMemoryGridLayout::SetRange(bool bound, uint64_t first, uint64_t last) {
  m_bBound = bound;
  m_rangeFirst = bound ? first : 0;
  m_rangeLast = bound ? last : 0;
}

void CMemoryGridLayout::SetCharMetrics(int width, int height) {
  m_nCharWidth = width;
  m_nCharHeight = height;
}

void CMemoryGridLayout::SetCell(int displayType, int unitSize) {
  m_nDisplayType = displayType;
  m_nUnitSize = unitSize;
}

void CMemoryGridLayout::SetColumns(bool automatic, int columns) {
  m_bAutoColumns = automatic;
  // In automatic mode the old count stays until LayOutColumns works out a new one.
  if (!automatic) m_nColumns = std::clamp(columns, 1, 256);
}

void CMemoryGridLayout::ShowColumns(bool address, bool text) {
  m_bShowAddress = address;
  m_bShowText = text;
}

void CMemoryGridLayout::LayOutColumns(int clientWidth, int labelChars) {
  const int cw = m_nCharWidth;
  const int chars = CellChars(m_nDisplayType, m_nUnitSize);
  const int g = m_nGroupSize;
  m_nCellWidth = chars * cw;
  m_nAddressWidth = m_bShowAddress ? (labelChars + 1) * cw : 0;
  if (m_bAutoColumns && cw > 0) {
    int available = clientWidth - cw - m_nAddressWidth;
    int perCell = chars + 1;
    if (m_bShowText) {
      perCell += m_nUnitSize;
      available -= cw;
    }
    // With cw 8, 2-character cells, unit 1, text shown, groups of 8 and 612 pixels available, 612
    // / 32 gives 19 columns; the group gaps cut that to 18, and whole groups leave 16.
    int columns = available / (cw * perCell);
    if (g > 0) {
      // Every group but the last leaves one more character.
      while (columns > 0 && available - columns * cw * perCell < ((columns - 1) / g) * cw) --columns;
      columns = columns / g * g;
    }
    // A window too narrow for a whole group still gets one column.
    m_nColumns = std::max(columns, 1);
  }
  const int columns = m_nColumns;
  m_nHexWidth =
      g > 0 ? cw * ((columns - 1) / g + columns * (chars + 1) + 1) : cw * ((chars + 1) * columns + 1);
  m_nTextWidth = m_bShowText ? cw * (m_nUnitSize * columns + 1) : 0;
}

void CMemoryGridLayout::LayOutRows(int clientHeight) {
  const int height = std::max(clientHeight, 0);
  m_nFullRows = m_nCharHeight > 0 ? height / m_nCharHeight : 0;
  // A cut-off row at the bottom counts too: height 100 with 16-pixel rows gives 6 full rows and 7
  // in all.
  m_nRows = m_nFullRows + (m_nCharHeight > 0 && height % m_nCharHeight != 0 ? 1 : 0);
}

// Moves address by delta and stops at the ends of the range. With forward set and a positive delta
// it ignores address and returns a new top for scrolling down from m_top.
uint64_t CMemoryGridLayout::AddOffset(uint64_t address, int64_t delta, bool forward) const {
  if (!m_bBound) return 0;
  address = std::clamp(address, m_rangeFirst, m_rangeLast);
  if (delta < 0) {
    // Adding 1 before negating keeps the smallest int64_t from overflowing.
    const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
    return address - m_rangeFirst < back ? m_rangeFirst : address - back;
  }
  if (delta == 0) return address;
  const auto step = static_cast<uint64_t>(delta);
  // Compares the room left, since address + step could wrap.
  if (!forward) return m_rangeLast - address >= step ? address + step : m_rangeLast;
  const Wide rowBytes = RowBytes();
  const Wide last = m_rangeLast;
  const Wide top = m_top;
  if (last - m_rangeFirst + 1 <= Wide{m_nRows} * rowBytes) return m_top;
  if (top >= last + 1 - Wide{m_nRows - 1} * rowBytes) return m_top;
  const Wide beyond = (last - top) % rowBytes;
  // Puts the last row second from the bottom: range 0 to 255, 16-byte rows, 5 rows and top 0 give
  // 240 - 3 * 16 = 192.
  const Wide lastTop = (last - beyond) - Wide{m_nRows - 2} * rowBytes;
  return static_cast<uint64_t>(std::min(top + Wide{delta}, lastTop));
}

uint64_t CMemoryGridLayout::VisibleLast() const {
  const int64_t span = int64_t{m_nRows} * RowBytes() - 1;
  return AddOffset(m_top, std::max<int64_t>(span, 0));
}

bool CMemoryGridLayout::CellAddress(int row, int column, uint64_t& first, uint64_t& last) const {
  const int64_t offset = int64_t{m_nUnitSize} * column + int64_t{row} * RowBytes();
  first = AddOffset(m_top, offset);
  // A cell cut off by the end of the range gets an earlier last. Both addresses are clipped, so
  // the return value alone tells whether the cell starts in range.
  last = AddOffset(first, m_nUnitSize - 1);
  return m_bBound && offset >= 0 && m_top <= m_rangeLast &&
         m_rangeLast - m_top >= static_cast<uint64_t>(offset);
}

bool CMemoryGridLayout::RowInRange(int row) const {
  if (!m_bBound || row < 0 || m_top > m_rangeLast) return false;
  return m_rangeLast - m_top >= static_cast<uint64_t>(int64_t{row} * RowBytes());
}

bool CMemoryGridLayout::AddressToCell(uint64_t address, int& row, int& column) const {
  row = -1;
  column = -1;
  if (!m_bBound || address < m_top || address > VisibleLast()) return false;
  const uint64_t offset = address - m_top;
  const uint64_t line = offset / static_cast<uint64_t>(RowBytes());
  // With no rows VisibleLast still returns m_top, so that address gets this far.
  if (line >= static_cast<uint64_t>(m_nRows)) return false;
  row = static_cast<int>(line);
  column = static_cast<int>(offset % static_cast<uint64_t>(RowBytes()) / static_cast<uint64_t>(m_nUnitSize));
  return true;
}

QRect CMemoryGridLayout::CellRect(int row, int column, int tightChars) const {
  if (row < 0 || row >= m_nRows || column < 0 || column >= m_nColumns) return {};
  const int cw = m_nCharWidth;
  const int g = m_nGroupSize;
  const int left =
      m_nAddressWidth + (g > 0 ? cw * (1 + column / g) : cw) + column * (cw + m_nCellWidth) - m_nHorzPos;
  const int right = left + m_nCellWidth;
  // Tight cells keep the right edge and shrink from the left; a negative tightChars means the full
  // width.
  const int tightLeft = tightChars >= 0 ? right - tightChars * cw : left;
  return QRect(tightLeft, row * m_nCharHeight, right - tightLeft, m_nCharHeight);
}

QRect CMemoryGridLayout::TextColumnRect(int row, int tightChars) const {
  if (!m_bShowText || row < 0 || row >= m_nRows) return {};
  const int left = m_nAddressWidth + m_nHexWidth + m_nCharWidth - m_nHorzPos;
  const int chars = tightChars >= 0 ? tightChars : m_nColumns * m_nUnitSize;
  return QRect(left, row * m_nCharHeight, chars * m_nCharWidth, m_nCharHeight);
}

GRID_HIT CMemoryGridLayout::HitTest(QPoint point, bool strict, int clientHeight) const {
  GRID_HIT hit;
  const int cw = m_nCharWidth;
  const int ch = m_nCharHeight;
  if (cw <= 0 || ch <= 0) return hit;
  const int areaLeft = m_nAddressWidth - m_nHorzPos;
  hit.inside = point.x() >= areaLeft && point.x() < areaLeft + m_nHexWidth && point.y() >= 0 &&
               point.y() < clientHeight && point.y() / ch < m_nRows;
  // Loose hits go on to the nearest column; the row is held at 0 from above but not capped below.
  if (strict && !hit.inside) return hit;
  hit.row = std::max(point.y(), 0) / ch;
  const int x = point.x() + m_nHorzPos - m_nAddressWidth;
  const int chars = CellChars(m_nDisplayType, m_nUnitSize);
  const int g = m_nGroupSize;
  int column = 0;
  if (g > 0) {
    // A group is its cells plus one gap character. Taking off half a character splits the blank
    // between neighbouring cells: with cw 8, 2-character cells, groups of 8 and x 240, (40 - 4) /
    // 24 + 8 gives column 9.
    const int group = cw * (g * (chars + 1) + 1);
    column = ((x % group) - cw / 2) / (cw * (chars + 1)) + (x / group) * g;
  } else {
    column = (x - cw / 2) / (cw * (chars + 1));
  }
  hit.column = std::clamp(column, 0, m_nColumns - 1);
  return hit;
}

}  // namespace velmora
