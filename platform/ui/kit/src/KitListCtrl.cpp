/*
 * Implements a flat list with report columns on top of QTreeWidget, where every row is a top-level
 * item. setColumnCount adds or drops columns only at the right end, so a change in the middle
 * moves texts, alignments and widths across by hand. m_alignments holds one entry per column and
 * gives new rows their alignment, so columns have to be changed through InsertColumn and
 * DeleteColumn.
 */
#include "platform/ui/kit/KitListCtrl.h"

#include <QHeaderView>

#include <algorithm>

namespace velmora {

CKitListCtrl::CKitListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setColumnCount(0);
  header()->setMinimumSectionSize(0);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
}

int CKitListCtrl::InsertColumn(int index, const QString& heading, Qt::Alignment alignment, int width) {
  const int count = columnCount();
  index = std::clamp(index, 0, count);
  setColumnCount(count + 1);
  auto shift = [&](QTreeWidgetItem* item) {
    // Runs from the right so that a cell is copied before it is overwritten: with three columns
    // and index 1, column 2 goes to 3, then 1 to 2, and column 1 is blanked below.
    for (int c = count; c > index; --c) {
      item->setText(c, item->text(c - 1));
      item->setTextAlignment(c, Qt::Alignment(item->textAlignment(c - 1)));
    }
    item->setText(index, QString());
    item->setTextAlignment(index, alignment | Qt::AlignVCenter);
  };
  // Widths belong to column positions and do not move with the texts, so they are saved here and
  // set again, shifted, at the end.
  QVector<int> widths;
  for (int c = 0; c < count; ++c) widths.append(columnWidth(c));
  widths.insert(index, width);
  shift(headerItem());
  headerItem()->setText(index, heading);
  for (int row = 0; row < topLevelItemCount(); ++row) shift(topLevelItem(row));
  m_alignments.insert(index, alignment);
  for (int c = 0; c <= count; ++c) setColumnWidth(c, std::max(widths[c], 0));
  return index;
}

bool CKitListCtrl::DeleteColumn(int index) {
  const int count = columnCount();
  if (index < 0 || index >= count) return false;
  QVector<int> widths;
  for (int c = 0; c < count; ++c) widths.append(columnWidth(c));
  widths.remove(index);
  auto shift = [&](QTreeWidgetItem* item) {
    for (int c = index; c + 1 < count; ++c) {
      item->setText(c, item->text(c + 1));
      item->setTextAlignment(c, Qt::Alignment(item->textAlignment(c + 1)));
    }
  };
  shift(headerItem());
  for (int row = 0; row < topLevelItemCount(); ++row) shift(topLevelItem(row));
  m_alignments.remove(index);
  // The cells have already moved left, so the last column holds only a leftover and can go.
  setColumnCount(count - 1);
  for (int c = 0; c + 1 < count; ++c) setColumnWidth(c, widths[c]);
  return true;
}

int CKitListCtrl::GetColumnWidth(int column) const {
  return column >= 0 && column < columnCount() ? columnWidth(column) : 0;
}

bool CKitListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= columnCount()) return false;
  setColumnWidth(column, std::max(width, 0));
  return true;
}

int CKitListCtrl::InsertItem(int row, const QString& text) {
  row = std::clamp(row, 0, topLevelItemCount());
  auto* item = new QTreeWidgetItem;
  for (int c = 0; c < columnCount(); ++c) item->setTextAlignment(c, m_alignments[c] | Qt::AlignVCenter);
  item->setText(0, text);
  insertTopLevelItem(row, item);
  return row;
}

bool CKitListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= topLevelItemCount()) return false;
  // takeTopLevelItem hands the item over to the caller, which has to free it.
  delete takeTopLevelItem(row);
  return true;
}

bool CKitListCtrl::SetItemText(int row, int column, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  // topLevelItem returns null for a row out of range, so this covers the row check too.
  if (item == nullptr || column < 0 || column >= columnCount()) return false;
  item->setText(column, text);
  return true;
}

QString CKitListCtrl::GetItemText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->text(column) : QString();
}

int CKitListCtrl::GetSelectedRow() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

}  // namespace velmora
