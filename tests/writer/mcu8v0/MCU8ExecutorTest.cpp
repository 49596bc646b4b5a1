// The version 0 executor's making, command table, device check, identity and device commands,
// against simulated writers on virtual HID devices and pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Mcu8V0TestKit.h"
#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/Mcu8Frame.h"
#include "platform/errors.h"
#include "testkit/FakeQueue.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/WaitUntil.h"
#include "writer/WriterDataAccess.h"

namespace velmora {

namespace mcu8v0test {

namespace {

using testkit::SimTransport;
using writersim::SIM_FAULT;
using writersim::SimFault;

// Every command of the executor's table and of the base, and what IsSupported says of it.
struct SUPPORT_ROW {
  const char* name;
  int supported;
};

// The last two rows show that an unknown name answers 0 and that names are matched with their
// case: "Program.Load" is not "program.load". Three tests loop over this table, so a new row is
// also tried on a removed writer and on one whose firmware was just updated.
constexpr SUPPORT_ROW kSupportRows[] = {
    {"program.load", 1},   {"writer.download", 1}, {"chip.write", 1},      {"query.devinfo", 1},
    {"firm.update", 1},    {"buffer.read", 1},     {"chip.checkempty", 1}, {"chip.verify", 1},
    {"dev.attr", 1},       {"dev.sendcmd", 1},     {"NextDifference", 1},  {"SaveBufferToFile", 1},
    {"UploadLog", 1},      {"GenerateVLNFile", 0}, {"write.watch", 1},     {"EditUserConfig", 1},
    {"EditCodeOption", 1}, {"EditRollCode", 1},    {"chip.erase", 0},      {"Program.Load", 0},
};

class ExecutorOnTransportTest : public Mcu8V0Test, public testing::WithParamInterface<SimTransport> {};

// OpenWriter's second argument, 1, is the writer type: it comes back as the protocol's Model() and
// as the type name in the device information.
TEST_P(ExecutorOnTransportTest, HandshakeIdentifiesSendsTheHostNumberAndReadsTheFirmware) {
  ASSERT_TRUE(OpenWriter(GetParam(), 1));
  const std::vector<std::vector<uint8_t>> requests = Sim().Requests();
  ASSERT_GE(requests.size(), 3u);
  // Only the last three requests count, so whatever was sent before the handshake is ignored. The
  // size assertion above must stay, or the iterator could start before the beginning.
  const std::vector<std::vector<uint8_t>> handshake(requests.end() - 3, requests.end());
  EXPECT_EQ(CommandsOf(handshake), (std::vector<uint8_t>{0x02, 0x01, 0x05}));
  // The third and fourth bytes, 0x0007, match the frame's seven bytes, and the last byte is the
  // XOR of the six before it: A5^02^00^07 = A0, A0^22 = 82, 82^33 = B1.
  EXPECT_EQ(handshake[0], (std::vector<uint8_t>{0xA5, 0x02, 0x00, 0x07, 0x22, 0x33, 0xB1}));
  EXPECT_EQ(Sim().HostNumber(), CWriterDataAccess::Instance().GetHostNumber());
  // The version sits in bytes 4 and 5, high byte first. The shift binds tighter than the OR, so no
  // parentheses are needed. The firmware update test reads the same two bytes and expects a
  // version there.
  EXPECT_EQ(handshake[2][4] << 8 | handshake[2][5], 0) << "no version announced";
  EXPECT_EQ(Executor().Protocol().Model(), 1);
  EXPECT_EQ(Executor().Protocol().FirmwareVersion(), 0x0414);
  EXPECT_EQ(Executor().Protocol().GetChipCount(), 1);

  EXPECT_EQ(Run("query.devinfo").json["固件类型"].asString(), "Quorvel");
}

INSTANTIATE_TEST_SUITE_P(Transports, ExecutorOnTransportTest,
                         testing::Values(SimTransport::kHid, SimTransport::kSerial),
                         [](const testing::TestParamInfo<SimTransport>& info) {
                           return testkit::TransportName(info.param);
                         });

TEST(ExecutorCreateTest, FailedStepLeavesNoExecutorAndTheDeviceOpen) {
  testkit::CSimStation station;
  const size_t index = station.AddWriter(SimTransport::kHid);
  IDeviceObj* device = station.OpenDevice(index);
  ASSERT_NE(device, nullptr);
  CFakeWriterManager owner;
  CFakeQueue queue(&owner);
  // The error code is cleared first, so that a value left by an earlier call cannot satisfy the
  // check two lines down.
  SetLastError(0);
  EXPECT_EQ(CMCU8Executor::Create(nullptr, device), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));

  // The steps are the handshake's commands in sending order. Each pass silences one of them, so
  // Create gets one step further before it has to give up and return null. All passes share one
  // device, which a failed Create must leave usable.
  for (const uint8_t step : {0x02, 0x01, 0x05}) {
    SCOPED_TRACE(static_cast<int>(step));
    SIM_FAULT silent;
    silent.kind = SimFault::kNoReply;
    silent.command = step;
    station.Writer(index).InjectFault(silent);
    EXPECT_EQ(CMCU8Executor::Create(&queue, device, ShortTimeouts()), nullptr);
  }
  // The device is still open: the next handshake over it succeeds.
  CProtocolExecutor* executor = CMCU8Executor::Create(&queue, device, ShortTimeouts());
  ASSERT_NE(executor, nullptr);
  // The caller owns what Create returns. It is deleted here while the queue, the owner and the
  // station, all locals of this test, are still alive.
  delete executor;
}

TEST_F(Mcu8V0Test, CommandTableListsItsCommandsButNotTheSerialNumberFile) {
  ASSERT_TRUE(OpenWriter());
  for (const SUPPORT_ROW& row : kSupportRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Executor().IsSupported(row.name), row.supported);
    Json::Value asked = Command(row.name);
    // With "issupport" set the request only asks about the command: "program.load" answers 1 here
    // although no program is named. The reply code must agree with the direct IsSupported call.
    asked["issupport"] = 1;
    EXPECT_EQ(Run(asked).code, row.supported);
  }
  EXPECT_EQ(Executor().IsSupported(nullptr), 0);
}

TEST_F(Mcu8V0Test, CommandsOutsideTheTableAreUnsupportedWithTheirReason) {
  ASSERT_TRUE(OpenWriter());
  // The empty name goes the same way as an unknown one. Both values of Execute's first argument
  // are tried because the reason is found in different places: with 1 in the result's "errorMsg",
  // with 0 through GetErrorText().
  for (const char* name : {"chip.erase", ""}) {
    SCOPED_TRACE(name);
    Json::Value result;
    EXPECT_EQ(Executor().Execute(1, Command(name), result), WRITER_E_UNSUPPORTED);
    EXPECT_EQ(result["errorMsg"].asString(), "命令不支持");
    Json::Value executed;
    EXPECT_EQ(Executor().Execute(0, Command(name), executed), WRITER_E_UNSUPPORTED);
    EXPECT_STREQ(Executor().GetErrorText(), "命令不支持");
  }
  // The handshake is not in this list: the mark already lies behind it once OpenWriter returns, so
  // a test needs Mark() only to start counting afresh.
  EXPECT_TRUE(CommandsSinceMark().empty()) << "nothing reaches the writer";
}

// IsSupported answers 0 for this name, yet running it works. The same request runs twice, before
// and after a load.
TEST_F(Mcu8V0Test, SerialNumberFileIsWrittenThoughNotListed) {
  ASSERT_TRUE(OpenWriter());
  const std::filesystem::path file = station_.Home() / "out.vln";
  Json::Value request = Command("GenerateVLNFile");
  request["snnumber"] = 7;
  request["limitnumber"] = 3;
  request["destfile"] = file.string();
  // The reply is 1 with and without a program, so the code does not tell whether a file was
  // written; only the file's existence does.
  EXPECT_EQ(Run(request).code, 1) << "nothing loaded, nothing to write";
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(LoadSample("VLX8A04_demo.bin", "SOP8").code, 1);
  EXPECT_EQ(Run(request).code, 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(prompt_.Asked().back().text, "保存vln文件成功!");
}

TEST_F(Mcu8V0Test, RemovedWriterRefusesEveryCommand) {
  ASSERT_TRUE(OpenWriter());
  // From here on the refusal comes before the table lookup: even the names that the table rates 0
  // answer WRITER_E_NOT_OPEN and not WRITER_E_UNSUPPORTED.
  Executor().SetCancel();
  for (const SUPPORT_ROW& row : kSupportRows) {
    SCOPED_TRACE(row.name);
    Json::Value result;
    EXPECT_EQ(Executor().Execute(1, Command(row.name), result), WRITER_E_NOT_OPEN);
    EXPECT_EQ(Executor().Execute(0, Command(row.name), result), WRITER_E_NOT_OPEN);
  }
  Json::Value result;
  // The request is a bare JSON string. It answers 0 even on the removed writer, so the request's
  // shape is tested before the device.
  EXPECT_EQ(Executor().Execute(0, Json::Value("program.load"), result), 0) << "a request is an object";
}

TEST_F(Mcu8V0Test, FirmwareUpdateFlashesThePaddedPackageAndThenRefusesEveryCommand) {
  ASSERT_TRUE(OpenWriter());
  Json::Value update = Command("firm.update");
  update["firmver"] = "04.20";
  const HOST_REPLY reply = Run(update);
  ASSERT_EQ(reply.code, 1) << reply.text;
  std::vector<uint8_t> package;
  ASSERT_EQ(LoadFileBytes((station_.Home() / "MCU8/firmdata/04.20/vlpkgs.sl").c_str(), package), 1);
  std::vector<uint8_t> padded = package;
  // The package is filled with 0xFF up to the next multiple of 2048, and at least one byte is
  // added: 5000 bytes become 6144, and 4096 bytes also become 6144, a whole extra block.
  padded.resize((package.size() / 2048 + 1) * 2048, 0xFF);
  EXPECT_EQ(Sim().FirmwareImage(), padded);
  const std::vector<uint8_t> commands = CommandsSinceMark();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), 0x05) << "the version about to be installed is announced";
  // The "firmver" text is read as decimal parts: "04.20" gives 4 and 20, and 20 is 0x14, hence
  // 0x0414 in bytes 4 and 5. The handshake sends 0 in the same place.
  EXPECT_EQ(RequestsSinceMark().front()[4] << 8 | RequestsSinceMark().front()[5], 0x0414);
  EXPECT_EQ(commands.back(), 0x8E);
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_NE(
      std::find(messages.begin(), messages.end(), "检测到当前固件程序版本为04.14,正在更新的版本为04.20."),
      messages.end());
  EXPECT_EQ(messages.back(), "更新固件程序完成，请对烧录器重新上电!");

  // The refusal again comes before the table lookup, so unsupported names get this code too. It
  // holds for this executor until the writer is opened anew, which FirmwareReplugTest goes
  // through.
  for (const SUPPORT_ROW& row : kSupportRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Run(row.name).code, WRITER_E_FIRMWARE_UPDATED);
  }
}

class FirmwareReplugTest : public Mcu8V0Test, public testing::WithParamInterface<SimTransport> {};

// Regression: the updated writer waited for a power cycle that nobody gave, and every command
// answered that the writer needs one. The operator unplugs it and plugs it in again.
TEST_P(FirmwareReplugTest, UpdatedWriterComesBackAsANewWriter) {
  writersim::SIM_V0_SETTINGS settings;
  // The writer starts one version below the update's 0x0414, so the version read at the end can
  // only come from the new firmware.
  settings.firmwareVersion = 0x0413;
  // The simulator leaves and returns by itself after the update, in place of the operator's hand.
  settings.replugAfterUpdateMs = 20;
  ASSERT_TRUE(OpenWriter(GetParam(), 0, settings));
  // Kept because writerId_ is overwritten below, while the removal event and the final comparison
  // need the old number.
  const uint32_t updated = writerId_;
  Json::Value update = Command("firm.update");
  update["firmver"] = "04.20";
  ASSERT_EQ(Run(update).code, 1);
  // The removal must be seen before the search starts. Otherwise the search could still find the
  // old device, and the test would go on with an id that is about to vanish.
  ASSERT_TRUE(host_.WaitForEvent([&](const WCOM_EVENT_RECORD& event) {
    return IsDeviceEvent(event, updated, DEVICE_REMOVED);
  })) << "the updated writer never went away";
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  Json::Value found;
  // The writer returns at its own time, so the search is repeated until it reports exactly one
  // device. The last reply stays in "found" for the id below.
  ASSERT_TRUE(testkit::WaitUntil([&] {
    found = host_.Request(search).json;
    return found["dev_num"].asInt() == 1;
  })) << "it never came back";
  writerId_ = found["devs"][0]["id"].asUInt();
  EXPECT_NE(writerId_, updated);
  Json::Value open = Command("dev.open");
  open["target"] = writerId_;
  ASSERT_EQ(host_.Request(open).json["dev_num"].asInt(), 1);
  const HOST_REPLY info = Run("query.devinfo");
  ASSERT_EQ(info.code, 1) << info.text;
  EXPECT_EQ(info.json["固件版本"].asString(), "04.14.00.00") << "the new firmware runs";
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareReplugTest,
                         testing::Values(SimTransport::kHid, SimTransport::kSerial),
                         [](const auto& info) { return std::string(testkit::TransportName(info.param)); });

struct UPDATE_REFUSAL {
  const char* name;
  // Sent as "firmver". Except for the empty text it would name a folder of the firmware store,
  // which is why path parts must be refused.
  const char* version;
  const char* errorEvent;  // null: none
};

// Regression: a failed update answered 1, and the host re-read the writer as if it was flashed.
TEST_F(Mcu8V0Test, FirmwareUpdateThatFailsAnswersItsFailure) {
  ASSERT_TRUE(OpenWriter());
  const UPDATE_REFUSAL rows[] = {
      {"EmptyVersion", "", nullptr},
      {"ParentFolder", "..", "无法更新固件程序!"},
      {"PathOutOfTheStore", "../04.20", "无法更新固件程序!"},
      {"Subfolder", "04/20", "无法更新固件程序!"},
      {"NoPackage", "09.99", "无法更新固件程序!"},
  };
  for (const UPDATE_REFUSAL& row : rows) {
    SCOPED_TRACE(row.name);
    // Events and sent commands are reset for each row, since the checks below compare the complete
    // lists and would otherwise include the previous row's.
    host_.Clear();
    Mark();
    Json::Value update = Command("firm.update");
    update["firmver"] = row.version;
    // The empty version is refused without an error event, the other rows with one, but the code
    // is 0 for each of them.
    EXPECT_EQ(Run(update).code, 0);
    EXPECT_TRUE(CommandsSinceMark().empty()) << "nothing read or sent";
    const std::vector<std::string> errors = host_.EventTexts(WCOM_EVENT_ERROR);
    EXPECT_EQ(errors, row.errorEvent != nullptr ? std::vector<std::string>{row.errorEvent}
                                                : std::vector<std::string>{});
  }
  SetLastError(0);
  EXPECT_EQ(Executor().UpdateFirmware("", Json::Value()), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  Json::Value result;
  EXPECT_EQ(Executor().Execute(1, Command("firm.update"), result), 0) << "without firmver";

  SIM_FAULT lost;
  lost.kind = SimFault::kNoReply;
  lost.command = 0x03;
  // The first 0x03 is passed over and the next one stays unanswered, so the update fails after it
  // has begun. The reply must then carry the timeout's own code, unlike the plain 0 of the
  // refusals above.
  lost.skip = 1;
  Sim().InjectFault(lost);
  Json::Value update = Command("firm.update");
  update["firmver"] = "04.20";
  const HOST_REPLY failed = Run(update);
  EXPECT_EQ(failed.code, WRITER_E_IO_TIMEOUT);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "更新固件程序数据发生错误!");
  // A failed update must not set the state that answers WRITER_E_FIRMWARE_UPDATED, so this
  // executor goes on taking commands.
  EXPECT_EQ(Run("query.devinfo").code, 1) << "the writer was not flashed";
}

TEST_F(Mcu8V0Test, OldFirmwareRunsCommandsWithoutTheDeviceQuery) {
  writersim::SIM_V0_SETTINGS settings;
  settings.firmwareVersion = 0x0413;
  ASSERT_TRUE(OpenWriter(SimTransport::kHid, 0, settings));
  ASSERT_EQ(Run("chip.checkempty").code, 1);
  // Only the command's own 0x11 is sent. With firmware 0x0414 a 0x06 goes ahead of it, as the next
  // test shows, so the limit lies between 0x0413 and 0x0414.
  EXPECT_EQ(CommandsSinceMark(), std::vector<uint8_t>{0x11});
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& text) { return text.starts_with("烧录器ID"); }),
            0);
}

TEST_F(Mcu8V0Test, FirstCommandReadsTheWritersIdentityOnce) {
  ASSERT_TRUE(OpenWriter());
  ASSERT_EQ(Run("chip.checkempty").code, 1);
  ASSERT_EQ(Run("chip.checkempty").code, 1);
  // The 0x06 query goes out ahead of the first command and its answer is kept, so the second run
  // sends nothing but 0x11.
  EXPECT_EQ(CommandsSinceMark(), (std::vector<uint8_t>{0x06, 0x11, 0x11}));
  const std::vector<std::string> messages = host_.EventTexts(WCOM_EVENT_MESSAGE);
  EXPECT_NE(
      std::find(messages.begin(), messages.end(),
                "烧录器ID: 564C57523030303030303031, 固件程序版本: 04.14.00.00, 时序程序版本: 02.00.01.05."),
      messages.end());
}

TEST_F(Mcu8V0Test, FailedDeviceQueryStopsTheCommand) {
  ASSERT_TRUE(OpenWriter());
  SIM_FAULT broken;
  // The writer does answer, but with a frame whose check fails. That gives WRITER_E_BAD_DATA,
  // where a missing answer gives a timeout.
  broken.kind = SimFault::kBadCheck;
  broken.command = 0x06;
  Sim().InjectFault(broken);
  const HOST_REPLY failed = Run("chip.checkempty");
  EXPECT_EQ(failed.code, WRITER_E_BAD_DATA);
  EXPECT_EQ(host_.EventTexts(WCOM_EVENT_ERROR).back(), "读取设备信息失败!");
  // The command's own 0x11 is never sent once the query has failed.
  EXPECT_EQ(CommandsSinceMark(), std::vector<uint8_t>{0x06});
  // The failure is not remembered as an identity, so the query is repeated and the command then
  // runs.
  EXPECT_EQ(Run("chip.checkempty").code, 1) << "the next command asks again";
}

struct DEVINFO_ROW {
  const char* name;
  uint16_t firmware;
  int writerType;
  // The expected reply without "_number", which the test fills in. The row for firmware 0x0413 has
  // no writer id and no timing version, and its firmware version is all zeros, because that
  // firmware is not queried.
  const char* golden;
};

TEST_F(Mcu8V0Test, DeviceInformationIsTheGoldenTable) {
  const DEVINFO_ROW rows[] = {
      {"Firmware0414", 0x0414, 0,
       R"({"_canBreakRW":1,"_catalog":"MCU8","_dataAlign":2,"_maxChipNum":1,"_name":"MCU8Bit Kordane",)"
       R"("errorCode":0,"固件类型":"Kordane","固件版本":"04.14.00.00","时序程序版本":"02.00.01.05",)"
       R"("烧录器ID":"30313030","软件版本":"0.2.1"})"},
      {"Firmware0413", 0x0413, 2,
       R"({"_canBreakRW":1,"_catalog":"MCU8","_dataAlign":2,"_maxChipNum":1,"_name":"MCU8Bit Pellarin",)"
       R"("errorCode":0,"固件类型":"Pellarin","固件版本":"00.00.00.00","软件版本":"0.2.1"})"},
  };
  for (const DEVINFO_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    writersim::SIM_V0_SETTINGS settings;
    settings.firmwareVersion = row.firmware;
    ASSERT_TRUE(OpenWriter(SimTransport::kHid, row.writerType, settings));
    Json::Value golden;
    ASSERT_TRUE(ParseJsonText(row.golden, golden));
    // The device id is given out when the writer is opened, so it cannot be part of a fixed text.
    golden["_number"] = Executor().GetDevice()->GetDeviceId();
    // Both sides are printed from parsed JSON, so spacing and member order in the golden text do
    // not matter, but a missing or additional member fails the test.
    EXPECT_EQ(JsonToCompactText(Run("query.devinfo").json), JsonToCompactText(golden));
  }
}

TEST_F(Mcu8V0Test, IdentityNamesTheWriterForTheServer) {
  ASSERT_TRUE(OpenWriter(SimTransport::kHid, 2));
  // The handshake does not fetch the writer's id; the 0x06 query ahead of the first command does.
  // So one command has to run before GetInfo can name the writer.
  ASSERT_EQ(Run("query.devinfo").code, 1);
  EXECUTOR_INFO info;
  Executor().GetInfo(info);
  EXPECT_EQ(info.writerNumber, writerId_);
  EXPECT_EQ(info.toolVersion, "528");
  // The version in decimal, then the writer type: 0x0414 is 4 * 256 + 20 = 1044, and 2 is the type
  // given to OpenWriter.
  EXPECT_EQ(info.firmwareVersion, "1044,2");
  EXPECT_EQ(info.protocolName, "mcu8.V0");
  EXPECT_EQ(info.writerId, "564C57523030303030303031");
  EXPECT_EQ(info.dataCatalog, "MCU8");
}

}  // namespace

}  // namespace mcu8v0test

}  // namespace velmora
