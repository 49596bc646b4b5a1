// The local program set-up as the operator sees it after choosing a HEX application file, a
// chip with a boot area and a BIN boot file: the file-2 and start-address controls shown.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/ProgramLocal.h"
#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, including the \r\n line ends of the HEX file, and an
// existing file is replaced.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// BodyNumber matches the two numbered entries. Only VLX32M128 gets an XML description, as it is
// the one chip the scene selects.
void MakeChip(const fs::path& home) {
  WriteFile(home / "MCU8/chipIdInfo.ini", "[BodyList]\nBodyNumber=2\n1=VLX32M128\n2=VLX8B16\n");
  WriteFile(home / "MCU8/body/VLX32M/VLX32M128/VLX32M128.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BodyInfo>\n<Properties>\n"
            "<BodyName>VLX32M128</BodyName>\n<AppMaxSize>0x20000</AppMaxSize>\n"
            "<BootMaxSize>0x1000</BootMaxSize>\n<BootMinAddress>0x100000</BootMinAddress>\n"
            "<EFUSEMaxSize>0x100</EFUSEMaxSize>\n</Properties>\n</BodyInfo>\n");
  // Each record's bytes add up to 0 modulo 256: in the second, 01 + 41 + BE = 100 hex. It puts the
  // single byte 0x41 at address 0; the first record sets the upper address half to 0 and the last
  // ends the file.
  WriteFile(home / "programs/VLX32M128_app.hex", ":020000040000FA\r\n:0100000041BE\r\n:00000001FF\r\n");
}

bool RenderTheme(const QDir& dir, const fs::path& home, int theme) {
  CScriptedPrompt prompt;
  // The scripted prompt is a local object, so the previous one is put back before the function
  // returns; otherwise the current prompt would dangle.
  IPrompt* previous = SetCurrentPrompt(&prompt);
  CProgramLocal dialog;
  dialog.SetVisualStyle(theme);
  dialog.show();
  // The answer is queued before the handler runs, because the handler asks for the file name
  // during the call.
  prompt.Answer(IDOK, (home / "programs/VLX32M128_app.hex").string());
  dialog.OnBnClickedOpenFile1();
  static_cast<QCheckBox*>(dialog.Control(CProgramLocal::kUseFile1Id))->setChecked(true);
  static_cast<QCheckBox*>(dialog.Control(CProgramLocal::kUseFile2Id))->setChecked(true);
  dialog.ChipList()->setCurrentIndex(dialog.ChipList()->findText(QStringLiteral("VLX32M128")));
  // Called by hand because a combo box does not emit activated for a selection made in code. The
  // chip comes before file 2 so that its boot area is known by then.
  dialog.OnSelChangeChip();
  prompt.Answer(IDOK, (home / "programs/VLX32M128_boot.bin").string());
  dialog.OnBnClickedOpenFile2();
  QApplication::processEvents();
  const QString file = dir.filePath(QStringLiteral("program-local-theme-%1.png").arg(theme));
  const bool saved = dialog.grab().toImage().save(file);
  if (!saved) std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  SetCurrentPrompt(previous);
  return saved;
}

}  // namespace

// Needs the QApplication and a private program folder (TAVISTO_HOME).
bool RenderProgramLocal(const QDir& dir) {
  const fs::path home = std::getenv("TAVISTO_HOME");
  // Both themes share these files, which must exist before the first dialog is built.
  MakeChip(home);
  bool saved = true;
  for (int theme : {9, 5}) saved &= RenderTheme(dir, home, theme);
  return saved;
}

}  // namespace velmora
