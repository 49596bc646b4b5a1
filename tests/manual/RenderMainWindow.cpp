// The main window as an operator sees it with a writer connected (the writer pane, the chip
// columns, output lines and an operation at 50 %), on the fake commander, the About box and
// the login dialog with its remembered user; each in the default dark theme and a light one.
#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/AboutDlg.h"
#include "console/LoginDlg.h"
#include "console/TavistoUxDlg.h"
#include "platform/settings.h"
#include "testkit/FakeConsoleHost.h"
#include "testkit/FakeWriterCommander.h"

namespace velmora {

namespace {

// The number prefixes keep the rows in this order even when the keys are sorted by name.
constexpr char kProgramPane[] = R"({"_name":"VLT37PY08 示例程序",
  "1 芯片":{"01 型号":"VLT37PY08","02 程序文件":"VLX8A04_demo.bin","03 校验和":"|3|0x3A7F|程序校验和|2|4"},
  "2 烧录":{"01 烧录数量":"|4|120|已烧录芯片数|1|0-1000","02 加密":"否|读保护"}})";
// The three address pieces use the same item names, so their values belong to the same rows;
// "column" tells them apart: 0 for the addresses, 2 and 3 for the chips.
constexpr char kAddresses[] =
    R"({"column":0,"items":{"01 0x0000":"0x12","02 0x0001":"0x34","03 0x0002":"0x56"}})";
constexpr char kChip0[] =
    R"({"column":2,"items":{"01 0x0000":"0x12","02 0x0001":"0x34","03 0x0002":"0x56"}})";
// Differs from chip 0 at 0x0001 alone, 0xFF against 0x34, so the picture has one unequal row.
constexpr char kChip1[] =
    R"({"column":3,"items":{"01 0x0000":"0x12","02 0x0001":"0xFF","03 0x0002":"0x56"}})";

// Handling an event can post further ones, such as a layout request followed by a repaint, so a
// single pass may leave the window half updated. No pass waits for timers that are not yet due.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Unlike a helper that shows its widget, this one expects the caller to have done so.
bool Save(QWidget& widget, const QDir& dir, const QString& name) {
  Settle();
  const QString file = dir.filePath(name);
  if (widget.grab().toImage().save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  return false;
}

// The text travels as an integer holding its address. The callers pass string literals, which live
// as long as the program, so the address stays valid however late it is read. Writer 3 is the
// "_number" of the device info below.
void Event(CTavistoUxDlg& dialog, int kind, const char* text, intptr_t value = 0) {
  static_cast<void>(dialog.OnEvent(3, kind, reinterpret_cast<intptr_t>(text), value));
}

bool RenderConnected(const QDir& dir, int theme) {
  // This window gets no SetVisualStyle call; its theme comes from the stored setting, which must
  // therefore be written before the window is constructed.
  static_cast<void>(WriteSettingInt("Settings", "VisualManager", theme));
  // Declared before the dialog so that it is destroyed after it: the factory hands out the address
  // of this local object, not a new one to be freed.
  CFakeWriterCommander commander;
  CTavistoUxDlg dialog;
  dialog.SetCommanderFactory([&](IWComUser*, IWriterCommander** out) {
    *out = &commander;
    return 1;
  });
  dialog.SetTimings({10, 600000, 600000});
  dialog.show();
  Settle();
  Json::Value info;
  info["_number"] = 3;
  info["_catalog"] = "MCU8";
  info["_name"] = "MCU8Bit Quorvel";
  info["_maxChipNum"] = 4;
  info["_dataAlign"] = 1;
  info["_canBreakRW"] = 1;
  info["_IsValid"] = 1;
  info["软件版本"] = "2.3.1";
  info["固件版本"] = "1045";
  info["固件类型"] = "Quorvel";
  dialog.ApplyDeviceInfo(info);
  dialog.SetPaneContent("program", kProgramPane);
  for (const char* json : {kAddresses, kChip0, kChip1}) dialog.SetPaneContent("addrvalue", json);
  // For a device event the writer's number is the third argument, not the first. It is sent once
  // the device info and pane contents are in place.
  static_cast<void>(dialog.OnEvent(0, WCOM_EVENT_DEVICE, 3, DEVICE_OPENED));
  Event(dialog, WCOM_EVENT_MESSAGE, "烧录器1: 连接成功");
  Event(dialog, WCOM_EVENT_MESSAGE, "芯片1: 烧录完成！");
  Event(dialog, WCOM_EVENT_ERROR, "芯片2: 校验失败");
  // The shift binds tighter than the or, so the value is 100 * 65536 + 50 = 6553650: the total 100
  // in the upper half and the position 50 in the lower, hence 50 %.
  Event(dialog, WCOM_EVENT_PROGRESS, "正在烧录芯片...", 100 << 16 | 50);
  // The chip columns of the address pane.
  dialog.ShowPane("addrvalue", 1, 1);
  const bool saved = Save(dialog, dir, QStringLiteral("main-window-theme-%1.png").arg(theme));
  dialog.close();
  return saved;
}

bool RenderAbout(const QDir& dir, int theme) {
  CAboutDlg about;
  about.SetVisualStyle(theme);
  about.show();
  return Save(about, dir, QStringLiteral("about-theme-%1.png").arg(theme));
}

bool RenderLogin(const QDir& dir, int theme) {
  // Stored before the dialog is constructed, so that it can find the remembered user.
  static_cast<void>(WriteSettingString(CLoginDlg::kSettingsSection, CLoginDlg::kLoginUidKey, "demo"));
  CFakeConsoleHost host;
  CLoginDlg login(host);
  login.SetVisualStyle(theme);
  login.show();
  login.PasswordEdit()->setText(QStringLiteral("demo123"));
  return Save(login, dir, QStringLiteral("login-theme-%1.png").arg(theme));
}

}  // namespace

// Needs the QApplication, the started bridge and a private program folder (TAVISTO_HOME).
bool RenderMainWindow(const QDir& dir) {
  const std::filesystem::path home = std::getenv("TAVISTO_HOME");
  std::filesystem::create_directories(home / "config");
  // Overwriting is needed because the render program's console dialogs leave a config.txt in this
  // same folder; without the option copy_file would throw.
  std::filesystem::copy_file(std::filesystem::path(VELMORA_SAMPLE_DATA) / "config/config.txt",
                             home / "config/config.txt", std::filesystem::copy_options::overwrite_existing);
  // Appended after the copy, which would otherwise wipe it out. The leading newline keeps the
  // section header on its own line even if the sample lacks a final one, and the loopback address
  // keeps the window off the real network.
  std::ofstream(home / "config/config.txt", std::ios::app) << "\n[Global]\nHomeURL=http://127.0.0.1:1/\n";
  bool saved = true;
  for (int theme : {9, 5}) {
    saved &= RenderConnected(dir, theme);
    saved &= RenderAbout(dir, theme);
    saved &= RenderLogin(dir, theme);
  }
  return saved;
}

}  // namespace velmora
