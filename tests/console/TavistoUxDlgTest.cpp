#include <QComboBox>
#include <QDesktopServices>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

#include "ShellFixture.h"
#include "console/AboutDlg.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "testkit/TestFolder.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyMenuButton.h"
#include "views/MyPropList.h"
#include "views/MyTabWnd.h"

namespace velmora {

namespace shelltest {

namespace {

// Keeps the order of Panes(), so a comparison with a list checks the order as well as the names.
std::vector<std::string> PaneNames(const CTavistoUxDlg& dialog) {
  std::vector<std::string> names;
  for (const auto& pane : dialog.Panes()) names.push_back(pane->name);
  return names;
}

QStringList TabCaptions(CKitTabWnd* tabs) {
  QStringList captions;
  for (int i = 0; i < tabs->GetTabsNum(); ++i) captions << tabs->GetTabLabel(i);
  return captions;
}

// Joins text and command number, as in "用户手册=32814", so that one comparison covers wording, order
// and the command behind each item. Separators are left out.
QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator())
      texts << QStringLiteral("%1=%2").arg(action->text()).arg(action->data().toInt());
  }
  return texts;
}

TEST_F(ShellTest, InitialisationBuildsTheWindowItsPanesTabsMenusAndTimers) {
  // Written before Open() because the tools menu is built there. The order of writing decides the
  // command numbers: the first entry becomes 166 and the second 167, matching positions 0 and 1 of
  // ScriptList().
  SetConfigValue("ScriptList", "老化测试", "burnin.vls");
  SetConfigValue("ScriptList", "批量烧录", "batch.vls");
  CTavistoUxDlg& dialog = Open();

  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora 烧录工具 - 未登录"));
  EXPECT_EQ(dialog.size(), QSize(1200, 660));
  EXPECT_LE(dialog.frameGeometry().width(), 1366);
  EXPECT_EQ(static_cast<CMyMenuButton*>(dialog.Control(CTavistoUxDlg::kLoginId))->text(),
            QStringLiteral("点击登录..."));
  auto* themes = static_cast<QComboBox*>(dialog.Control(CTavistoUxDlg::kThemeId));
  EXPECT_EQ(themes->count(), 17);
  // The index in the box and the visual style are the same number. With 17 entries the valid
  // indexes run from 0 to 16.
  EXPECT_EQ(themes->currentIndex(), 9);
  EXPECT_EQ(dialog.GetVisualStyle(), 9);
  // The library is reached through the window's proxy only.
  ASSERT_NE(dialog.Commander(), nullptr);
  EXPECT_NE(dialog.Commander(), &m_commander);
  EXPECT_EQ(dialog.MemoryWindow()->Commander(), dialog.Commander());
  // Two channels exist before any chip count is set; SetChipCount adds one more for each chip.
  EXPECT_EQ(dialog.MemoryWindow()->ChannelCount(), 2);

  EXPECT_EQ(PaneNames(dialog), (std::vector<std::string>{"program", "writer", "addrvalue", "codeoption",
                                                         "userconfig", "rollcode"}));
  EXPECT_EQ(TabCaptions(dialog.UpperTabWnd()),
            (QStringList{QStringLiteral(" Memory数据"), QStringLiteral(" 地址/值")}));
  EXPECT_EQ(TabCaptions(dialog.LowerTabWnd()),
            (QStringList{QStringLiteral(" 消息输出"), QStringLiteral(" 命令行")}));
  auto* addresses = static_cast<CMyListCtrl*>(dialog.FindPane("addrvalue", 0)->pControl);
  ASSERT_EQ(addresses->GetColumnCount(), 2);
  EXPECT_EQ(addresses->headerItem()->text(0), QStringLiteral("地址"));
  // Compared through DesignedWidth, not with a plain 100, because the real width depends on the
  // platform's font and may be larger than the designed one.
  EXPECT_EQ(addresses->GetColumnWidth(0), addresses->DesignedWidth(100));
  EXPECT_EQ(addresses->GetColumnWidth(1), addresses->DesignedWidth(70));
  // With a null name the number decides. The next lookup uses "USERCONFIG" for the pane called
  // "userconfig", so names match without regard to case.
  EXPECT_EQ(dialog.FindPane(nullptr, 1007)->name, "codeoption");
  EXPECT_EQ(static_cast<CMyPropList*>(dialog.FindPane("USERCONFIG", 0)->pControl)->GetCommandName(),
            QStringLiteral("EditUserConfig"));

  EXPECT_EQ(MenuTexts(dialog.ToolsMenu()),
            (QStringList{QStringLiteral("用户手册=32814"), QStringLiteral("生成VLN文件=32816"),
                         QStringLiteral("老化测试=166"), QStringLiteral("批量烧录=167")}));
  EXPECT_EQ(dialog.ScriptList(), (std::vector<std::string>{"burnin.vls", "batch.vls"}));
  EXPECT_EQ(MenuTexts(dialog.LoginMenu()), QStringList{QStringLiteral("注销=32774")});

  EXPECT_FALSE(dialog.Control(CTavistoUxDlg::kProgressId)->isVisible());
  EXPECT_FALSE(dialog.Control(CTavistoUxDlg::kStopId)->isVisible());
  EXPECT_FALSE(dialog.Control(CTavistoUxDlg::kEraseId)->isVisible());
  EXPECT_EQ(static_cast<QProgressBar*>(dialog.Control(CTavistoUxDlg::kProgressId))->value(), 50);
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kProgramStatusId)->text(), QStringLiteral("芯片型号:"));
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kWriterStatusId)->text(), QStringLiteral("烧录器:"));
  EXPECT_EQ(dialog.Button(CTavistoUxDlg::kDownloadId)->toolTip(),
            QStringLiteral("下载程序到烧录器 (Ctrl+L)"));
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kGroupChipId)->height(), 5);

  CKitTabWnd* lower = dialog.LowerTabWnd();
  const QRect fullView = dialog.Control(CTavistoUxDlg::kFullViewId)->geometry();
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kFullViewId)->parentWidget(), lower);
  EXPECT_EQ(fullView.size(), QSize(18, 18));
  // 26 is the button's own 18 pixels plus 8 left free at the right edge. The clear button starts
  // 20 pixels further left.
  EXPECT_EQ(fullView.left(), lower->width() - 26);
  EXPECT_EQ(dialog.Control(CTavistoUxDlg::kClearId)->x(), lower->width() - 46);

  // Opening the window arms the timer but sends nothing yet; the search for a writer starts when
  // the timer fires.
  EXPECT_TRUE(dialog.IsConnectTimerArmed());
  EXPECT_TRUE(m_commander.Requests().empty());
}

// Regression: a theme switch took the large bold font from the chip model and the writer.
TEST_F(ShellTest, SwitchingThemesKeepsTheStatusCaptionsLargeAndBold) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // Taken once before the first switch, so all three passes are measured against the same base
  // size.
  const QFont regular = QApplication::font();
  auto* themes = static_cast<QComboBox*>(dialog.Control(CTavistoUxDlg::kThemeId));
  // 雪白, 炭黑, 雪白 as the operator picks them.
  for (int index : {16, 9, 16}) {
    themes->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the test emits it itself.
    emit themes->activated(index);
    for (int id : {CTavistoUxDlg::kProgramStatusId, CTavistoUxDlg::kWriterStatusId}) {
      const QFontInfo shown(dialog.Button(id)->font());
      EXPECT_TRUE(shown.bold()) << index << " " << id;
      // The division is in whole pixels: a regular size of 13 gives 39 / 2 = 19. QFontInfo reports
      // the size in use, so this works for a font set in points as well.
      EXPECT_EQ(shown.pixelSize(), QFontInfo(regular).pixelSize() * 3 / 2) << index << " " << id;
    }
  }
}

// Regression: "用户手册" opened nothing and said nothing when no program could show the PDF.
TEST_F(ShellTest, TheUserManualOpensWithTheDesktopsOpenerOrSaysWhyNot) {
  CTavistoUxDlg& dialog = Open();
  // The three stages build on each other: first the file is missing, then it exists but nothing
  // can open it, and at last an opener is registered.
  const std::filesystem::path manual =
      std::filesystem::path(ProgramFolder()) / "doc/TavistoUx_User's_Guide_cn.pdf";
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kUserManualCommand);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "找不到用户手册: " + manual.string());

  std::filesystem::create_directories(manual.parent_path());
  testkit::WriteTextFile(manual, "%PDF-1.4\n");
  // The offscreen platform has no opener, as a desktop without a PDF viewer.
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kUserManualCommand);
  ASSERT_EQ(m_prompt.Asked().size(), 2u);
  EXPECT_EQ(m_prompt.Asked()[1].text, "没有可以打开用户手册的程序: " + manual.string());

  QTextBrowser opener;
  // Qt calls the named slot with the URL instead of asking the desktop, so the browser's source
  // shows what would have been opened.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "setSource");
  dialog.OnToolsMenuCommand(CTavistoUxDlg::kUserManualCommand);
  // The handler is registered for the whole process and points to a local object, so it is removed
  // before that object goes out of scope.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(opener.source(), QUrl::fromLocalFile(QString::fromStdString(manual.string())));
  EXPECT_EQ(m_prompt.Asked().size(), 2u) << "opened, nothing to say";
}

// One login state and the texts it must give. The user id alone decides whether someone counts as
// logged in: with "op7" and no customer name the title simply ends after the dash.
struct LoginRow {
  const char* name;
  const char* userId;
  const char* customer;
  const char* title;
  const char* button;
};

TEST_F(ShellTest, TitleAndLoginButtonFollowTheLoggedInUser) {
  CTavistoUxDlg& dialog = Open();
  const LoginRow rows[] = {
      {"nobody", "", "", "Velmora 烧录工具 - 未登录", "点击登录..."},
      {"customer without a name", "op7", "", "Velmora 烧录工具 - ", "op7"},
      {"customer with a name", "op7", "示例客户", "Velmora 烧录工具 - 示例客户", "op7"},
  };
  for (const LoginRow& row : rows) {
    SCOPED_TRACE(row.name);
    dialog.Login().userId = row.userId;
    dialog.Login().customerName = row.customer;
    // Both fields are set first, because the title and the button text are worked out from them in
    // this call.
    dialog.UpdateLoginCaption();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(row.title));
    EXPECT_EQ(static_cast<CMyMenuButton*>(dialog.Control(CTavistoUxDlg::kLoginId))->text(),
              QString::fromUtf8(row.button));
  }
}

TEST_F(ShellTest, ChipCountGivesChipColumnsAndMemorySources) {
  CTavistoUxDlg& dialog = Open();
  auto* addresses = static_cast<CMyListCtrl*>(dialog.FindPane("addrvalue", 0)->pControl);
  // The repeated 4 shows that columns are replaced and not added again, 0 takes them all away, and
  // 2 builds them up from none.
  for (int count : {4, 4, 0, 2}) {
    SCOPED_TRACE(count);
    dialog.SetChipCount(count);
    // Two fixed columns come before the chips: a count of 4 gives 6 columns, with 芯片0 in column 2.
    ASSERT_EQ(addresses->GetColumnCount(), 2 + count);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(addresses->headerItem()->text(2 + i), QStringLiteral("芯片%1").arg(i));
      EXPECT_EQ(addresses->GetColumnWidth(2 + i), addresses->DesignedWidth(70));
    }
    EXPECT_EQ(dialog.MemoryWindow()->ChannelCount(), count + 2);
  }
  // A negative width turns into 60, a width above 250 is cut to 250, and zero is kept as it is.
  // Stored widths go through the same limits when they are loaded.
  EXPECT_EQ(CTavistoUxDlg::ClampColumnWidth(-1), 60);
  EXPECT_EQ(CTavistoUxDlg::ClampColumnWidth(0), 0);
  EXPECT_EQ(CTavistoUxDlg::ClampColumnWidth(251), 250);
}

// Regression: the default widths, measured for the Windows dialog font, cut the writer's
// names and words in this platform's wider font.
TEST_F(ShellTest, TheDefaultAddressColumnsShowTheWritersTextsWhole) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  auto* addresses = static_cast<CMyListCtrl*>(dialog.FindPane("addrvalue", 0)->pControl);
  EXPECT_GE(addresses->DesignedWidth(70), 70) << "never narrower than designed";
  dialog.SetPaneContent("addrvalue", R"({"column":0,"items":{"CheckSum":"0x7E48","CodeOption0":"0x0000FFFF",
      "IRC Frequency":"--","WDT Frequency":"--","ConfigChecksum":"0xCD51"}})");
  // CodeOption0 already has a row from the first call. The row count stays at five, so this value
  // joins that row instead of starting a new one.
  dialog.SetPaneContent("addrvalue", R"({"column":2,"items":{"CodeOption0":"0x0000FFFF"}})");
  ASSERT_EQ(addresses->GetItemCount(), 5);
  for (int row = 0; row < addresses->GetItemCount(); ++row) {
    for (int column = 0; column < 3; ++column) {
      const QModelIndex cell = addresses->model()->index(row, column);
      // sizeHintForIndex is the width the cell needs to be drawn in full, so a column at least
      // that wide cuts nothing off.
      EXPECT_GE(addresses->GetColumnWidth(column), addresses->sizeHintForIndex(cell).width())
          << addresses->GetItemText(row, column).toStdString();
    }
  }
}

TEST_F(ShellTest, ColumnWidthsAreStoredPerListPaneAndReadBackWithinTheirLimits) {
  CTavistoUxDlg& dialog = Open();
  // Two chips give four columns, so the stored text below has four fields.
  dialog.SetChipCount(2);
  auto* addresses = static_cast<CMyListCtrl*>(dialog.FindPane("addrvalue", 0)->pControl);
  ASSERT_TRUE(addresses->SetColumnWidth(0, 120));
  dialog.SaveColumnWidths();
  const std::string chip = std::to_string(addresses->DesignedWidth(70)) + ";";
  // Each width is followed by a semicolon, the last one included: with a designed width of 70 the
  // text is "120;70;70;70;".
  EXPECT_EQ(GetSettingString("Settings", "addrvalue_Width", ""), "120;" + chip + chip + chip);
  // The fallback comes back, so nothing was stored for this pane.
  EXPECT_EQ(GetSettingString("Settings", "codeoption_Width", "none"), "none");

  // Fewer fields than columns: the rest get width 0; too wide and negative are held in.
  ASSERT_TRUE(WriteSettingString("Settings", "addrvalue_Width", "300;-5;"));
  dialog.LoadColumnWidths();
  EXPECT_EQ(addresses->GetColumnWidth(0), 250);
  EXPECT_EQ(addresses->GetColumnWidth(1), 60);
  EXPECT_EQ(addresses->GetColumnWidth(2), 0);
  EXPECT_EQ(addresses->GetColumnWidth(3), 0);
}

TEST_F(ShellTest, WithoutTheWriterLibraryTheWindowRunsAndSaysSo) {
  // Queued before Open(), because the failure box is raised while the window is being opened.
  m_prompt.Answer(IDOK);
  CTavistoUxDlg& dialog = Open(QuietTimers(), [](IWComUser*, IWriterCommander**) { return 0; });
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "创建烧录管理对象失败!");
  EXPECT_EQ(dialog.Commander(), nullptr);
  dialog.AutoConnectWriter();
  // The event is still accepted with 1, but its text is neither printed nor put in a box. After
  // closing, the same call returns 0.
  EXPECT_EQ(dialog.OnEvent(0, WCOM_EVENT_MESSAGE, reinterpret_cast<intptr_t>("无人处理"), 0), 1);
  EXPECT_EQ(Output(), QString());
  EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(ShellTest, ClosingReleasesTheCommanderAndRefusesEveryLaterCallback) {
  CTavistoUxDlg& dialog = Open();
  // Closing empties the window but the dialog object stays alive, so the late callbacks below can
  // still be made on it.
  ASSERT_TRUE(dialog.close());
  EXPECT_TRUE(m_commander.Released());
  EXPECT_EQ(dialog.Commander(), nullptr);
  EXPECT_TRUE(dialog.Panes().empty());
  EXPECT_EQ(dialog.OnEvent(3, WCOM_EVENT_PROGRESS, reinterpret_cast<intptr_t>("x"), 0x10001), 0);
  EXPECT_EQ(dialog.OnCommandResult(3, "c", "chip.write", "{}"), 0);
  EXPECT_EQ(dialog.IsAvailable(0, 0, 0, 0), 0);
  // Refusing is not enough: nothing may wait in the queue either, since the panes that would show
  // it are gone.
  EXPECT_EQ(dialog.QueuedRecords(), 0u);
}

TEST_F(ShellTest, AboutButtonAndContextMenuItemShowTheAboutBox) {
  CTavistoUxDlg& dialog = Open();
  QString seen;
  // Set up before the command, because OnCommand returns only when the box has closed. The timeout
  // arrives inside the box's own loop, reads the label and closes it.
  QTimer::singleShot(20, [&] {
    auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    if (about == nullptr) return;
    seen = about->Label1()->text();
    about->accept();
  });
  dialog.OnCommand(CTavistoUxDlg::kAboutId);
  EXPECT_EQ(seen, QStringLiteral("Velmora 量产烧录工具"));
  ASSERT_EQ(dialog.AboutMenu()->actions().size(), 1);
  EXPECT_EQ(dialog.AboutMenu()->actions()[0]->data().toInt(), CTavistoUxDlg::kAboutBoxCommand);
}

// One configuration and what the box shows for it. The line count is 1 even without a remark, as
// an empty text document still holds one block.
struct AboutRow {
  const char* name;
  const char* remark;  // null: no [About] section at all
  QString caption;
  int remarkLines;
};

TEST_F(ShellTest, AboutBoxTakesItsTextsFromTheConfiguration) {
  // In the configuration file a line break is written as a backslash and the letter n, hence the
  // doubled backslash here. Two of them give three blocks.
  const AboutRow rows[] = {
      {"no section", nullptr, QString(), 1},
      {"two line breaks", "第一行\\n第二行\\n第三行", QStringLiteral("关于"), 3},
  };
  for (const AboutRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A null key deletes the whole section, so no value from the previous row or the initial
    // configuration is left for this one.
    ASSERT_TRUE(WritePrivateProfileString("About", nullptr, nullptr, ProgramConfigPath().c_str()));
    if (row.remark != nullptr) {
      SetConfigValue("About", "Caption", "关于");
      SetConfigValue("About", "Remark", row.remark);
    }
    CAboutDlg about;
    about.show();
    EXPECT_EQ(about.windowTitle(), row.caption);
    // Neither row writes a text for this label, so with the section deleted above it must be
    // empty.
    EXPECT_EQ(about.Label1()->text(), QString());
    EXPECT_EQ(about.Remark()->document()->blockCount(), row.remarkLines);
    EXPECT_TRUE(about.OkButton()->isVisible());
  }
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
