// The memory grid's arithmetic, apart from painting: the bound range and the top address, the
// walk of addresses that never leaves the range, the columns and rows that fit the client
// area, and where each cell and each row's characters stand. Character metrics are given, so
// the numbers follow from them alone.
#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>

namespace velmora {

struct GRID_HIT {
  int row = -1;
  int column = -1;
  bool inside = false;  // a strict hit found the hex area
};

class CMemoryGridLayout {
 public:
  // The range (both inclusive) of a bound source; no range while unbound.
  void SetRange(bool bound, uint64_t first, uint64_t last);
  bool IsBound() const { return m_bBound; }
  uint64_t RangeFirst() const { return m_rangeFirst; }
  uint64_t RangeLast() const { return m_rangeLast; }
  uint64_t Top() const { return m_top; }
  void SetTop(uint64_t top) { m_top = top; }

  void SetCharMetrics(int width, int height);
  int CharWidth() const { return m_nCharWidth; }
  int CharHeight() const { return m_nCharHeight; }
  void SetCell(int displayType, int unitSize);
  int DisplayType() const { return m_nDisplayType; }
  int UnitSize() const { return m_nUnitSize; }
  // n <= 0: automatic.
  void SetColumns(bool automatic, int columns);
  bool IsAutoColumns() const { return m_bAutoColumns; }
  int Columns() const { return m_nColumns; }
  void SetGroupSize(int cells) { m_nGroupSize = cells; }
  int GroupSize() const { return m_nGroupSize; }
  void ShowColumns(bool address, bool text);
  bool ShowsAddress() const { return m_bShowAddress; }
  bool ShowsText() const { return m_bShowText; }

  // Widths of the address column, the cells and the text column, and the columns when they
  // are automatic, for a client width and a row label of labelChars characters.
  void LayOutColumns(int clientWidth, int labelChars);
  // Rows that fit the client height (a partial last row counts in Rows, not in FullRows).
  void LayOutRows(int clientHeight);
  int Rows() const { return m_nRows; }
  int FullRows() const { return m_nFullRows; }
  int RowBytes() const { return m_nColumns * m_nUnitSize; }
  int AddressWidth() const { return m_nAddressWidth; }
  int HexWidth() const { return m_nHexWidth; }
  int TextWidth() const { return m_nTextWidth; }
  int CellWidth() const { return m_nCellWidth; }
  int TotalWidth() const { return m_nAddressWidth + m_nHexWidth + m_nTextWidth; }
  int HorzPos() const { return m_nHorzPos; }
  void SetHorzPos(int pos) { m_nHorzPos = pos; }

  // Every address computation goes through here: the result never leaves the range. A
  // forward step scrolls down from the top and stops when the row holding the last address
  // reaches row Rows() - 2 (or does not move when everything fits).
  uint64_t AddOffset(uint64_t address, int64_t delta, bool forward = false) const;
  uint64_t VisibleFirst() const { return m_bBound ? m_top : 0; }
  uint64_t VisibleLast() const;

  // The addresses of a cell; false when the cell starts past the end of the range (its
  // addresses are then held to the range's end).
  bool CellAddress(int row, int column, uint64_t& first, uint64_t& last) const;
  // Whether a row starts inside the range.
  bool RowInRange(int row) const;
  // The visible cell of an address, false (-1, -1) when there is none.
  [[nodiscard]] bool AddressToCell(uint64_t address, int& row, int& column) const;

  // The cell's rectangle, empty outside the grid; tight: only the last tightChars characters.
  QRect CellRect(int row, int column, int tightChars = -1) const;
  // The row's characters; tight: only the first tightChars. Empty without the text column.
  QRect TextColumnRect(int row, int tightChars = -1) const;
  // The cell under a point. Strict: only in the hex area and on a visible row.
  GRID_HIT HitTest(QPoint point, bool strict, int clientHeight) const;

 private:
  bool m_bBound = false;
  uint64_t m_rangeFirst = 0;
  uint64_t m_rangeLast = 0;
  uint64_t m_top = 0;
  int m_nCharWidth = 0;
  int m_nCharHeight = 0;
  int m_nDisplayType = 0;
  int m_nUnitSize = 1;
  bool m_bAutoColumns = true;
  int m_nColumns = 1;
  int m_nGroupSize = 0;
  bool m_bShowAddress = true;
  bool m_bShowText = true;
  int m_nRows = 0;
  int m_nFullRows = 0;
  int m_nAddressWidth = 0;
  int m_nHexWidth = 0;
  int m_nTextWidth = 0;
  int m_nCellWidth = 0;
  int m_nHorzPos = 0;
};

}  // namespace velmora
