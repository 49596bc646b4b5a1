// The kit's static splitter: a fixed grid of panes separated by bars the operator drags. Each
// row and column has an ideal and a minimum size; the last one takes what is left.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace velmora {

class CKitSplitterWnd : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstPaneId = 0xE900;
  static constexpr int kMaxPanes = 16;

  explicit CKitSplitterWnd(QWidget* parent = nullptr);

  // Makes a grid of rows x cols panes (1 to 16 each) as a visible child of parent; the first
  // pane's id is firstId. False when already created or the counts are out of range.
  [[nodiscard]] bool CreateStatic(QWidget* parent, int rows, int cols, int firstId = kFirstPaneId);
  bool IsCreated() const { return !m_rows.empty(); }
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  int GetColumnCount() const { return static_cast<int>(m_cols.size()); }
  int IdFromRowCol(int row, int col) const { return m_nFirstId + row * 16 + col; }

  // Re-parents view into the pane; false for a pane outside the grid.
  [[nodiscard]] bool SetPane(int row, int col, QWidget* view);
  QWidget* GetPane(int row, int col) const;
  // The pane that holds the keyboard focus (itself or inside it), or null.
  QWidget* GetActivePane() const;

  void SetRowInfo(int row, int ideal, int min);
  void GetRowInfo(int row, int& current, int& min) const;
  void SetColumnInfo(int col, int ideal, int min);
  void GetColumnInfo(int col, int& current, int& min) const;
  // Sizes the panes from the ideal sizes.
  void RecalcLayout();

 protected:
  struct Info {
    int ideal = 0;
    int min = 0;
    int current = 0;
  };
  enum class SplitterPart { Bar, Intersection, Border };

  Info& RowInfo(int row) { return m_rows[static_cast<size_t>(row)]; }
  Info& ColumnInfo(int col) { return m_cols[static_cast<size_t>(col)]; }

  // A bar was dragged to pos, in the coordinates of the row (column) above (left of) it. By
  // default a size below the row's minimum hides the row.
  virtual void TrackRowSize(int pos, int row);
  virtual void TrackColumnSize(int pos, int col);
  virtual void OnDrawSplitter(QPainter& painter, SplitterPart part, const QRect& rect);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int Start(const std::vector<Info>& infos, int index) const;
  QRect PaneRect(int row, int col) const;
  int BarAt(const std::vector<Info>& infos, int pos) const;

  std::vector<Info> m_rows;
  std::vector<Info> m_cols;
  std::vector<QPointer<QWidget>> m_panes;
  int m_nFirstId = kFirstPaneId;
  int m_nTrackRow = -1;
  int m_nTrackCol = -1;
};

}  // namespace velmora
