/*
 * Checks the arithmetic that turns a client size into columns and rows, keeps addresses inside a
 * range, and maps cells to rectangles and back. The layouts come from Grid with a fixed character
 * size, so expected values are plain pixel sums that need no font or window. LayOutColumns has to
 * run before widths or rectangles are asked for, LayOutRows before row counts, and SetRange before
 * addresses, with SetTop placing the first row where a test needs it elsewhere.
 */
#include "views/MemoryGridLayout.h"

#include <gtest/gtest.h>

#include "views/MemoryCache.h"

namespace velmora {

namespace {

constexpr int kCharWidth = 8;
constexpr int kCharHeight = 16;
// "0x0000" and one character.
constexpr int kLabelChars = 6;

// A column count of zero or less asks for automatic columns, which stay undecided until the caller
// runs LayOutColumns with a width. A positive count is fixed.
CMemoryGridLayout Grid(int columns, int unit = 1, int group = 4) {
  CMemoryGridLayout layout;
  layout.SetCharMetrics(kCharWidth, kCharHeight);
  layout.SetCell(kDisplayHex, unit);
  layout.SetGroupSize(group);
  layout.SetColumns(columns <= 0, columns);
  return layout;
}

struct COLUMNS_ROW {
  const char* name;
  int clientWidth;
  int group;
  bool text;
  int columns;
};

// At 608 pixels there are 76 characters: 16 cells take 64, the surroundings 9 and the three group
// gaps 3, which fits exactly. At 607 only 75 whole characters remain, so a group of four is
// dropped. At 168 pixels (21 characters) three cells would fit, but no whole group does, so the
// result falls to one column.
TEST(MemoryGridLayoutTest, AutomaticColumnsFillTheWidthInWholeGroups) {
  // Hex unit 1 with the text column: 4 characters per cell, and 9 around them.
  const COLUMNS_ROW rows[] = {
      {"SixteenFitExactly", 608, 4, true, 16},     {"OnePixelLessDropsAGroup", 607, 4, true, 12},
      {"FewerThanAGroupShowOne", 168, 4, true, 1}, {"UngroupedTakeWhatFits", 607, 0, true, 16},
      {"WithoutTheTextColumn", 608, 4, false, 20}, {"NothingFitsStillOne", 10, 4, true, 1},
  };
  for (const COLUMNS_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    CMemoryGridLayout layout = Grid(0, 1, row.group);
    layout.ShowColumns(true, row.text);
    layout.LayOutColumns(row.clientWidth, kLabelChars);
    EXPECT_EQ(layout.Columns(), row.columns);
    if (row.group == 4) {
      EXPECT_TRUE(layout.Columns() == 1 || layout.Columns() % 4 == 0);
    }
  }
}

TEST(MemoryGridLayoutTest, WidthsOfTheThreeAreas) {
  CMemoryGridLayout layout = Grid(0);
  layout.LayOutColumns(608, kLabelChars);
  EXPECT_EQ(layout.AddressWidth(), 56);
  EXPECT_EQ(layout.CellWidth(), 16);
  // One character per group boundary (3), three per cell, one at the end.
  EXPECT_EQ(layout.HexWidth(), 8 * (3 + 16 * 3 + 1));
  EXPECT_EQ(layout.TextWidth(), 8 * 17);
  EXPECT_EQ(layout.TotalWidth(), 608);

  // Columns are fixed at four here, so the width of 300 changes nothing. A two-byte cell takes
  // four digits and a blank, and ungrouped cells have no gaps: 5 * 4 + 1 characters.
  CMemoryGridLayout plain = Grid(4, 2, 0);
  plain.ShowColumns(false, false);
  plain.LayOutColumns(300, kLabelChars);
  EXPECT_EQ(plain.AddressWidth(), 0);
  EXPECT_EQ(plain.HexWidth(), 8 * (5 * 4 + 1));
  EXPECT_EQ(plain.TextWidth(), 0);
}

// 152 pixels hold nine and a half rows of 16. The half row counts in Rows, since it must be drawn,
// but not in FullRows.
TEST(MemoryGridLayoutTest, RowsCountAPartialRowButFullRowsDoNot) {
  CMemoryGridLayout layout = Grid(16);
  layout.LayOutRows(152);
  EXPECT_EQ(layout.FullRows(), 9);
  EXPECT_EQ(layout.Rows(), 10);
  layout.LayOutRows(160);
  EXPECT_EQ(layout.FullRows(), 10);
  EXPECT_EQ(layout.Rows(), 10);
}

// The address is brought into the range before the delta is added: 0x300 becomes 0x1FF first, and
// the step of -1 then gives 0x1FE. INT64_MIN has no positive counterpart in int64_t, so that row
// covers a step whose size cannot be had by negating it.
TEST(MemoryGridLayoutTest, OffsetsNeverLeaveTheRange) {
  CMemoryGridLayout layout = Grid(16);
  EXPECT_EQ(layout.AddOffset(0x180, 1), 0u) << "unbound";
  layout.SetRange(true, 0x100, 0x1FF);
  const struct {
    const char* name;
    uint64_t address;
    int64_t delta;
    uint64_t result;
  } rows[] = {
      {"BelowIsClampedFirst", 0x50, 0, 0x100},
      {"BackPastTheFirst", 0x180, -0x100, 0x100},
      {"BackInside", 0x180, -0x10, 0x170},
      {"OnPastTheLast", 0x180, 0x100, 0x1FF},
      {"OnInside", 0x180, 0x7F, 0x1FF},
      {"AboveIsClampedLast", 0x300, -1, 0x1FE},
      {"LargestStepBack", 0x1FF, INT64_MIN, 0x100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(layout.AddOffset(row.address, row.delta), row.result);
  }
}

// With the third argument true the step starts from the top row, not from the address passed. Ten
// rows are laid out, so the last row, 0x3F0, may rise to index 8, the last full one: 0x3F0 - 8 *
// 16 = 0x370.
TEST(MemoryGridLayoutTest, ScrollingDownStopsWithTheLastRowAtRowsMinusTwo) {
  CMemoryGridLayout layout = Grid(16);
  layout.SetRange(true, 0, 0x3FF);
  layout.LayOutRows(152);  // 9 full rows and a partial one
  layout.SetTop(0x300);
  EXPECT_EQ(layout.AddOffset(0, 0x100, true), 0x370u);
  layout.SetTop(0x370);
  EXPECT_EQ(layout.AddOffset(0, 0x10, true), 0x370u);
  layout.SetTop(0x200);
  EXPECT_EQ(layout.AddOffset(0, 0x10, true), 0x210u);
  // Rows that start off a row boundary stop at the same place relative to the last address.
  layout.SetTop(0x305);
  // From a top of 0x375 the row at index 8 starts at 0x3F5 and holds the last address 0x3FF.
  EXPECT_EQ(layout.AddOffset(0, 0x100, true), 0x375u);
}

// Nine rows of data in ten full rows: the top stays at the first address, and the last visible
// address is held to 0x8F instead of the 0x9F the screen could show.
TEST(MemoryGridLayoutTest, ARangeThatFitsNeverScrolls) {
  CMemoryGridLayout layout = Grid(16);
  layout.SetRange(true, 0, 0x8F);
  layout.LayOutRows(160);
  EXPECT_EQ(layout.AddOffset(0, 0x10, true), 0u);
  EXPECT_EQ(layout.VisibleLast(), 0x8Fu);
}

// Sixteen two-byte cells make rows of 32 bytes. From the top at 0x1010, row 1 covers 0x1030 to
// 0x104F and ends exactly with the range, so row 2 has no cells.
TEST(MemoryGridLayoutTest, CellsOfTheRowsAndTheirAddresses) {
  CMemoryGridLayout layout = Grid(16, 2);
  layout.SetRange(true, 0x1000, 0x104F);
  layout.LayOutRows(160);
  layout.SetTop(0x1010);
  uint64_t first = 0;
  uint64_t last = 0;
  EXPECT_TRUE(layout.CellAddress(1, 3, first, last));
  EXPECT_EQ(first, 0x1010u + 32 + 6);
  EXPECT_EQ(last, first + 1);
  EXPECT_TRUE(layout.RowInRange(1));
  EXPECT_FALSE(layout.RowInRange(2)) << "0x1050 is past the range";
  EXPECT_FALSE(layout.CellAddress(2, 0, first, last));
  EXPECT_EQ(first, 0x104Fu) << "held to the end";
  int row = 0;
  int column = 0;
  EXPECT_TRUE(layout.AddressToCell(0x1037, row, column));
  // 0x27 bytes past the top: row 1 of 32 bytes, its byte 7 in cell 3.
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 3);
  EXPECT_FALSE(layout.AddressToCell(0x100F, row, column));
  // An address above the top row has no cell, and the row is reset to -1 rather than left at its
  // earlier value.
  EXPECT_EQ(row, -1);
}

TEST(MemoryGridLayoutTest, CellRectanglesAndHitsAgree) {
  CMemoryGridLayout layout = Grid(0);
  layout.LayOutColumns(608, kLabelChars);
  layout.LayOutRows(160);
  EXPECT_EQ(layout.CellRect(0, 0), QRect(64, 0, 16, 16));
  // Two group gaps and five cells before column 5 of row 1.
  EXPECT_EQ(layout.CellRect(1, 5), QRect(56 + 16 + 5 * 24, 16, 16, 16));
  EXPECT_EQ(layout.CellRect(1, 5, 1), QRect(56 + 16 + 5 * 24 + 8, 16, 8, 16));
  EXPECT_TRUE(layout.CellRect(10, 0).isEmpty());
  EXPECT_TRUE(layout.CellRect(0, 16).isEmpty());
  EXPECT_EQ(layout.TextColumnRect(2), QRect(56 + 416 + 8, 32, 128, 16));
  EXPECT_EQ(layout.TextColumnRect(2, 3).width(), 24);
  for (int column = 0; column < layout.Columns(); ++column) {
    // The centre of a cell's rectangle must lead back to the same cell, which ties the drawing and
    // hit arithmetic together across the group gaps.
    const GRID_HIT hit = layout.HitTest(layout.CellRect(3, column).center(), true, 160);
    EXPECT_TRUE(hit.inside);
    EXPECT_EQ(hit.row, 3);
    EXPECT_EQ(hit.column, column);
  }
  EXPECT_FALSE(layout.HitTest(QPoint(20, 20), true, 160).inside) << "address column";
  EXPECT_FALSE(layout.HitTest(QPoint(100, 170), true, 160).inside) << "below the client";
  // Without the strict flag a point outside the cells goes to the nearest one, so a point above
  // and left of them gives cell 0, 0.
  const GRID_HIT loose = layout.HitTest(QPoint(20, -5), false, 160);
  EXPECT_EQ(loose.row, 0);
  EXPECT_EQ(loose.column, 0);
  EXPECT_EQ(layout.HitTest(QPoint(600, 20), false, 160).column, 15);

  // Scrolling sideways moves rectangles left by the same amount, 64 - 40 = 24, and hit testing has
  // to add it back.
  layout.SetHorzPos(40);
  EXPECT_EQ(layout.CellRect(0, 0).left(), 24);
  const GRID_HIT shifted = layout.HitTest(layout.CellRect(0, 7).center(), true, 160);
  EXPECT_EQ(shifted.column, 7);
}

}  // namespace

}  // namespace velmora
