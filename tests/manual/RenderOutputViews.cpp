// The state board as a station's script fills it: coloured display boxes, message boxes and
// running text, and the output pane with a station's lines coloured by the sample view file, in a
// light and a dark theme.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "views/CommandView.h"
#include "views/OutputStateMsgDlg.h"
#include "views/OutputView.h"
#include "views/VStyleDlg.h"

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

namespace {

constexpr const char* kScriptLines[] = {
    "-- 批量烧录\r\n", "WRITE(\"chip-1\")\r\n",     "烧录完成：通道1 成功\r\n",
    "VERIFY()\r\n",    "error: 通道2 校验失败\r\n",
};

constexpr const char* kStationLines[] = {
    "工位 A-03  程序 VLT37PY08  开始烧录\r\n",
    "通道1 擦除 100%\r\n",
    "通道2 写入 50%",
    "\b\b\b100%\r\n",
    "通道1 写入成功\r\n",
    "通道2 校验失败：地址 0x01F0 读回 0x3F，应为 0x7F\r\n",
    "无法打开通道4：设备未连接\r\n",
    "通道3 校验完成！\r\n",
    "已烧录 128 片，良率 99.2%\r\n",
};

}  // namespace

bool CopySampleConfig(const char* name) {
  const std::filesystem::path config = std::filesystem::path(ProgramFolder()) / "config";
  std::error_code error;
  std::filesystem::create_directories(config, error);
  std::filesystem::copy_file(std::filesystem::path(VELMORA_SAMPLE_DATA) / "config" / name, config / name,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) std::fprintf(stderr, "cannot copy the sample file %s: %s\n", name, error.message().c_str());
  return !error;
}

// Only with the editor component's own window: the pane draws nothing of its own.
bool RenderOutputPanes(const QDir& dir) {
  if (!CopySampleConfig("outputview.xml")) return false;
  bool saved = true;
  for (int index : {5, 9}) {
    // Both indexes name themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(CVStyleDlg::KitThemeOfIndex(index)));
    COutputView pane;
    if (pane.Editor().GetSafeHwnd() == nullptr) {
      std::fprintf(stderr, "output pane not rendered: no editor window of the editor component yet\n");
      return true;
    }
    pane.resize(720, 260);
    pane.show();
    for (const char* line : kStationLines) pane.AppendText(line);
    QApplication::processEvents();
    const QString file = dir.filePath(QStringLiteral("output-pane-theme-%1.png").arg(index));
    if (!pane.grab().toImage().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      saved = false;
    }
  }
  return saved;
}

// The console's script pane with its prompt and coloured script output, on the editor
// component's own window.
bool RenderScriptPanes(const QDir& dir) {
  if (!CopySampleConfig("commandview.xml")) return false;
  bool saved = true;
  for (int index : {5, 9}) {
    // Both indexes name themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(CVStyleDlg::KitThemeOfIndex(index)));
    CCommandView::ForgetFirstPrompt();
    CCommandView pane;
    if (pane.Editor().GetSafeHwnd() == nullptr) {
      std::fprintf(stderr, "script pane not rendered: no editor window of the editor component\n");
      return true;
    }
    pane.resize(720, 220);
    pane.show();
    for (const char* line : kScriptLines) static_cast<void>(pane.AppendOutput(line));
    static_cast<void>(pane.ShowPrompt(1));
    QApplication::processEvents();
    const QString file = dir.filePath(QStringLiteral("script-pane-theme-%1.png").arg(index));
    if (!pane.grab().toImage().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      saved = false;
    }
  }
  return saved;
}

}  // namespace velmora
