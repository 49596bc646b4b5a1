// TavistoUx: the writer console.
#include <QApplication>

#include "console/TavistoUxApp.h"
#include "platform/ui/uiplatform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The launcher's name, so the desktop shows the program under its launcher and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("TavistoUx"));
  velmora::StartUiPlatform();
  const int exitCode = velmora::CTavistoUxApp().Run();
  velmora::StopUiPlatform();
  return exitCode;
}
