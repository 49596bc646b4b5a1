/*
 * Follows a program load from the ways it can start, a direct call, a dropped file, the local
 * set-up, the network choice or a script, to the request that the fake commander records.
 * RequestMembers turns a request into one text, so a member too many or too few fails the
 * comparison. The dialog's PROGRAM_RECORD is checked along with it, since its state decides
 * whether a download may follow. Set-up and choice windows are modal: their watcher must exist
 * before the click or command that opens them, because that call returns after the window has
 * closed.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "console/ProgramLocal.h"
#include "console/ProgramSelDlg.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "testkit/TempFolder.h"
#include "views/CommandView.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyTabWnd.h"

namespace velmora {

namespace shelltest {

namespace {

// One call of LoadProgram with what it must lead to. A null localPath marks a network program;
// members is the whole expected request and serialFiles the expected answer of
// IsSerialFileAllowed.
struct LoadRow {
  const char* name;
  const char* localPath;
  const char* programId;
  const char* designId;
  int writeCount;
  const char* bodyName;
  int mode;
  uint32_t start;
  const char* members;
  bool serialFiles;
};

TEST_F(ShellTest, LoadRequestsCarryTheirSourceAndLeaveOutEmptyNames) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // Null and empty names are both left out of the request, as the first and third rows show for
  // the design. The start address goes out as a number: 0x47C000 is 4702208. The last two rows
  // differ in the case of the extension alone: ".vln" forbids a serial-number file and ".VLN" does
  // not, so the comparison is case-sensitive.
  const LoadRow rows[] = {
      {"local with body and start", "/data/a.hex", nullptr, nullptr, 0, "VLT37PY08", 12, 0x47C000,
       "body_name=VLT37PY08;caller=CTavistoUxDlg;cmd=program.load;mode=12;program_id=/data/"
       "a.hex;source=local;"
       "start_addr=4702208;target=3;write_num=0;",
       true},
      {"network", nullptr, "P-77", "D-1", 500, "VLX8B16", 44, 0,
       "body_name=VLX8B16;caller=CTavistoUxDlg;cmd=program.load;design_id=D-1;mode=44;program_id=P-77;"
       "source=net;start_addr=0;target=3;write_num=500;",
       true},
      {"network without design or body", nullptr, "P-78", "", 10, "", 44, 0,
       "caller=CTavistoUxDlg;cmd=program.load;mode=44;program_id=P-78;source=net;start_addr=0;target=3;"
       "write_num=10;",
       true},
      {"serial-number file", "/data/sn.vln", nullptr, nullptr, 0, nullptr, 44, 0,
       "caller=CTavistoUxDlg;cmd=program.load;mode=44;program_id=/data/sn.vln;source=local;start_addr=0;"
       "target=3;write_num=0;",
       false},
      {"extension in capitals", "/data/sn.VLN", nullptr, nullptr, 0, nullptr, 44, 0,
       "caller=CTavistoUxDlg;cmd=program.load;mode=44;program_id=/data/sn.VLN;source=local;start_addr=0;"
       "target=3;write_num=0;",
       true},
  };
  for (const LoadRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from another state makes the kLoadRequested below prove that this row's call set
    // it, not the row before.
    dialog.Program().nState = PROGRAM_RECORD::kDownloaded;
    EXPECT_EQ(dialog.LoadProgram(row.localPath, row.programId, row.designId, row.writeCount, 1, row.bodyName,
                                 row.mode, row.start),
              1);
    const FAKE_COMMANDER_REQUEST request = m_commander.Requests().back();
    EXPECT_EQ(RequestMembers(request.json), row.members);
    EXPECT_TRUE(request.async);
    // The text form shows 500 and "500" alike, so the number types are checked on the JSON itself.
    EXPECT_EQ(request.json["write_num"].isInt(), true);
    EXPECT_EQ(request.json["start_addr"].isUInt(), true);
    EXPECT_EQ(dialog.Program().nState, PROGRAM_RECORD::kLoadRequested);
    EXPECT_EQ(dialog.Program().bLocal, row.localPath != nullptr);
    EXPECT_EQ(dialog.Program().programId, JsonToString(request.json["program_id"]));
    EXPECT_EQ(dialog.Program().nWriteCount, row.writeCount);
    EXPECT_EQ(dialog.IsSerialFileAllowed(), row.serialFiles);
    EXPECT_FALSE(dialog.Button(CTavistoUxDlg::kDownloadId)->isEnabled());
  }
}

TEST_F(ShellTest, TheSeparatorPrecedesEveryLoadEvenARefusedOne) {
  CTavistoUxDlg& dialog = Open();
  // The refusal comes from the commander, after the separator was written and the state changed.
  // The state is not taken back, and kLoadRequested is one that blocks a download.
  m_commander.SetReply("program.load", -41, R"({"errorCode":-41,"errorMsg":"没有可用的烧录器"})");
  EXPECT_EQ(dialog.LoadProgram("/data/a.hex", nullptr, nullptr, 0, 1, nullptr, 12, 0), -41);
  EXPECT_EQ(Output(), QString::fromUtf8(kSeparator));
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "没有可用的烧录器");
  EXPECT_EQ(dialog.Program().nState, PROGRAM_RECORD::kLoadRequested);
}

TEST_F(ShellTest, WithoutTheLibraryALoadIsAnInvalidArgument) {
  // This factory returns 0 and sets no commander, so LoadProgram has nothing to send to. Unlike a
  // refused load, it then gives up before touching the state or the output.
  CTavistoUxDlg& dialog = Open(QuietTimers(), [](IWComUser*, IWriterCommander**) { return 0; });
  // Clears what earlier calls left, so that the error read below belongs to this load.
  SetLastError(0);
  EXPECT_EQ(dialog.LoadProgram("/data/a.hex", nullptr, nullptr, 0, 1, nullptr, 12, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(dialog.Program().nState, PROGRAM_RECORD::kNone);
  EXPECT_EQ(Output(), QString());
}

TEST_F(ShellTest, TheFirstLocalFileOfADropIsLoadedWhole) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  Drop(dialog, {QUrl(QStringLiteral("https://example.com/a.hex"))});
  EXPECT_TRUE(m_commander.RequestsOf("program.load").empty());
  // Well over the 260 characters of MAX_PATH, with a space and Chinese letters, so a cut or badly
  // converted path would show in program_id.
  const std::string longPath = "/data/" + std::string(300, 'p') + "/样品 程序.hex";
  // The web address is passed over, the first local file is taken and the second is ignored: one
  // load in all, counting both drops.
  Drop(dialog, {QUrl(QStringLiteral("https://example.com/a.hex")),
                QUrl::fromLocalFile(QString::fromStdString(longPath)),
                QUrl::fromLocalFile(QStringLiteral("/data/b.hex"))});
  const auto loads = m_commander.RequestsOf("program.load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(RequestMembers(loads[0]), "caller=CTavistoUxDlg;cmd=program.load;mode=44;program_id=" + longPath +
                                          ";source=local;start_addr=0;target=3;write_num=0;");
}

TEST_F(ShellTest, DownloadNeedsALoadedProgram) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // The first two rows each break one condition alone: no program id although the state is
  // kLoaded, then an id whose load has not finished.
  struct Row {
    const char* name;
    const char* programId;
    int state;
    bool sent;
  } rows[] = {
      {"nothing chosen", "", PROGRAM_RECORD::kLoaded, false},
      {"load requested (or failed)", "P-1", PROGRAM_RECORD::kLoadRequested, false},
      {"loaded", "P-1", PROGRAM_RECORD::kLoaded, true},
      {"downloaded", "P-1", PROGRAM_RECORD::kDownloaded, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialog.Program().programId = row.programId;
    dialog.Program().nState = row.state;
    // Prompts and requests pile up over the rows, so each row compares with the counts taken just
    // before its command.
    const size_t asked = m_prompt.Asked().size();
    const size_t sent = m_commander.RequestsOf("writer.download").size();
    // Sends the command directly, so the handler's own check is tested whatever the state of the
    // button.
    dialog.OnCommand(CTavistoUxDlg::kDownloadId);
    EXPECT_EQ(m_commander.RequestsOf("writer.download").size(), sent + (row.sent ? 1 : 0));
    if (!row.sent) {
      ASSERT_EQ(m_prompt.Asked().size(), asked + 1);
      EXPECT_EQ(m_prompt.Asked().back().text, "请先选择要下载的程序!");
    }
  }
  const FAKE_COMMANDER_REQUEST last = m_commander.Requests().back();
  EXPECT_EQ(RequestMembers(last.json), "caller=CTavistoUxDlg;cmd=writer.download;target=3;");
  EXPECT_TRUE(last.async);
}

class LocalProgramTest : public ShellTest {
 protected:
  static std::string Sample() { return JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex"); }
  // As the operator fills the set-up: file 1 ticked and opened, the sample's chip chosen.
  void Fill(CProgramLocal& local) {
    static_cast<QAbstractButton*>(local.Control(CProgramLocal::kUseFile1Id))->click();
    // The answer has to be ready before the click, which asks for the file and does not return
    // without one.
    m_prompt.Answer(IDOK, Sample());
    static_cast<QAbstractButton*>(local.Control(CProgramLocal::kOpenFile1Id))->click();
    QComboBox* chips = local.ChipList();
    const int index = chips->findText(QStringLiteral("VLX32M128"));
    // A failed ASSERT leaves Fill alone: the caller goes on and presses its next button with no
    // chip chosen.
    ASSERT_GE(index, 0);
    chips->setCurrentIndex(index);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so it is raised
    // here by hand.
    emit chips->activated(index);
  }
};

TEST_F(LocalProgramTest, TheLocalButtonLoadsTheChosenFileAndKeepsItsChip) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  // The completion is delivered later than the request, which is why the test must run events
  // before it can see kLoaded.
  m_commander.SetCompletion("program.load", R"({"errorCode":0,"program_id":")" + Sample() + R"("})");
  ModalDialogWatcher<CProgramLocal> local([&](CProgramLocal& setup) {
    Fill(setup);
    setup.OkButton()->click();
  });
  dialog.Button(CTavistoUxDlg::kLocalProgramId)->click();
  EXPECT_EQ(local.Hidden(), 0) << "the set-up ran its loop unseen";
  ASSERT_EQ(local.Seen(), 1);
  const auto loads = m_commander.RequestsOf("program.load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(RequestMembers(loads[0]),
            "body_name=VLX32M128;caller=CTavistoUxDlg;cmd=program.load;mode=12;program_id=" + Sample() +
                ";source=local;start_addr=0;target=3;write_num=0;");
  EXPECT_TRUE(dialog.Program().bLocal);
  EXPECT_EQ(dialog.Program().localPath, Sample());
  EXPECT_EQ(dialog.ChipDescription().BodyName, "VLX32M128");
  EXPECT_EQ(dialog.ChipDescription().AppMaxSize, 0x20000u);
  // Picking the file is recorded as a question too, so the list is not empty; what must not occur
  // is a message box.
  for (const PROMPT_QUESTION& question : m_prompt.Asked())
    EXPECT_NE(question.kind, PROMPT_QUESTION::Kind::MessageBox) << question.text;
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_RECORD::kLoaded; }));
  EXPECT_TRUE(dialog.Button(CTavistoUxDlg::kDownloadId)->isEnabled());
}

TEST_F(LocalProgramTest, CtrlOOpensTheSetUpAndTheChosenModeGoesWithTheLoad) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  ModalDialogWatcher<CProgramLocal> local([&](CProgramLocal& setup) {
    Fill(setup);
    // Without this click the load goes out with mode 12, as in the test before, so the 13 below
    // shows that the choice was carried over.
    static_cast<QAbstractButton*>(setup.Control(CProgramLocal::kModeIds[5]))->click();
    setup.OkButton()->click();
  });
  // A window shortcut works in the active window, and activation may take some events, hence the
  // wait before the key.
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.isActiveWindow(); }));
  QTest::keyClick(&dialog, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(local.Hidden(), 0) << "the set-up ran its loop unseen";
  ASSERT_EQ(local.Seen(), 1);
  const auto loads = m_commander.RequestsOf("program.load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]["mode"].asInt(), 13);
  EXPECT_EQ(loads[0]["program_id"].asString(), Sample());
}

TEST_F(LocalProgramTest, ACancelledSetUpLoadsNothingEvenAfterARefusedOk) {
  CTavistoUxDlg& dialog = Open();
  Connect();
  BODY_INFO earlier;
  earlier.BodyName = "VLX8B16";
  dialog.SetChipDescription(earlier);
  ASSERT_EQ(dialog.LoadProgram("/data/earlier.hex", nullptr, nullptr, 0, 1, nullptr, 12, 0), 1);
  // Set by hand, as the earlier load got no further than kLoadRequested. Chip, path and state now
  // all have values that a cancelled set-up could spoil.
  dialog.Program().nState = PROGRAM_RECORD::kLoaded;
  const QString output = Output();
  ModalDialogWatcher<CProgramLocal> local([&](CProgramLocal& setup) {
    // No file has been chosen yet, so this OK is refused with the message that the test finds
    // first among the questions. Fill then makes choices that Cancel has to throw away.
    setup.OkButton()->click();
    EXPECT_TRUE(setup.isVisible()) << "a refused OK keeps the set-up open";
    Fill(setup);
    static_cast<QAbstractButton*>(setup.Control(IDCANCEL))->click();
  });
  dialog.Button(CTavistoUxDlg::kLocalProgramId)->click();
  EXPECT_EQ(local.Hidden(), 0) << "the set-up ran its loop unseen";
  ASSERT_EQ(local.Seen(), 1);
  EXPECT_EQ(m_commander.RequestsOf("program.load").size(), 1u) << "only the earlier load";
  EXPECT_EQ(dialog.ChipDescription().BodyName, "VLX8B16");
  EXPECT_EQ(dialog.Program().localPath, "/data/earlier.hex");
  EXPECT_EQ(dialog.Program().nState, PROGRAM_RECORD::kLoaded);
  EXPECT_EQ(Output(), output) << "no separator: nothing was loaded";
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().front().text, "请选择烧录文件");
}

// The server's program list with one version, as "program.list" answers it.
Json::Value ProgramList() {
  Json::Value entry;
  entry["body_label"] = "VLX8B16";
  entry["product_label"] = "Lamp";
  entry["guid"] = "P-77";
  entry["design_guid"] = "D-77";
  entry["ver"] = "V1";
  entry["file_size"] = 4096;
  entry["write_permit_total"] = 100;
  entry["write_fin_total"] = 0;
  entry["ef_time_begin"] = "2024-01-01 00:00:00";
  entry["ef_time_end"] = "2099-12-31 00:00:00";
  // Written in hexadecimal here, but a script receives it in decimal: 0x1A2B is 4096 + 2560 + 32 +
  // 11 = 6699.
  entry["file_crc"] = "0x1A2B";
  Json::Value list;
  list["errorCode"] = 0;
  // append returns the new element, so its label is set in place. It equals the entry's
  // body_label, which ties the version to this body.
  list["BodyList"].append(Json::Value(Json::objectValue))["label"] = "VLX8B16";
  list["ProductList"].append(entry);
  return list;
}

class NetProgramTest : public ShellTest {
 protected:
  CTavistoUxDlg& OpenLoggedIn() {
    CTavistoUxDlg& dialog = Open();
    Connect();
    m_commander.SetReply("login", 1, R"({"errorCode":0,"customer":{"name":"客户","type":1}})");
    Json::Value reply;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a reference.
    EXPECT_EQ(dialog.Login("op7", "pw", reply), 1);
    m_commander.SetJsonReply("program.list", 1, ProgramList());
    return dialog;
  }
  // Takes the list's only version.
  static void TakeTheVersion(CProgramSelDlg& choice) {
    // The version must be current before OK is pressed, as the choice is taken from the list.
    choice.Versions()->setCurrentItem(choice.Versions()->topLevelItem(0));
    choice.OkButton()->click();
  }

  // A member, so the folder and the script in it last until the test ends and can be used for a
  // second run.
  testkit::CTempFolder m_scripts{"scripts"};
};

TEST_F(NetProgramTest, TheChosenNetworkProgramIsLoadedWithMode44) {
  CTavistoUxDlg& dialog = OpenLoggedIn();
  ModalDialogWatcher<CProgramSelDlg> choice(TakeTheVersion);
  dialog.OnCommand(CTavistoUxDlg::kNetProgramId);
  EXPECT_EQ(choice.Seen(), 1);
  const auto lists = m_commander.RequestsOf("program.list");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["target"].asUInt(), 3u);
  const auto loads = m_commander.RequestsOf("program.load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(RequestMembers(loads[0]),
            "body_name=VLX8B16;caller=CTavistoUxDlg;cmd=program.load;design_id=D-77;mode=44;program_id=P-77;"
            "source=net;start_addr=0;target=3;write_num=0;");
  // A single load went out but two separators are expected, one more than LoadProgram writes when
  // called directly.
  EXPECT_EQ(Output(), QString::fromUtf8(kSeparator) + QString::fromUtf8(kSeparator));
  EXPECT_EQ(dialog.Program().netProgramId, "P-77");
  EXPECT_TRUE(dialog.Program().localPath.empty());
}

TEST_F(NetProgramTest, AScriptsPlaceholdersTakeTheChoiceInsteadOfALoad) {
  CTavistoUxDlg& dialog = OpenLoggedIn();
  const std::filesystem::path script = m_scripts.Path() / "net.vls";
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // dialog opens the script.
  std::ofstream(script) << "id='$UUID$' crc='$FIRMWARE_CRC32$' n='$TOTAL_PROGRAM_TIME$' user='$ACCOUNT$'";
  {
    // The inner block ends this watcher before the cancelling one is made, so the two never wait
    // for the same window.
    ModalDialogWatcher<CProgramSelDlg> choice(TakeTheVersion);
    m_prompt.Answer(IDOK, script.string());
    dialog.OnBnClickedRunScript();
    EXPECT_EQ(choice.Seen(), 1);
  }
  EXPECT_TRUE(m_commander.RequestsOf("program.load").empty());
  EXPECT_EQ(dialog.Placeholders().at("$UUID$"), "P-77");
  EXPECT_EQ(dialog.Placeholders().at("$FIRMWARE_CRC32$"), "6699");
  EXPECT_EQ(dialog.Placeholders().at("$TOTAL_PROGRAM_TIME$"), "0");
  EXPECT_EQ(dialog.Placeholders().at("$ACCOUNT$"), "op7");
  EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kCommandLineTab) << "the script ran";
  // A cancelled choice runs nothing (once the first run has ended).
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.CommandPane()->IsScriptRunning(); }));
  ModalDialogWatcher<CProgramSelDlg> cancel([](CProgramSelDlg& choice) { choice.reject(); });
  // Leaves the command line tab, since a script that ran would switch back to it and be noticed by
  // the last check.
  dialog.LowerTabWnd()->SetActiveTab(CTavistoUxDlg::kOutputTab);
  m_prompt.Answer(IDOK, script.string());
  dialog.OnBnClickedRunScript();
  EXPECT_EQ(cancel.Seen(), 1);
  EXPECT_EQ(dialog.LowerTabWnd()->GetActiveTab(), CTavistoUxDlg::kOutputTab);
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
