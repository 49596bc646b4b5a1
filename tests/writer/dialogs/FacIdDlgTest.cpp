/*
 * Checks the station dialog's round trip through the profile and the rules that guard it. Opening
 * fills the controls from the stored values or the defaults, OK validates and stores them, and
 * cancel stores nothing. Validation applies only with automatic printing switched on; a refused
 * value raises one box and leaves the dialog open with the profile unwritten. The printer list
 * comes from a CEnumPrinters built on fixed names, so no real printer is needed.
 */
#include "writer/FacIdDlg.h"

#include <gtest/gtest.h>

#include <string>

#include "DialogTestKit.h"
#include "platform/settings.h"
#include "writer/EnumPrinters.h"

namespace velmora {

namespace {

// Neither sorted nor uniform in case. The dialog has to put label-A first; a case-sensitive sort
// would start with Label-B, because capitals come before small letters.
const QStringList kPrinters = {"Zebra ZT230", "label-A", "Label-B"};

class FacIdDlgTest : public DialogTest {
 protected:
  // Fills the dialog as the operator does.
  static void Fill(CFacIdDlg& dialog, const char* facId, bool autoPrint, const char* interval,
                   const char* width, const char* height) {
    dialog.FacIdEdit()->setText(QString::fromUtf8(facId));
    // A click toggles, so it is made only when the state differs. It also sends the clicked
    // signal, which setChecked would not.
    if (dialog.AutoPrintBox()->isChecked() != autoPrint) dialog.AutoPrintBox()->click();
    dialog.IntervalEdit()->setText(QString::fromUtf8(interval));
    dialog.WidthEdit()->setText(QString::fromUtf8(width));
    dialog.HeightEdit()->setText(QString::fromUtf8(height));
  }
  // This and the next helper are not opposites: with some controls enabled and some disabled both
  // answer false, so a half-switched group fails either check.
  static bool LabelControlsEnabled(const CFacIdDlg& dialog) {
    for (const QWidget* control : dialog.LabelControls()) {
      if (!control->isEnabled()) return false;
    }
    return true;
  }
  static bool LabelControlsDisabled(const CFacIdDlg& dialog) {
    for (const QWidget* control : dialog.LabelControls()) {
      if (control->isEnabled()) return false;
    }
    return true;
  }
};

TEST_F(FacIdDlgTest, FreshProfileGivesTheDefaultsAndTheFirstSortedPrinter) {
  CFacIdDlg dialog{CEnumPrinters(kPrinters)};
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("输入生产机位标识"));
  EXPECT_EQ(dialog.FacIdEdit()->text(), QString());
  EXPECT_EQ(dialog.IntervalEdit()->text(), QStringLiteral("100"));
  EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("60"));
  EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("30"));
  EXPECT_FALSE(dialog.AutoPrintBox()->isChecked());
  EXPECT_TRUE(LabelControlsDisabled(dialog));
  EXPECT_EQ(dialog.PrinterList()->itemText(0), QStringLiteral("label-A"));
  EXPECT_EQ(dialog.PrinterList()->currentText(), QStringLiteral("label-A"));
  EXPECT_EQ(dialog.FacIdEdit()->maxLength(), 32);
  EXPECT_EQ(dialog.IntervalEdit()->maxLength(), 6);

  // Clicked on and off again, so the label controls are seen to follow the box in both directions.
  dialog.AutoPrintBox()->click();
  EXPECT_TRUE(LabelControlsEnabled(dialog));
  dialog.AutoPrintBox()->click();
  EXPECT_TRUE(LabelControlsDisabled(dialog));
}

TEST_F(FacIdDlgTest, ConfirmedValuesAreStoredAndComeBackOnReopening) {
  {
    CFacIdDlg dialog{CEnumPrinters(kPrinters)};
    dialog.show();
    Fill(dialog, "L3-07", true, "50", "40", "25");
    dialog.PrinterList()->setCurrentText(QStringLiteral("Zebra ZT230"));
    dialog.OkButton()->click();
    ASSERT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_strFacId, QStringLiteral("L3-07"));
    EXPECT_EQ(dialog.m_strPrinter, QStringLiteral("Zebra ZT230"));
    EXPECT_EQ(dialog.m_nAutoPrint, 1);
    EXPECT_EQ(dialog.m_nInterval, 50);
    EXPECT_EQ(dialog.m_nWidth, 40);
    EXPECT_EQ(dialog.m_nHeight, 25);
  }
  // The fallbacks differ from the expected values, so a key that was never written fails here.
  EXPECT_EQ(GetProfileSettingString("Portavix", "FacDialog", "IDC_EDIT_FACID", ""), "L3-07");
  // The printer is stored by name, not by its place in the list.
  EXPECT_EQ(GetProfileSettingString("Portavix", "FacDialog", "IDC_COMBO_PRINTER_LIST", ""), "Zebra ZT230");
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_EDIT_STEP", 0), 50);
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_EDIT_WIDTH", 0), 40);
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_EDIT_HEIGHT", 0), 25);
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_CHECK_AUTO_PRINT", 0), 1);

  CFacIdDlg again{CEnumPrinters(kPrinters)};
  again.show();
  EXPECT_EQ(again.FacIdEdit()->text(), QStringLiteral("L3-07"));
  EXPECT_EQ(again.PrinterList()->currentText(), QStringLiteral("Zebra ZT230"));
  EXPECT_TRUE(again.AutoPrintBox()->isChecked());
  EXPECT_TRUE(LabelControlsEnabled(again));
  EXPECT_EQ(again.IntervalEdit()->text(), QStringLiteral("50"));
  EXPECT_EQ(again.WidthEdit()->text(), QStringLiteral("40"));
  EXPECT_EQ(again.HeightEdit()->text(), QStringLiteral("25"));
}

// The stored text is matched as a beginning, ignoring case: "zeb" finds "Zebra ZT230". A printer
// that is no longer there falls back to the first sorted one.
TEST_F(FacIdDlgTest, SavedPrinterIsFoundByItsBeginningInAnyCase) {
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "FacDialog", "IDC_COMBO_PRINTER_LIST", "LABEL-B"));
  CFacIdDlg found{CEnumPrinters(kPrinters)};
  found.show();
  EXPECT_EQ(found.PrinterList()->currentText(), QStringLiteral("Label-B"));

  ASSERT_TRUE(WriteProfileSettingString("Portavix", "FacDialog", "IDC_COMBO_PRINTER_LIST", "zeb"));
  CFacIdDlg prefix{CEnumPrinters(kPrinters)};
  prefix.show();
  EXPECT_EQ(prefix.PrinterList()->currentText(), QStringLiteral("Zebra ZT230"));

  ASSERT_TRUE(WriteProfileSettingString("Portavix", "FacDialog", "IDC_COMBO_PRINTER_LIST", "Gone"));
  CFacIdDlg missing{CEnumPrinters(kPrinters)};
  missing.show();
  EXPECT_EQ(missing.PrinterList()->currentText(), QStringLiteral("label-A"));
}

struct RefusalRow {
  const char* name;
  const char* facId;
  const char* interval;
  const char* width;
  const char* height;
  // False gives the dialog an empty printer list.
  bool printers;
  const char* told;
};

class FacIdRefusalTest : public FacIdDlgTest, public testing::WithParamInterface<RefusalRow> {};

TEST_P(FacIdRefusalTest, AutoPrintRefusesAndKeepsTheDialogOpenWritingNothing) {
  const RefusalRow& row = GetParam();
  CFacIdDlg dialog{CEnumPrinters(row.printers ? kPrinters : QStringList())};
  dialog.show();
  Fill(dialog, row.facId, true, row.interval, row.width, row.height);
  dialog.OkButton()->click();
  EXPECT_TRUE(dialog.isVisible());
  // 0 is neither IDOK nor IDCANCEL: the dialog has not been finished.
  EXPECT_EQ(dialog.result(), 0);
  // Asserted, because the lines below index the first box.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, row.told);
  EXPECT_EQ(Boxes()[0].type, MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
  // SetUp removed the file, so text in it could only come from this dialog.
  EXPECT_EQ(ProfileText(), "");
}

// Each row spoils exactly one value of the good set A1, 100, 60, 30 with printers present, so the
// box told points to the check that refused.
INSTANTIATE_TEST_SUITE_P(
    Values, FacIdRefusalTest,
    testing::Values(
        RefusalRow{"NoStationId", "", "100", "60", "30", true, "请先输入机台编号！"},
        RefusalRow{"NoPrinter", "A1", "100", "60", "30", false, "请选择一个有效的打印机！"},
        RefusalRow{"ZeroInterval", "A1", "0", "60", "30", true, "请先输入合法的打印间隔！"},
        RefusalRow{"NegativeInterval", "A1", "-5", "60", "30", true, "请先输入合法的打印间隔！"},
        RefusalRow{"IntervalThatIsNoNumber", "A1", "ten", "60", "30", true, "请先输入合法的打印间隔！"},
        RefusalRow{"ZeroWidth", "A1", "100", "0", "30", true, "请先输入合法的打机尺寸！"},
        RefusalRow{"ZeroHeight", "A1", "100", "60", "0", true, "请先输入合法的打机尺寸！"},
        RefusalRow{"NegativeWidthIsNoSizeEither", "A1", "100", "-60", "30", true, "请先输入合法的打机尺寸！"},
        RefusalRow{"NegativeHeightIsNoSizeEither", "A1", "100", "60", "-1", true,
                   "请先输入合法的打机尺寸！"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same kinds of values that automatic printing refuses pass here. "x" is read back as 0, -60
// keeps its sign, and the missing printer is stored as an empty text.
TEST_F(FacIdDlgTest, WithoutAutoPrintAnyValuesAreSavedAsTyped) {
  CFacIdDlg dialog{CEnumPrinters(QStringList())};
  dialog.show();
  Fill(dialog, "A1", false, "0", "-60", "x");
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_TRUE(Boxes().empty());
  // 7 and "?" are values the dialog did not store, so getting 0 or an empty text proves that the
  // key exists.
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_EDIT_STEP", 7), 0);
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_EDIT_WIDTH", 7), -60);
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_EDIT_HEIGHT", 7), 0);
  EXPECT_EQ(GetProfileSettingString("Portavix", "FacDialog", "IDC_COMBO_PRINTER_LIST", "?"), "");
  EXPECT_EQ(GetProfileSettingInt("Portavix", "FacDialog", "IDC_CHECK_AUTO_PRINT", 7), 0);
}

TEST_F(FacIdDlgTest, CancelWritesNothing) {
  CFacIdDlg dialog{CEnumPrinters(kPrinters)};
  dialog.show();
  // These values would pass the checks on OK, so it is the cancel alone that keeps the profile
  // empty.
  Fill(dialog, "A1", true, "5", "5", "5");
  dialog.reject();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(ProfileText(), "");
}

TEST(EnumPrintersTest, NamesByIndexWithErrorPastTheEnd) {
  const CEnumPrinters printers(QStringList{"P1", "P2"});
  EXPECT_EQ(printers.GetCount(), 2);
  EXPECT_EQ(printers.GetName(1), QStringLiteral("P2"));
  // An index below zero counts as 0, so -3 gives the first name. An empty list has no first name,
  // so -1 gives "Error" there.
  EXPECT_EQ(printers.GetName(-3), QStringLiteral("P1"));
  EXPECT_EQ(printers.GetName(2), QStringLiteral("Error"));
  const CEnumPrinters none{QStringList()};
  EXPECT_EQ(none.GetName(-1), QStringLiteral("Error"));
  EXPECT_EQ(none.GetName(0), QStringLiteral("Error"));
}

}  // namespace

}  // namespace velmora
