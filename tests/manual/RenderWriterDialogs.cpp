// The writer library's own dialogs as the operator meets them, in a light and a dark theme: the
// station dialog with label printing off (its label controls greyed) and on, the download,
// erase and package choices, and the write monitor with a few lines and both totals.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>

#include "platform/ui/kit/KitVisualManager.h"
#include "program/BodyInfo.h"
#include "writer/DownloadConfig.h"
#include "writer/EnumPrinters.h"
#include "writer/EraseConfig.h"
#include "writer/FacIdDlg.h"
#include "writer/SelectPackageDlg.h"
#include "writer/WriteMonitorWnd.h"

namespace velmora {

namespace {

bool Shoot(QWidget& dialog, const QDir& dir, const QString& name) {
  dialog.show();
  QApplication::processEvents();
  const QString file = dir.filePath(name);
  const bool saved = dialog.grab().toImage().save(file);
  if (!saved) std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  dialog.hide();
  return saved;
}

bool RenderStation(const QDir& dir, const QString& suffix) {
  const CEnumPrinters printers(QStringList{"Zebra ZT230", "HP LaserJet M404", "标签打印机 TSC-244"});
  bool saved = true;
  {
    CFacIdDlg dialog(printers);
    dialog.show();
    dialog.FacIdEdit()->setText(QStringLiteral("L3-07"));
    saved &= Shoot(dialog, dir, QStringLiteral("station-print-off") + suffix);
  }
  {
    CFacIdDlg dialog(printers);
    dialog.show();
    dialog.FacIdEdit()->setText(QStringLiteral("L3-07"));
    dialog.AutoPrintBox()->click();
    saved &= Shoot(dialog, dir, QStringLiteral("station-print-on") + suffix);
  }
  return saved;
}

bool RenderChoices(const QDir& dir, const QString& suffix) {
  bool saved = true;
  {
    CDownloadConfig dialog;
    dialog.m_nDownloadApp = 1;
    dialog.m_nDownloadOption = 1;
    saved &= Shoot(dialog, dir, QStringLiteral("download-options") + suffix);
  }
  {
    CDownloadConfig dialog;
    dialog.m_nShowApp = 0;
    dialog.m_nShowOption = 0;
    dialog.m_nShowDecrypt = 0;
    saved &= Shoot(dialog, dir, QStringLiteral("download-options-boot-only") + suffix);
  }
  {
    BODY_INFO body;
    body.EnableChipErase = 1;
    body.EnablePageErase = 1;
    body.SelectEraseIndex = 1;
    body.SelectResetIndex = 2;
    CEraseConfig dialog(body);
    saved &= Shoot(dialog, dir, QStringLiteral("erase-options") + suffix);
  }
  {
    CSelectPackageDlg dialog(QStringLiteral("sop8;;dip8;sot23-6"));
    saved &= Shoot(dialog, dir, QStringLiteral("package-choice") + suffix);
  }
  return saved;
}

bool RenderMonitor(const QDir& dir, const QString& suffix) {
  CWriteMonitorWnd window;
  window.setWindowModality(Qt::NonModal);
  const char* const updates[] = {
      R"({"success":2,"failed":1,"line":"wid:564C5752 time:2024-05-17 08:09:10 type:Kordane success:2 failed:1\n"})",
      R"({"success":6,"failed":1,"line":"wid:564C5752 time:2024-05-17 08:09:14 type:Kordane success:4 failed:0\n"})",
      R"({"success":9,"failed":2,"line":"wid:564C5752 time:2024-05-17 08:09:19 type:Kordane success:3 failed:1\n"})",
      R"({"success":137,"failed":12,"line":"wid:564C5752 time:2024-05-17 08:19:42 type:Kordane success:4 failed:0\n"})"};
  for (const char* update : updates) window.ApplyUpdate(update);
  return Shoot(window, dir, QStringLiteral("write-monitor") + suffix);
}

}  // namespace

// Needs the QApplication and a scratch settings folder (the station dialog reads its profile).
bool RenderWriterDialogs(const QDir& dir) {
  bool saved = true;
  for (int theme : {9, 14}) {
    // Both are themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(theme));
    const QString suffix = QStringLiteral("-theme-%1.png").arg(theme);
    saved &= RenderStation(dir, suffix);
    saved &= RenderChoices(dir, suffix);
    saved &= RenderMonitor(dir, suffix);
  }
  return saved;
}

}  // namespace velmora
