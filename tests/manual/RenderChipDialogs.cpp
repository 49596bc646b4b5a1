// The main program's chip choices and its network program choice as the operator sees them,
// on the sample chip list and a scripted program list, in a dark and a light theme.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "console/ProgramSelDlg.h"
#include "console/SelChipDlg.h"
#include "console/SelectChipDlg.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "testkit/FakeWriterCommander.h"
#include "views/MyListCtrl.h"
#include "views/VStyleDlg.h"

namespace velmora {

namespace {

// Shows the chip and program dialogs with sample data in two themes and saves a picture of each.
// RenderChipDialogs first copies the sample chips into the program folder, then sets the theme and
// opens the dialogs one after another. The program choice gets its list from a fake commander
// whose reply is scripted by ProgramList. Picture shows a dialog, lets pending events run so that
// it is laid out and painted, and reports a file it cannot write; later pictures are still
// attempted.
bool Picture(QWidget& dialog, const QDir& dir, const QString& name) {
  dialog.show();
  QApplication::processEvents();
  const QString file = dir.filePath(name);
  if (dialog.grab().toImage().save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  return false;
}

// Only identity, version, permitted and written counts and end date vary; the other fields are the
// same in each record, so differences between rows come from these.
Json::Value Version(const char* guid, const char* version, int permitted, int written, const char* end) {
  Json::Value entry;
  entry["body_label"] = "VLX8A04";
  entry["product_label"] = "风扇控制板";
  entry["guid"] = guid;
  entry["design_guid"] = guid;
  entry["ver"] = version;
  entry["fac_name"] = "星河电子";
  entry["file_checksum"] = 0x3A7F;
  entry["remark"] = "量产版本\n修正低温启动";
  entry["write_permit_total"] = permitted;
  entry["write_fin_total"] = written;
  entry["contacts"] = "林工";
  entry["tel"] = "0755-8888";
  entry["modify_time"] = "2026-03-04 05:06:07";
  entry["ef_time_begin"] = "2026-01-01 00:00:00";
  entry["ef_time_end"] = end;
  entry["file_fmtver"] = "2";
  entry["file_size"] = 16384;
  entry["download_count"] = 1234;
  entry["file_crc"] = "0x1A2B";
  return entry;
}

Json::Value ProgramList() {
  Json::Value list;
  // append returns the element now stored in the array, so the label is written into the list
  // itself and not into a copy.
  for (const char* label : {"VLX8B16", "VLX8A04"})
    list["BodyList"].append(Json::Value(Json::objectValue))["label"] = label;
  // The three records differ in what is left: g1 has 5000 - 1260 = 3740 writes, g2 has used all
  // 2000, and g3 has 2880 but an end date earlier than its begin date.
  list["ProductList"].append(Version("g1", "V1.2.0", 5000, 1260, "2099-12-31 00:00:00"));
  list["ProductList"].append(Version("g2", "V1.1.3", 2000, 2000, "2099-12-31 00:00:00"));
  list["ProductList"].append(Version("g3", "V1.0.9", 3000, 120, "2025-06-30 00:00:00"));
  return list;
}

bool RenderProgramChoice(const QDir& dir, int theme, int row, const QString& name) {
  CFakeWriterCommander commander;
  // The reply has to be in place before the dialog is built with this commander. The commander is
  // declared first, so it also outlives the dialog.
  commander.SetJsonReply("program.list", 1, ProgramList());
  CProgramSelDlg dialog(&commander, 1, CProgramSelDlg::kFactoryCustomer);
  dialog.SetVisualStyle(theme);
  dialog.show();
  dialog.Versions()->setFocus();
  // The row counts top-level items from zero and must exist, since topLevelItem gives null outside
  // the list.
  dialog.Versions()->setCurrentItem(dialog.Versions()->topLevelItem(row));
  return Picture(dialog, dir, name);
}

}  // namespace

// Needs the QApplication and a private program folder (TAVISTO_HOME), which gets the sample
// chip list.
bool RenderChipDialogs(const QDir& dir) {
  const std::filesystem::path home = std::getenv("TAVISTO_HOME");
  std::error_code error;
  // Existing files are overwritten, so the run can be repeated in the same folder. Failures arrive
  // in the error code instead of as an exception.
  std::filesystem::copy(
      VELMORA_SAMPLE_DATA "/MCU8", home / "MCU8",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "cannot copy the sample chips: %s\n", error.message().c_str());
    return false;
  }
  bool saved = true;
  for (int theme : {9, 5}) {
    const QString suffix = QStringLiteral("-theme-%1.png").arg(theme);
    // Theme numbers here are positions in the console's list and are converted for the kit, while
    // SetVisualStyle takes them as they are.
    static_cast<void>(CKitVisualManager::SetTheme(CVStyleDlg::KitThemeOfIndex(theme)));
    {
      CSelectChipDlg dialog;
      dialog.show();
      dialog.Form().List()->setCurrentIndex(2);
      // Setting the index from code does not emit activated, which Qt sends only for a user's
      // choice, so it is emitted by hand.
      emit dialog.Form().List()->activated(2);
      dialog.Form().StartEdit()->setText(QStringLiteral("8000"));
      saved &= Picture(dialog, dir, "select-chip" + suffix);
    }
    {
      CSelChipDlg dialog(4);
      dialog.SetVisualStyle(theme);
      saved &= Picture(dialog, dir, "sel-chip" + suffix);
    }
    // Row 0 is the version with writes left and row 1 the one with none, which gives the usable
    // and the grey picture.
    saved &= RenderProgramChoice(dir, theme, 0, "program-sel-usable" + suffix);
    saved &= RenderProgramChoice(dir, theme, 1, "program-sel-grey" + suffix);
  }
  return saved;
}

}  // namespace velmora
