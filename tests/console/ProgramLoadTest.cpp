#include <gtest/gtest.h>

#include <string>

#include "ShellFixture.h"
#include "common/JsonHelpers.h"
#include "platform/errors.h"
#include "views/MyButton.h"

namespace velmora {

namespace shelltest {

namespace {

constexpr char kSeparator[] = "----------------------------------------------\r\n";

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
    dialog.Program().nState = PROGRAM_RECORD::kDownloaded;
    EXPECT_EQ(dialog.LoadProgram(row.localPath, row.programId, row.designId, row.writeCount, 1, row.bodyName,
                                 row.mode, row.start),
              1);
    const FAKE_COMMANDER_REQUEST request = m_commander.Requests().back();
    EXPECT_EQ(RequestMembers(request.json), row.members);
    EXPECT_TRUE(request.async);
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
  m_commander.SetReply("program.load", -41, R"({"errorCode":-41,"errorMsg":"没有可用的烧录器"})");
  EXPECT_EQ(dialog.LoadProgram("/data/a.hex", nullptr, nullptr, 0, 1, nullptr, 12, 0), -41);
  EXPECT_EQ(Output(), QString::fromUtf8(kSeparator));
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "没有可用的烧录器");
  EXPECT_EQ(dialog.Program().nState, PROGRAM_RECORD::kLoadRequested);
}

TEST_F(ShellTest, WithoutTheLibraryALoadIsAnInvalidArgument) {
  CTavistoUxDlg& dialog = Open(QuietTimers(), [](IWComUser*, IWriterCommander**) { return 0; });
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
  const std::string longPath = "/data/" + std::string(300, 'p') + "/样品 程序.hex";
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
    const size_t asked = m_prompt.Asked().size();
    const size_t sent = m_commander.RequestsOf("writer.download").size();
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

}  // namespace

}  // namespace shelltest

}  // namespace velmora
