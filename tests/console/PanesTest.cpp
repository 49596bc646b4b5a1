/*
 * Checks how a CTavistoUxDlg turns JSON text into list rows, property items, tabs and button
 * texts, and how its views switch. Most tests open the dialog through the ShellTest fixture, pass
 * text to SetPaneContent or call ShowPane, then read the widgets back. The small helpers find a
 * pane's control by its name and rebuild the "rollcode" pane around one item. The test about
 * requests also calls Connect and reads what m_commander recorded, so replies have to be set
 * before the action that asks for them.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "console/UserCfgProp.h"
#include "platform/ui/kit/KitProp.h"
#include "views/CommandView.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyPropList.h"
#include "views/MyTabWnd.h"
#include "views/OutputStateMsgDlg.h"

namespace velmora {

namespace shelltest {

namespace {

class PanesTest : public ShellTest {
 protected:
  // The cast checks nothing at run time, so the pane name and the control type belong together:
  // "addrvalue" has to stay a CMyListCtrl.
  CMyListCtrl* Addresses() { return static_cast<CMyListCtrl*>(m_dialog->FindPane("addrvalue", 0)->pControl); }
  CMyPropList* PropPane(const char* name) {
    return static_cast<CMyPropList*>(m_dialog->FindPane(name, 0)->pControl);
  }
  // An empty cell still adds an empty string, so the result has one entry per row and can be
  // compared by position.
  QStringList Column(int column) {
    QStringList cells;
    for (int row = 0; row < Addresses()->GetItemCount(); ++row)
      cells << Addresses()->GetItemText(row, column);
    return cells;
  }
  // The single item of the rolling-code pane after filling it with one property text.
  CKitProp* Item(const std::string& name, const std::string& text) {
    // Builds {"滚动码":{name:text}}: the outer key becomes the group and the inner one its item.
    // Since the pane is filled anew by this call, finish with an earlier item before asking for
    // another.
    Json::Value pane;
    pane["滚动码"][name] = text;
    m_dialog->SetPaneContent("rollcode", JsonToCompactText(pane).c_str());
    CKitProp* group = PropPane("rollcode")->GetProperty(0);
    return group != nullptr ? group->GetSubItem(0) : nullptr;
  }
};

TEST_F(PanesTest, ListRowsComeInTheOrderOfTheirDigitsAndLaterColumnsFillOrAppendRows) {
  CTavistoUxDlg& dialog = Open();
  dialog.SetChipCount(2);
  // The leading numbers set the row order and are cut from the shown names, while "_x" and
  // "errorMsg" make no rows. With column 0 the names go to column 0 and the values to column 1.
  dialog.SetPaneContent("addrvalue",
                        R"({"column":0,"items":{"02 Size":"4K","01 Name":"A","_x":"?","errorMsg":"?"}})");
  EXPECT_EQ(Column(0), (QStringList{QStringLiteral("Name"), QStringLiteral("Size")}));
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("A"), QStringLiteral("4K")}));
  // A later column is matched by name without regard to case: "size" fills the row "Size", "Crc"
  // has no row and is appended, and "Name", which is not mentioned, keeps an empty cell.
  dialog.SetPaneContent("addrvalue", R"({"column":2,"items":{"size":"8K","Crc":"0x1"}})");
  EXPECT_EQ(Column(0), (QStringList{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Crc")}));
  EXPECT_EQ(Column(2), (QStringList{QString(), QStringLiteral("8K"), QStringLiteral("0x1")}));
  // Items without a "column" empty the list instead of filling it. The text after it, which is not
  // JSON, must not bring rows back either.
  dialog.SetPaneContent("addrvalue", R"({"items":{"Name":"B"}})");
  EXPECT_EQ(Addresses()->GetItemCount(), 0);
  dialog.SetPaneContent("addrvalue", "not JSON");
  EXPECT_EQ(Addresses()->GetItemCount(), 0);
}

TEST_F(PanesTest, ProtectRowOfANetworkProgramDecidesTheSerialNumberFile) {
  CTavistoUxDlg& dialog = Open();
  QAction* vln = nullptr;
  // The action is found by the command number in its data, so the test does not depend on the menu
  // text.
  for (QAction* action : dialog.ToolsMenu()->actions()) {
    if (action->data().toInt() == CTavistoUxDlg::kGenerateVlnCommand) vln = action;
  }
  ASSERT_NE(vln, nullptr);
  dialog.Program().bLocal = false;
  dialog.SetPaneContent("addrvalue", R"({"column":0,"items":{"Protect":"NO"}})");
  EXPECT_TRUE(dialog.IsSerialFileAllowed());
  EXPECT_TRUE(vln->isEnabled());
  dialog.SetPaneContent("addrvalue", R"({"column":0,"items":{"Protect":"YES"}})");
  EXPECT_FALSE(dialog.IsSerialFileAllowed());
  EXPECT_FALSE(vln->isEnabled());
  // The YES before left the permission off. A NO that was still obeyed for a local program would
  // turn it on, so the false below shows that the row has no say here, though it is still listed.
  dialog.Program().bLocal = true;
  dialog.SetPaneContent("addrvalue", R"({"column":0,"items":{"Protect":"NO"}})");
  EXPECT_FALSE(dialog.IsSerialFileAllowed());
  EXPECT_EQ(Column(1), QStringList{QStringLiteral("NO")});
}

TEST_F(PanesTest, PropertyTextFormsMakeTheirItems) {
  Open();
  // Read from the left: data 3, value 0x1F, description, form 2 and 4 digit places. The mask
  // therefore has two blanks over the "0x" and four A's. An empty last field, as in the next item,
  // gives eight places.
  CKitProp* hex = Item("校验和", "|3|0x1F|程序校验和|2|4");
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->GetData(), 3u);
  EXPECT_EQ(hex->FormatValue(), QStringLiteral("0x1F"));
  EXPECT_EQ(hex->GetDescription(), QStringLiteral("程序校验和"));
  EXPECT_EQ(hex->GetEditMask(), QStringLiteral("  AAAA"));
  EXPECT_EQ(hex->GetEditTemplate(), QStringLiteral("0x____"));
  EXPECT_EQ(hex->GetValidChars(), QStringLiteral("0123456789abcdefABCDEF"));
  EXPECT_TRUE(hex->IsAllowEdit());

  CKitProp* wide = Item("地址", "|5|0x100|起始|2|");
  EXPECT_EQ(wide->GetEditTemplate(), QStringLiteral("0x________"));

  // Form 1 makes a number with a spin. The minus sign turns direct editing off and the data is
  // still 1; the range "0-10" becomes the bounds 0 and 10.
  CKitProp* spin = Item("数量", "|-1|5|次数|1|0-10");
  EXPECT_EQ(spin->GetData(), 1u);
  EXPECT_EQ(spin->GetValue(), QVariant(5));
  EXPECT_TRUE(spin->HasSpin());
  EXPECT_EQ(spin->GetSpinMin(), 0);
  EXPECT_EQ(spin->GetSpinMax(), 10);
  EXPECT_FALSE(spin->IsAllowEdit());
  EXPECT_EQ(spin->GetValidChars(), QStringLiteral("0123456789"));

  CKitProp* plain = Item("长度", "12|滚动码长度");
  EXPECT_EQ(plain->FormatValue(), QStringLiteral("12"));
  EXPECT_EQ(plain->GetDescription(), QStringLiteral("滚动码长度"));

  // Lines are choices: the first is the value and a repeated one is dropped, so three lines leave
  // two options.
  CKitProp* list = Item("模式", "A\nA\nB");
  EXPECT_EQ(list->FormatValue(), QStringLiteral("A"));
  EXPECT_EQ(list->GetOptions(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

  CKitProp* config = Item("配置", "1|用户配置|7");
  // A dynamic_cast is needed because GetSubItem hands back the base type; a static_cast would pass
  // for an item of another class.
  ASSERT_NE(dynamic_cast<CUserCfgProp*>(config), nullptr);
  EXPECT_EQ(config->GetData(), 7u);
  EXPECT_TRUE(config->HasButton());
  EXPECT_EQ(config->GetDescription(), QString());
  // No expectation follows: the click on the item's button merely has to return.
  config->OnClickButton(QPoint());

  EXPECT_EQ(Item("bare", "just")->FormatValue(), QStringLiteral("just"));
}

TEST_F(PanesTest, RollCodeStartOfTheRelativeSeriesSaysSo) {
  CTavistoUxDlg& dialog = Open();
  BODY_INFO body;
  for (const char* series : {"VLT37PY13", "VLX8A"}) {
    SCOPED_TRACE(series);
    // The chip is set before Item fills the pane, because the name depends on the series. The
    // second round also shows that the suffix does not stick.
    body.BaseBodySeries = series;
    dialog.SetChipDescription(body);
    const bool relative = std::string(series) == "VLT37PY13";
    EXPECT_EQ(Item("滚动码开始地址", "|1|0x10|开始|2|4")->GetName(),
              relative ? QStringLiteral("滚动码开始地址(相对地址)") : QStringLiteral("滚动码开始地址"));
  }
}

TEST_F(PanesTest, RefillsKeepTheCommandLinksAndAnXmlPaneStaysEmpty) {
  CTavistoUxDlg& dialog = Open();
  CMyPropList* options = PropPane("codeoption");
  EXPECT_TRUE(options->IsCommandsVisible());
  // "_commands" set to "0" hides the links but keeps them in the list, and it does not count as a
  // property.
  dialog.SetPaneContent("codeoption", R"({"选项":{"_commands":"0","看门狗":"使能"}})");
  EXPECT_EQ(options->GetCommands(), QStringList{QStringLiteral("编辑代码选项")});
  EXPECT_FALSE(options->IsCommandsVisible());
  EXPECT_EQ(options->GetPropertyCount(), 1);
  // The same group as before, so the empty pane can be due to nothing but the "xml" format.
  dialog.SetPaneContent("codeoption", R"({"fmt":"xml","选项":{"看门狗":"使能"}})");
  EXPECT_EQ(options->GetPropertyCount(), 0);
  EXPECT_EQ(options->GetCommands(), QStringList{QStringLiteral("编辑代码选项")});
  // The library's left panes are not editable.
  dialog.SetPaneContent("program", R"({"_name":"P","芯片":{"型号":"VLX8A04"}})");
  EXPECT_FALSE(PropPane("program")->GetProperty(0)->GetSubItem(0)->IsAllowEdit());
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kProgramStatusId)->text(), QStringLiteral("P"));
  dialog.SetPaneContent("program", "{}");
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kProgramStatusId)->text(), QStringLiteral("未加载:"));
}

TEST_F(PanesTest, CommandLinksAndEditsSendTheirRequests) {
  Open();
  Connect();
  // The reply has no errorMsg, so the text of the prompt at the end must be derived from the code
  // -36.
  m_commander.SetJsonReply("EditRollCode", -36, Json::Value(Json::objectValue));
  PropPane("codeoption")->ClickCommand(0);
  const auto edits = m_commander.RequestsOf("EditCodeOption");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["caller"], "CTavistoUxDlg");
  EXPECT_EQ(edits[0]["target"].asUInt(), 3u);

  CKitProp* length = Item("长度", "4|滚动码长度");
  length->SetValue(QStringLiteral("6"));
  // The signal is raised by hand in place of a user's edit. Exactly one request is expected, so a
  // SetValue that sent one too would fail the test.
  emit PropPane("rollcode")->PropertyChanged(PropPane("rollcode"), length);
  const auto changes = m_commander.RequestsOf("EditRollCode");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["长度"], "6");
  EXPECT_EQ(changes[0]["Prop"], "长度");
  EXPECT_EQ(changes[0]["target"].asUInt(), 3u);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "参数或操作错误");
}

TEST_F(PanesTest, HidingAndActivatingFindTheTabByItsPaneAfterALowerTabWent) {
  CTavistoUxDlg& dialog = Open();
  CKitTabWnd* tabs = dialog.UpperTabWnd();
  dialog.ShowPane("codeoption", 1, 0);
  dialog.ShowPane("userconfig", 1, 0);
  dialog.ShowPane("rollcode", 1, 0);
  ASSERT_EQ(tabs->GetTabsNum(), 5);
  dialog.ShowPane("codeoption", 0, 0);
  // The pane added at index 3 is now at index 2.
  dialog.ShowPane("userconfig", 1, 1);
  EXPECT_EQ(tabs->GetTabWnd(tabs->GetActiveTab()), PropPane("userconfig"));
  // Hiding by the index 3 remembered from the adding would now take "rollcode" away, which has
  // moved from 4 to 3. The checks on tabs 1 and 2 catch that.
  dialog.ShowPane("userconfig", 0, 0);
  ASSERT_EQ(tabs->GetTabsNum(), 3);
  EXPECT_EQ(tabs->GetTabWnd(2), PropPane("rollcode"));
  EXPECT_EQ(tabs->GetTabWnd(1), dialog.FindPane("addrvalue", 0)->pControl);
  dialog.ShowPane("nosuchpane", 1, 1);
  EXPECT_EQ(tabs->GetTabsNum(), 3);
}

TEST_F(PanesTest, ClearingTheOutputKeepsItReadOnly) {
  CTavistoUxDlg& dialog = Open();
  dialog.AppendOutput("第一行\n");
  dialog.LowerTabWnd()->SetActiveTab(CTavistoUxDlg::kOutputTab);
  static_cast<CMyButton*>(dialog.Control(CTavistoUxDlg::kClearId))->click();
  EXPECT_EQ(Output(), QString());
  // An emptied pane that was left writable would pass the check above, hence this one.
  EXPECT_EQ(dialog.OutputPane()->Editor().GetReadOnly(), 1);
}

TEST_F(PanesTest, FullViewShowsOnlyTheCommandPaneAndComesBackWhereItWas) {
  CTavistoUxDlg& dialog = Open();
  QWidget* command = dialog.CommandPane();
  QWidget* splitterChild = dialog.UpperTabWnd();
  static_cast<CMyButton*>(dialog.Control(CTavistoUxDlg::kFullViewId))->click();
  EXPECT_TRUE(dialog.IsFullView());
  EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kCommandLineTab);
  EXPECT_EQ(command->parentWidget(), &dialog);
  // The pane leaves a strip of 24 pixels at the top, where the button sits at x = 1174, y = 4, and
  // ends at 24 + 636 = 660.
  EXPECT_EQ(command->geometry(), QRect(0, 24, 1200, 636));
  EXPECT_FALSE(splitterChild->isVisible());
  EXPECT_FALSE(dialog.ProgramPane()->isVisible());
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kFullViewId)->pos(), QPoint(1200 - 26, 4));
  // Asking for the full view twice must change nothing; the click after it still leads back, with
  // pane and button returned to the lower tabs.
  dialog.SetFullView(true);
  EXPECT_EQ(command->geometry(), QRect(0, 24, 1200, 636));

  static_cast<CMyButton*>(dialog.Control(CTavistoUxDlg::kFullViewId))->click();
  EXPECT_FALSE(dialog.IsFullView());
  EXPECT_EQ(command->parentWidget(), dialog.LowerTabWnd());
  EXPECT_TRUE(splitterChild->isVisible());
  EXPECT_TRUE(dialog.ProgramPane()->isVisible());
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kFullViewId)->parentWidget(), dialog.LowerTabWnd());
}

TEST_F(PanesTest, StateWindowIsMadeOnFirstUseAndShownOnlyWithAText) {
  CTavistoUxDlg& dialog = Open();
  EXPECT_EQ(dialog.StateMessageDlg(), nullptr);
  dialog.ShowStateMessageDlg("OK");
  ASSERT_NE(dialog.StateMessageDlg(), nullptr);
  EXPECT_TRUE(dialog.StateMessageDlg()->isVisible());
  // A null text hides the window without destroying it, so the pointer can still be used below.
  dialog.ShowStateMessageDlg(nullptr);
  EXPECT_FALSE(dialog.StateMessageDlg()->isVisible());
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
