// The network program choice on scripted replies of the fake commander, and once against the
// test server through the writer library's core with a simulated writer.
#include "console/ProgramSelDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/ui/bridge.h"
#include "testexec/TestExecutor.h"
#include "testhost/InProcessCommander.h"
#include "testhost/TestHost.h"
#include "testkit/FakeWriterCommander.h"
#include "testkit/PmServer.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/UiTestHelpers.h"
#include "views/MyListCtrl.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Takes calendar values as they are written: tm counts years from 1900 and months from 0, so
// Utc(2024, 5, 31, ...) stores 124 and 4. The fields not set here, among them the weekday, stay
// zero from the value initialisation.
std::tm Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// One check of IsWithinValidityDates. The name becomes the suffix of the generated test name, so
// it must be unique in the table and hold nothing but letters, digits and underscores.
struct DATES_ROW {
  const char* name;
  const char* begin;
  const char* end;
  std::tm now;
  bool within;
};

class ValidityDatesTest : public testing::TestWithParam<DATES_ROW> {};

TEST_P(ValidityDatesTest, OnlyTheDatesCountFromTheFirstSecondToTheLast) {
  const DATES_ROW& row = GetParam();
  EXPECT_EQ(IsWithinValidityDates(row.begin, row.end, row.now), row.within);
}

// The time of day inside the bounds does not count: an end of 08:00:00 still admits 23:59:59 that
// day, and a begin of 12:00:00 admits 00:00:01. Midnight of the begin day itself is still outside.
// A text without a date is treated differently on the two sides: as begin it sets no bound, as end
// it means expired. In the last row a comparison as text would put "2024-10-1" before "2024-5-9";
// as numbers, 30 September lies between them.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidityDatesTest,
    testing::Values(
        DATES_ROW{"LastSecondOfTheEndDay", "", "2024-05-31 08:00:00", Utc(2024, 5, 31, 23, 59, 59), true},
        DATES_ROW{"DayAfterTheEnd", "", "2024-05-31 08:00:00", Utc(2024, 6, 1, 0, 0, 0), false},
        DATES_ROW{"MidnightBeforeTheBegin", "2024-05-01 12:00:00", "2024-05-31", Utc(2024, 5, 1, 0, 0, 0),
                  false},
        DATES_ROW{"FirstSecondOfTheBeginDay", "2024-05-01 12:00:00", "2024-05-31", Utc(2024, 5, 1, 0, 0, 1),
                  true},
        DATES_ROW{"NoEndIsNoBound", "2030-01-01", "", Utc(2000, 1, 1, 0, 0, 0), true},
        DATES_ROW{"EndWithoutADateIsOver", "", "none", Utc(2024, 5, 1, 0, 0, 0), false},
        DATES_ROW{"BeginWithoutADateIsNoBound", "none", "2024-05-31", Utc(1990, 1, 1, 0, 0, 0), true},
        DATES_ROW{"FieldsCompareAsNumbers", "2024-5-9", "2024-10-1", Utc(2024, 9, 30, 12, 0, 0), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds one list entry whose design guid and version text derive from the guid, so a test can
// tell from "D-open" or "V-b5" which entry it got. The validity runs from 2024 to the end of 2099;
// a test that needs an expired version overwrites ef_time_end. The checksum is a JSON number and
// file_crc a text, both 0x1A2B.
Json::Value Version(const char* chipType, const char* product, const char* guid, int permitted, int written) {
  Json::Value entry;
  entry["body_label"] = chipType;
  entry["product_label"] = product;
  entry["guid"] = guid;
  entry["design_guid"] = std::string("D-") + guid;
  entry["ver"] = std::string("V-") + guid;
  entry["fac_name"] = "Works";
  entry["file_checksum"] = 0x1A2B;
  entry["remark"] = "first\nsecond";
  entry["write_permit_total"] = permitted;
  entry["write_fin_total"] = written;
  entry["contacts"] = "Lin";
  entry["tel"] = "555-0100";
  entry["modify_time"] = "2024-03-04 05:06:07";
  entry["ef_time_begin"] = "2024-01-01 00:00:00";
  entry["ef_time_end"] = "2099-12-31 00:00:00";
  entry["file_fmtver"] = "2";
  entry["file_size"] = 1234567;
  entry["download_count"] = 1000;
  entry["file_crc"] = "0x1A2B";
  return entry;
}

// Holds the scripted reply, the fake commander and the prompt for the dialog tests. A test adds
// its entries, calls Serve and then builds the dialog, which asks for the list by itself.
class ProgramSelDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    // Column widths are kept in this profile beyond the life of a dialog, so a file left by an
    // earlier test would change what the next one sees.
    fs::remove(ProfileFilePath(kWriterProfile));
    previous_ = SetCurrentPrompt(&prompt_);
    StartUiBridge();
    // The chip types are put in with VLX8B16 first, so that a box showing VLX8A04 first proves
    // that the dialog sorts them.
    reply_["BodyList"].append(Json::Value(Json::objectValue))["label"] = "VLX8B16";
    reply_["BodyList"].append(Json::Value(Json::objectValue))["label"] = "VLX8A04";
  }
  void TearDown() override {
    // The override cursor serves as the sign of work still going on, so events run until it is
    // gone. The bridge is stopped next, and the former prompt comes back before prompt_ is
    // destroyed.
    RunEventsUntil([] { return QApplication::overrideCursor() == nullptr; });
    StopUiBridge();
    SetCurrentPrompt(previous_);
  }

  // The first append turns the missing member into an array. A test that adds nothing serves a
  // reply without a ProductList.
  void Add(const Json::Value& entry) { reply_["ProductList"].append(entry); }
  void Serve() { commander_.SetJsonReply("program.list", 1, reply_); }

  // Gives the texts of the questions asked since the test began, oldest first. They pile up, so a
  // later expectation repeats the earlier messages too.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const PROMPT_QUESTION& question : prompt_.Asked()) texts.push_back(question.text);
    return texts;
  }
  static QStringList Entries(const QComboBox& list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) entries << list.itemText(i);
    return entries;
  }
  // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the signal is
  // sent by hand. Among equal labels findText picks the first.
  static void Choose(QComboBox& list, const QString& text) {
    const int index = list.findText(text);
    list.setCurrentIndex(index);
    emit list.activated(index);
  }
  static void SelectRow(CProgramSelDlg& dialog, int row) {
    dialog.Versions()->setCurrentItem(dialog.Versions()->topLevelItem(row));
  }

  Json::Value reply_;
  CFakeWriterCommander commander_;
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

// Follows one reply through both filters. The entries are interleaved on purpose: for VLX8B16 the
// labels run Fan, Fan, Fan, Clock, Fan once the Pump of the other chip type is skipped.
TEST_F(ProgramSelDlgTest, TheListIsAskedOnceOfTheOpenWriterAndFilteredByChipTypeAndProduct) {
  Add(Version("VLX8A04", "Lamp", "a1", 10, 0));
  Add(Version("VLX8B16", "Fan", "b1", 10, 0));
  Add(Version("VLX8B16", "Fan", "b2", 10, 0));
  Add(Version("VLX8A04", "Pump", "a2", 10, 0));
  Add(Version("VLX8B16", "Fan", "b3", 10, 0));
  Add(Version("VLX8B16", "Clock", "b4", 10, 0));
  Add(Version("VLX8B16", "Fan", "b5", 10, 0));
  Serve();
  CProgramSelDlg dialog(&commander_, 3, 1);
  dialog.show();
  const std::vector<Json::Value> asked = commander_.RequestsOf("program.list");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["caller"].asString(), "ProgramSelDlg");
  EXPECT_TRUE(asked[0]["target"].isUInt());
  EXPECT_EQ(asked[0]["target"].asUInt(), 3u);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // A resizable window got a window manager's light resizing strip along its bottom edge.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed size";

  EXPECT_EQ(Entries(*dialog.ChipTypes()), (QStringList{"VLX8A04", "VLX8B16"}));
  // The first chip type's products; an entry of another chip type between two of the same
  // label does not make it appear twice, another label of the chip type does.
  EXPECT_EQ(Entries(*dialog.Products()), (QStringList{"Lamp", "Pump"}));
  Choose(*dialog.ChipTypes(), QStringLiteral("VLX8B16"));
  // Neighbouring equal labels collapse into one: b1, b2 and b3 give one Fan, Clock breaks the run
  // and b5 gives a second. Sorting then puts Clock first.
  EXPECT_EQ(Entries(*dialog.Products()), (QStringList{"Clock", "Fan", "Fan"}));
  EXPECT_EQ(dialog.Products()->currentText(), QStringLiteral("Clock"));
  Choose(*dialog.Products(), QStringLiteral("Fan"));
  // The version list goes by label and not by run, so choosing the first Fan brings b1, b2, b3 and
  // b5, with b5 in row 3.
  ASSERT_EQ(dialog.Versions()->GetItemCount(), 4);
  // Customer type 1 sees the factory name behind the version; the factory customer in the next
  // test gets the bare "V-b1".
  EXPECT_EQ(dialog.CellText(3, 0), QStringLiteral("V-b5 (Works)"));
  // Filtering works on the reply already held and must not send a second request.
  EXPECT_EQ(commander_.RequestsOf("program.list").size(), 1u);
}

TEST_F(ProgramSelDlgTest, ColumnsShowTheVersionWithGroupedNumbersAndDates) {
  Add(Version("VLX8A04", "Fan", "b1", 1234567, 1000));
  Serve();
  CProgramSelDlg dialog(&commander_, 3, CProgramSelDlg::kFactoryCustomer);
  dialog.show();
  ASSERT_EQ(dialog.Versions()->GetItemCount(), 1);
  // Column 5 has no field of its own in the reply: it is permitted minus finished writes,
  // 1,234,567 - 1,000 = 1,233,567. The dates lose their time of day, and the validity range joins
  // begin and end with a tilde.
  const QStringList expected = {
      "V-b1",     "0x1A2B",     "first\nsecond",         "1,234,567", "1,000",     "1,233,567", "Lin",
      "555-0100", "2024-03-04", "2024-01-01~2099-12-31", "2",         "1,234,567", "1,000"};
  for (int column = 0; column < CProgramSelDlg::kColumnCount; ++column)
    EXPECT_EQ(dialog.CellText(0, column), expected[column]) << column;
  EXPECT_EQ(dialog.Versions()->columnCount(), CProgramSelDlg::kColumnCount);
  EXPECT_EQ(dialog.Versions()->headerItem()->text(9), QStringLiteral("有效时间范围"));
  // The row height comes from the item delegate's size hint, so replacing the delegate would lose
  // it.
  EXPECT_EQ(dialog.Versions()->itemDelegate()->sizeHint({}, dialog.Versions()->model()->index(0, 0)).height(),
            CProgramSelDlg::kRowHeight);
}

// Walks one dialog through refusal, correction and acceptance. Row 0 has 100 - 100 = 0 writes left
// and row 1 has 100 - 40 = 60.
TEST_F(ProgramSelDlgTest, AFactoryCustomerCannotTakeAUsedUpVersionNorMoreWritesThanAreLeft) {
  Add(Version("VLX8A04", "Lamp", "used", 100, 100));
  Add(Version("VLX8A04", "Lamp", "open", 100, 40));
  Serve();
  CProgramSelDlg dialog(&commander_, 3, CProgramSelDlg::kFactoryCustomer);
  dialog.show();
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.LimitNote()->isVisible());

  SelectRow(dialog, 0);
  EXPECT_TRUE(dialog.IsRowDim(0));
  // The first flag wins over the other two: a dim row keeps the grey colours even with both of
  // them set.
  const CProgramSelDlg::ROW_COLOURS grey = CProgramSelDlg::RowColours(dialog.palette(), true, true, true);
  EXPECT_EQ(grey.text, dialog.palette().color(QPalette::Disabled, QPalette::Text));
  EXPECT_EQ(grey.background, dialog.palette().color(QPalette::Button));
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.CountEdit()->isEnabled());
  EXPECT_EQ(dialog.LimitNote()->text(), QStringLiteral("(最大烧录次数: 0）"));
  EXPECT_EQ(dialog.Remark()->toPlainText(), QStringLiteral("first\nsecond"));
  // A disabled button ignores clicks, so accept is called directly to show that it makes the check
  // itself and does not rely on the button's state.
  dialog.accept();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"该程序不能下载!"});

  SelectRow(dialog, 1);
  EXPECT_FALSE(dialog.IsRowDim(1));
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_TRUE(dialog.CountEdit()->isEnabled());
  EXPECT_TRUE(dialog.LimitNote()->isVisible());
  EXPECT_EQ(dialog.LimitNote()->text(), QStringLiteral("(最大烧录次数: 60）"));
  // No count has been entered yet, so this click must bring the request to set one.
  dialog.OkButton()->click();
  dialog.CountEdit()->setText(QStringLiteral("61"));
  dialog.OkButton()->click();
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"该程序不能下载!", "请设置程序烧录次数!", "程序烧录次数不能大于60!"}));
  EXPECT_TRUE(dialog.isVisible());
  // The refused count stays selected, so that the operator's next typing replaces it.
  EXPECT_EQ(dialog.CountEdit()->selectedText(), QStringLiteral("61"));

  // The limit itself is allowed: 60 passes where 61 was refused.
  dialog.CountEdit()->setText(QStringLiteral("60"));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.ProgramId(), "open");
  EXPECT_EQ(dialog.DesignId(), "D-open");
  EXPECT_EQ(dialog.BodyName(), "VLX8A04");
  // The CRC is handed back in decimal: 0x1A2B is 4096 + 2560 + 32 + 11 = 6699.
  EXPECT_EQ(dialog.FirmwareCrc(), "6699");
  EXPECT_EQ(dialog.WriteCount(), 60);
}

// The version is both expired and used up, yet for customer type 1 this merely dims the row. The
// OK button stays usable, the count field is locked at 0 and the write count handed back is 0.
TEST_F(ProgramSelDlgTest, OtherCustomersTakeAnySelectedVersionWithoutACount) {
  Json::Value expired = Version("VLX8A04", "Lamp", "old", 100, 100);
  expired["ef_time_end"] = "2001-01-01 00:00:00";
  expired["file_crc"] = "017";
  Add(expired);
  Serve();
  CProgramSelDlg dialog(&commander_, 3, 1);
  dialog.show();
  EXPECT_EQ(dialog.LimitNote()->text(), QStringLiteral("(烧录限制仅对工厂用户有效)"));
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.accept();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择需要下载的程序!"});
  SelectRow(dialog, 0);
  EXPECT_TRUE(dialog.IsRowDim(0));
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.CountEdit()->isEnabled());
  EXPECT_EQ(dialog.CountEdit()->text(), QStringLiteral("0"));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.WriteCount(), 0);
  // The leading zero makes the text octal: 017 is 8 + 7 = 15.
  EXPECT_EQ(dialog.FirmwareCrc(), "15");
}

// A missing file size rules out a version although ten writes are left, and a permitted total of
// zero does not mean unlimited. The third entry has 10 - 9 = 1 write left, which is enough.
TEST_F(ProgramSelDlgTest, VersionsWithoutASizeOrPermittedWritesCannotBeWritten) {
  Json::Value sizeless = Version("VLX8A04", "Lamp", "a", 10, 0);
  sizeless.removeMember("file_size");
  Json::Value unlimited = Version("VLX8A04", "Lamp", "b", 10, 0);
  unlimited["write_permit_total"] = "0";
  Add(sizeless);
  Add(unlimited);
  Add(Version("VLX8A04", "Lamp", "c", 10, 9));
  Serve();
  CProgramSelDlg dialog(&commander_, 3, CProgramSelDlg::kFactoryCustomer);
  dialog.show();
  EXPECT_FALSE(dialog.IsProgramUsable(0));
  EXPECT_FALSE(dialog.IsProgramUsable(1));
  EXPECT_TRUE(dialog.IsProgramUsable(2));
  // Row numbers past the end or below zero count as not usable, so a caller may pass the row of an
  // empty selection.
  EXPECT_FALSE(dialog.IsProgramUsable(3));
  EXPECT_FALSE(dialog.IsProgramUsable(-1));
  const CProgramSelDlg::ROW_COLOURS focused = CProgramSelDlg::RowColours(dialog.palette(), false, true, true);
  EXPECT_EQ(focused.background, dialog.palette().color(QPalette::Highlight));
  // With the second flag off, the third has no effect on a row that is not dim: it gets the
  // palette's ordinary base and text colours.
  const CProgramSelDlg::ROW_COLOURS plain = CProgramSelDlg::RowColours(dialog.palette(), false, false, true);
  EXPECT_EQ(plain.background, dialog.palette().color(QPalette::Base));
  EXPECT_EQ(plain.text, dialog.palette().color(QPalette::Text));
}

// The reply code 0 marks the failure and the text shown is the errorMsg of the reply. DoModal has
// to return by itself here, as nobody presses a button.
TEST_F(ProgramSelDlgTest, AFailedListIsShownAndCancelsTheDialog) {
  commander_.SetReply("program.list", 0, R"({"errorCode":-33,"errorMsg":"获取程序列表失败, 未登录"})");
  CProgramSelDlg dialog(&commander_, 3, 2);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"获取程序列表失败, 未登录"});
}

TEST_F(ProgramSelDlgTest, ColumnWidthsAreHeldToTheirRangeAndRememberedWhenTheDialogGoes) {
  // Four widths are stored for thirteen columns, to cover a value above the range, one below it,
  // one that is no number and one that fits.
  ASSERT_TRUE(WriteSettingString("Settings", "ProgramSelDlg_ListWidth", "300;-5;abc;90"));
  Serve();
  {
    CProgramSelDlg dialog(&commander_, 3, 2);
    dialog.show();
    const CMyListCtrl& list = *dialog.Versions();
    // 300 is cut to 250 and -5 raised to 60, while text that is no number and columns without an
    // entry give 0.
    EXPECT_EQ(list.GetColumnWidth(0), 250);
    EXPECT_EQ(list.GetColumnWidth(1), 60);
    EXPECT_EQ(list.GetColumnWidth(2), 0);
    EXPECT_EQ(list.GetColumnWidth(3), 90);
    EXPECT_EQ(list.GetColumnWidth(12), 0);
    // Changing a column after loading shows that the widths saved are those of the list and not
    // the text read before.
    ASSERT_TRUE(dialog.Versions()->SetColumnWidth(12, 77));
  }
  // The widths are written when the dialog is destroyed, hence the inner block. The corrected
  // values are stored, one per column, with a semicolon behind the last as well.
  EXPECT_EQ(GetSettingString("Settings", "ProgramSelDlg_ListWidth", ""), "250;60;0;90;0;0;0;0;0;0;0;0;77;");
}

// The list as the writer library asks the test server for it, after a login.
class ProgramSelServerTest : public testing::Test {
 protected:
  // The order matters: the server must run before its address can go into the configuration, the
  // host starts after that, and the device is searched for and opened before the login. A failed
  // ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    previous_ = SetCurrentPrompt(&prompt_);
    ASSERT_TRUE(server_.Start());
    Json::Value customer;
    customer["type"] = 2;
    server_.Catalogue().AddAccount({"demo", "demo", customer});
    testkit::PmBody body;
    body.name = "VLX8B16";
    server_.Catalogue().AddBody(body);
    testkit::PmProgram program;
    program.guid = "G-1";
    program.designGuid = "D-1";
    program.bodyName = "VLX8B16";
    // This leaves 500 - 20 = 480 writes. The test expects guid, design guid and chip type from the
    // program's own fields above, not from the listing.
    program.listing = Version("", "Fan", "", 500, 20);
    // The CRC is a JSON number here and a text in the scripted tests; the dialog has to take both.
    program.listing["file_crc"] = 4096;
    server_.Catalogue().AddProgram(program);
    const std::string config = (station_.Home() / "config/config.txt").string();
    ASSERT_TRUE(WritePrivateProfileString("Global", "HomeURL", server_.BaseUrl().c_str(), config.c_str()));
    ASSERT_TRUE(host_.Start(testhost::InProcessCommander({&CreateIdentifiedExecutor<CTestExecutor>,
                                                          &CreateIdentifiedExecutor<CTestExecutor>,
                                                          &CreateIdentifiedExecutor<CTestExecutor>})));
    station_.PlugHid("list");
    Json::Value search;
    search["cmd"] = "dev.search";
    search["type"] = 1;
    ASSERT_EQ(host_.Request(search).code, 1);
    Json::Value open;
    open["cmd"] = "dev.open";
    open["target"] = 1;
    ASSERT_EQ(host_.Request(open).code, 1);
    Json::Value login;
    login["cmd"] = "login";
    login["user_id"] = "demo";
    login["user_pwd"] = "demo";
    ASSERT_EQ(host_.Request(login).code, 1);
  }
  void TearDown() override {
    RunEventsUntil([] { return QApplication::overrideCursor() == nullptr; });
    // The host is released while the scripted prompt is still current, so a question asked during
    // the release would still find it.
    host_.Release();
    SetCurrentPrompt(previous_);
  }

  // Members are destroyed in reverse order, so the host goes before the server and the station it
  // works with. prompt_ goes before the host, which is why TearDown releases the host itself.
  testkit::CSimStation station_;
  testkit::CPmServer server_;
  testhost::CTestHost host_;
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

TEST_F(ProgramSelServerTest, TheServersVersionsAreOfferedAndTheChosenOneHandedBack) {
  // Target 1 is the device opened in SetUp, and the list is available because of the login made
  // there.
  CProgramSelDlg dialog(host_.Commander(), 1, CProgramSelDlg::kFactoryCustomer);
  dialog.show();
  EXPECT_TRUE(prompt_.Asked().empty());
  EXPECT_EQ(dialog.ChipTypes()->currentText(), QStringLiteral("VLX8B16"));
  EXPECT_EQ(dialog.Products()->currentText(), QStringLiteral("Fan"));
  ASSERT_EQ(dialog.Versions()->GetItemCount(), 1);
  EXPECT_EQ(dialog.CellText(0, 5), QStringLiteral("480"));
  dialog.Versions()->setCurrentItem(dialog.Versions()->topLevelItem(0));
  dialog.CountEdit()->setText(QStringLiteral("5"));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.ProgramId(), "G-1");
  EXPECT_EQ(dialog.DesignId(), "D-1");
  EXPECT_EQ(dialog.BodyName(), "VLX8B16");
  EXPECT_EQ(dialog.FirmwareCrc(), "4096");
  EXPECT_EQ(dialog.WriteCount(), 5);
}

}  // namespace
}  // namespace velmora
