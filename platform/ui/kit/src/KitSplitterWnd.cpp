/*
 * Arranges child widgets in a fixed grid separated by bars the user can drag. CreateStatic sets up
 * the grid, SetPane fills its cells, and SetRowInfo and SetColumnInfo record wanted sizes.
 * RecalcLayout turns those wishes into current sizes and moves the panes; painting and bar
 * hit-testing read the same current sizes. A drag lasts from press to release, with the grabbed
 * bars held in two track indexes, and each move rewrites an ideal size and lays the grid out
 * again.
 */
#include "platform/ui/kit/KitSplitterWnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

constexpr int kBar = 5;
constexpr int kBorder = 1;

// Gives every entry but the last its ideal size (0 below its minimum: the pane hides) as far
// as space lasts; the last takes the rest. (A template: the entry type is protected.)
template <class InfoT>
void DistributeSizes(std::vector<InfoT>& infos, int total) {
  // Bars lie between entries, so n entries lose (n - 1) * 5 pixels; the clamp stops a window
  // narrower than its bars from giving negative sizes. With two entries and a total of 305, left
  // is 300, and a first ideal of 100 yields 100 and 200.
  int left = std::max(total - kBar * (static_cast<int>(infos.size()) - 1), 0);
  for (size_t i = 0; i < infos.size(); ++i) {
    int size = left;
    // ideal itself stays untouched, so a pane squeezed by a small window regains its size when
    // space returns. The last entry's ideal and min play no part.
    if (i + 1 < infos.size()) size = infos[i].ideal < infos[i].min ? 0 : std::min(infos[i].ideal, left);
    infos[i].current = size;
    left -= size;
  }
}

template <class InfoT>
void SetInfo(std::vector<InfoT>& infos, int index, int ideal, int min) {
  // An index outside the grid is ignored, which also covers calls made before CreateStatic.
  if (index < 0 || index >= static_cast<int>(infos.size())) return;
  infos[static_cast<size_t>(index)].ideal = ideal;
  infos[static_cast<size_t>(index)].min = min;
}

// Zeros for an index outside the grid.
template <class InfoT>
void GetInfo(const std::vector<InfoT>& infos, int index, int& current, int& min) {
  const bool inside = index >= 0 && index < static_cast<int>(infos.size());
  current = inside ? infos[static_cast<size_t>(index)].current : 0;
  min = inside ? infos[static_cast<size_t>(index)].min : 0;
}

}  // namespace

CKitSplitterWnd::CKitSplitterWnd(QWidget* parent) : QWidget(parent) {}

bool CKitSplitterWnd::CreateStatic(QWidget* parent, int rows, int cols, int firstId) {
  if (IsCreated() || rows < 1 || cols < 1 || rows > kMaxPanes || cols > kMaxPanes) return false;
  setParent(parent);
  m_rows.assign(static_cast<size_t>(rows), Info{});
  m_cols.assign(static_cast<size_t>(cols), Info{});
  // Cells are stored row by row: in a grid of 3 columns, row 1, column 2 is entry 5.
  m_panes.assign(static_cast<size_t>(rows * cols), nullptr);
  m_nFirstId = firstId;
  // setParent hides a widget, so it has to be shown again.
  show();
  return true;
}

bool CKitSplitterWnd::SetPane(int row, int col, QWidget* view) {
  if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return false;
  // view must not be null. As a child it shares the splitter's coordinates, which PaneRect relies
  // on.
  view->setParent(this);
  m_panes[static_cast<size_t>(row * GetColumnCount() + col)] = view;
  RecalcLayout();
  view->show();
  return true;
}

QWidget* CKitSplitterWnd::GetPane(int row, int col) const {
  if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return nullptr;
  return m_panes[static_cast<size_t>(row * GetColumnCount() + col)].data();
}

QWidget* CKitSplitterWnd::GetActivePane() const {
  const QWidget* focus = QApplication::focusWidget();
  // Focus often sits in a control deep inside a pane, hence the ancestor test. Null means the
  // focus is elsewhere or nowhere.
  for (const auto& pane : m_panes) {
    if (pane && focus != nullptr && (focus == pane || pane->isAncestorOf(focus))) return pane.data();
  }
  return nullptr;
}

// Stores the wish alone; the panes move at the next RecalcLayout.
void CKitSplitterWnd::SetRowInfo(int row, int ideal, int min) { SetInfo(m_rows, row, ideal, min); }

void CKitSplitterWnd::GetRowInfo(int row, int& current, int& min) const {
  GetInfo(m_rows, row, current, min);
}

void CKitSplitterWnd::SetColumnInfo(int col, int ideal, int min) { SetInfo(m_cols, col, ideal, min); }

void CKitSplitterWnd::GetColumnInfo(int col, int& current, int& min) const {
  GetInfo(m_cols, col, current, min);
}

void CKitSplitterWnd::RecalcLayout() {
  // Sizes come first, because PaneRect reads the current values they produce.
  DistributeSizes(m_rows, height() - 2 * kBorder);
  DistributeSizes(m_cols, width() - 2 * kBorder);
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int col = 0; col < GetColumnCount(); ++col) {
      QWidget* pane = GetPane(row, col);
      if (pane == nullptr) continue;
      const QRect r = PaneRect(row, col);
      pane->setGeometry(r);
      // A collapsed row or column gives an empty rectangle, which hides its panes until a later
      // layout gives them room.
      pane->setVisible(!r.isEmpty());
    }
  }
  update();
}

void CKitSplitterWnd::TrackRowSize(int pos, int row) {
  // pos is the wanted size, measured from the row's start. With a min of 20, 19 collapses the row
  // to 0 and 20 keeps it; DistributeSizes caps an ideal that is too large.
  RowInfo(row).ideal = pos < RowInfo(row).min ? 0 : pos;
}

void CKitSplitterWnd::TrackColumnSize(int pos, int col) {
  ColumnInfo(col).ideal = pos < ColumnInfo(col).min ? 0 : pos;
}

void CKitSplitterWnd::OnDrawSplitter(QPainter& painter, SplitterPart part, const QRect& rect) {
  const KIT_THEME& theme = CKitVisualManager::Current();
  if (part == SplitterPart::Border) {
    painter.setPen(QColor(theme.tabBorder));
    painter.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel past the width and height, so the rectangle
    // is reduced to stay inside.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    return;
  }
  painter.fillRect(rect, QColor(theme.face));
}

// Adds up the sizes and bars before index. With current sizes 100 and 50, the entries start at 1
// and 106.
int CKitSplitterWnd::Start(const std::vector<Info>& infos, int index) const {
  int pos = kBorder;
  for (int i = 0; i < index; ++i) pos += infos[static_cast<size_t>(i)].current + kBar;
  return pos;
}

QRect CKitSplitterWnd::PaneRect(int row, int col) const {
  return QRect(Start(m_cols, col), Start(m_rows, row), m_cols[static_cast<size_t>(col)].current,
               m_rows[static_cast<size_t>(row)].current);
}

int CKitSplitterWnd::BarAt(const std::vector<Info>& infos, int pos) const {
  for (int i = 0; i + 1 < static_cast<int>(infos.size()); ++i) {
    // A bar begins where its entry ends: after a first size of 100 it covers 101 to 105, and 106
    // belongs to the next entry.
    const int bar = Start(infos, i) + infos[static_cast<size_t>(i)].current;
    if (pos >= bar && pos < bar + kBar) return i;
  }
  return -1;
}

void CKitSplitterWnd::paintEvent(QPaintEvent*) {
  if (!IsCreated()) return;
  QPainter painter(this);
  OnDrawSplitter(painter, SplitterPart::Border, rect());
  for (int i = 0; i + 1 < GetRowCount(); ++i) {
    OnDrawSplitter(painter, SplitterPart::Bar,
                   QRect(kBorder, Start(m_rows, i) + m_rows[static_cast<size_t>(i)].current,
                         width() - 2 * kBorder, kBar));
  }
  for (int i = 0; i + 1 < GetColumnCount(); ++i) {
    const int x = Start(m_cols, i) + m_cols[static_cast<size_t>(i)].current;
    OnDrawSplitter(painter, SplitterPart::Bar, QRect(x, kBorder, kBar, height() - 2 * kBorder));
    for (int j = 0; j + 1 < GetRowCount(); ++j) {
      const int y = Start(m_rows, j) + m_rows[static_cast<size_t>(j)].current;
      // Crossings are painted after both bars they lie on, so their look wins there.
      OnDrawSplitter(painter, SplitterPart::Intersection, QRect(x, y, kBar, kBar));
    }
  }
}

void CKitSplitterWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (IsCreated()) RecalcLayout();
}

void CKitSplitterWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Both tests can hit at a crossing; the drag then resizes a row and a column together, under the
  // row cursor.
  m_nTrackRow = BarAt(m_rows, p.y());
  m_nTrackCol = BarAt(m_cols, p.x());
  if (m_nTrackRow >= 0 || m_nTrackCol >= 0) {
    setCursor(m_nTrackRow >= 0 ? Qt::SplitVCursor : Qt::SplitHCursor);
  } else {
    QWidget::mousePressEvent(event);
  }
}

void CKitSplitterWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Start depends on earlier entries, so it stays put while this one is resized. With the row
  // starting at 1, a pointer at y 81 asks for 80.
  if (m_nTrackRow >= 0) TrackRowSize(p.y() - Start(m_rows, m_nTrackRow), m_nTrackRow);
  if (m_nTrackCol >= 0) TrackColumnSize(p.x() - Start(m_cols, m_nTrackCol), m_nTrackCol);
  if (m_nTrackRow >= 0 || m_nTrackCol >= 0) RecalcLayout();
}

void CKitSplitterWnd::mouseReleaseEvent(QMouseEvent* event) {
  m_nTrackRow = -1;
  m_nTrackCol = -1;
  unsetCursor();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace velmora
