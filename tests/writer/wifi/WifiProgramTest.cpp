// Programs of the wireless executor: a local file described as an opaque block, a server
// program granted by the test server, the analysis into the download context and the
// "program" view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WifiTestKit.h"
#include "common/WriterErrors.h"
#include "platform/ini.h"
#include "testkit/PmServer.h"
#include "wifi/MacRange.h"
#include "writer/WriterDataAccess.h"
#include "writer/WriterWebAPI.h"

namespace velmora::wifitest {

namespace {

using wifi::FormatMacHex;
using wifi::FormatMacText;

// Without a source the member is left out, and the executor then takes program_id as the path of a
// local file; the tests pass "net" for a server program.
Json::Value Load(const std::string& programId, const char* source = nullptr) {
  Json::Value load = Command("program.load");
  load["program_id"] = programId;
  if (source != nullptr) load["source"] = source;
  return load;
}

class WifiProgramTest : public WifiExecutorTest {
 protected:
  // The view-value events' names and values, in order.
  std::vector<std::pair<std::string, intptr_t>> ViewTabs() const {
    std::vector<std::pair<std::string, intptr_t>> tabs;
    for (const WCOM_EVENT_RECORD& event : manager_.user.Events()) {
      if (event.kind == WCOM_EVENT_VIEW_VALUE) tabs.emplace_back(event.text, event.value);
    }
    return tabs;
  }
};

TEST_F(WifiProgramTest, ALocalProgramWithoutWriteCountIsLoadedForOneWrite) {
  const std::string path = WriteProgram("module.bin", Pattern(4096));
  Json::Value load = Load(path);
  Json::Value reply;
  EXPECT_EQ(executor_->Execute(1, load, reply), 1);
  EXPECT_FALSE(load.isMember("write_num")) << "the check leaves the request as it is";
  // This call and the later Run each load the file anew and add three messages, while the checks
  // add none: that makes the six texts expected below.
  ASSERT_EQ(executor_->Execute(0, load, reply), 1);
  EXPECT_EQ(reply["write_num"].asInt(), 1);
  EXPECT_EQ(reply["program_id"].asString(), path);
  load["write_num"] = 0;
  ASSERT_EQ(Run(load, reply), 1);
  EXPECT_EQ(reply["write_num"].asInt(), 1) << "0 is one write as well";
  EXPECT_EQ(executor_->Context().writeLimit, 1);
  EXPECT_EQ(executor_->Context().isLocalProgram, 1);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"正在读取程序数据...", "开始分析程序数据...", "分析程序数据成功！",
                                      "正在读取程序数据...", "开始分析程序数据...", "分析程序数据成功！"}));

  // The check alone refuses a negative count and an empty program id, though a count of 0 or none
  // at all passes it.
  load["write_num"] = -1;
  EXPECT_EQ(executor_->Execute(1, load, reply), 0);
  EXPECT_EQ(executor_->Execute(1, Load(""), reply), 0);
}

TEST_F(WifiProgramTest, ALocalFileIsDescribedAsAnOpaqueBlockAndShownInTheProgramView) {
  const std::string path = WriteProgram("module.bin", Pattern(4096));
  ASSERT_EQ(Run(Load(path)), 1);
  const PROGRAM_INFO& program = executor_->Context().program;
  const Json::Value& description = program.description;
  EXPECT_EQ(description["guid"].asString(), "");
  EXPECT_EQ(description["product_label"].asString(), "module.bin");
  EXPECT_EQ(description["ver"].asString(), "module.bin");
  EXPECT_EQ(description["body_name"].asString(), "");
  EXPECT_EQ(description["hex_file"].asString(), path);
  EXPECT_EQ(description["file_size"].asUInt64(), 4096u);
  EXPECT_EQ(description["file_checksum"].asInt(), 0);
  EXPECT_EQ(description["file_fmtver"].asInt(), 0);
  EXPECT_EQ(description["file_bodyname"].asString(), "");
  for (const char* absent : {"file_crc", "encryptfile", "snnumber", "limitnumber"})
    EXPECT_FALSE(description.isMember(absent)) << absent;
  EXPECT_EQ(program.programData.getMemberNames(), (std::vector<std::string>{"HexData", "RollCode"}));
  EXPECT_EQ(program.programData["HexData"]["filesize"].asUInt(), 4096u);
  EXPECT_EQ(program.programData["RollCode"]["StepSize"].asInt(), 0);
  ASSERT_NE(program.FindBuffer("program"), nullptr);
  EXPECT_EQ(program.FindBuffer("program")->data, Pattern(4096));
  Bytes viewed(16);
  EXPECT_EQ(executor_->ReadMemory(0, 4080, viewed.data(), 16), 16);
  const Bytes file = Pattern(4096);
  EXPECT_EQ(viewed, Bytes(file.end() - 16, file.end())) << "the memory viewer sees the program";

  EXPECT_EQ(ViewTabs(), (std::vector<std::pair<std::string, intptr_t>>{
                            {"addrvalue", 0}, {"codeoption", 0}, {"userconfig", 0}, {"rollcode", 0}}));
  const Json::Value view = ProgramView();
  EXPECT_EQ(view["_name"].asString(), "module.bin");
  // JsonCpp keeps members sorted by key, so the leading digits fix the order of the rows. The
  // checksum row shows "-" where the description holds 0, and 4096 is written as 0x1000.
  const Json::Value& info = view["0程序信息"];
  EXPECT_EQ(info["0产品名称"].asString(), "module.bin");
  EXPECT_EQ(info["1程序版本"].asString(), "module.bin");
  EXPECT_EQ(info["2字节数"].asString(), "0x1000 (4,096)");
  EXPECT_EQ(info["3校验和"].asString(), "-");
  EXPECT_EQ(info["4修改时间"].asString(), description["modify_time"].asString());
  EXPECT_FALSE(view.isMember("1 烧录信息")) << "no MAC range before a download";
}

TEST_F(WifiProgramTest, AFileThatCannotBeReadLeavesNoProgram) {
  // A program is loaded first so that there is something to lose: the failed load must not leave
  // it behind for a later download.
  ASSERT_EQ(Run(Load(WriteProgram("module.bin", Pattern(10)))), 1);
  Json::Value reply;
  EXPECT_EQ(Run(Load((folder_ / "missing.bin").string()), reply), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"读取程序数据失败! 打开文件失败!"});
  EXPECT_STREQ(executor_->GetErrorText(), "读取程序数据失败! 打开文件失败!");
  bool cleared = false;
  // The clearing event is recognised by having no text and a value of 0; an event naming a view,
  // such as "program", does not count.
  for (const WCOM_EVENT_RECORD& event : manager_.user.Events())
    cleared |= event.kind == WCOM_EVENT_VIEW_DATA && !event.hasText && event.value == 0;
  EXPECT_TRUE(cleared) << "the host's views were cleared";
  EXPECT_EQ(executor_->Execute(1, Command("writer.download"), reply), 0);
}

TEST_F(WifiProgramTest, MacTextsShowPairsAndKeepTwelveDigits) {
  EXPECT_EQ(FormatMacText("001A2B3C4D5E"), "00-1A-2B-3C-4D-5E");
  // An odd digit is left alone in the last group, and an empty text becomes "-", the sign the view
  // also uses for a missing checksum.
  EXPECT_EQ(FormatMacText("001A2B3C4D5"), "00-1A-2B-3C-4D-5");
  EXPECT_EQ(FormatMacText(""), "-");
  // Short values are filled up with zeros on the left. Of fourteen digits the first twelve remain,
  // so 0x123456789ABCDE loses its low byte DE and not its high one.
  EXPECT_EQ(FormatMacHex(0x1A), "00000000001A");
  EXPECT_EQ(FormatMacHex(0x123456789ABCDEull), "123456789ABC");
}

// A server program: granted by the test server after a login through the writer's manager.
class WifiServerProgramTest : public WifiProgramTest {
 protected:
  void SetUp() override {
    WifiProgramTest::SetUp();
    if (HasFatalFailure()) return;
    // The data access object is one per process, so what an earlier test left there would be seen
    // here; TearDown clears it again for the next one.
    CWriterDataAccess::Instance().Clear();
    // The server has to run before the configuration is written, since HomeURL is taken from it,
    // and both must come before LogIn.
    ASSERT_TRUE(server_.Start());
    ASSERT_NE(WritePrivateProfileString("Global", "HomeURL", server_.BaseUrl().c_str(),
                                        (station_.Home() / "config" / "config.txt").c_str()),
              0);
    server_.Catalogue().AddAccount({"operator", "pw", Json::Value()});
    testkit::PmProgram program;
    program.guid = "WG1";
    program.designGuid = "DWG1";
    program.bodyName = "WL-MOD";
    program.description["product_label"] = "模块程序";
    program.description["ver"] = "2.1";
    program.config["HexData"]["filesize"] = 3000;
    program.config["HexData"]["checksum"] = "0x1234";
    program.buffers = {{"program", "wg1.bin", 300, std::string(3000, 'w')}};
    program.macBegin = "001A2B3C4D5E";
    program.macEnd = "001A2B3C4D60";
    server_.Catalogue().AddProgram(program);
  }
  void TearDown() override {
    // The base lets go of the executor first, so it is no longer there to use the shared data when
    // that is cleared.
    WifiProgramTest::TearDown();
    CWriterDataAccess::Instance().Clear();
  }

  // The login lands in manager_.login, the record that the executor's check of a server program
  // goes by. SetUp leaves it out, so a test can begin logged out.
  void LogIn() {
    CWriterWebAPI api(&manager_);
    ASSERT_EQ(api.Login("operator", "pw", manager_.login), 1);
  }

  std::vector<Json::Value> CallsOf(const char* method) const {
    std::vector<Json::Value> calls;
    for (const testkit::PmRequest& request : server_.Requests())
      if (request.call["method"].asString() == method) calls.push_back(request.call);
    return calls;
  }

  testkit::CPmServer server_;
};

TEST_F(WifiServerProgramTest, AServerProgramNeedsALogin) {
  Json::Value reply;
  // The check alone finds that the login is missing and puts its text into the reply. "NET" and
  // "net" both count as the server source.
  EXPECT_EQ(executor_->Execute(1, Load("WG1", "NET"), reply), WRITER_E_LOGIN_REQUIRED);
  EXPECT_EQ(reply["errorMsg"].asString(), "需要提供用户名和密码");
  LogIn();
  EXPECT_EQ(executor_->Execute(1, Load("WG1", "NET"), reply), 1);
  // Load names no write_num. That passed for the customer just before, but with type 2 the same
  // request is refused with 0.
  manager_.login.customer["type"] = 2;
  EXPECT_EQ(executor_->Execute(1, Load("WG1", "net"), reply), 0) << "a counted customer names the count";
}

TEST_F(WifiServerProgramTest, AServerProgramIsShownByItsSizeAndChecksumAndReportsItsDownload) {
  LogIn();
  Json::Value load = Load("WG1", "net");
  load["write_num"] = 5;
  load["design_id"] = "DWG1";
  Json::Value reply;
  ASSERT_EQ(Run(load, reply), 1);
  EXPECT_EQ(reply["program_id"].asString(), "WG1");
  EXPECT_EQ(reply["write_num"].asInt(), 5);
  Json::Value view = ProgramView();
  // The view is named by the program's version and has two rows where a local file gets five. 3000
  // is 0xBB8, padded to four digits, and the checksum is the text from the HexData configuration.
  EXPECT_EQ(view["_name"].asString(), "2.1");
  EXPECT_EQ(view["0程序信息"].getMemberNames(), (std::vector<std::string>{"0字节数", "1校验和"}));
  EXPECT_EQ(view["0程序信息"]["0字节数"].asString(), "0x0BB8 (3,000)");
  EXPECT_EQ(view["0程序信息"]["1校验和"].asString(), "0x1234");

  ASSERT_EQ(Run(Command("writer.download"), reply), 1);
  EXPECT_EQ(Sim().Program(), Bytes(3000, 'w'));
  const std::vector<testkit::PmTicket> tickets = server_.Catalogue().Tickets();
  // The grant was taken when the program was loaded, so the first download adds no ticket but
  // finishes this one with its own result, 3000 bytes.
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_TRUE(tickets[0].finished);
  EXPECT_EQ(tickets[0].result, 3000) << "the download's result";
  EXPECT_EQ(reply["mac_begin"].asString(), "001A2B3C4D5E");
  EXPECT_EQ(reply["mac_end"].asString(), "001A2B3C4D60");
  EXPECT_EQ(reply["program_id"].asString(), "WG1");
  view = ProgramView();
  EXPECT_EQ(view["1 烧录信息"]["0 烧录次数"].asString(), "5");
  EXPECT_EQ(view["1 烧录信息"]["1 MAC开始"].asString(), "00-1A-2B-3C-4D-5E");

  // The grant is used up: the next download asks for a new one first.
  ASSERT_EQ(Run(Command("writer.download"), reply), 1);
  const std::vector<Json::Value> requests = CallsOf("ts_request_write");
  // One request comes from the load and one from the second download. The second still carries
  // "DWG1", though the download command does not name it: the design_id of the load is kept.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["design_guid"].asString(), "DWG1");
  EXPECT_EQ(server_.Catalogue().Tickets().size(), 2u);
  EXPECT_TRUE(server_.Catalogue().Tickets()[1].finished);
}

// Regression: a grant whose program could not be analysed was never finished, and the server
// kept its writes as taken.
TEST_F(WifiServerProgramTest, AGrantWhoseProgramCannotBeAnalysedIsFinishedWithTheFailure) {
  testkit::PmProgram bare;
  // No HexData or other configuration is given, unlike for WG1, so the server grants the program
  // but its analysis fails.
  bare.guid = "WG2";
  bare.bodyName = "WL-MOD";
  bare.buffers = {{"program", "wg2.bin", 300, std::string(100, 'v')}};
  server_.Catalogue().AddProgram(bare);
  LogIn();
  Json::Value reply;
  EXPECT_EQ(Run(Load("WG2", "net"), reply), WRITER_E_BAD_DATA);
  const std::vector<testkit::PmTicket> tickets = server_.Catalogue().Tickets();
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_TRUE(tickets[0].finished);
  // A finished download leaves its byte count here; a failed analysis leaves the code that Run
  // returned.
  EXPECT_EQ(tickets[0].result, WRITER_E_BAD_DATA);
}

TEST_F(WifiServerProgramTest, AProgramTheServerRefusesIsNotLoaded) {
  LogIn();
  Json::Value reply;
  EXPECT_EQ(Run(Load("NOPE", "net"), reply), 0);
  const std::vector<std::string> errors = Errors();
  // Only the last error is compared, as others may come before it; back() on an empty list would
  // be undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "获取程序数据失败!");
  EXPECT_EQ(executor_->Execute(1, Command("writer.download"), reply), 0);
}

}  // namespace

}  // namespace velmora::wifitest
