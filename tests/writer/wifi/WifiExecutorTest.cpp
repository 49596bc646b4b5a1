// The wireless executor and its commands, made on the simulated writer as the library's table
// makes it and run as a queue runs them (check, then command).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WifiTestKit.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "testkit/ProcessThreads.h"
#include "testkit/TestFolder.h"
#include "testkit/WaitUntil.h"
#include "writer/CppSQLite3.h"
#include "writer/WriteLogStore.h"
#include "writersim/SimWifiWriter.h"

namespace velmora::wifitest {

namespace {

using wifi::CWifiExecutor;
using writersim::SIM_WIFI_FAULT;
using writersim::SIM_WIFI_SETTINGS;
using writersim::WifiFault;

// The fault on the request after skip of them have passed; an error answer carries code 7.
SIM_WIFI_FAULT FaultAfter(WifiFault kind, const char* request, uint32_t skip = 0) {
  SIM_WIFI_FAULT fault;
  fault.kind = kind;
  fault.request = request;
  fault.skip = skip;
  // Tests match this 7 in the error text "烧录器错误码:7", so the two change together. With skip 1 on
  // "data", the first data request passes and the second one fails.
  fault.value = 7;
  return fault;
}

// The last row of the write log as its JSON; null when there is none.
Json::Value LastWriteLogRow() {
  // Reads the database file over a connection of its own, so a row counts only once it is in the
  // file; the highest logid is taken as the newest.
  CppSQLite3DB log;
  log.Open(CWriteLogStore::FilePath().c_str());
  CppSQLite3Query last = log.ExecQuery("select logdata from log_table order by logid desc limit 1;");
  Json::Value row;
  if (!last.Eof()) {
    // A function that returns a value cannot use ASSERT, so a row that is no JSON is recorded as a
    // failure and the caller still goes on.
    EXPECT_TRUE(ParseJsonText(last.FieldValue(0), row));
  }
  return row;
}

// The channel is a module such as "dev2", a comma list of modules for chip.write, or a name such
// as "writer" or "program".
Json::Value Channel(const char* command, const char* channel) {
  Json::Value request = Command(command);
  request["channel"] = channel;
  return request;
}

class WifiCommandTest : public WifiExecutorTest {
 protected:
  // Starts from the present settings and writes them back whole, so what change leaves alone keeps
  // its value. Settings the handshake reports reach an executor only if they are changed before it
  // is made.
  void Configure(const std::function<void(SIM_WIFI_SETTINGS&)>& change) {
    SIM_WIFI_SETTINGS settings = Sim().Settings();
    change(settings);
    Sim().Configure(settings);
  }

  // A local program of that size loaded with the count.
  void LoadLocal(size_t size, int writeNum = 1) {
    // The file holds Pattern(size), so a test can compare what arrived with the same call. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    Json::Value load = Command("program.load");
    load["program_id"] = WriteProgram("module.bin", Pattern(size));
    load["write_num"] = writeNum;
    ASSERT_EQ(Run(load), 1);
  }

  // The version is used as a folder name as it stands, which is why firm.update has to refuse a
  // version with path parts in it.
  std::filesystem::path FirmwareFile(const char* version) {
    return station_.Home() / "wifi" / "firmdata" / version / "firmcode.bin";
  }
  void AddFirmware(const char* version, const Bytes& image) {
    std::filesystem::create_directories(FirmwareFile(version).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // image is complete before any update opens it.
    std::ofstream(FirmwareFile(version), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }

  // Returns as soon as the whole file equals the text. Expecting false costs the full time, hence
  // 150 ms for those calls and 5 seconds where the text must come.
  bool ObdFileHolds(const std::string& text, std::chrono::milliseconds within) {
    return testkit::WaitUntil(
        [&] { return testkit::ReadTextFile(station_.Home() / "_obddata" / "obd.bin") == text; }, within);
  }
};

TEST_F(WifiCommandTest, AWriterThatNeverAnswersTheHandshakeIsNotOpened) {
  // Cleared first, so that the E_INVALIDARG below must come from the refused calls and not from
  // something earlier.
  SetLastError(0);
  EXPECT_EQ(CWifiExecutor::Create(nullptr, device_), nullptr);
  EXPECT_EQ(CWifiExecutor::Create(&queue_, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // Three ways for a handshake to fail: no answer, an error answer, and text that is no JSON. A
  // silent writer is waited for until the timeout, so short ones are passed.
  for (const WifiFault fault : {WifiFault::kSilent, WifiFault::kErrcode, WifiFault::kNotJson}) {
    Sim().InjectFault(FaultAfter(fault, "shakehand"));
    EXPECT_EQ(CWifiExecutor::Create(&queue_, device_, kShortWaitTimeouts), nullptr);
  }
  // The same device serves again after three refusals and no fault is taken back in between: a
  // failed Create must leave the device open, and each fault is spent on one handshake.
  std::unique_ptr<CProtocolExecutor> again(CWifiExecutor::Create(&queue_, device_, kShortWaitTimeouts));
  EXPECT_NE(again, nullptr) << "the device stayed open";
}

TEST_F(WifiCommandTest, GetInfoNamesTheWriterForServerRequests) {
  // The fixture's executor shook hands under the default settings. It goes first, then the
  // settings change, then a new one is made on the same device, so its handshake carries the new
  // values.
  owned_.reset();
  Configure([](SIM_WIFI_SETTINGS& s) {
    s.fwver = "1.2";
    s.devtype = 2;
    s.writerid = "WL-0042";
  });
  owned_.reset(CreateQuickWifiExecutor(&queue_, device_));
  // executor_ only points into owned_; after the reset above it must not be used until it is set
  // here.
  executor_ = dynamic_cast<CWifiExecutor*>(owned_.get());
  ASSERT_NE(executor_, nullptr);
  EXECUTOR_INFO info;
  executor_->GetInfo(info);
  // Joined from the handshake's fwver and devtype: "1.2" and 2 give "1.2,2". The device type also
  // picks the "BLE" that follows the writer id in "_name" below.
  EXPECT_EQ(info.firmwareVersion, "1.2,2");
  EXPECT_EQ(info.protocolName, "wifi.V0");
  EXPECT_EQ(info.writerId, "WL-0042");
  EXPECT_EQ(info.dataCatalog, "wifi");
  EXPECT_EQ(info.toolVersion, "0");
  EXPECT_EQ(info.writerNumber, 3u);
  Json::Value reply;
  ASSERT_EQ(Run(Command("query.devinfo"), reply), 1);
  EXPECT_EQ(reply["_name"].asString(), "WL-0042(BLE)");
  EXPECT_EQ(reply["_maxChipNum"].asInt(), 4);
  EXPECT_EQ(reply["_canBreakRW"].asInt(), 1);
  EXPECT_EQ(reply["_number"].asInt(), 3);
  EXPECT_EQ(reply["_catalog"].asString(), "wifi");
  EXPECT_EQ(reply["固件版本"].asString(), "1.2");
  EXPECT_EQ(reply["固件类型"].asString(), "BLE");
  EXPECT_EQ(reply["烧录器ID"].asString(), "WL-0042");
  EXPECT_EQ(reply["_dataAlign"].asInt(), 1);
}

TEST_F(WifiCommandTest, CommandTableAnswersWhatItKnows) {
  // A 0 covers different cases: LockOBDData runs without being announced, chip.erase is unknown,
  // and Chip.Write differs from a known command only in its capitals, so names are matched by
  // case.
  const struct {
    const char* command;
    int supported;
  } rows[] = {{"writer.download", 1}, {"program.load", 1},     {"query.devinfo", 1}, {"firm.update", 1},
              {"buffer.read", 1},     {"chip.write", 1},       {"dev.attr", 1},      {"ReportWriteState", 1},
              {"NextDifference", 1},  {"SaveBufferToFile", 1}, {"UploadLog", 1},     {"LockOBDData", 0},
              {"chip.erase", 0},      {"Chip.Write", 0}};
  for (const auto& row : rows) EXPECT_EQ(executor_->IsSupported(row.command), row.supported) << row.command;
  SetLastError(0);
  Json::Value reply;
  // A first argument of 1 asks for the check alone, 0 for the command itself. A request with no
  // command name is a bad argument and answers 0, while a name the table lacks has its own error
  // in both passes.
  EXPECT_EQ(executor_->Execute(1, Json::Value(Json::objectValue), reply), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_EQ(executor_->Execute(1, Command("chip.erase"), reply), WRITER_E_UNSUPPORTED);
  EXPECT_EQ(executor_->Execute(0, Command("chip.erase"), reply), WRITER_E_UNSUPPORTED);
  Json::Value lock = Command("LockOBDData");
  lock["lockRead"] = 0;
  EXPECT_EQ(Run(lock), 1) << "runs although it is not announced";

  // What the library frame does when the writer goes.
  executor_->SetCancel();
  // Executor and protocol are cancelled separately. From then on check and run alike answer
  // WRITER_E_NOT_OPEN, even for a command the table supports.
  executor_->Protocol().SetCancel();
  EXPECT_EQ(executor_->Execute(1, Command("query.devinfo"), reply), WRITER_E_NOT_OPEN);
  EXPECT_EQ(executor_->Execute(0, Command("query.devinfo"), reply), WRITER_E_NOT_OPEN);
}

// The order matters: once query.devinfo has run, the reader is on, so the update has to come
// first. It leaves the reader off even when it fails for want of an image.
TEST_F(WifiCommandTest, AnyFirstCommandButAFirmwareUpdateStartsTheReader) {
  Json::Value update = Command("firm.update");
  update["firmver"] = "9.9";
  EXPECT_EQ(Run(update), 0) << "no such image";
  EXPECT_FALSE(executor_->Protocol().IsReaderRunning());
  EXPECT_EQ(Run(Command("query.devinfo")), 1);
  EXPECT_TRUE(executor_->Protocol().IsReaderRunning());
}

TEST_F(WifiCommandTest, AFirmwareUpdateSendsTheImageAndEveryLaterCommandIsRefused) {
  // At 700 bytes the image is longer than the 255 one frame can carry, so comparing it whole also
  // shows a piece that was lost on the way.
  const Bytes image = Pattern(700, 3);
  AddFirmware("2.0.1", image);
  Json::Value update = Command("firm.update");
  update["firmver"] = "2.0.1";
  ASSERT_EQ(Run(update), 1);
  EXPECT_EQ(Sim().Firmware(), image);
  EXPECT_FALSE(executor_->Protocol().IsReaderRunning()) << "the update ran without the reader";
  EXPECT_STREQ(executor_->Protocol().GetFirmwareVersionText(), "2.0.1");
  EXPECT_EQ(Messages().back(), "更新固件程序完成，请对烧录器重新上电!");
  // Counted after the update and again after the refusals: equal numbers mean that the eight
  // refused calls sent the writer nothing.
  const size_t sent = Sim().Messages().size();
  for (const char* command : {"query.devinfo", "chip.write", "NextDifference", "firm.update"}) {
    Json::Value reply;
    EXPECT_EQ(executor_->Execute(1, Command(command), reply), WRITER_E_FIRMWARE_UPDATED) << command;
    EXPECT_EQ(executor_->Execute(0, Command(command), reply), WRITER_E_FIRMWARE_UPDATED) << command;
  }
  EXPECT_EQ(Sim().Messages().size(), sent);
}

TEST_F(WifiCommandTest, FirmwareUpdateAnswersWhatTheUpdateDid) {
  Json::Value update = Command("firm.update");
  update["firmver"] = "3.0";
  // A missing image answers 0 with an error text that names the path. The file is tried before the
  // writer is asked for anything, so the handshake stays the only message.
  EXPECT_EQ(Run(update), 0) << "no image: no success";
  const std::string path = FirmwareFile("3.0").string();
  EXPECT_EQ(Errors(), std::vector<std::string>{"更新固件程序数据发生错误!, 打开固件程序'" + path + "'失败!"});
  EXPECT_TRUE(Sim().Messages().size() == 1u) << "only the handshake was ever sent";

  AddFirmware("3.0", Pattern(100));
  // With an image in place the update gets as far as the "download" request, and the writer's
  // error answer gives WRITER_E_FAILED instead of 0. Only an update that succeeded shuts out later
  // commands.
  Sim().InjectFault(FaultAfter(WifiFault::kErrcode, "download"));
  EXPECT_EQ(Run(update), WRITER_E_FAILED);
  EXPECT_EQ(Run(Command("query.devinfo")), 1) << "a failed update refuses nothing later";
}

TEST_F(WifiCommandTest, AFirmwareVersionThatIsNoPlainFolderNameIsRefusedBeforeAnythingIsRead) {
  AddFirmware("1.0", Pattern(10));
  const size_t sent = Sim().Messages().size();
  // Empty, dot names, both kinds of slash, a trailing blank and letters outside ASCII: each is
  // refused in the check, although version 1.0 itself has an image.
  for (const char* version : {"", ".", "..", "../1.0", "1.0/..", "a\\b", "1.0 ", "版本"}) {
    SCOPED_TRACE(version);
    Json::Value update = Command("firm.update");
    update["firmver"] = version;
    Json::Value reply;
    SetLastError(0);
    EXPECT_EQ(executor_->Execute(1, update, reply), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  }
  Json::Value reply;
  EXPECT_EQ(executor_->Execute(1, Command("firm.update"), reply), 0) << "no version at all";
  EXPECT_EQ(Sim().Messages().size(), sent);
  // A missing image also answers 0 but leaves an error text, so the empty list tells this refusal
  // apart from a search that found no file.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(WifiCommandTest, DevAttrGetsAndSetsItemsOfTheWriterAndItsModules) {
  // The method is matched without regard to case: "Set", "GET" and "get" all work. A set takes
  // name:value pairs parted by semicolons and drops the blank before a value, so "mode: fast"
  // stores "fast"; a get takes names alone.
  Json::Value set = Channel("dev.attr", "dev2");
  set["method"] = "Set";
  set["data"] = "volt:3.3;mode: fast";
  ASSERT_EQ(Run(set), 1);
  EXPECT_EQ(Sim().Items("dev2"), (std::map<std::string, std::string>{{"mode", "fast"}, {"volt", "3.3"}}));
  Json::Value get = Channel("dev.attr", "dev2");
  get["method"] = "GET";
  get["data"] = "volt;mode";
  Json::Value reply;
  ASSERT_EQ(Run(get, reply), 1);
  EXPECT_EQ(reply["result"]["volt"].asString(), "3.3");

  // Channel and data are still good here, so the method alone causes the refusal.
  get["method"] = "put";
  EXPECT_EQ(executor_->Execute(1, get, reply), 0);
  Json::Value unknown = Channel("dev.attr", "nowhere");
  unknown["method"] = "get";
  unknown["data"] = "a";
  EXPECT_EQ(executor_->Execute(1, unknown, reply), 0);
  // "program" is a channel name the check knows, unlike "nowhere", so this request fails only when
  // it is run, and then with an error text.
  Json::Value program = Channel("dev.attr", "program");
  program["method"] = "get";
  program["data"] = "a";
  EXPECT_EQ(Run(program), 0) << "passes the check, fails the run";
  EXPECT_EQ(Errors(), std::vector<std::string>{"查询失败!, 参数或操作错误"});
}

TEST_F(WifiCommandTest, ChipWriteBurnsTheChosenModulesAndAnswersTheirResults) {
  // One result for each module, in module order: module 2 fails with 3, the others succeed.
  Configure([](SIM_WIFI_SETTINGS& s) { s.results = {"0", "3", "0", "0"}; });
  LoadLocal(500);
  ASSERT_EQ(Run(Command("writer.download")), 1);
  Json::Value reply;
  ASSERT_EQ(Run(Channel("chip.write", "dev2,dev4"), reply), 1);
  // "devlist" has one digit for each module, module 1 first, so dev2 and dev4 give "0101".
  // "reslist" holds the chosen modules only: the results of modules 2 and 4 are "3,0".
  EXPECT_EQ(Sim().Messages().back()["devlist"].asString(), "0101");
  EXPECT_EQ(reply["reslist"].asString(), "3,0");
  EXPECT_EQ(Messages().back(), "发送烧录命令成功, 烧录结果: 0001!") << "module 4 alone was written";

  // Without a channel all four modules are chosen.
  ASSERT_EQ(Run(Command("chip.write"), reply), 1);
  EXPECT_EQ(Sim().Messages().back()["devlist"].asString(), "1111");
  EXPECT_EQ(reply["reslist"].asString(), "0,3,0,0");

  const size_t sent = Sim().Messages().size();
  // No module, or a name of no channel of this writer (which is never module 1): nothing is written.
  for (const char* channel : {"writer", "dev5", "dev0", "dev", "dev1,dev9"}) {
    // One unknown name spoils the whole list: "dev1,dev9" does not write module 1 either.
    EXPECT_EQ(Run(Channel("chip.write", channel)), WRITER_E_BAD_PARAM) << channel;
    EXPECT_EQ(Errors().back(), "请指定烧录模块!, 参数或操作错误");
  }
  EXPECT_EQ(Sim().Messages().size(), sent);
  // An error answer to "burn" fails the command as a whole, whereas the module result 3 above left
  // the command itself at 1.
  Sim().InjectFault(FaultAfter(WifiFault::kErrcode, "burn"));
  EXPECT_EQ(Run(Command("chip.write")), WRITER_E_FAILED);
  EXPECT_EQ(Errors().back(), "发送烧录命令发生错误!, 烧录器错误码:7");
}

// A module the writer's "reslist" gives no number for was not written: a failure in "reslist",
// outside the written mask, and in the write log the host keeps from "reslist".
TEST_F(WifiCommandTest, ModuleWithoutAResultIsAFailedWrite) {
  // results is what the simulated writer reports, reslist what the command answers, and written
  // the hexadecimal mask in its message.
  struct Row {
    const char* name;
    std::vector<std::string> results;
    // 4294967295, the largest 32-bit number, stands for a place without a readable number. Blanks
    // around a number do no harm: " 0x0A " is read as 10, which is still a failure of that module.
    const char* reslist;
    // Module 1 is the highest of four bits: 8, 4, 2, 1 for modules 1 to 4. In "empty places"
    // modules 1 and 4 have a 0, so the mask is 8 + 1 = 9.
    const char* written;
  };
  // One download serves all rows, since they change only the results the writer reports.
  LoadLocal(500);
  ASSERT_EQ(Run(Command("writer.download")), 1);
  for (const Row& row : {
           Row{"fewer results", {"0", "0"}, "0,0,4294967295,4294967295", "000C"},
           Row{"empty places", {"0", "", " ", "0"}, "0,4294967295,4294967295,0", "0009"},
           Row{"no number", {"0", "ok", "0", "0"}, "0,4294967295,0,0", "000B"},
           // Regression: a number's beginning read as the number, 0 (written).
           Row{"no hexadecimal digits", {"0x", "0", "0", "0"}, "4294967295,0,0,0", "0007"},
           Row{"more than a number", {"0", "0junk", "0x1g", " 0x0A "}, "0,4294967295,4294967295,10", "0008"},
           Row{"none at all", {""}, "4294967295,4294967295,4294967295,4294967295", "0000"},
       }) {
    SCOPED_TRACE(row.name);
    Configure([&](SIM_WIFI_SETTINGS& s) { s.results = row.results; });
    Json::Value reply;
    // The command answers 1 even when no module was written; a caller learns of failed modules
    // from "reslist" alone.
    ASSERT_EQ(Run(Command("chip.write"), reply), 1);
    EXPECT_EQ(reply["reslist"].asString(), row.reslist);
    EXPECT_EQ(Messages().back(), FormatText("发送烧录命令成功, 烧录结果: %s!", row.written));
  }

  // The host logs each module with its "reslist" number: a missing result is no success there.
  Json::Value reply;
  // A single result leaves modules 2 to 4 without one, so "reslist" still has four places, three
  // of them 4294967295.
  Configure([](SIM_WIFI_SETTINGS& s) { s.results = {"0"}; });
  ASSERT_EQ(Run(Command("chip.write"), reply), 1);
  std::vector<std::string> codes;
  SplitString(reply["reslist"].asString().c_str(), ',', codes);
  ASSERT_EQ(codes.size(), 4u);
  Json::Value report = Command("ReportWriteState");
  report["facid"] = "F1";
  // The report counts its fields from rescode1 while the vector starts at 0. The codes are passed
  // on as the text "reslist" held.
  for (size_t module = 0; module < codes.size(); ++module)
    report[FormatText("rescode%zu", module + 1)] = codes[module];
  ASSERT_EQ(Run(report), 1);
  const Json::Value row = LastWriteLogRow();
  for (int module = 0; module < wifi::kModuleCount; ++module) {
    SCOPED_TRACE(module);
    // Only zero or not zero is compared, so the test does not depend on how the log keeps the
    // large number.
    EXPECT_EQ(row["data"][module]["errcode"].asInt() == 0, module == 0);
  }
}

TEST_F(WifiCommandTest, BufferReadBringsAModulesMemoryIntoItsBuffer) {
  // The memory is larger than the 500-byte program, so a read that stopped at the program's end
  // would come up short of the 600 expected below.
  Configure([](SIM_WIFI_SETTINGS& s) { s.romsize = 600; });
  LoadLocal(500);
  ASSERT_EQ(Run(Command("writer.download")), 1);
  ASSERT_EQ(Run(Channel("chip.write", "dev1")), 1);
  Json::Value read = Channel("buffer.read", "dev1");
  // Asks for the bytes in the reply as hexadecimal text, besides the buffer they are put in.
  read["retdata"] = 1;
  Json::Value reply;
  ASSERT_EQ(Run(read, reply), 1);
  EXPECT_EQ(reply["bufferid"].asInt(), 2);
  const Bytes module = Sim().Module(1);
  EXPECT_EQ(reply["data"].asString(), BytesToHexString(module.data(), module.size()));
  Bytes viewed(module.size());
  // Buffer 2 belongs to dev1 and buffer 1 to the writer. The view has to give the same bytes as
  // the reply's text did.
  EXPECT_EQ(executor_->ReadMemory(2, 0, viewed.data(), static_cast<uint32_t>(viewed.size())), 600);
  EXPECT_EQ(viewed, module);

  Json::Value writer = Channel("buffer.read", "writer");
  ASSERT_EQ(Run(writer, reply), 1);
  EXPECT_EQ(reply["bufferid"].asInt(), 1);
  // 599 is the last address of the 600 bytes, so a set state there shows that the read reached the
  // end.
  EXPECT_EQ(executor_->GetAddressState(1, 599), 1);

  const size_t sent = Sim().Messages().size();
  // These names are known but cannot be read from, which answers 0; the unknown names further down
  // get WRITER_E_BAD_PARAM.
  for (const char* channel : {"program", "file"}) {
    EXPECT_EQ(executor_->Execute(1, Channel("buffer.read", channel), reply), 0) << channel;
    EXPECT_EQ(executor_->Execute(0, Channel("buffer.read", channel), reply), 0) << channel;
  }
  // Names of no channel of this writer are a bad argument, never module 1.
  for (const char* channel : {"nowhere", "dev5", "dev0", "dev", "chip9"}) {
    // A fresh reply for each name, so an error text left by the one before cannot pass for this
    // one's.
    Json::Value refused;
    EXPECT_EQ(executor_->Execute(1, Channel("buffer.read", channel), refused), WRITER_E_BAD_PARAM) << channel;
    EXPECT_EQ(refused["errorMsg"].asString(), "参数或操作错误") << channel;
    EXPECT_EQ(executor_->Execute(0, Channel("buffer.read", channel), reply), WRITER_E_BAD_PARAM) << channel;
  }
  EXPECT_EQ(Sim().Messages().size(), sent);
  Sim().InjectFault(FaultAfter(WifiFault::kErrcode, "upload"));
  EXPECT_EQ(Run(Channel("buffer.read", "dev3")), WRITER_E_FAILED);
  EXPECT_EQ(Errors().back(), "读芯片数据发生错误!, 烧录器错误码:7");
}

TEST_F(WifiCommandTest, ALocalDownloadAnswersTheStationsMacRange) {
  // Three writes take three addresses, the base included: the end is the base plus 2, so ...000000
  // to ...000002.
  LoadLocal(400, 3);
  Json::Value reply;
  ASSERT_EQ(Run(Command("writer.download"), reply), 1);
  EXPECT_EQ(Sim().Program(), Pattern(400));
  EXPECT_EQ(reply["mac_begin"].asString(), "020000000000");
  EXPECT_EQ(reply["mac_end"].asString(), "020000000002");
  EXPECT_EQ(reply["write_num"].asInt(), 3);
  const Json::Value view = ProgramView();
  EXPECT_EQ(view["1 烧录信息"]["0 烧录次数"].asString(), "3");
  EXPECT_EQ(view["1 烧录信息"]["1 MAC开始"].asString(), "02-00-00-00-00-00");
  EXPECT_EQ(view["1 烧录信息"]["2 MAC结束"].asString(), "02-00-00-00-00-02");

  // The setting is read at each download, with no new executor needed. Adding 2 to 0A1B2C3D4EFF
  // carries into the next byte and gives 0A1B2C3D4F01; small letters come back as capitals.
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "Wifi", "MacBase", "0a1b2c3d4eFF"));
  ASSERT_EQ(Run(Command("writer.download"), reply), 1);
  EXPECT_EQ(reply["mac_begin"].asString(), "0A1B2C3D4EFF");
  EXPECT_EQ(reply["mac_end"].asString(), "0A1B2C3D4F01");
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "Wifi", "MacBase", "not a mac"));
  ASSERT_EQ(Run(Command("writer.download"), reply), 1);
  EXPECT_EQ(reply["mac_begin"].asString(), "020000000000") << "an unreadable setting gives the default";
  // A null value removes the key, so the setting does not outlast this test.
  ASSERT_TRUE(WriteProfileSettingString("Portavix", "Wifi", "MacBase", nullptr));
}

TEST_F(WifiCommandTest, AFailedLocalDownloadStillSetsTheMacRangeButAnswersNone) {
  LoadLocal(600, 2);
  // The second data request fails, so the download breaks off after part of the program has gone
  // over.
  Sim().InjectFault(FaultAfter(WifiFault::kErrcode, "data", 1));
  Json::Value reply;
  EXPECT_EQ(Run(Command("writer.download"), reply), WRITER_E_FAILED);
  EXPECT_FALSE(reply.isMember("mac_begin"));
  // The context holds the range for two writes although the transfer failed; the reply is the only
  // place that leaves it out.
  EXPECT_STREQ(executor_->Context().macBegin, "020000000000");
  EXPECT_STREQ(executor_->Context().macEnd, "020000000001");
  EXPECT_EQ(Errors().back(), "下载程序发生错误!, 烧录器错误码:7");

  Json::Value check;
  // The failed download keeps the program loaded, so the check passes again; only clearing the
  // program makes it refuse.
  EXPECT_EQ(executor_->Execute(1, Command("writer.download"), check), 1);
  executor_->ClearProgram();
  EXPECT_EQ(executor_->Execute(1, Command("writer.download"), check), 0) << "nothing loaded";
}

TEST_F(WifiCommandTest, HoldsOfTheObdFileNestAndAnyThreadOfTheWriterReleasesThem) {
  std::filesystem::create_directory(station_.Home() / "_obddata");
  Json::Value hold = Command("LockOBDData");
  hold["lockRead"] = 1;
  Json::Value release = Command("LockOBDData");
  release["lockRead"] = 0;
  Json::Value reply;
  ASSERT_EQ(Run(hold, reply), 1);
  EXPECT_EQ(reply["obdfile"].asString(), (station_.Home() / "_obddata" / "obd.bin").string());
  ASSERT_EQ(Run(hold), 1);
  // Sent once, under two holds. The same bytes must wait through both releases and then appear, so
  // a hold delays the data and does not drop it.
  Sim().SendUnsolicited(3, {'o', 'b', 'd'});
  EXPECT_FALSE(ObdFileHolds("obd", std::chrono::milliseconds(150))) << "nothing appended while held";
  ASSERT_EQ(Run(release), 1);
  EXPECT_FALSE(ObdFileHolds("obd", std::chrono::milliseconds(150))) << "one level is left";
  // The second half comes from another thread, as a synchronous and an asynchronous request do.
  std::thread other([&] { EXPECT_EQ(Run(release), 1); });
  // Joined before the file is looked at, so the last hold is surely gone by then.
  other.join();
  EXPECT_TRUE(ObdFileHolds("obd", std::chrono::seconds(5)));
  EXPECT_EQ(Run(release), 1) << "a release without a hold changes nothing";
}

TEST_F(WifiCommandTest, ReportWriteStateLogsTheModulesAndCutsLongIds) {
  LoadLocal(100);
  Json::Value report = Command("ReportWriteState");
  report["facid"] = "LINE-3";
  // A result code may come as a number or as text; "5" is logged as 5.
  report["rescode1"] = 0;
  report["rescode2"] = "5";
  report["macaddr1"] = std::string(50, 'M');
  report["macaddr2"] = "00-1A";
  ASSERT_EQ(Run(report), 1);
  const Json::Value row = LastWriteLogRow();
  EXPECT_EQ(row["facid"].asString(), "LINE-3");
  EXPECT_EQ(row["bname"].asString(), "");
  EXPECT_EQ(row["chksum"].asString(), "0");
  // Writer id and version come from the handshake, not from the report: "1.0.3" and device type 1
  // give "1.0.3,1".
  EXPECT_EQ(row["wrid"].asString(), "WLW000000001");
  EXPECT_EQ(row["fwver"].asString(), "1.0.3,1");
  // Fifty characters go in and 39 are kept: an id that is too long is shortened and the report
  // still succeeds.
  EXPECT_EQ(row["data"][0]["chipid"].asString(), std::string(39, 'M'));
  EXPECT_EQ(row["data"][0]["chipnum"].asInt(), 1);
  EXPECT_EQ(row["data"][1]["errcode"].asInt(), 5);
  EXPECT_EQ(row["data"][1]["chipid"].asString(), "00-1A");
  // Module 4 has a row although the report says nothing of it; chipnum counts from 1 while the
  // array starts at 0.
  EXPECT_EQ(row["data"][3]["chipnum"].asInt(), 4);
}

// Regression: a write log that could not take the row was answered as logged.
TEST_F(WifiCommandTest, ReportWriteStateThatCannotBeLoggedFails) {
  ASSERT_EQ(Run(Command("query.devinfo")), 1);
  // One row is logged normally first, so the failure below comes from writing the row and not from
  // opening the store.
  ASSERT_EQ(AddWriteLog(WRITE_LOG_RECORD()), 1) << "the store is open";
  CppSQLite3DB log;
  log.Open(CWriteLogStore::FilePath().c_str());
  // With the table under another name, the store's next insert finds none.
  log.ExecDML("alter table log_table rename to log_held;");
  // The result is kept and the table gets its name back before anything is expected, so the log is
  // whole again even if the test fails.
  const int result = Run(Command("ReportWriteState"));
  log.ExecDML("alter table log_held rename to log_table;");
  EXPECT_EQ(result, WRITER_E_FAILED);
  EXPECT_EQ(Errors().back(), "保存烧录记录失败!, 操作失败");
}

// The writer manager in this process, for what needs the library frame around the executor.
class WifiRemovalTest : public WifiHostTest {
 protected:
  void SetUp() override {
    // Counted before the base class sets up the host, so the threads the host starts are not part
    // of the number to return to.
    threadsBefore_ = testkit::ThreadsBefore();
    WifiHostTest::SetUp();
  }

  size_t threadsBefore_ = 0;
};

TEST_F(WifiRemovalTest, AWriterRemovedDuringADownloadCancelsItAndRefusesTheNext) {
  Json::Value load = Command("program.load");
  // The program needs more than five data requests' worth of frames; four requests pass and the
  // writer goes at the fifth, in the middle of the transfer.
  load["program_id"] = WriteProgram("big.bin", Pattern(3000));
  ASSERT_EQ(Run(load).code, 1);
  Sim().InjectFault(FaultAfter(WifiFault::kUnplug, "data", 4));
  const testhost::HOST_REPLY download = Run(Command("writer.download"));
  // The removal reaches the caller as a cancelled operation with its usual text, not as a read or
  // write error.
  EXPECT_EQ(download.code, WRITER_E_CANCELLED);
  EXPECT_EQ(download.json["errorMsg"].asString(), "用户已取消操作");
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_MESSAGE).back(), "操作已取消");
  // The library routes nothing more to a removed writer; its executor would answer -40.
  EXPECT_EQ(Run(Command("query.devinfo")).code, WRITER_E_NO_TARGET);
}

TEST_F(WifiRemovalTest, AWriterRemovedWhileItsObdFileIsHeldLeavesNoThreadBehind) {
  Json::Value hold = Command("LockOBDData");
  hold["lockRead"] = 1;
  // This request is answered later, so its result is awaited next; otherwise the unplugging could
  // come before the file is held.
  ASSERT_EQ(Run(hold, true).code, 1);
  ASSERT_TRUE(host_.WaitForResultsOf("LockOBDData", 1));
  // The reader waits while the file is held, so the exchange can only end by the removal.
  Sim().InjectFault(FaultAfter(WifiFault::kUnplug, "get"));
  Json::Value get = Channel("dev.attr", "writer");
  get["method"] = "get";
  get["data"] = "volt";
  EXPECT_EQ(Run(get).code, WRITER_E_CANCELLED);
  // A local copy, because the lambda captures it by value and a member could only be reached
  // through this.
  const uint32_t id = id_;
  ASSERT_TRUE(
      host_.WaitForEvent([id](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, id, DEVICE_REMOVED); }));
  // The hold is never released. Once the removal has been reported the host is let go, and only
  // then can the thread count fall back to where it started.
  host_.Release();
  EXPECT_TRUE(testkit::ThreadsBackTo(threadsBefore_));
}

}  // namespace

}  // namespace velmora::wifitest
