// The state board as a station's script fills it: coloured display boxes, message boxes and
// running text, in a light and a dark theme.
#include <QApplication>
#include <QDir>

#include <cstdio>

#include "views/OutputStateMsgDlg.h"

namespace velmora {

bool RenderStateBoards(const QDir& dir) {
  bool saved = true;
  for (int index : {5, 9}) {
    COutputStateMsgDlg board;
    board.SetVisualStyle(index);
    board.ShowInfo("D1G通道1 合格");
    board.ShowInfo("D2R通道2 失败");
    board.ShowInfo("D3Y通道3 校验中");
    board.ShowInfo("D4B通道4 待烧录");
    board.ShowInfo("M1 已烧录 128 片");
    board.ShowInfo("M2 良率 99.2%");
    board.ShowInfo("M3 剩余 872 次");
    board.ShowInfo("P工位 A-03  程序 VLT37PY08  开始烧录\r\n");
    board.ShowInfo("P通道 1 写入成功，通道 2 失败");
    board.show();
    QApplication::processEvents();
    const QString file = dir.filePath(QStringLiteral("state-board-theme-%1.png").arg(index));
    if (!board.grab().toImage().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      saved = false;
    }
  }
  return saved;
}

}  // namespace velmora
