// Editor windows whose drags end on a window of the test's choice, at a client point, as
// Qt's drag loop would end them.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <string>
#include <vector>

#include "WindowFixture.h"
#include "platform/ui/msg/clipboard.h"

namespace velmora {

// Drops what a drag carries on the target window and records what it was offered.
class CDropOnWindow : public IDragRunner {
 public:
  HWND target = nullptr;
  POINT point{0, 0};
  Qt::KeyboardModifiers modifiers;
  std::vector<UINT> offered;
  // The CF_TEXT bytes offered.
  std::string text;

  DWORD RunDrag(HWND, const CDataSet& data, DWORD) override {
    offered = data.Formats();
    QMimeData mime;
    text.clear();
    if (data.GetData(CF_TEXT, &text))
      mime.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    for (UINT format : offered) {
      const std::string name = ClipboardFormatName(format);
      if (!name.empty()) mime.setData(QString::fromStdString("application/x-velmora-" + name), {});
    }
    return DropMime(mime);
  }

  DWORD DropMime(const QMimeData& mime) {
    QWidget* widget = WidgetOfWindow(target);
    const QPoint at(point.x, point.y);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return DROPEFFECT_NONE;
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &drop);
    if (!drop.isAccepted()) return DROPEFFECT_NONE;
    return drop.dropAction() == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  }
};

class DragFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    m_previousRunner = SetDragRunner(&m_runner);
  }
  void TearDown() override {
    SetDragRunner(m_previousRunner);
    WindowFixture::TearDown();
  }
  // Presses on the selection and drags beyond the drag distance: the drag runs to its end.
  static void DragSelection(HWND window) {
    CSourceEditorWnd& editor = Object(window);
    const POINT from = editor.ClientPointOf(editor.SelectionMin() + 1);
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(from));
    SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, Point({from.x + 30, from.y + 30}));
    SendMessage(window, WM_LBUTTONUP, 0, Point({from.x + 30, from.y + 30}));
  }

  CDropOnWindow m_runner;
  IDragRunner* m_previousRunner = nullptr;
};

}  // namespace velmora
