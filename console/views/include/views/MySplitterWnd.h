// The program's splitter: dragging a bar never hides a pane (each keeps its minimum size), and
// the bars show the background of the dialog the splitter sits in, without a border.
#pragma once

#include "platform/ui/kit/KitSplitterWnd.h"

namespace velmora {

class CMySplitterWnd : public CKitSplitterWnd {
  Q_OBJECT

 public:
  using CKitSplitterWnd::CKitSplitterWnd;

  // A static splitter with one row of two panes in parent.
  [[nodiscard]] bool Create(QWidget* parent);

 protected:
  void TrackRowSize(int pos, int row) override;
  void TrackColumnSize(int pos, int col) override;
  void OnDrawSplitter(QPainter& painter, SplitterPart part, const QRect& rect) override;

 private:
  // Found on first use by walking up the parents, then kept.
  QWidget* EnclosingDialog();

  QWidget* m_pParentDlg = nullptr;
};

}  // namespace velmora
