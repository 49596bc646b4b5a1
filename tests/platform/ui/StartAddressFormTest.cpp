/*
 * Exercises the start address form inside a throwaway dialog with simulated keys and clicks, and
 * its address check with a table of strings. The two are tested apart: the check receives raw
 * text, so it has to cope with characters that the edit does not let in from the keyboard. An
 * empty problem text means that the address is accepted.
 */
#include "platform/ui/StartAddressForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "testkit/UiTestHelpers.h"

namespace velmora {

namespace {

TEST(StartAddressFormTest, TheEditTakesOnlyHexadecimalDigitsFromTheKeyboard) {
  QDialog dialog;
  CStartAddressForm form(dialog, QStringLiteral("请选择芯片类型："));
  QTest::keyClicks(form.StartEdit(), QStringLiteral("7g C-0x4 fF"));
  EXPECT_EQ(form.StartEdit()->text(), QStringLiteral("7C04fF"));
  // Backspace takes the final F, Left steps in front of the f and Delete removes it, so editing
  // keys get past the digit filter.
  QTest::keyClick(form.StartEdit(), Qt::Key_Backspace);
  QTest::keyClick(form.StartEdit(), Qt::Key_Left);
  QTest::keyClick(form.StartEdit(), Qt::Key_Delete);
  EXPECT_EQ(form.StartEdit()->text(), QStringLiteral("7C04"));
}

struct ADDRESS_ROW {
  const char* name;
  const char* text;
  const char* problem;
};

class StartAddressProblemTest : public testing::TestWithParam<ADDRESS_ROW> {};

TEST_P(StartAddressProblemTest, EmptyAndUnalignedAddressesAreRefused) {
  EXPECT_EQ(CStartAddressForm::StartAddressProblem(QString::fromUtf8(GetParam().text)),
            QString::fromUtf8(GetParam().problem));
}

// Reading stops at the first character that is no hexadecimal digit: 7C004Z1 counts as 7C004 and
// passes, while 7C001Z0 counts as 7C001 and is refused. A value wider than 32 bits gets the
// alignment message too.
INSTANTIATE_TEST_SUITE_P(
    Table, StartAddressProblemTest,
    testing::Values(ADDRESS_ROW{"Empty", "", "请输入16进制的起始地址"},
                    ADDRESS_ROW{"Unaligned", "7C002", "起始地址为16进制，并且需要4字节对齐！"},
                    ADDRESS_ROW{"Aligned", "7C004", ""}, ADDRESS_ROW{"LowerCase", "7c00c", ""},
                    ADDRESS_ROW{"Zero", "0", ""},
                    ADDRESS_ROW{"ReadUpToTheFirstOtherCharacter", "7C004Z1", ""},
                    ADDRESS_ROW{"UnalignedBeforeTheOtherCharacter", "7C001Z0",
                                "起始地址为16进制，并且需要4字节对齐！"},
                    ADDRESS_ROW{"PastThirtyTwoBits", "1FFFFFFFF", "起始地址为16进制，并且需要4字节对齐！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartAddressFormTest, EntriesAreSortedWithoutLetterCaseAndNoneIsChosen) {
  QDialog dialog;
  CStartAddressForm form(dialog, QString());
  form.SetEntries({QStringLiteral("vlx8b16"), QStringLiteral("VLX32M128"), QStringLiteral("VLX8A04")});
  QStringList offered;
  for (int i = 0; i < form.List()->count(); ++i) offered << form.List()->itemText(i);
  // Names compare character by character, not by number: 32 comes before 8 because '3' is below
  // '8'.
  EXPECT_EQ(offered, (QStringList{"VLX32M128", "VLX8A04", "vlx8b16"}));
  // A QComboBox normally selects the first item added to it, so -1 has to be set up by the form.
  EXPECT_EQ(form.List()->currentIndex(), -1);
  EXPECT_TRUE(form.OkButton()->isDefault());
  form.CancelButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace

}  // namespace velmora
