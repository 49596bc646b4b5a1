/*
 * Checks how the erase dialog turns a chip's switches, its preselection indexes and an optional
 * mode into shown buttons, a checked choice and the values OK gives. Each table row is put into a
 * BODY_INFO, the dialog is built with or without a mode, and the buttons are compared before the
 * dialog is accepted. A separate test cancels both forms and finds their starting values
 * unchanged.
 */
#include "writer/EraseConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogTestKit.h"

namespace velmora {

namespace {

constexpr int32_t kNoMode = CEraseConfig::kNoMode;
// Written into the body explicitly, so a row does not lean on the defaults of BODY_INFO.
constexpr int kAbsent = -1;

struct EraseRow {
  const char* name;
  int32_t mode;  // kNoMode: the first form
  int32_t enableChipErase;
  int32_t enablePageErase;
  int32_t selectEraseIndex;
  int32_t selectResetIndex;
  // What shows.
  bool chipShown;
  bool pageShown;
  char checkedErase;  // 'c' full chip, 'p' page
  int checkedLevel;   // 1 low, 2 high, 3 not used
  // What OK gives.
  int32_t erase;
  int32_t reset;
};

class EraseConfigTest : public DialogTest, public testing::WithParamInterface<EraseRow> {
 protected:
  static BODY_INFO Body(const EraseRow& row) {
    BODY_INFO body;
    body.EnableChipErase = row.enableChipErase;
    body.EnablePageErase = row.enablePageErase;
    body.SelectEraseIndex = row.selectEraseIndex;
    body.SelectResetIndex = row.selectResetIndex;
    return body;
  }
  // kNoMode selects the constructor without a mode; it is not passed on as a mode value.
  static std::unique_ptr<CEraseConfig> Make(const EraseRow& row) {
    return row.mode == kNoMode ? std::make_unique<CEraseConfig>(Body(row))
                               : std::make_unique<CEraseConfig>(Body(row), row.mode);
  }
};

TEST_P(EraseConfigTest, ShowsThePreselectionAndOkReadsIt) {
  const EraseRow& row = GetParam();
  const std::unique_ptr<CEraseConfig> dialog = Make(row);
  dialog->show();
  // isHidden tells whether the button itself was hidden, which is what the switches decide.
  EXPECT_EQ(!dialog->ChipEraseButton()->isHidden(), row.chipShown);
  EXPECT_EQ(!dialog->PageEraseButton()->isHidden(), row.pageShown);
  EXPECT_EQ(dialog->ChipEraseButton()->isChecked(), row.checkedErase == 'c');
  EXPECT_EQ(dialog->PageEraseButton()->isChecked(), row.checkedErase == 'p');
  const QRadioButton* levels[] = {dialog->LowButton(), dialog->HighButton(), dialog->UnusedButton()};
  for (int level = 1; level <= 3; ++level) {
    EXPECT_EQ(levels[level - 1]->isChecked(), level == row.checkedLevel) << "level " << level;
    EXPECT_FALSE(levels[level - 1]->isEnabled()) << "the operator cannot change the level";
  }
  // The result fields are compared only after accepting, since a cancelled dialog keeps other
  // values.
  dialog->accept();
  EXPECT_EQ(dialog->result(), IDOK);
  EXPECT_EQ(dialog->m_nEraseChoice, row.erase);
  EXPECT_EQ(dialog->m_nResetLevel, row.reset);
}

// The erase index and the result count in opposite ways: index 0 picks the full chip, which OK
// gives as 1, and index 1 picks page erase, given as 0. A hidden button cannot win: OnlyChipErase
// has mode 0 and index 1, both for page, yet gives 1. With both hidden the page button stays
// checked and OK still gives 1. Reset indexes 0, 1 and 2 become levels 1, 2 and 3; others give 1.
INSTANTIATE_TEST_SUITE_P(
    Chips, EraseConfigTest,
    testing::Values(
        EraseRow{"NoModeNoSwitches", kNoMode, kAbsent, kAbsent, kAbsent, kAbsent, true, true, 'c', 1, 1, 1},
        EraseRow{"Mode1NoSwitchesOffersOnlyFullChip", 1, kAbsent, kAbsent, kAbsent, kAbsent, true, false, 'c',
                 1, 1, 1},
        EraseRow{"Mode0NoSwitchesPreselectsPage", 0, kAbsent, kAbsent, kAbsent, kAbsent, true, true, 'p', 1,
                 0, 1},
        EraseRow{"OtherModeIsTheFirstFormsStart", 7, kAbsent, kAbsent, kAbsent, kAbsent, true, true, 'c', 1,
                 1, 1},
        EraseRow{"PageEnabledWinsOverMode1", 1, kAbsent, 1, kAbsent, kAbsent, true, true, 'c', 1, 1, 1},
        EraseRow{"OnlyPageErase", kNoMode, 0, 1, 0, kAbsent, false, true, 'p', 1, 0, 1},
        EraseRow{"OnlyChipErase", 0, 1, 0, 1, kAbsent, true, false, 'c', 1, 1, 1},
        EraseRow{"BothHiddenGivesFullChip", 0, 0, 0, kAbsent, kAbsent, false, false, 'p', 1, 1, 1},
        EraseRow{"IndexPicksPageAmongBoth", kNoMode, 1, 1, 1, kAbsent, true, true, 'p', 1, 0, 1},
        EraseRow{"IndexPicksChipOverMode0", 0, kAbsent, kAbsent, 0, kAbsent, true, true, 'c', 1, 1, 1},
        EraseRow{"OtherIndexKeepsTheMode", 0, 1, 1, 5, kAbsent, true, true, 'p', 1, 0, 1},
        EraseRow{"ResetLow", kNoMode, kAbsent, kAbsent, kAbsent, 0, true, true, 'c', 1, 1, 1},
        EraseRow{"ResetHigh", kNoMode, kAbsent, kAbsent, kAbsent, 1, true, true, 'c', 2, 1, 2},
        EraseRow{"ResetNotUsed", 1, kAbsent, kAbsent, kAbsent, 2, true, false, 'c', 3, 1, 3},
        EraseRow{"OtherResetKeepsLow", kNoMode, kAbsent, kAbsent, kAbsent, 3, true, true, 'c', 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, CancelledEraseDialogKeepsItsFormsStart) {
  BODY_INFO body;
  // With OK this index gives level 2, as in the ResetHigh row; after a cancel the level stays 1.
  body.SelectResetIndex = 1;
  CEraseConfig first(body);
  first.show();
  first.reject();
  EXPECT_EQ(first.result(), IDCANCEL);
  EXPECT_EQ(first.m_nEraseChoice, 0);
  EXPECT_EQ(first.m_nResetLevel, 1);
  CEraseConfig second(body, 0);
  second.show();
  second.reject();
  EXPECT_EQ(second.m_nEraseChoice, 1);
  EXPECT_EQ(second.m_nResetLevel, 1);
}

}  // namespace

}  // namespace velmora
