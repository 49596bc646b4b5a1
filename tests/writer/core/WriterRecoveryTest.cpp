// A version 0 writer that comes back after a fault works again, through the writer manager as
// the host meets it on the simulated station: one left in monitor mode by a session that died,
// one whose reply came after its time-out, and a serial writer unplugged and plugged again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/FileHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8v0/MCU8Executor.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testhost/InProcessCommander.h"
#include "testhost/TestHost.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"

namespace velmora {

namespace {

using testhost::CTestHost;
using testhost::HOST_REPLY;
using testkit::SimTransport;
using writersim::SIM_FAULT;
using writersim::SimFault;

const uint32_t kReplyMs = testkit::Scaled(500);
constexpr uint8_t kStopMonitor = 0x0E;

CProtocolExecutor* CreateQuickMcu8V0(CCmdQueue* writer, IDeviceObj* device) {
  mcu8v0::MCU8_TIMEOUTS timeouts;
  timeouts.writeMs = testkit::Scaled(1000);
  timeouts.replyMs = kReplyMs;
  timeouts.writeChipMs = testkit::Scaled(2000);
  return mcu8v0::CMCU8Executor::Create(writer, device, timeouts);
}

constexpr EXECUTOR_CREATORS kCreators{.mcu8v0 = &CreateQuickMcu8V0, .mcu8v1 = nullptr, .wifi = nullptr};

Json::Value Command(const char* name, uint32_t writerId = 0) {
  Json::Value command;
  command["cmd"] = name;
  command["caller"] = "Recovery";
  if (writerId != 0) command["target"] = writerId;
  return command;
}

std::string SamplePath() { return JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin"); }

class WriterRecoveryTest : public testing::TestWithParam<SimTransport> {
 protected:
  void SetUp() override {
    previous_ = SetCurrentPrompt(&prompt_);
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
    index_ = station_.AddWriter(GetParam());
  }
  void TearDown() override { SetCurrentPrompt(previous_); }

  writersim::CSimWriter& Writer() { return station_.Writer(index_); }

  // A host session that finds the writer and opens it: the writer's id, 0 when it did not open.
  static uint32_t OpenSession(CTestHost& host) {
    if (!host.Start(testhost::InProcessCommander(kCreators))) return 0;
    Json::Value search = Command("dev.search");
    search["type"] = 1;
    const HOST_REPLY found = host.Request(search);
    if (found.json["dev_num"].asInt() != 1) return 0;
    const uint32_t id = found.json["devs"][0]["id"].asUInt();
    return host.Request(Command("dev.open", id)).json["dev_num"].asInt() == 1 ? id : 0;
  }

  static HOST_REPLY Run(CTestHost& host, uint32_t id, const char* name) {
    return host.Request(Command(name, id));
  }

  static bool LoadAndDownload(CTestHost& host, uint32_t id) {
    Json::Value load = Command("program.load", id);
    load["program_id"] = SamplePath();
    load["write_num"] = 0;
    return host.Request(load).code == 1 && Run(host, id, "writer.download").code == 1;
  }

  bool ChipHoldsTheSample() {
    std::vector<uint8_t> program;
    if (LoadFileBytes(SamplePath().c_str(), program) != 1) return false;
    // The chip's 4K words: the file's header behind them stays with the writer.
    program.resize(std::min<size_t>(program.size(), 0x2000));
    const std::vector<uint8_t> chip = Writer().Chip(1)->Memory();
    return chip.size() >= program.size() && std::equal(program.begin(), program.end(), chip.begin());
  }

  size_t MonitorStops() {
    const std::vector<std::vector<uint8_t>> requests = Writer().Requests();
    return static_cast<size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [](const std::vector<uint8_t>& r) { return r[1] == kStopMonitor; }));
  }

  testkit::CSimStation station_{testkit::ProgramContent::kSampleData};
  size_t index_ = 0;
  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
};

// Regression: the handshake took the reports of a writer left in monitor mode for its answers
// (the firmware version read as 00.00), and every later command failed.
TEST_P(WriterRecoveryTest, WriterLeftInMonitorModeByADeadSessionOpensAndWrites) {
  writersim::SIM_V0_SETTINGS settings = Writer().Settings();
  settings.reportsBeforeAnswers = true;
  Writer().Configure(settings);
  {
    CTestHost earlier;
    const uint32_t id = OpenSession(earlier);
    ASSERT_NE(id, 0u);
    Json::Value watch = Command("dev.sendcmd", id);
    watch["devcmd"] = 0x0D;
    watch["data"] = "00";
    ASSERT_EQ(earlier.Request(watch).code, 1);
    // The session ends without leaving monitor mode, as one killed while watching does.
  }
  ASSERT_TRUE(Writer().InMonitorMode());

  CTestHost host;
  const uint32_t id = OpenSession(host);
  ASSERT_NE(id, 0u) << "the writer opens";
  EXPECT_FALSE(Writer().InMonitorMode()) << "and was told to stop reporting";
  const HOST_REPLY info = Run(host, id, "query.devinfo");
  ASSERT_EQ(info.code, 1);
  EXPECT_EQ(info.json["固件版本"].asString(), "04.14.00.00");
  ASSERT_TRUE(LoadAndDownload(host, id));
  ASSERT_EQ(Run(host, id, "chip.write").code, 1);
  EXPECT_TRUE(ChipHoldsTheSample());
}

TEST_P(WriterRecoveryTest, ANormalOpenSendsNoMonitorStop) {
  CTestHost host;
  const uint32_t id = OpenSession(host);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(Run(host, id, "query.devinfo").code, 1);
  EXPECT_EQ(MonitorStops(), 0u);
}

// Regression: a reply that came after its time-out was taken as the answer of the next request,
// so a write that failed was reported as written.
TEST_P(WriterRecoveryTest, LateReplyIsNotTheAnswerOfTheNextRequest) {
  CTestHost host;
  const uint32_t id = OpenSession(host);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(LoadAndDownload(host, id));
  SIM_FAULT late;
  late.kind = SimFault::kLate;
  late.command = 0x13;
  late.pauseMs = kReplyMs + testkit::Scaled(300);
  Writer().InjectFault(late);
  const HOST_REPLY verify = Run(host, id, "chip.verify");
  EXPECT_EQ(verify.code, WRITER_E_IO_TIMEOUT);

  SIM_FAULT failing;
  failing.kind = SimFault::kStatus;
  failing.value = 8;
  failing.command = 0x12;
  Writer().InjectFault(failing);
  const HOST_REPLY write = Run(host, id, "chip.write");
  EXPECT_EQ(write.code, WRITER_E_BAD_PARAM) << "the write's own answer, not the verify's";
  EXPECT_EQ(write.json["errorMsg"].asString(), "烧录程序发生错误 原因:烧录失败。");

  ASSERT_EQ(Run(host, id, "chip.write").code, 1);
  EXPECT_EQ(Run(host, id, "chip.verify").code, 1);
  EXPECT_TRUE(ChipHoldsTheSample());
}

INSTANTIATE_TEST_SUITE_P(Transports, WriterRecoveryTest,
                         testing::Values(SimTransport::kHid, SimTransport::kSerial),
                         [](const testing::TestParamInfo<SimTransport>& info) {
                           return testkit::TransportName(info.param);
                         });

using SerialRecoveryTest = WriterRecoveryTest;

// Regression: only a HID removal ended a writer, so one unplugged from its serial port stayed
// listed as open and the writer plugged in again was never opened (every command -2).
TEST_P(SerialRecoveryTest, WriterUnpluggedAndPluggedAgainIsFoundAndWorks) {
  CTestHost host;
  const uint32_t id = OpenSession(host);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(Run(host, id, "query.devinfo").code, 1);

  station_.Serial(index_).HangUp();
  EXPECT_TRUE(
      host.WaitForEvent([id](const WCOM_EVENT_RECORD& e) { return IsDeviceEvent(e, id, DEVICE_REMOVED); }));
  EXPECT_EQ(Run(host, id, "query.devinfo").code, WRITER_E_NO_TARGET);

  ASSERT_TRUE(station_.ReplugSerial(index_));
  Json::Value search = Command("dev.search");
  search["type"] = 1;
  const HOST_REPLY found = host.Request(search);
  ASSERT_EQ(found.json["dev_num"].asInt(), 1);
  EXPECT_EQ(found.json["devs"][0]["state"].asInt(), 0) << "a writer to open, not the one unplugged";
  const uint32_t again = found.json["devs"][0]["id"].asUInt();
  ASSERT_EQ(host.Request(Command("dev.open", again)).json["dev_num"].asInt(), 1);
  ASSERT_EQ(Run(host, again, "query.devinfo").code, 1);
  ASSERT_TRUE(LoadAndDownload(host, again));
  ASSERT_EQ(Run(host, again, "chip.write").code, 1);
  EXPECT_TRUE(ChipHoldsTheSample());
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialRecoveryTest, testing::Values(SimTransport::kSerial),
                         [](const testing::TestParamInfo<SimTransport>& info) {
                           return testkit::TransportName(info.param);
                         });

}  // namespace

}  // namespace velmora
