/*
 * Provides a splitter whose drags store a clamped ideal size for the row or column and request a
 * repaint, leaving the current sizes alone. Its bars are filled with the background of the dialog
 * around it, which EnclosingDialog looks up.
 */
#include "views/MySplitterWnd.h"

#include <QDialog>
#include <QPainter>

#include <algorithm>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

// The size of an entry dragged to pos: at least its minimum, and never so large that the next
// entry falls below its own minimum.
template <class InfoT>
int ClampedSize(int pos, const InfoT& self, const InfoT* next) {
  int size = std::max(pos, self.min);
  // The two entries share a fixed total: with current sizes 100 and 80 and a next minimum of 30, a
  // drag to 170 stops at 150.
  if (next != nullptr) size = std::min(size, next->current + self.current - next->min);
  return size;
}

}  // namespace

bool CMySplitterWnd::Create(QWidget* parent) { return CreateStatic(parent, 1, 2); }

void CMySplitterWnd::TrackRowSize(int pos, int row) {
  Info* next = row + 1 < GetRowCount() ? &RowInfo(row + 1) : nullptr;
  RowInfo(row).ideal = ClampedSize(pos, RowInfo(row), next);
  update();
}

void CMySplitterWnd::TrackColumnSize(int pos, int col) {
  Info* next = col + 1 < GetColumnCount() ? &ColumnInfo(col + 1) : nullptr;
  ColumnInfo(col).ideal = ClampedSize(pos, ColumnInfo(col), next);
  update();
}

void CMySplitterWnd::OnDrawSplitter(QPainter& painter, SplitterPart part, const QRect& rect) {
  if (part == SplitterPart::Border) return;
  painter.fillRect(rect, CKitVisualManager::DialogBackground(EnclosingDialog()));
}

QWidget* CMySplitterWnd::EnclosingDialog() {
  // A dialog once found is kept; without one, the next call searches the parents again.
  if (m_pParentDlg == nullptr) {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
      if (qobject_cast<QDialog*>(w) != nullptr) {
        m_pParentDlg = w;
        break;
      }
    }
  }
  return m_pParentDlg;
}

}  // namespace velmora
