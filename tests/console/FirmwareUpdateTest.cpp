/*
 * Exercises the path a firmware version takes from its listing to the request that flashes it. Two
 * tables check the text parsing that yields a version's folder name and its download addresses.
 * The fixture then sets up the two sources of the list, folders in a cache on disk or a canned
 * ListFirmVer reply, and drives CFirmVerSelDlg over them. Downloads run against a local test
 * server and must land in the same cache that local mode reads. The last tests start from the main
 * dialog, whose modal dialogs block the caller, so a timer answers them from inside.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "console/FirmVerPosDlg.h"
#include "console/FirmVerSelDlg.h"
#include "console/SettingsHelpers.h"
#include "platform/settings.h"
#include "platform/ui/kit/KitListCtrl.h"
#include "testkit/PmServer.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// The result is the content of the last parenthesis if it closes the text and holds digits only;
// otherwise the whole text comes back unchanged. So "V2(1)(2)" gives "2", while "V2.0(01a5)" stays
// whole because of the letter. The dialog tests below rely on this number as the cache folder's
// name.
TEST(FirmwareVersionTest, VersionNumberIsTheDigitsInAFinalParenthesis) {
  const struct {
    const char* text;
    const char* number;
  } rows[] = {
      {"V2.0(0105)", "0105"}, {"V2.0", "V2.0"},  {"V2.0(01a5)", "V2.0(01a5)"},
      {"0105", "0105"},       {"", ""},          {"V2.0)", "V2.0)"},
      {"(7)", "7"},           {"V2(1)(2)", "2"}, {"V2.0(1 2)", "V2.0(1 2)"},
  };
  for (const auto& row : rows) EXPECT_EQ(ParseVersionNumber(row.text), row.number) << row.text;
}

// Only the first line carries a folder; each later line is a bare name put behind that folder with
// a forward slash. That is why "C:\fw\app.bin" followed by "boot.bin" gives "C:\fw/boot.bin", with
// mixed separators. Line ends may be CR LF, empty lines add no file, and an empty text returns
// false.
TEST(FirmwareVersionTest, FurtherFilesLieBesideTheFirst) {
  const struct {
    const char* name;
    const char* text;
    bool split;
    std::vector<std::string> files;
  } rows[] = {
      {"url and a bare name",
       "https://h/fw/0105/app.bin\nboot.bin",
       true,
       {"https://h/fw/0105/app.bin", "https://h/fw/0105/boot.bin"}},
      {"back-slash folder", "C:\\fw\\app.bin\nboot.bin", true, {"C:\\fw\\app.bin", "C:\\fw/boot.bin"}},
      {"CR LF lines and a final line feed",
       "https://h/a.bin\r\nb.bin\r\n",
       true,
       {"https://h/a.bin", "https://h/b.bin"}},
      {"empty lines between", "https://h/a.bin\n\nb.bin", true, {"https://h/a.bin", "https://h/b.bin"}},
      {"one line", "https://h/a.bin", true, {"https://h/a.bin"}},
      {"nothing", "", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> files;
    EXPECT_EQ(SplitFirmwareFileList(row.text, files), row.split);
    EXPECT_EQ(files, row.files);
  }
}

// Every file under the folder, relative to it.
std::set<std::string> FilesUnder(const fs::path& folder) {
  // A sorted set, since directory iteration has no fixed order and two snapshots must compare
  // equal.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

// Fixture with an emptied cache, a scripted commander and a test server. A test fills the cache or
// the server's list first and opens the dialog afterwards.
class FirmwareUpdateTest : public ShellTest {
 protected:
  // The sample data's own versions are not in the way.
  void SetUp() override {
    ShellTest::SetUp();
    fs::remove_all(Cache());
  }

  // One folder per version lies below this path. The "MCU8" part must match the default catalog of
  // Shown, or the dialog would look elsewhere.
  fs::path Cache() const { return m_home.Path() / "MCU8" / "firmdata"; }

  // The remark is written as given, so that a test can store one that is empty or lacks members.
  // Both streams are temporaries, closed at the end of their statement, so the files are complete
  // before a dialog reads them.
  void CacheVersion(const std::string& folder, const std::string& remark) {
    fs::create_directories(Cache() / folder);
    std::ofstream(Cache() / folder / "_remark.txt") << remark;
    std::ofstream(Cache() / folder / "firmware.bin") << "fw";
  }

  void ListOnServer(const Json::Value& version) {
    Json::Value reply;
    reply["errorCode"] = 0;
    reply["VerList"].append(version);
    m_commander.SetJsonReply("ListFirmVer", 1, reply);
  }

  // Builds a complete entry that may be downloaded: "outdated" is 0 and "filelist" holds the
  // addresses, one to a line, in the form SplitFirmwareFileList takes.
  static Json::Value Version(const std::string& ver, const std::string& filelist) {
    Json::Value entry;
    entry["ver"] = ver;
    entry["msg"] = "修正烧录校验\n支持新芯片";
    entry["u_time"] = "2024-01-05 10:30:00";
    entry["bodyseries"] = "VLT37";
    entry["contact"] = "张工";
    entry["tel"] = "0755-1234567";
    entry["outdated"] = 0;
    entry["filelist"] = filelist;
    return entry;
  }

  // Uses show() rather than a modal loop, so the test keeps control and can inspect the open
  // dialog. A null commander gives local mode. The 3 is the target that the ListFirmVer request
  // must carry.
  std::unique_ptr<CFirmVerSelDlg> Shown(IWriterCommander* commander, const std::string& catalog = "MCU8") {
    auto dialog = std::make_unique<CFirmVerSelDlg>(commander, 3, catalog);
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }

  static void Choose(CFirmVerSelDlg& dialog, int row) {
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(row));
  }

  // Sees only what went to m_prompt; a test that installs another prompt has to read that one
  // instead.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const PROMPT_QUESTION& question : m_prompt.Asked()) {
      if (question.kind == PROMPT_QUESTION::Kind::MessageBox) texts.push_back(question.text);
    }
    return texts;
  }

  // Not started by SetUp. A test that downloads calls Start before it builds addresses from
  // BaseUrl.
  testkit::CPmServer m_server;
};

// Six folders give four rows: 0500 has an empty object and 0600 no remark, so both are dropped.
// 0300 is outdated and 0400 has no "ver"; they are listed but cannot be chosen.
TEST_F(FirmwareUpdateTest, LocalListComesFromTheCachesRemarks) {
  CacheVersion("0200", R"j({"VERINFO":{"ver":"V2.0(0200)","msg":"二","outdated":0}})j");
  CacheVersion("0105", R"j({"ver":"V1.0(0105)","msg":"一\n行","u_time":"2023-11-02 08:00:00"})j");
  CacheVersion("0300", R"j({"ver":"V3.0(0300)","outdated":1})j");
  CacheVersion("0400", R"j({"msg":"无名"})j");
  CacheVersion("0500", R"j({})j");
  fs::create_directories(Cache() / "0600");
  auto dialog = Shown(nullptr);
  EXPECT_TRUE(dialog->IsLocalMode());
  EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("选择"));
  EXPECT_FALSE(dialog->OkButton()->isEnabled());
  ASSERT_EQ(dialog->List()->GetItemCount(), 4) << "an empty remark and a folder without one are left out";
  EXPECT_EQ(JsonToString((*dialog->Entry(0))["ver"]), "V1.0(0105)") << "in name order";
  EXPECT_EQ(JsonToString((*dialog->Entry(1))["ver"]), "V2.0(0200)") << "the VERINFO member";
  const bool usable[] = {true, true, false, false};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    Choose(*dialog, row);
    EXPECT_EQ(dialog->CanDownload(row), usable[row]);
    EXPECT_EQ(dialog->OkButton()->isEnabled(), usable[row]);
  }
  Choose(*dialog, 0);
  EXPECT_EQ(dialog->Remark()->toPlainText(), QStringLiteral("一\n行"));
  dialog->OkButton()->click();
  EXPECT_EQ(dialog->result(), IDOK);
  // The number from the parenthesis, not the full "V1.0(0105)".
  EXPECT_EQ(dialog->ChosenVersion(), "0105");
  EXPECT_TRUE(m_commander.Requests().empty()) << "local mode asks nothing";
}

TEST_F(FirmwareUpdateTest, OutdatedOrNamelessVersionsAreRefused) {
  CacheVersion("0300", R"j({"ver":"V3.0(0300)","outdated":1})j");
  auto dialog = Shown(nullptr);
  // Enter reaches OnOK while the button is disabled.
  dialog->accept();
  Choose(*dialog, 0);
  dialog->accept();
  // The order matters: the first accept came with no row selected, the second with the outdated
  // row selected.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"请选择需要下载的固件程序!", "该固件程序不能下载!"}));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(FirmwareUpdateTest, NoCacheGivesAnEmptyList) {
  auto dialog = Shown(nullptr);
  EXPECT_EQ(dialog->List()->GetItemCount(), 0);
  EXPECT_FALSE(dialog->OkButton()->isEnabled());
}

TEST_F(FirmwareUpdateTest, ColumnWidthsAreKeptAsSixNumbersEachFollowedByASemicolon) {
  {
    auto dialog = Shown(nullptr);
    EXPECT_EQ(dialog->List()->GetColumnWidth(1), 250);
    // Closing stores the widths, even on cancel. The block also destroys this dialog before the
    // stored text is replaced below.
    dialog->reject();
  }
  EXPECT_EQ(GetSettingString("Settings", "FirmVerSelDlg_ListWidth", ""), "140;250;80;80;80;90;");
  // Each number tests one case: -5 is raised to 60, 300 in the second column still gives 250, 70
  // is taken as it is, and the columns with no number get 60.
  ASSERT_TRUE(WriteSettingString("Settings", "FirmVerSelDlg_ListWidth", "-5;300;70"));
  auto dialog = Shown(nullptr);
  EXPECT_EQ(dialog->List()->GetColumnWidth(0), 60);
  EXPECT_EQ(dialog->List()->GetColumnWidth(1), 250);
  EXPECT_EQ(dialog->List()->GetColumnWidth(2), 70);
  EXPECT_EQ(dialog->List()->GetColumnWidth(3), 60) << "a missing width";
}

TEST_F(FirmwareUpdateTest, ServerVersionIsDownloadedIntoTheCacheWithItsRemark) {
  ASSERT_TRUE(m_server.Start());
  // The test server speaks plain HTTP, which is refused without this setting, as the next test
  // shows.
  SetConfigValue(kConfigGlobal, kConfigAllowHttpFirmware, "1");
  m_server.AddFile("firmware/0105/app.bin", std::string(3000, 'a'));
  m_server.AddFile("firmware/0105/boot.bin", std::string(500, 'b'));
  ListOnServer(Version("V2.0(0105)", m_server.BaseUrl() + "firmware/0105/app.bin\nboot.bin"));
  auto dialog = Shown(&m_commander);
  const auto lists = m_commander.RequestsOf("ListFirmVer");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["caller"], "FirmVerSelDlg");
  EXPECT_EQ(lists[0]["target"].asUInt(), 3u);
  EXPECT_FALSE(m_commander.Requests()[0].async);
  EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("下载(&D)"));
  Choose(*dialog, 0);
  dialog->OkButton()->click();
  // The download finishes through the event loop, so the events must run until the dialog closes
  // itself.
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->result(), IDOK);
  EXPECT_EQ(dialog->ChosenVersion(), "0105");
  EXPECT_EQ(fs::file_size(Cache() / "0105" / "app.bin"), 3000u);
  EXPECT_EQ(fs::file_size(Cache() / "0105" / "boot.bin"), 500u);
  Json::Value remark;
  ASSERT_EQ(LoadJsonFromConfigFile((Cache() / "0105" / "_remark.txt").c_str(), remark), 1);
  // The addresses serve only the download; the other members are kept so that the local list can
  // show the same description.
  EXPECT_FALSE(remark.isMember("filelist"));
  EXPECT_EQ(remark["ver"], "V2.0(0105)");
  EXPECT_EQ(remark["tel"], "0755-1234567");

  // Offline afterwards, with the same description.
  auto local = Shown(nullptr);
  ASSERT_EQ(local->List()->GetItemCount(), 1);
  EXPECT_EQ(*local->Entry(0), remark);
}

// The file does exist on the server, so the refusal can only come from the address. It must come
// before any effect: no request is sent and no version folder is made.
TEST_F(FirmwareUpdateTest, PlainHttpFirmwareIsRefusedUnlessTheStationAllowsIt) {
  ASSERT_TRUE(m_server.Start());
  m_server.AddFile("firmware/0105/app.bin", "a");
  ListOnServer(Version("V2.0(0105)", m_server.BaseUrl() + "firmware/0105/app.bin"));
  auto dialog = Shown(&m_commander);
  Choose(*dialog, 0);
  dialog->OkButton()->click();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("HTTPS"), std::string::npos);
  EXPECT_NE(boxes[0].find("AllowHttpFirmware"), std::string::npos);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(fs::exists(Cache() / "0105"));
  EXPECT_TRUE(m_server.Requests().empty());
}

// Each row's version or catalog would not make a plain folder name below the cache. All must end
// in the same refusal, with no request to the server and the same set of files under the home
// folder.
TEST_F(FirmwareUpdateTest, CraftedVersionsAndCatalogsTouchNothingOutsideTheCache) {
  ASSERT_TRUE(m_server.Start());
  SetConfigValue(kConfigGlobal, kConfigAllowHttpFirmware, "1");
  m_server.AddFile("f/app.bin", "a");
  const std::string files = m_server.BaseUrl() + "f/app.bin";
  // Taken after the setting is written, so that only what the dialogs do can make a difference.
  const std::set<std::string> before = FilesUnder(m_home.Path());
  const struct {
    const char* name;
    std::string ver;
    std::string catalog;
  } rows[] = {
      {"parent folder", "..", "MCU8"},
      {"path in the name", "../../config", "MCU8"},
      {"back-slash", "a\\b", "MCU8"},
      {"control character", "V1\x01", "MCU8"},
      {"empty number", "V1()", "MCU8"},
      {"catalog climbing", "0105", ".."},
      {"catalog with a slash", "0105", "MCU8/../.."},
      {"empty catalog", "0105", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh prompt for each row keeps the count at one. It is declared before the dialog and so
    // outlives it.
    CScriptedPrompt prompt;
    SetCurrentPrompt(&prompt);
    ListOnServer(Version(row.ver, files));
    auto dialog = Shown(&m_commander, row.catalog);
    Choose(*dialog, 0);
    // Calls accept directly, so that the check is reached whatever the state of the button.
    dialog->accept();
    ASSERT_EQ(prompt.Asked().size(), 1u);
    EXPECT_EQ(prompt.Asked()[0].text, "该固件程序不能下载!");
    EXPECT_TRUE(dialog->isVisible());
  }
  // The prompts of the loop are gone by now, so the fixture's own must be current again.
  SetCurrentPrompt(&m_prompt);
  EXPECT_TRUE(m_server.Requests().empty());
  std::set<std::string> after = FilesUnder(m_home.Path());
  EXPECT_EQ(after, before);
}

// A list member that is a bare string keeps its row instead of being skipped, so the row numbers
// still match the server's list.
TEST_F(FirmwareUpdateTest, EntriesThatAreNoObjectsAreUnavailableRows) {
  Json::Value reply;
  reply["VerList"].append("V9.9(0999)");
  reply["VerList"].append(Version("V2.0(0105)", "https://h/app.bin"));
  m_commander.SetJsonReply("ListFirmVer", 1, reply);
  auto dialog = Shown(&m_commander);
  ASSERT_EQ(dialog->List()->GetItemCount(), 2);
  EXPECT_FALSE(dialog->CanDownload(0));
  EXPECT_TRUE(dialog->CanDownload(1));
  Choose(*dialog, 0);
  // grab() paints the list at once, which runs the drawing of the selected row that has no members
  // to read.
  EXPECT_FALSE(dialog->List()->grab().isNull()) << "drawn without a fault";
  EXPECT_TRUE(dialog->Remark()->toPlainText().isEmpty());
}

TEST_F(FirmwareUpdateTest, AFailedListClosesTheDialogAfterShowingWhy) {
  m_commander.SetReply("ListFirmVer", 0, R"j({"errorMsg":"获取固件程序版本列表失败, 网络错误"})j");
  std::vector<std::string> messages;
  // The sink refers to the local vector, so it has to be cleared before the test returns.
  SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  auto dialog = Shown(&m_commander);
  EXPECT_TRUE(RunEventsUntil([&] { return !dialog->isVisible(); }));
  SetMessageSink({});
  EXPECT_EQ(dialog->result(), IDCANCEL);
  EXPECT_EQ(messages, (std::vector<std::string>{"获取固件程序版本列表失败, 网络错误"}));
}

// Answers the modal dialogs of one run in turn, from inside their own loops.
class ModalDriver {
 public:
  using Step = std::function<bool(QWidget*)>;  // true once it handled the dialog
  // The code under test blocks inside each dialog's loop, so the steps run from a timer that ticks
  // there every 5 ms. A step that returns false is tried again on the next tick, which lets it
  // wait for its dialog; one that returns true hands over to the next.
  explicit ModalDriver(std::vector<Step> steps) : m_steps(std::move(steps)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (m_next < m_steps.size() && modal != nullptr && modal->isVisible() && m_steps[m_next](modal))
        ++m_next;
    });
    m_timer.start(5);
  }
  size_t Done() const { return m_next; }

 private:
  std::vector<Step> m_steps;
  size_t m_next = 0;
  // Declared last and so destroyed first: no tick can reach the steps once they are gone.
  QTimer m_timer;
};

TEST_F(FirmwareUpdateTest, ButtonFlashesAVersionFromTheLocalCache) {
  CacheVersion("0105", R"j({"ver":"V1.0(0105)"})j");
  CTavistoUxDlg& dialog = Open();
  Connect();
  ModalDriver driver({[](QWidget* modal) {
                        auto* where = qobject_cast<CFirmVerPosDlg*>(modal);
                        if (where == nullptr) return false;
                        EXPECT_TRUE(where->LocalButton()->isChecked());
                        EXPECT_TRUE(where->windowFlags() & Qt::WindowStaysOnTopHint);
                        where->OkButton()->click();
                        return true;
                      },
                      [](QWidget* modal) {
                        auto* versions = qobject_cast<CFirmVerSelDlg*>(modal);
                        if (versions == nullptr) return false;
                        versions->List()->setCurrentItem(versions->List()->topLevelItem(0));
                        versions->OkButton()->click();
                        return true;
                      }});
  // Returns only after both dialogs are closed, so the driver has to exist before this call.
  dialog.OnBnClickedFirmwareUpdate();
  EXPECT_EQ(driver.Done(), 2u);
  const auto updates = m_commander.RequestsOf("firm.update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["caller"], "CTavistoUxDlg");
  EXPECT_EQ(updates[0]["target"].asUInt(), 3u);
  EXPECT_EQ(updates[0]["firmver"], "0105");
  EXPECT_TRUE(m_commander.Requests().back().async);
  EXPECT_TRUE(m_commander.RequestsOf("ListFirmVer").empty());
}

TEST_F(FirmwareUpdateTest, ServerChoiceLogsInThenListsTheServersVersions) {
  ListOnServer(Version("V2.0(0105)", "https://h/app.bin"));
  CTavistoUxDlg& dialog = Open();
  Connect();
  // With a userId set, no login dialog comes between the two steps; the second step would not
  // recognise one and would leave it open.
  dialog.Login().userId = "op7";
  bool listed = false;
  ModalDriver driver({[](QWidget* modal) {
                        auto* where = qobject_cast<CFirmVerPosDlg*>(modal);
                        if (where == nullptr) return false;
                        where->ServerButton()->setChecked(true);
                        where->OkButton()->click();
                        return true;
                      },
                      [&listed](QWidget* modal) {
                        auto* versions = qobject_cast<CFirmVerSelDlg*>(modal);
                        if (versions == nullptr) return false;
                        listed = !versions->IsLocalMode() && versions->List()->GetItemCount() == 1;
                        versions->reject();
                        return true;
                      }});
  dialog.OnBnClickedFirmwareUpdate();
  EXPECT_EQ(driver.Done(), 2u);
  EXPECT_TRUE(listed);
  EXPECT_EQ(m_commander.RequestsOf("ListFirmVer").size(), 1u);
  EXPECT_TRUE(m_commander.RequestsOf("firm.update").empty()) << "cancelled";
  EXPECT_TRUE(Output().contains(QStringLiteral("----------------------------------------------")));
}

TEST_F(FirmwareUpdateTest, ButtonWithoutAWriterAsksForOne) {
  CTavistoUxDlg& dialog = Open();
  std::vector<std::string> messages;
  SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  // There is no Connect() here, and no driver either: both entry points must stop with the message
  // before they open a dialog.
  dialog.OnBnClickedFirmwareUpdate();
  dialog.UpdateFirmware(true);
  SetMessageSink({});
  EXPECT_EQ(messages, (std::vector<std::string>{"请先连接烧录器!", "请先连接烧录器!"}));
}

TEST_F(FirmwareUpdateTest, ARefusedUpdateIsShown) {
  CacheVersion("0105", R"j({"ver":"0105"})j");
  CTavistoUxDlg& dialog = Open();
  Connect();
  // The negative result marks the refusal, and the text of "errorMsg" is what the user must see.
  m_commander.SetReply("firm.update", -48, R"j({"errorMsg":"请重新连接烧录器"})j");
  std::vector<std::string> messages;
  SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  // One step is enough, since UpdateFirmware goes straight to the version list without asking for
  // the place first.
  ModalDriver driver({[](QWidget* modal) {
    auto* versions = qobject_cast<CFirmVerSelDlg*>(modal);
    if (versions == nullptr) return false;
    versions->List()->setCurrentItem(versions->List()->topLevelItem(0));
    versions->OkButton()->click();
    return true;
  }});
  dialog.UpdateFirmware(false);
  SetMessageSink({});
  EXPECT_EQ(messages, (std::vector<std::string>{"请重新连接烧录器"}));
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
