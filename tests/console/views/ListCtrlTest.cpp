/*
 * Checks that cell texts and widths stay with their column when columns are inserted or deleted,
 * and that the selection is one whole row at a time.
 */
#include <gtest/gtest.h>

#include "views/MyListCtrl.h"

namespace velmora {

namespace {

TEST(ListCtrlTest, ColumnsCanBeInsertedDeletedAndSizedWithTheirCellsFollowing) {
  CMyListCtrl list;
  list.InsertColumn(0, QStringLiteral("地址"), Qt::AlignHCenter, 100);
  list.InsertColumn(1, QStringLiteral("文件"), Qt::AlignHCenter, 70);
  // Index 5 lies past the end of the empty list, so the row is appended and gets index 0.
  const int row = list.InsertItem(5, QStringLiteral("Size"));
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(list.SetItemText(row, 1, QStringLiteral("0x100")));
  // Inserting at 1 pushes the second column, with its cell 0x100 and width 70, to index 2.
  list.InsertColumn(1, QStringLiteral("芯片0"), Qt::AlignHCenter, 300);
  EXPECT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetItemText(row, 2), QStringLiteral("0x100"));
  EXPECT_EQ(list.GetColumnWidth(0), 100);
  EXPECT_EQ(list.GetColumnWidth(1), 300);
  EXPECT_EQ(list.GetColumnWidth(2), 70);

  // Width 0 is valid and then serves as a mark: after column 1 is deleted it must turn up at index
  // 1.
  EXPECT_TRUE(list.SetColumnWidth(2, 0));
  EXPECT_EQ(list.GetColumnWidth(2), 0);
  EXPECT_FALSE(list.SetColumnWidth(3, 10));

  EXPECT_TRUE(list.DeleteColumn(1));
  EXPECT_EQ(list.GetColumnCount(), 2);
  EXPECT_EQ(list.GetItemText(row, 1), QStringLiteral("0x100"));
  EXPECT_EQ(list.GetColumnWidth(0), 100);
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("文件"));
  EXPECT_FALSE(list.DeleteColumn(2));
}

TEST(ListCtrlTest, RowsAreSingleSelectionWholeRows) {
  CMyListCtrl list;
  list.InsertColumn(0, QStringLiteral("A"));
  list.InsertColumn(1, QStringLiteral("B"));
  list.InsertItem(0, QStringLiteral("first"));
  list.InsertItem(1, QStringLiteral("second"));
  EXPECT_EQ(list.GetSelectedRow(), -1);
  list.topLevelItem(0)->setSelected(true);
  // Making row 1 current moves the selection there instead of adding to row 0.
  list.setCurrentItem(list.topLevelItem(1));
  EXPECT_EQ(list.GetSelectedRow(), 1);
  EXPECT_EQ(list.selectedItems().size(), 1);
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("second"));
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace

}  // namespace velmora
