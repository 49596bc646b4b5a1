// The main job as an operator does it, on the loaded writer library and a simulated version 0
// writer: the window connects by itself, a sample program is dropped on it and loaded, then
// downloaded, written, blank-checked, verified and read back, with progress and results in the
// output pane and the chip's data in the memory window; and a network program of the
// demonstration server chosen after logging in with its demo account.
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
#include "console/ProgramSelDlg.h"
#include "console/WriterLibrary.h"
#include "platform/folders.h"
#include "testkit/PmServer.h"
#include "testkit/SimStation.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyMemoryCtrl.h"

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
  }

  testkit::CSimStation m_station{testkit::ProgramContent::kSampleData};
};

TEST_F(MainJobTest, ASampleIsLoadedDownloadedWrittenCheckedVerifiedAndReadBack) {
  m_station.AddWriter(testkit::SimTransport::kHid);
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

  std::vector<uint8_t> program;
  ASSERT_EQ(LoadFileBytes(sample.c_str(), program), 1);
  const std::vector<uint8_t> chip = m_station.Writer(0).Chip(1)->Memory();
  ASSERT_GE(chip.size(), program.size());
  EXPECT_TRUE(std::equal(program.begin(), program.end(), chip.begin())) << "the chip holds the program";
}

// Regression: a download abandoned in the library's option dialog left nothing in the output.
TEST_F(MainJobTest, ADownloadAbandonedInItsOptionDialogSaysSoInTheOutput) {
  m_station.AddWriter(testkit::SimTransport::kHid);
  CTavistoUxDlg& dialog = OpenOnStation();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.OpenWriterId() != 0 && dialog.MaxChipNum() > 0; }));
  m_prompt.AnswerDialog("SelectChip", IDOK, R"({"body":"VLX32M128"})");
  m_prompt.AnswerDialog("SelectPackage", IDOK, R"({"package":"LQFP48"})");
  const std::string sample = JoinPath(ProgramFolder(), "samples/VLX32M128_demo.hex");
  Drop(dialog, {QUrl::fromLocalFile(QString::fromStdString(sample))});
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_LOADED; }))
      << Output().toStdString();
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

  dialog.OnCommand(CTavistoUxDlg::kDownloadId);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog.ProgramState() == PROGRAM_STATE_DOWNLOADED; }))
      << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kWriteId, "发送烧录命令成功!")) << Output().toStdString();
  ASSERT_TRUE(Step(CTavistoUxDlg::kVerifyId, "验证芯片成功!")) << Output().toStdString();

  std::vector<uint8_t> program;
  const std::string sample = JoinPath(ProgramFolder(), "samples/" + chosenBody + "_demo.bin");
  ASSERT_EQ(LoadFileBytes(sample.c_str(), program), 1) << sample;
  const std::vector<uint8_t> chip = m_station.Writer(0).Chip(1)->Memory();
  ASSERT_GE(chip.size(), program.size());
  EXPECT_TRUE(std::equal(program.begin(), program.end(), chip.begin()))
      << "the chip holds the server's program";
}

}  // namespace

}  // namespace shelltest

}  // namespace velmora
