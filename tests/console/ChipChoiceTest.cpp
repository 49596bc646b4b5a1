// The chip catalogue and the two chip choice dialogs on the sample program folder, with bodies
// for the models the rules name made in the tests.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/ChipCatalogue.h"
#include "console/SelChipDlg.h"
#include "console/SelectChipDlg.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "testkit/ChipBodies.h"
#include "testkit/ProgramFolderTest.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TestFolder.h"
#include "testkit/UiTestHelpers.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::WriteChipBody;
using testkit::WriteChipIdList;

// Gives each test the sample folder without remembered settings, and a scripted prompt that
// records message boxes instead of showing them.
class ChipChoiceTest : public testkit::SampleFolderTest {
 protected:
  void SetUp() override {
    // A chip index or start address left by an earlier test would change which model the dialog
    // opens with and what its edit shows.
    fs::remove(ProfileFilePath(kWriterProfile));
    previous_ = SetCurrentPrompt(&prompt_);
  }
  // Must run before prompt_ is destroyed with the fixture, or the global prompt would point to a
  // dead object.
  void TearDown() override { SetCurrentPrompt(previous_); }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) texts.push_back(question.text);
    return texts;
  }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

TEST_F(ChipChoiceTest, ChipDescriptionComesFromTheModelsBodyFile) {
  BODY_INFO body;
  ASSERT_TRUE(LoadChipDescription("VLX8B16", body));
  EXPECT_EQ(body.BodyName, "VLX8B16");
  EXPECT_EQ(body.BaseBodySeries, "VLX8B");
  EXPECT_EQ(body.SelectResetIndex, 2);
  EXPECT_EQ(body.EFUSEMaxSize, 0u);

  // A failed load must leave the caller's structure as it was, so one marked structure goes
  // through all three failures: an unknown model, an empty name, and a file whose only element is
  // not a known one.
  BODY_INFO kept;
  kept.BodyName = "kept";
  EXPECT_FALSE(LoadChipDescription("VLX99", kept));
  EXPECT_FALSE(LoadChipDescription("", kept));
  testkit::WriteTextFile(home / "MCU8/body/VLX8A/Bare/Bare.xml",
                         "<BodyInfo>\n<Other>1</Other>\n</BodyInfo>\n");
  EXPECT_FALSE(LoadChipDescription("Bare", kept));
  EXPECT_EQ(kept.BodyName, "kept");
}

TEST_F(ChipChoiceTest, TheFirstSeriesFolderHoldingTheModelDescribesIt) {
  // Both folders hold a model named "Twin". A1 comes before B2, so its size of 0x100 must win over
  // 0x200.
  WriteChipBody(home, "A1", "Twin", {{"AppMaxSize", "0x100"}});
  WriteChipBody(home, "B2", "Twin", {{"AppMaxSize", "0x200"}});
  BODY_INFO body;
  ASSERT_TRUE(LoadChipDescription("Twin", body));
  EXPECT_EQ(body.BodySeries, "A1");
  EXPECT_EQ(body.AppMaxSize, 0x100u);
}

TEST_F(ChipChoiceTest, SelectChipOffersTheSortedCatalogueStaysOnTopAndTakesAnAlignedStart) {
  CSelectChipDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("BIN文件配置"));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // A resizable window got a window manager's light resizing strip along its bottom edge.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed size";
  QComboBox& list = *dialog.Form().List();
  QStringList offered;
  for (int i = 0; i < list.count(); ++i) offered << list.itemText(i);
  // The order is by characters, not by number: "VLX32M128" comes first because '3' sorts before
  // '8'.
  EXPECT_EQ(offered, (QStringList{"VLX32M128", "VLX8A04", "VLX8B16", "VLX8B16S"}));
  EXPECT_EQ(list.currentText(), QStringLiteral("VLX32M128"));
  EXPECT_TRUE(Boxes().empty());

  // The text is read as hexadecimal without a prefix. 0x7C002 leaves 2 when divided by 4 and is
  // refused, while 0x7C004 below divides evenly. A refused entry shows a box and keeps the dialog
  // open.
  QTest::keyClicks(dialog.Form().StartEdit(), QStringLiteral("7C002"));
  dialog.Form().OkButton()->click();
  EXPECT_TRUE(dialog.isVisible());
  dialog.Form().StartEdit()->clear();
  dialog.Form().OkButton()->click();
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"起始地址为16进制，并且需要4字节对齐！", "请输入16进制的起始地址"}));
  QTest::keyClicks(dialog.Form().StartEdit(), QStringLiteral("7C004"));
  dialog.Form().OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.BodyName(), "VLX32M128");
  EXPECT_EQ(dialog.StartAddressText(), "7C004");
  EXPECT_FALSE(fs::exists(ProfileFilePath(kWriterProfile))) << "OK remembers nothing";
}

TEST_F(ChipChoiceTest, ARememberedIndexPastTheListChoosesNoModelAndSaysSo) {
  // The catalogue has four models with indexes 0 to 3, so 4 is the first index past its end.
  ASSERT_TRUE(WriteSettingString("m_ChipType", "index", "4"));
  CSelectChipDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.Form().List()->currentIndex(), -1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"读取型号配置 文件失败"});
  dialog.Form().StartEdit()->setText(QStringLiteral("100"));
  // OK is not refused without a model: the dialog ends with IDOK and an empty body name, which a
  // caller has to expect.
  dialog.Form().OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.BodyName(), "");
}

TEST_F(ChipChoiceTest, TheCloseBoxRemembersTheAddressTypedForTheModelAndTheNextRunShowsIt) {
  {
    CSelectChipDlg dialog;
    dialog.show();
    dialog.Form().List()->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for a choice by the user, so
    // the test emits it itself to make the dialog load that model's address.
    emit dialog.Form().List()->activated(2);
    QTest::keyClicks(dialog.Form().StartEdit(), QStringLiteral("8000"));
    dialog.close();
    EXPECT_EQ(dialog.result(), IDCANCEL);
  }
  // Index 2 is VLX8B16 in the sorted list, and the address is stored under the model's name, so
  // each model keeps its own.
  EXPECT_EQ(GetSettingString("m_ChipType", "index", ""), "2");
  EXPECT_EQ(GetSettingString("m_ChipType", "VLX8B16", ""), "8000");
  {
    CSelectChipDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.Form().List()->currentText(), QStringLiteral("VLX8B16"));
    EXPECT_EQ(dialog.Form().StartEdit()->text(), QStringLiteral("8000"));
    EXPECT_FALSE(dialog.Form().StartEdit()->isReadOnly());
    // Another model shows its own address; Cancel stores nothing.
    dialog.Form().List()->setCurrentIndex(1);
    emit dialog.Form().List()->activated(1);
    EXPECT_EQ(dialog.Form().StartEdit()->text(), QString());
    dialog.Form().StartEdit()->setText(QStringLiteral("4000"));
    dialog.Form().CancelButton()->click();
  }
  EXPECT_EQ(GetSettingString("m_ChipType", "index", ""), "2");
  // Getting the default "none" back shows that the key was never written; an empty default could
  // not be told from a stored empty text.
  EXPECT_EQ(GetSettingString("m_ChipType", "VLX8A04", "none"), "none");
}

// One model with the properties of its body file, and the start address and read-only state the
// dialog must then show. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct NVDS_ROW {
  const char* name;
  const char* model;
  testkit::BODY_PROPERTIES properties;
  const char* start;
  bool readOnly;
};

class SelectChipNvdsTest : public ChipChoiceTest, public testing::WithParamInterface<NVDS_ROW> {};

// The fixed-NVDS models are asked before the NVDS size (the local set-up asks the other way).
TEST_P(SelectChipNvdsTest, TheStartShowsWhereTheNvdsFileGoes) {
  const NVDS_ROW& row = GetParam();
  WriteChipBody(home, "VLT37", row.model, row.properties);
  // With this model alone in the list and no index remembered, the dialog opens with it already
  // chosen.
  WriteChipIdList(home, {row.model});
  // Each row has a remembered address of 1234. It may show only where the model has no NVDS; in
  // the other rows the NVDS address must replace it.
  ASSERT_TRUE(WriteSettingString("m_ChipType", row.model, "1234"));
  CSelectChipDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.Form().StartEdit()->text(), QString::fromUtf8(row.start));
  EXPECT_EQ(dialog.Form().StartEdit()->isReadOnly(), row.readOnly);
}

// In the first row the model's fixed address 7C000 wins over its own NVDSAddress of 0x12345.
// VLT37P15X is not a fixed model by name but becomes one through its base body. An address taken
// from the body file is padded to five digits, so 0xF000 shows as "0F000".
INSTANTIATE_TEST_SUITE_P(
    Table, SelectChipNvdsTest,
    testing::Values(
        NVDS_ROW{"FixedModelWithAnNvdsSize",
                 "VLT37P15DAR2MW",
                 {{"NVDSMaxSize", "0x1000"}, {"NVDSAddress", "0x12345"}},
                 "7C000",
                 true},
        NVDS_ROW{"FixedModelWithoutOne", "VLT37P15RAR5MX", {}, "7C000", true},
        NVDS_ROW{"FixedByItsBaseBody", "VLT37P15X", {{"BaseBodyName", "VLT37P15RAR2MW"}}, "7C000", true},
        NVDS_ROW{
            "NvdsSize", "VLT37N1", {{"NVDSMaxSize", "0x1000"}, {"NVDSAddress", "0xF000"}}, "0F000", true},
        NVDS_ROW{"NoNvds", "VLT37N2", {{"AppMaxSize", "0x1000"}}, "1234", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipChoiceTest, ChannelChoiceOffersEachChipOrAll) {
  CSelChipDlg dialog(4);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择芯片"));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QComboBox& list = *dialog.List();
  ASSERT_EQ(list.count(), 4);
  // The labels count from 1 and the stored values from 0, so choosing "芯片 3" gives the result 2.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.itemText(i), QStringLiteral("芯片 %1").arg(i + 1));
    EXPECT_EQ(list.itemData(i).toInt(), i);
  }
  EXPECT_EQ(list.currentIndex(), 0);
  list.setCurrentIndex(2);
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.Result(), 2);
}

TEST_F(ChipChoiceTest, ChannelChoiceGivesAllWhenTickedOrWhenTheTypedTextChoosesNoEntry) {
  {
    CSelChipDlg dialog(4);
    dialog.show();
    dialog.AllChips()->click();
    EXPECT_FALSE(dialog.List()->isEnabled());
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.Result(), -1);
  }
  {
    CSelChipDlg dialog(4);
    dialog.show();
    dialog.AllChips()->click();
    // The second click unticks the box again, so the -1 below comes from the typed text and not
    // from "all chips".
    dialog.AllChips()->click();
    EXPECT_TRUE(dialog.List()->isEnabled());
    dialog.List()->setCurrentIndex(3);
    // Entry 3 was chosen, but the added letter makes the text match no entry, and the result falls
    // back to -1, the value for all chips.
    QTest::keyClicks(dialog.List()->lineEdit(), QStringLiteral("x"));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.Result(), -1);
  }
  {
    // With no chips the list is empty and nothing can be chosen, so OK gives -1 here too.
    CSelChipDlg dialog(0);
    dialog.show();
    EXPECT_EQ(dialog.List()->count(), 0);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.Result(), -1);
  }
}

}  // namespace
}  // namespace velmora
