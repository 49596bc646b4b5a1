// The firmware dialogs, the serial-number file dialog and the two kinds of label, for a person
// to look at: the version list with outdated and nameless (grey) rows, in a dark and a light
// theme, and a text and a barcode label drawn by the printing code into images.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/FirmVerPosDlg.h"
#include "console/FirmVerSelDlg.h"
#include "console/GenerateVLNFileDlg.h"
#include "console/LabelPrinting.h"
#include "platform/ui/kit/KitListCtrl.h"

namespace velmora {

namespace {

// Shows the dialog and handles pending events once, without waiting for a condition as these
// dialogs are filled from local data. Calling it on a dialog already shown does no harm.
bool Save(QWidget& dialog, const QDir& dir, const QString& name) {
  dialog.show();
  QApplication::processEvents();
  const QString file = dir.filePath(name);
  if (dialog.grab().toImage().save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  return false;
}

// Makes one folder per version, each with a _remark.txt. The four remarks cover different shapes:
// 0105 is marked outdated, 0200 nests its fields under VERINFO and has a long message, 0210 is
// flat, and 0300 has no "ver", which gives the nameless row.
void CacheVersions(const std::filesystem::path& cache) {
  // The raw strings need the delimiter j because the JSON itself holds a parenthesis followed by a
  // quote, as in "V1.0(0105)", which would end a plain raw string early.
  const char* remarks[][2] = {
      {"0105",
       R"j({"ver":"V1.0(0105)","msg":"首个量产版本","u_time":"2023-11-02 08:00:00","bodyseries":"VLT37",)j"
       R"j("contact":"张工","tel":"0755-1234567","outdated":1})j"},
      {"0200",
       R"j({"VERINFO":{"ver":"V2.0(0200)","msg":"修正烧录校验，支持VLX32M128系列新芯片以及更长的备注信息会被截断显示",)j"
       R"j("u_time":"2024-01-05 10:30:00","bodyseries":"","contact":"李工","tel":"0755-7654321"}})j"},
      {"0210",
       R"j({"ver":"V2.1(0210)","msg":"提高下载速度","u_time":"2024-03-18 16:45:00","bodyseries":"VLX8B",)j"
       R"j("contact":"王工","tel":"0755-1111111"})j"},
      {"0300", R"j({"msg":"没有版本名称","u_time":"2024-04-01 09:00:00"})j"},
  };
  for (const auto& remark : remarks) {
    std::filesystem::create_directories(cache / remark[0]);
    std::ofstream(cache / remark[0] / "_remark.txt") << remark[1];
  }
}

bool RenderLabels(const QDir& dir) {
  // Adjacent literals join before the split, so the date and "10:30:00" stay on one line and the
  // text has four lines.
  const std::vector<std::string> text = SplitLabelLines(
      "机位编号:A01\n标签编号:20240105103000123\n烧录器编号:0123456789ABCDEF01234567\n烧录时间:2024-01-05 "
      "10:30:00");
  bool saved = true;
  // The byte \xC7 stands in a literal of its own because a hex escape takes in every hex digit
  // after it: written together, the digits 0123456789 would become part of the escape.
  const struct {
    const char* file;
    std::vector<std::string> lines;
    int kind;
  } labels[] = {{"label-text.png", text, kTextLabel},
                {"label-barcode.png", {"SN0123456789"}, 0},
                {"label-barcode-digits.png",
                 {"\xC7"
                  "0123456789"},
                 0}};
  for (const auto& label : labels) {
    // A 50 x 30 mm label at 300 dots per inch.
    QImage image(591, 354, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before drawing. Its size follows from
    // 25.4 mm to the inch: 50 / 25.4 * 300 is about 591 and 30 / 25.4 * 300 about 354.
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is saved.
      QPainter painter(&image);
      DrawLabel(painter, image.rect(), label.lines, label.kind);
    }
    saved &= image.save(dir.filePath(QString::fromLatin1(label.file)));
  }
  return saved;
}

}  // namespace

// Needs the QApplication and a private program folder (TAVISTO_HOME).
bool RenderFirmwareDialogs(const QDir& dir) {
  // The cache must exist before the version dialog is built below, and its MCU8 folder matches the
  // catalog name given to that dialog. The variable must be set, as a path cannot be built from
  // the null that getenv returns otherwise.
  CacheVersions(std::filesystem::path(std::getenv("TAVISTO_HOME")) / "MCU8" / "firmdata");
  bool saved = true;
  for (int theme : {9, 5}) {
    const QString suffix = QStringLiteral("-theme-%1.png").arg(theme);
    {
      CFirmVerPosDlg dialog;
      dialog.SetVisualStyle(theme);
      saved &= Save(dialog, dir, "firmware-source" + suffix);
    }
    {
      CFirmVerSelDlg dialog(nullptr, 3, "MCU8");
      dialog.SetVisualStyle(theme);
      dialog.show();
      // Picks the second row, so the picture shows a selection; the focus is set after show, when
      // the list can take it.
      dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
      dialog.List()->setFocus();
      saved &= Save(dialog, dir, "firmware-versions" + suffix);
    }
    {
      CGenerateVLNFileDlg dialog("/home/op/programs/demo.rev.hex");
      dialog.SetVisualStyle(theme);
      dialog.SerialEdit()->setText(QStringLiteral("1A2B3C4D"));
      dialog.LimitEdit()->setText(QStringLiteral("1000"));
      saved &= Save(dialog, dir, "vln-file" + suffix);
    }
  }
  saved &= RenderLabels(dir);
  return saved;
}

}  // namespace velmora
