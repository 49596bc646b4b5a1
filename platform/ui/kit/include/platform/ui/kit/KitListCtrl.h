// The kit's list control in report style: rows of cells under header columns whose widths can
// be read and set (0 hides a column's content). Single selection of whole rows, shown also
// while the list has no focus.
#pragma once

#include <QTreeWidget>
#include <QVector>

namespace velmora {

class CKitListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CKitListCtrl(QWidget* parent = nullptr);

  // Inserts a column before index (at the end when index is past it); returns its index.
  int InsertColumn(int index, const QString& heading, Qt::Alignment alignment = Qt::AlignLeft,
                   int width = 80);
  [[nodiscard]] bool DeleteColumn(int index);
  int GetColumnCount() const { return columnCount(); }
  int GetColumnWidth(int column) const;
  [[nodiscard]] bool SetColumnWidth(int column, int width);

  // Inserts a row with text in column 0 before row (at the end when row is past it); returns
  // its index.
  int InsertItem(int row, const QString& text);
  [[nodiscard]] bool DeleteItem(int row);
  void DeleteAllItems() { clear(); }
  int GetItemCount() const { return topLevelItemCount(); }
  [[nodiscard]] bool SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  // The selected row, -1 when none.
  int GetSelectedRow() const;

 private:
  QVector<Qt::Alignment> m_alignments;
};

}  // namespace velmora
