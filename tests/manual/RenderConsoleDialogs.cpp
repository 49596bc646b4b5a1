// The main program's own dialogs at the moments an operator sees them, against a loopback
// test server that holds replies back where the picture needs a run in progress.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "console/CheckUpdateDlg.h"
#include "console/DownloadDlg.h"
#include "testkit/PmServer.h"

namespace velmora {

namespace {

using testkit::PmFault;

// Tests the condition before handling events, so one that already holds costs just the closing
// pass, which delivers what the last change queued, such as layout and repaint events, before a
// picture is taken. The ten-second limit is looked at between passes, so a handler that blocks is
// not cut short.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QApplication::processEvents();
  return true;
}

// Waiting comes first: a scene that times out writes no file, since its picture would show the
// wrong state. Both failures are reported and returned rather than thrown, so the callers still
// reach their ReleaseStalls.
bool Grab(QWidget& dialog, const QDir& dir, const QString& name, const std::function<bool()>& ready) {
  if (!RunUntil(ready)) {
    std::fprintf(stderr, "%s never reached its moment\n", name.toLocal8Bit().constData());
    return false;
  }
  const QString file = dir.filePath(name);
  if (dialog.grab().toImage().save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  return false;
}

// The component is also the folder name each scene fills on the server: "Checking" goes with
// upload/_update//Checking/ver.txt. A name of its own for each scene keeps their version lists
// apart.
CCheckUpdateDlg::SETUP ChipFiles(const char* component) {
  return {false,
          component,
          "",
          "更新芯片配置文件",
          "芯片配置文件已经是最新版本！",
          "芯片配置文件已升级到最新版本！"};
}

bool RenderUpdater(testkit::CPmServer& server, const QDir& dir, int theme) {
  const QString suffix = QStringLiteral("-theme-%1.png").arg(theme);
  const std::string area = "upload/_update//";
  bool saved = true;
  {
    server.AddFile(area + "Checking/ver.txt", "[a.bin]\nversion=1\n");
    // Queued before the dialog exists, so its request for the version list is the one held.
    server.InjectFault(PmFault::kStall);
    CCheckUpdateDlg dialog(ChipFiles("Checking"), nullptr);
    dialog.SetVisualStyle(theme);
    dialog.show();
    saved &= Grab(dialog, dir, "update-checking" + suffix, [&] { return server.Requests().size() > 0; });
    // Runs after success and timeout alike, while the dialog still exists, so no held reply is
    // carried into the next scene.
    server.ReleaseStalls();
  }
  {
    server.AddFile(area + "Installing/ver.txt", "[VLX8B16.xml]\nversion=2\n[VLX32M128.xml]\nversion=2\n");
    server.AddFile(area + "Installing/VLX8B16.xml", std::string(400000, 'x'));
    // Faults are used up in order, one a request: kNone lets ver.txt through and kStall holds the
    // chip file asked for next. The dialog then stays expanded with its bar above 0, long enough
    // to be pictured.
    server.InjectFault(PmFault::kNone);
    server.InjectFault(PmFault::kStall);
    CCheckUpdateDlg dialog(ChipFiles("Installing"), nullptr);
    dialog.SetVisualStyle(theme);
    dialog.show();
    saved &= Grab(dialog, dir, "update-installing" + suffix,
                  [&] { return dialog.IsExpanded() && dialog.ProgressBar()->value() > 0; });
    server.ReleaseStalls();
  }
  {
    // No fault is queued here: the list and its one-byte file are both served, and the cancel
    // button's changed caption marks the end of the run.
    server.AddFile(area + "Finished/ver.txt", "[a.bin]\nversion=1\n");
    server.AddFile(area + "Finished/a.bin", "a");
    CCheckUpdateDlg dialog(ChipFiles("Finished"), nullptr);
    dialog.SetVisualStyle(theme);
    dialog.show();
    saved &= Grab(dialog, dir, "update-finished" + suffix,
                  [&] { return dialog.CancelButton()->text() == QStringLiteral("关闭"); });
  }
  return saved;
}

bool RenderDownload(testkit::CPmServer& server, const QDir& dir, const std::string& folder, int theme) {
  server.AddFile("firmware/V2.1/boot.bin", std::string(3000, 'b'));
  server.AddFile("firmware/V2.1/app.bin", std::string(5000, 'a'));
  server.AddFile("firmware/V2.1/firmware.bin", std::string(300000, 'f'));
  // The count of 2 lets boot.bin and app.bin through, and the stall then holds firmware.bin. The
  // file counter therefore rests at 2 / 3, the exact text the wait below looks for.
  server.InjectFault(PmFault::kNone, 2);
  server.InjectFault(PmFault::kStall);
  const std::string base = server.BaseUrl() + "firmware/V2.1/";
  CDownloadDlg dialog(folder, {base + "boot.bin", base + "app.bin", base + "firmware.bin"});
  dialog.SetVisualStyle(theme);
  dialog.show();
  const bool saved = Grab(dialog, dir, QStringLiteral("download-theme-%1.png").arg(theme), [&] {
    return dialog.Text(CDownloadDlg::kFilesTextId)->text() == QStringLiteral("文件数: 2 / 3");
  });
  // Cancelled before the stall is released; the other way round, the third download could run on
  // to its end.
  dialog.CancelButton()->click();
  server.ReleaseStalls();
  return saved;
}

}  // namespace

// Needs the QApplication and a private program folder (TAVISTO_HOME).
bool RenderConsoleDialogs(const QDir& dir) {
  testkit::CPmServer server;
  if (!server.Start()) return false;
  const std::filesystem::path home = std::getenv("TAVISTO_HOME");
  std::filesystem::create_directories(home / "config");
  // Written after Start, when the server's address is known. The temporary stream closes at the
  // end of the statement, so the file is complete before a dialog can read it.
  std::ofstream(home / "config/config.txt") << "[Global]\nHomeURL=" << server.BaseUrl() << "\n";
  bool saved = true;
  for (int theme : {9, 5}) {
    // The &= operator does not short-circuit: after a failed picture the remaining ones are still
    // made, and the result stays false.
    saved &= RenderUpdater(server, dir, theme);
    saved &= RenderDownload(server, dir, (home / "MCU8/firmdata/V2.1").string(), theme);
  }
  return saved;
}

}  // namespace velmora
