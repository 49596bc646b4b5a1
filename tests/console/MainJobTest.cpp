// The main job as an operator does it, on the loaded writer library and a simulated version 0
// writer: the window connects by itself, a sample program is dropped on it and loaded, then
// downloaded, written, blank-checked, verified and read back, with progress and results in the
// output pane and the chip's data in the memory window; and a network program of the
// demonstration server chosen after logging in with its demo account.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "DemoStation.h"
#include "ShellFixture.h"
#include "common/FileHelpers.h"
#include "console/LoginDlg.h"
#include "console/ProgramLocal.h"
#include "console/ProgramSelDlg.h"
#include "console/SelectChipDlg.h"
#include "console/WriterLibrary.h"
#include "platform/folders.h"
#include "platform/ui/StartAddressForm.h"
#include "testkit/PmServer.h"
#include "testkit/SimStation.h"
#include "testkit/TestFolder.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyMemoryCtrl.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace shelltest {

namespace {

constexpr int kFirstChipBuffer = 2;

class MainJobTest : public ShellTest {
 protected:
  CTavistoUxDlg& OpenOnStation() {
    m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"TSSOP20"})");
    return Open({10, 1, 500}, LoadedWriterLibrary());
  }
  // Presses the button and waits until the library is done and the output says so.
  bool Step(int id, const char* done, int limitMs = 20000) {
    m_dialog->OnCommand(id);
    return RunEventsUntil(
        [&] {
          return Output().contains(QString::fromUtf8(done)) && m_dialog->Commander()->IsIdle(0) != 0 &&
                 m_dialog->QueuedRecords() == 0;
        },
        limitMs);
  }

  // The 32-bit sample dropped on the window, its chip and package chosen, and loaded.
  void LoadThirtyTwoBitSample() {
    m_prompt.AnswerDialog("SelectChip", IDOK, R"({"body":"VLX32M128"})");
    m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"LQFP48"})");
    const std::string sample = JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex");
    Drop(*m_dialog, {QUrl::fromLocalFile(QString::fromStdString(sample))});
    ASSERT_TRUE(RunEventsUntil([&] { return m_dialog->ProgramState() == PROGRAM_STATE_LOADED; }))
        << Output().toStdString();
  }

  // Presses "停止" once the transfer shows its progress under that text, then waits until the
  // library is done and the output says it cancelled.
  bool StopWhile(const char* transferText) {
    const auto* operation = static_cast<QLabel*>(m_dialog->Control(CTavistoUxDlg::kOperationTextId));
    const bool shown = RunEventsUntil([&] {
      return m_dialog->Control(CTavistoUxDlg::kStopId)->isVisible() &&
             operation->text() == QString::fromUtf8(transferText);
    });
    if (!shown) return false;
    const QString cancelled = QStringLiteral("操作已取消");
    const qsizetype before = Output().count(cancelled);
    m_dialog->Button(CTavistoUxDlg::kStopId)->click();
    return RunEventsUntil([&] {
      return Output().count(cancelled) > before && m_dialog->Commander()->IsIdle(0) != 0 &&
             m_dialog->QueuedRecords() == 0;
    });
  }

  // The operator stops a download and a chip read in their middle (the writer paced so that
  // both take a while); each ends cancelled, and the writer serves the same steps again.
  void StopsTransfersInTheirMiddle(writersim::CSimHidTransport& link, const char* written) {
    CTavistoUxDlg& dialog = *m_dialog;
    ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
    EXPECT_FALSE(dialog.IsStopKeptHidden()) << "the writer can be stopped";
    const std::string sample = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin");
    Drop(dialog, {QUrl::fromLocalFile(QString::fromStdString(sample))});
    ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
        << Output().toStdString();

    link.SetPace(std::chrono::milliseconds(4));
    dialog.OnCommand(CTavistoUxDlg::kDownloadId);
    ASSERT_TRUE(StopWhile("正在下载程序...")) << Output().toStdString();
    EXPECT_EQ(dialog.ProgramState(), PROGRAM_STATE_LOADED) << "the download did not end as done";
    link.SetPace(std::chrono::nanoseconds(0));
    dialog.OnCommand(CTavistoUxDlg::kDownloadId);
    ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_DOWNLOADED; }))
        << Output().toStdString();
    ASSERT_TRUE(Step(CTavistoUxDlg::kWriteId, written)) << Output().toStdString();

    link.SetPace(std::chrono::milliseconds(4));
    dialog.OnCommand(CTavistoUxDlg::kReadChipId);
    ASSERT_TRUE(StopWhile("正在读取芯片数据...")) << Output().toStdString();
    EXPECT_FALSE(Output().contains(QStringLiteral("读取芯片完成!")));
    link.SetPace(std::chrono::nanoseconds(0));
    // A whole read pauses between its packets as a real writer needs: seconds, more on a busy
    // machine.
    ASSERT_TRUE(Step(CTavistoUxDlg::kReadChipId, "读取芯片完成!", 90000)) << Output().toStdString();

    // Regression: after a stopped read the chip's rows went on showing the last read's bytes.
    ASSERT_TRUE(dialog.MemoryWindow()->Grid()->IsSourceShown(kFirstChipBuffer));
    link.SetPace(std::chrono::milliseconds(4));
    dialog.OnCommand(CTavistoUxDlg::kReadChipId);
    ASSERT_TRUE(StopWhile("正在读取芯片数据...")) << Output().toStdString();
    link.SetPace(std::chrono::nanoseconds(0));
    EXPECT_FALSE(dialog.MemoryWindow()->Grid()->IsSourceShown(kFirstChipBuffer)) << "the chip was not read";
  }

  // The sample's bytes that a chip of its body holds: its application area, without the file's
  // header behind it.
  std::vector<uint8_t> ChipPart(const std::string& sample) {
    std::vector<uint8_t> program;
    EXPECT_EQ(LoadFileBytes(sample.c_str(), program), 1) << sample;
    program.resize(m_station.Writer(0).Chip(1)->Memory().size(), 0xFF);
    return program;
  }

  testkit::CSimStation m_station{testkit::ProgramContent::kSampleData};
};

TEST_F(MainJobTest, ASampleIsLoadedDownloadedWrittenCheckedVerifiedAndReadBack) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  ASSERT_TRUE(m_station.InsertBodyChip(0, "VLX8B16"));
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  EXPECT_TRUE(dialog.Button(CTavistoUxDlg::kWriteId)->isEnabled());
  EXPECT_FALSE(dialog.Button(CTavistoUxDlg::kDownloadId)->isEnabled());

  const std::string sample = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin");
  Drop(dialog, {QUrl::fromLocalFile(QString::fromStdString(sample))});
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
      << Output().toStdString();
  EXPECT_TRUE(dialog.Button(CTavistoUxDlg::kDownloadId)->isEnabled());
  EXPECT_TRUE(dialog.MemoryWindow()->Grid()->IsSourceShown(0));

  dialog.OnCommand(CTavistoUxDlg::kDownloadId);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_DOWNLOADED; }))
      << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kWriteId, "发送烧录命令成功!")) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kCheckEmptyId, "芯片查空成功：芯片非空!")) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kVerifyId, "验证芯片成功!")) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kReadChipId, "读取芯片完成!")) << Output().toStdString();
  EXPECT_TRUE(dialog.MemoryWindow()->Grid()->IsSourceShown(kFirstChipBuffer));
  EXPECT_FALSE(dialog.Control(CTavistoUxDlg::kProgressId)->isVisible()) << "the last progress ended";
  for (const PROMPT_QUESTION& question : m_prompt.Asked())
    EXPECT_EQ(question.kind, PROMPT_QUESTION::Kind::Dialog)
        << "no box but the library's options: " << question.text;

  EXPECT_EQ(m_station.Writer(0).Chip(1)->Memory(), ChipPart(sample)) << "the chip holds the program";
}

// Regression: a download abandoned in the library's option dialog left nothing in the output.
TEST_F(MainJobTest, ADownloadAbandonedInItsOptionDialogSaysSoInTheOutput) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  ASSERT_NO_FATAL_FAILURE(LoadThirtyTwoBitSample());
  m_prompt.AnswerDialog("DownloadConfig", IDCANCEL);
  ASSERT_TRUE(Step(CTavistoUxDlg::kDownloadId, "下载程序已取消!")) << Output().toStdString();
  EXPECT_EQ(dialog.ProgramState(), PROGRAM_STATE_LOADED) << "nothing was downloaded";
  bool asked = false;
  for (const PROMPT_QUESTION& question : m_prompt.Asked()) asked = asked || question.text == "DownloadConfig";
  EXPECT_TRUE(asked) << "the option dialog came";
}

// Regression: both MCU8 generations went on with every chunk after the operator's "停止", and
// their writers never showed the button.
TEST_F(MainJobTest, StopCancelsAVersion0DownloadAndChipReadInTheirMiddle) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  OpenOnStation();
  StopsTransfersInTheirMiddle(m_station.Hid(0), "发送烧录命令成功!");
}

TEST_F(MainJobTest, StopCancelsAVersion1DownloadAndChipReadInTheirMiddle) {
  m_station.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  // A version 1 writer reads its whole chip: one no larger than the program needs keeps the
  // read short.
  m_station.WriterV1(0).InsertChip(writersim::CSimChip(0x8000));
  OpenOnStation();
  StopsTransfersInTheirMiddle(m_station.Hid(0), "烧录成功!");
}

// Regression: after a complete download, another program dropped and its download stopped,
// "烧录" said "发送烧录命令成功!" and "校验" "验证芯片成功!" while the writer wrote the first
// program, and the window showed the second.
TEST_F(MainJobTest, AfterAStoppedDownloadOfAnotherProgramWriteAndVerifyAskForADownload) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  ASSERT_TRUE(m_station.InsertBodyChip(0, "VLX8B16"));
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  const auto load = [&](const std::string& path) {
    Drop(dialog, {QUrl::fromLocalFile(QString::fromStdString(path))});
    return RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; });
  };
  const auto download = [&] {
    dialog.OnCommand(CTavistoUxDlg::kDownloadId);
    return RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_DOWNLOADED; });
  };
  const std::string sample = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin");
  ASSERT_TRUE(load(sample)) << Output().toStdString();
  ASSERT_TRUE(download()) << Output().toStdString();

  std::vector<uint8_t> another;
  ASSERT_EQ(LoadFileBytes(sample.c_str(), another), 1);
  for (size_t i = 0; i < 64; ++i) another[i] = static_cast<uint8_t>(i * 7);
  const std::string anotherPath = (testkit::MakeTestFolder() / "another.bin").string();
  ASSERT_EQ(WriteFileBytes(anotherPath.c_str(), another), 1);
  ASSERT_TRUE(load(anotherPath)) << Output().toStdString();
  m_station.Hid(0).SetPace(std::chrono::milliseconds(4));
  dialog.OnCommand(CTavistoUxDlg::kDownloadId);
  ASSERT_TRUE(StopWhile("正在下载程序...")) << Output().toStdString();
  m_station.Hid(0).SetPace(std::chrono::nanoseconds(0));

  const QString refusal = QStringLiteral("烧录器中没有当前加载的程序，请重新下载程序!");
  for (const int button : {CTavistoUxDlg::kWriteId, CTavistoUxDlg::kVerifyId}) {
    const qsizetype before = Output().count(refusal);
    dialog.OnCommand(button);
    EXPECT_TRUE(RunEventsUntil([&] {
      return Output().count(refusal) > before && dialog.Commander()->IsIdle(0) != 0 && dialog.QueuedRecords() == 0;
    })) << Output().toStdString();
  }
  EXPECT_FALSE(Output().contains(QStringLiteral("发送烧录命令成功!")));
  EXPECT_FALSE(Output().contains(QStringLiteral("验证芯片成功!")));
  const std::vector<uint8_t> untouched = m_station.Writer(0).Chip(1)->Memory();
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t byte) { return byte == 0xFF; }));

  ASSERT_TRUE(download()) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kWriteId, "发送烧录命令成功!")) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kVerifyId, "验证芯片成功!")) << Output().toStdString();
  EXPECT_EQ(m_station.Writer(0).Chip(1)->Memory(), ChipPart(anotherPath)) << "the chip holds the program shown";
}

// The text of the 地址/值 tab's row in the column (1 the program file, 2 the first chip).
QString AddressValue(CTavistoUxDlg& dialog, const char* row, int column) {
  auto& list = *static_cast<CMyListCtrl*>(dialog.FindPane("addrvalue", 0)->pControl);
  const int found = FindListRow(list, row, false);
  return found < 0 ? QString() : list.GetItemText(found, column);
}

// Regression: the same program showed two checksums in the 地址/值 tab. Its BIN chosen in the
// 程序 dialog was handed on as HEX text, which hid the program's header, and the library
// computed a checksum over that text (0x7E48); its serial-number file showed the header's own
// (0xC1ED).
TEST_F(MainJobTest, AProgramShowsOneChecksumChosenAsBinInTheProgramDialogOrDroppedAsSerialFile) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  const std::string bin = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin");
  ModalDialogWatcher<CSelectChipDlg> chip([](CSelectChipDlg& choice) {
    choice.Form().List()->setCurrentIndex(choice.Form().List()->findText(QStringLiteral("VLX8B16")));
    choice.Form().StartEdit()->setText(QStringLiteral("0"));
    choice.Form().OkButton()->click();
  });
  ModalDialogWatcher<CProgramLocal> setUp([&](CProgramLocal& local) {
    m_prompt.Answer(IDOK, bin);
    local.OnBnClickedOpenFile1();
    static_cast<QCheckBox*>(local.Control(CProgramLocal::kUseFile1Id))->setChecked(true);
    local.OnBnClickedOk();
    if (local.isVisible()) local.reject();
  });
  dialog.OnCommand(CTavistoUxDlg::kLocalProgramId);
  EXPECT_EQ(chip.Seen(), 1);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
      << Output().toStdString();
  const QString chosenAsBin = AddressValue(dialog, "CheckSum", 1);

  const std::string serialFile = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.vln");
  Drop(dialog, {QUrl::fromLocalFile(QString::fromStdString(serialFile))});
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
      << Output().toStdString();
  EXPECT_EQ(chosenAsBin, AddressValue(dialog, "CheckSum", 1));
  EXPECT_EQ(chosenAsBin, QStringLiteral("0xC1ED")) << "the checksum in the program's header";
}

// Regression: a 32-bit chip, whose body names no checksum bytes, showed its first byte twice as
// its checksum (0x2727) beside the program's 32-bit application checksum.
TEST_F(MainJobTest, AThirtyTwoBitChipShowsNoChecksumToCompareWithTheApplications) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  ASSERT_NO_FATAL_FAILURE(LoadThirtyTwoBitSample());
  ASSERT_TRUE(Step(CTavistoUxDlg::kReadChipId, "读取芯片完成!", 90000)) << Output().toStdString();
  EXPECT_EQ(AddressValue(dialog, "CheckSum", 1).size(), 10)
      << "the application's checksum, 0x and eight digits";
  EXPECT_EQ(AddressValue(dialog, "CheckSum", 2), QStringLiteral("--"));
}

// Sends the request to the writers the test names, through the main program's road.
int SendToWriters(CTavistoUxDlg& dialog, Json::Value request, const Json::Value& writers, bool async) {
  request["caller"] = "StationTest";
  request["target"] = writers;
  Json::Value reply;
  return CallWriter(dialog.Commander(), request, reply, async);
}

// Regression: "停止" set one flag that the first progress report of any writer took, so of two
// writers reading their chips only one stopped; and a press after a command's last report
// stopped whatever was started next.
TEST_F(MainJobTest, StopStopsTheCommandOfEveryWriterAndNoLaterOne) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenOnStation();
  Json::Value list;
  ASSERT_TRUE(RunEventsUntil([&] {
    Json::Value request;
    request["cmd"] = "dev.list";
    request["caller"] = "StationTest";
    return CallWriter(dialog.Commander(), request, list, false) >= 1 && list["devs"].size() == 2;
  })) << list.toStyledString();
  Json::Value writers(Json::arrayValue);
  for (const Json::Value& device : list["devs"]) writers.append(device["id"]);
  Json::Value open;
  open["cmd"] = "dev.open";
  ASSERT_GE(SendToWriters(dialog, open, writers, false), 1);
  Json::Value load;
  load["cmd"] = "program.load";
  load["source"] = "local";
  load["program_id"] = JoinPath(ProgramFolder(), "samples/VLX8B16_demo.bin");
  load["write_num"] = 0;
  load["mode"] = 44;
  ASSERT_GE(SendToWriters(dialog, load, writers, false), 1) << Output().toStdString();

  Json::Value read;
  read["cmd"] = "buffer.read";
  read["channel"] = "chip1";
  read["retdata"] = "0";
  const QString started = QStringLiteral("开始读取芯片数据...");
  const QString cancelled = QStringLiteral("操作已取消");
  const QString done = QStringLiteral("读取芯片完成!");
  auto idle = [&] { return dialog.Commander()->IsIdle(0) != 0 && dialog.QueuedRecords() == 0; };
  // Both writers paced, so that both reads are under way when the operator stops.
  m_station.Hid(0).SetPace(std::chrono::milliseconds(4));
  m_station.Hid(1).SetPace(std::chrono::milliseconds(4));
  ASSERT_GE(SendToWriters(dialog, read, writers, true), 1);
  ASSERT_TRUE(RunEventsUntil([&] { return Output().count(started) == 2; })) << Output().toStdString();
  dialog.Button(CTavistoUxDlg::kStopId)->click();
  ASSERT_TRUE(RunEventsUntil([&] { return idle() && Output().count(cancelled) == 2; }, 60000))
      << Output().toStdString();
  EXPECT_EQ(Output().count(done), 0) << "neither read went on to its end";

  m_station.Hid(0).SetPace(std::chrono::nanoseconds(0));
  m_station.Hid(1).SetPace(std::chrono::nanoseconds(0));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round == 1 ? "the stop ended with the stopped commands" : "a press between commands");
    ASSERT_GE(SendToWriters(dialog, read, writers, true), 1);
    ASSERT_TRUE(RunEventsUntil([&] { return idle() && Output().count(done) == 2 * round; }, 90000))
        << Output().toStdString();
    EXPECT_EQ(Output().count(cancelled), 2);
    dialog.Button(CTavistoUxDlg::kStopId)->click();
  }
}

// Regression: a stop pressed during a firmware update cancelled it and left the writer with part
// of a firmware; the update runs to its end and the output pane says why it goes on.
TEST_F(MainJobTest, StopDuringAFirmwareUpdateIsRefusedAndTheUpdateRunsToItsEnd) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  m_station.Hid(0).SetPace(std::chrono::milliseconds(4));
  const std::string request = R"({"cmd":"firm.update","caller":"CTavistoUxDlg","firmver":"04.20","target":)" +
                              std::to_string(dialog.OpenWriterId()) + "}";
  char* reply = nullptr;
  ASSERT_EQ(dialog.Commander()->ExecCommand(request.c_str(), &reply, 1), 1);
  dialog.Commander()->FreeString(reply);
  const auto* operation = static_cast<QLabel*>(dialog.Control(CTavistoUxDlg::kOperationTextId));
  ASSERT_TRUE(RunEventsUntil([&] {
    return dialog.Control(CTavistoUxDlg::kStopId)->isVisible() &&
           operation->text() == QStringLiteral("正在更新固件程序数据...");
  })) << Output().toStdString();
  dialog.Button(CTavistoUxDlg::kStopId)->click();
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        return Output().contains(QStringLiteral("更新固件程序完成，请对烧录器重新上电!")) &&
               dialog.Commander()->IsIdle(0) != 0 && dialog.QueuedRecords() == 0;
      },
      60000))
      << Output().toStdString();
  EXPECT_TRUE(Output().contains(QStringLiteral("正在更新固件程序，不能停止!"))) << Output().toStdString();
  EXPECT_FALSE(Output().contains(QStringLiteral("操作已取消")));
  std::vector<uint8_t> package;
  ASSERT_EQ(LoadFileBytes(JoinPath(ProgramFolder(), "MCU8/firmdata/04.20/vlpkgs.sl").c_str(), package), 1);
  package.resize((package.size() / 2048 + 1) * 2048, 0xFF);
  EXPECT_EQ(m_station.Writer(0).FirmwareImage(), package) << "the writer holds the whole firmware";
}

// The demonstration station's server: the demo account and its two programs.
class NetworkJobTest : public MainJobTest {
 protected:
  void SetUp() override {
    MainJobTest::SetUp();
    ASSERT_TRUE(m_server.Start());
    LoadDemoCatalogue(m_server);
  }

  testkit::CPmServer m_server;
};

TEST_F(NetworkJobTest, ADemoProgramIsChosenAfterLoggingInThenDownloadedAndWritten) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  // The demonstration's programs are offered for the chip the test chooses.
  ASSERT_TRUE(m_station.InsertBodyChip(0, "VLX8B16"));
  CTavistoUxDlg& dialog = OpenOnStation();
  SetConfigValue(kConfigGlobal, kConfigHomeUrl, m_server.BaseUrl().c_str());
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));

  ModalDialogWatcher<CLoginDlg> login([](CLoginDlg& box) {
    box.UserEdit()->setText(QStringLiteral("demo"));
    box.PasswordEdit()->setText(QStringLiteral("demo123"));
    box.LoginButton()->click();
    if (box.isVisible()) {
      ADD_FAILURE() << "the demo account did not log in";
      box.reject();
    }
  });
  std::string chosenBody;
  QString listedVersion;
  QString listedChecksum;
  ModalDialogWatcher<CProgramSelDlg> choice([&](CProgramSelDlg& programs) {
    // The chip types come sorted; the demonstration's programs are for the 8-bit ones.
    const int chipType = programs.ChipTypes()->findText(QStringLiteral("VLX8B16"));
    programs.ChipTypes()->setCurrentIndex(chipType);
    emit programs.ChipTypes()->activated(chipType);
    if (programs.Versions()->GetItemCount() == 0) {
      ADD_FAILURE() << "the server offers no program";
      programs.reject();
      return;
    }
    programs.Versions()->setCurrentItem(programs.Versions()->topLevelItem(0));
    listedVersion = programs.CellText(0, 0);
    listedChecksum = programs.CellText(0, 1);
    programs.OkButton()->click();
    chosenBody = programs.BodyName();
  });
  dialog.OnCommand(CTavistoUxDlg::kNetProgramId);
  EXPECT_EQ(login.Seen(), 1);
  EXPECT_EQ(choice.Seen(), 1);
  EXPECT_EQ(dialog.LoggedInUser(), "demo");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora 烧录工具 - 演示客户"));
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
      << Output().toStdString();
  EXPECT_FALSE(dialog.Program().bLocal);
  // Regression: the demonstration's programs were listed with the version "()" and the
  // checksum 0x0000; the checksum listed is the one the station shows for the loaded program,
  // its file's own.
  EXPECT_EQ(listedVersion, QStringLiteral("1.0 (演示工厂)"));
  auto* addresses = static_cast<CMyListCtrl*>(dialog.FindPane("addrvalue", 0)->pControl);
  const int checksumRow = FindListRow(*addresses, "CheckSum", false);
  ASSERT_GE(checksumRow, 0);
  EXPECT_EQ(addresses->GetItemText(checksumRow, 1), listedChecksum);
  EXPECT_EQ(listedChecksum, QStringLiteral("0xC1ED")) << "the checksum in the header of VLX8B16_demo.bin";

  dialog.OnCommand(CTavistoUxDlg::kDownloadId);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_DOWNLOADED; }))
      << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kWriteId, "发送烧录命令成功!")) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kVerifyId, "验证芯片成功!")) << Output().toStdString();

  ASSERT_EQ(chosenBody, "VLX8B16");
  const std::string sample = JoinPath(ProgramFolder(), "samples/" + chosenBody + "_demo.bin");
  EXPECT_EQ(m_station.Writer(0).Chip(1)->Memory(), ChipPart(sample)) << "the chip holds the server's program";
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
