/*
 * Drives CMCU8Protocol_V0 against a simulated writer and checks the frames it sends, the results
 * it gives and the error it keeps. The fixtures open a station with one writer, mostly once over
 * HID and once over serial, and run the handshake first, because later commands use the host
 * number and firmware version it leaves in the protocol. Tests then inject faults into the
 * writer's replies and compare the requests on record. In transfers and reads a recording socket
 * plays the receiving side: its answers and its callback decide when they end early.
 */
#include "mcu8/MCU8Protocol_V0.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <tuple>

#include "FrameBytes.h"
#include "common/WriterErrors.h"
#include "mcu8/Mcu8Requests.h"
#include "platform/errors.h"
#include "testkit/FakeWriterManager.h"
#include "testkit/SimStation.h"
#include "testkit/TimeScale.h"
#include "testkit/WaitUntil.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using namespace velmora::mcu8v0;
using testkit::SimTransport;
using velmora::TRANSFER_CONTEXT;
using writersim::CSimChip;
using writersim::CSimWriter;
using writersim::SIM_FAULT;
using writersim::SimFault;
using Bytes = std::vector<uint8_t>;
using mcu8test::Sent;

// The long limits grow with the test time scale, the last two do not. Tests that need another
// reply limit change replyMs in a copy of this.
const MCU8_TIMEOUTS kTestTimeouts = {testkit::Scaled(1500), testkit::Scaled(1500), testkit::Scaled(1500), 20, 10};
// For the cases that wait a reply's time-out out.
const uint32_t kShortReplyMs = testkit::Scaled(300);

// Records what a transfer reports and answers as told, call by call (then 1).
class CRecordingSocket final : public velmora::IWDataSocket {
 public:
  // The call is recorded before it is answered, because Answer takes the call's number from
  // counts. Both directions share that list, so a socket used for both numbers its calls across
  // them.
  int OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) override {
    received.insert(received.end(), bytes, bytes + count);
    counts.push_back(count);
    return Answer();
  }
  int OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT*) override {
    sent.insert(sent.end(), bytes, bytes + count);
    counts.push_back(count);
    return Answer();
  }

  // What the protocol makes of an answer: 1 goes on, 0 ends the transfer early as a success, -1
  // cancels it.
  std::vector<int> answers;
  // Runs inside the report, before the answer is chosen, so a test can remove the writer or stop
  // the manager in the middle of a transfer.
  std::function<void()> onCall;
  Bytes received;
  Bytes sent;
  std::vector<uint32_t> counts;

 private:
  int Answer() {
    if (onCall) onCall();
    // The caller has just added its count, so the list is not empty and the subtraction cannot
    // wrap. With answers {1, -1} the first call gives 1, the second -1 and the third 1 again.
    const size_t call = counts.size() - 1;
    return call < answers.size() ? answers[call] : 1;
  }
};

class ProtocolTest : public testing::TestWithParam<SimTransport> {
 protected:
  void SetUp() override { Open(0); }

  // Can be called again within a test: it starts over with a new station, so the requests on
  // record and what the handshake taught the protocol are gone, while manager_ stays the same.
  void Open(int writerType) {
    // The protocol goes before the station, whose device it uses.
    protocol_.reset();
    station_.reset();
    station_ = std::make_unique<testkit::CSimStation>();
    IDeviceObj* device = station_->OpenDevice(station_->AddWriter(GetParam(), writerType));
    ASSERT_NE(device, nullptr);
    protocol_ = std::make_unique<CMCU8Protocol_V0>(&manager_, device);
    protocol_->SetTimeouts(kTestTimeouts);
  }

  // The handshake the executor runs: identify, host number, device state.
  void Handshake() {
    // A failed ASSERT leaves this helper only; the test that called it still runs on.
    ASSERT_EQ(protocol_->IdentifyWriter(), 1);
    ASSERT_EQ(protocol_->SendHostParameter(0x0312), 1);
    ASSERT_EQ(protocol_->ReadDeviceState(0), 1);
  }

  void ShortenReplies() {
    MCU8_TIMEOUTS quick = kTestTimeouts;
    quick.replyMs = kShortReplyMs;
    protocol_->SetTimeouts(quick);
  }

  writersim::CSimWriter& Writer() { return station_->Writer(0); }
  std::vector<Bytes> Requests() const { return station_->RequestsSinceOpen(0); }
  size_t RequestCount() const { return Requests().size(); }
  // Needs at least one request since the open, as back() of an empty list is undefined.
  Bytes LastRequest() const { return Requests().back(); }

  // Members end in reverse order, so protocol_ is destroyed before the station and the manager it
  // works with; keep it below them.
  CFakeWriterManager manager_;
  std::unique_ptr<testkit::CSimStation> station_;
  std::unique_ptr<CMCU8Protocol_V0> protocol_;
  TRANSFER_CONTEXT transfer_{nullptr, "transfer", 0};
};

std::string TransportName(const testing::TestParamInfo<SimTransport>& info) {
  return testkit::TransportName(info.param);
}

// Expands to two macro arguments, the values and the name function, so a suite that uses it runs
// once for each transport.
#define TRANSPORTS testing::Values(SimTransport::kHid, SimTransport::kSerial), TransportName

TEST(MCU8ProtocolPathTest, VersionZeroWritersAreHidWritersOfTheirIdOrSerialPorts) {
  // Case matters for the HID path but not for the port: the same id in lower case is refused
  // below, while "com3" is accepted.
  EXPECT_EQ(CMCU8Protocol_V0::IsDevicePath("\\\\?\\HID#VID_0483&PID_5751#SIM"), 1);
  EXPECT_EQ(CMCU8Protocol_V0::IsDevicePath("\\\\.\\com3"), 1);
  EXPECT_EQ(CMCU8Protocol_V0::IsDevicePath("\\\\?\\hid#vid_0483&pid_5751#sim"), 0);
  EXPECT_EQ(CMCU8Protocol_V0::IsDevicePath("\\\\?\\HID#VID_0484&PID_5753#SIM"), 0);
  EXPECT_EQ(CMCU8Protocol_V0::IsDevicePath(""), 0);
  EXPECT_EQ(CMCU8Protocol_V0::IsDevicePath(nullptr), 0);
}

TEST(MCU8ProtocolNoDeviceTest, CommandsWithoutDeviceAreInvalid) {
  CMCU8Protocol_V0 protocol(nullptr, nullptr);
  // Cleared first, so that the E_INVALIDARG read below must come from the refused call.
  SetLastError(0);
  EXPECT_EQ(protocol.IdentifyWriter(), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // Starts at a value no check sets here, which shows that the status is cleared even when the
  // command is refused.
  int status = 7;
  EXPECT_EQ(protocol.CheckEmpty(&status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(protocol.GetFirmwareVersionText(), "00.00");
  EXPECT_STREQ(protocol.GetWriterModelName(), "Kordane");
  // Index 68 is the last byte of a 69-byte user configuration frame; before any was read it holds
  // the filler 0xFF.
  EXPECT_EQ(protocol.UserConfigFrame()[68], 0xFF);
}

class HandshakeTest : public ProtocolTest {};

TEST_P(HandshakeTest, HandshakeLearnsTheWriter) {
  Handshake();
  // The identify request must be the very first frame after the open, with nothing sent ahead of
  // it.
  EXPECT_EQ(Requests()[0], Bytes(std::begin(velmora::kIdentifyRequest), std::end(velmora::kIdentifyRequest)));
  EXPECT_EQ(Requests()[1], Sent(HostParameterRequest(0x0312)));
  // The number is checked at both ends: the writer received it, and the protocol remembers it for
  // later requests.
  EXPECT_EQ(Writer().HostNumber(), 0x0312);
  EXPECT_EQ(protocol_->HostNumber(), 0x0312);
  EXPECT_EQ(protocol_->FirmwareVersion(), 0x0414);
  // Each byte is shown as two hexadecimal digits, so 0x0414 reads "04.14" and not "4.20".
  EXPECT_STREQ(protocol_->GetFirmwareVersionText(), "04.14");
  EXPECT_EQ(protocol_->GetChipCount(), 1);
  EXPECT_EQ(protocol_->Model(), 0);
  EXPECT_STREQ(protocol_->GetWriterModelName(), "Kordane");
}

TEST_P(HandshakeTest, TypeCodeNamesTheModel) {
  const char* names[] = {"Kordane", "Quorvel", "Pellarin"};
  // Type 0 is left to the handshake test; every round opens a new writer, so no model carries over
  // from the round before.
  for (int type = 1; type <= 2; ++type) {
    Open(type);
    ASSERT_EQ(protocol_->IdentifyWriter(), 1);
    EXPECT_EQ(protocol_->Model(), type);
    EXPECT_STREQ(protocol_->GetWriterModelName(), names[type]);
  }
}

TEST_P(HandshakeTest, AnotherCorrectAnswerKeepsTheModel) {
  // Type 1 would give model 1, so the 0 below shows that this answer was accepted without its type
  // being taken.
  Open(1);
  Writer().SetIdentifyAnswer(writersim::IdentifyAnswer::kWrongSecondByte);
  EXPECT_EQ(protocol_->IdentifyWriter(), 1);
  EXPECT_EQ(protocol_->Model(), 0);
}

TEST_P(HandshakeTest, DeviceInformationIsKept) {
  Handshake();
  ASSERT_EQ(protocol_->ReadDeviceInfo(), 1);
  const writersim::SIM_V0_SETTINGS settings = Writer().Settings();
  EXPECT_EQ(Bytes(protocol_->WriterIdBytes(), protocol_->WriterIdBytes() + 12),
            Bytes(settings.writerId.begin(), settings.writerId.end()));
  EXPECT_EQ(protocol_->FirmwareProgramVersion(), settings.firmwareProgramVersion);
  EXPECT_EQ(protocol_->TimingProgramVersion(), settings.timingProgramVersion);

  // Comes after a good read on purpose: the values of that read must be gone when the next one
  // fails, or a caller could take them for the current writer's.
  Writer().InjectFault({SimFault::kBadCheck});
  EXPECT_EQ(protocol_->ReadDeviceInfo(), velmora::WRITER_E_BAD_DATA);
  EXPECT_EQ(protocol_->WriterIdBytes()[0], 0) << "cleared before asking";
  EXPECT_EQ(protocol_->FirmwareProgramVersion(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, HandshakeTest, TRANSPORTS);

struct GatedCase {
  const char* name;
  // Runs one command on the given protocol and returns its result unchanged, so the test body need
  // not know which command it is.
  std::function<int(CMCU8Protocol_V0&)> call;
};

// The gate is the protocol's own: one transport shows it.
class GateTest : public testing::TestWithParam<GatedCase> {};

TEST_P(GateTest, OldFirmwareRefusesWithoutTraffic) {
  testkit::CSimStation station;
  IDeviceObj* device = station.OpenDevice(station.AddWriter(SimTransport::kHid));
  ASSERT_NE(device, nullptr);
  writersim::SIM_V0_SETTINGS settings = station.Writer(0).Settings();
  settings.firmwareVersion = 0x0413;
  station.Writer(0).Configure(settings);
  CMCU8Protocol_V0 protocol(nullptr, device);
  protocol.SetTimeouts(kTestTimeouts);
  // Gives the protocol the version 0x0413, one below the 0x0414 with which these same commands
  // work in the other tests. The writer must be configured before this.
  ASSERT_EQ(protocol.ReadDeviceState(0), 1);
  // Taken after the state request, so an equal count at the end proves that the refused command
  // sent nothing.
  const size_t before = station.RequestsSinceOpen(0).size();
  EXPECT_EQ(GetParam().call(protocol), velmora::WRITER_E_FIRMWARE_TOO_OLD);
  EXPECT_EQ(protocol.GetErrorCode(), velmora::WRITER_E_FIRMWARE_TOO_OLD);
  EXPECT_STREQ(protocol.GetErrorText(), "烧录器固件版本不支持该操作!");
  EXPECT_EQ(station.RequestsSinceOpen(0).size(), before);
}

// A command that gets the same firmware limit needs a row here; its name becomes part of the
// test's name and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, GateTest,
    testing::Values(GatedCase{"DeviceInfo", [](CMCU8Protocol_V0& p) { return p.ReadDeviceInfo(); }},
                    GatedCase{"ProgramSummary",
                              [](CMCU8Protocol_V0& p) {
                                PROGRAM_SUMMARY summary;
                                return p.ReadProgramSummary(&summary);
                              }},
                    GatedCase{
                        "FinishDownload",
                        [](CMCU8Protocol_V0& p) { return p.FinishDownload(MakeDownloadRecord(false, 1)); }},
                    GatedCase{"MonitorState",
                              [](CMCU8Protocol_V0& p) {
                                MONITOR_STATE state;
                                return p.QueryMonitorState(&state);
                              }},
                    GatedCase{"StartMonitor", [](CMCU8Protocol_V0& p) { return p.StartMonitor(); }},
                    GatedCase{"StopMonitor", [](CMCU8Protocol_V0& p) { return p.StopMonitor(); }},
                    GatedCase{"UserConfig", [](CMCU8Protocol_V0& p) { return p.ReadUserConfig(); }},
                    GatedCase{"MonitorReport",
                              [](CMCU8Protocol_V0& p) {
                                MONITOR_REPORT report;
                                return p.WaitMonitorReport(&report);
                              }}),
    [](const testing::TestParamInfo<GatedCase>& info) { return info.param.name; });

class CommandTest : public ProtocolTest {
 protected:
  // The order matters: the base opens the writer and the handshake talks to it. Requests of the
  // handshake are on record afterwards, so tests count from a mark or look at the last one.
  void SetUp() override {
    ProtocolTest::SetUp();
    Handshake();
  }
};

TEST_P(CommandTest, SettingsReachTheWriterAsTheirFrames) {
  velmora::BODY_INFO body;
  body.BodyName = "VLX8Z1234";
  body.ProFileSize = 0x400;
  body.ReadRomSpace = 0x800;
  body.MemoryType = velmora::kMemoryFlash;
  ROLL_CODE rollCode;
  rollCode.address = 0x1FF0;
  rollCode.bytes = 2;
  velmora::PROGRAM_CODE_OPTIONS options;
  options.options.count = 1;
  options.options.values[0] = 0x3FF2;
  const uint8_t block[4] = {1, 2, 3, 4};
  // The expected bytes come from the same request builders the protocol has at hand, so this shows
  // that arguments, and the host number 0x0312 in the timing check, arrive unchanged; it does not
  // check the frame layout itself. The calls refer to the locals above, which must outlive the
  // loop.
  const std::vector<std::pair<std::function<int()>, Bytes>> calls = {
      {[&] { return protocol_->SendChipInfo("VLX8Z1234", "SOP8"); },
       Sent(ChipInfoRequest("VLX8Z1234", "SOP8"))},
      {[&] { return protocol_->VerifyTiming("VLX8Z1234"); }, Sent(VerifyTimingRequest("VLX8Z1234", 0x0312))},
      {[&] { return protocol_->SendModelInfo(body); }, Sent(ModelInfoRequest(body))},
      {[&] { return protocol_->SendCodeOption(0x12345678); }, Sent(CodeOptionRequest(0x12345678))},
      {[&] { return protocol_->SendCodeOptionEx(options); }, Sent(CodeOptionExRequest(options))},
      {[&] { return protocol_->SendUserConfig(block, 4); }, Sent(UserConfigRequest(block, 4))},
      {[&] { return protocol_->SendRollCode(rollCode); }, Sent(RollCodeRequest(rollCode))},
      {[&] { return protocol_->SendWriteConfig(velmora::PRO_OPTION{}, body); },
       Sent(WriteConfigRequest(velmora::PRO_OPTION{}, body))},
      {[&] { return protocol_->FinishDownload(MakeDownloadRecord(true, 0xDEADBEEF)); },
       Sent(FinishDownloadRequest(MakeDownloadRecord(true, 0xDEADBEEF)))},
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first(), 1) << i;
    // Compared right after its call, since the next call replaces the last request.
    EXPECT_EQ(LastRequest(), calls[i].second) << i;
  }
}

TEST_P(CommandTest, WriterReportsWhatItWasSent) {
  const uint8_t block[3] = {0xAB, 0xCD, 0xEF};
  ASSERT_EQ(protocol_->SendUserConfig(block, 3), 1);
  ASSERT_EQ(protocol_->ReadUserConfig(), 1);
  const uint8_t* frame = protocol_->UserConfigFrame();
  // Sync byte 0x5A, the reply's code 0x0F, the length 0x0045 (69 bytes, the whole frame), the
  // three bytes sent, then 0xFF as filler.
  EXPECT_EQ(Bytes(frame, frame + 8), (Bytes{0x5A, 0x0F, 0x00, 0x45, 0xAB, 0xCD, 0xEF, 0xFF}));

  ASSERT_EQ(protocol_->SendChipInfo("VLX8Z1234", ""), 1);
  ASSERT_EQ(protocol_->FinishDownload(MakeDownloadRecord(true, 0xCAFEF00D)), 1);
  MONITOR_STATE state{};
  ASSERT_EQ(protocol_->QueryMonitorState(&state), 1);
  // The checksum stands high byte first behind the leading 1: 0xCAFEF00D arrives as CA FE F0 0D.
  EXPECT_EQ(Bytes(state.bytes, state.bytes + 9), (Bytes{1, 0xCA, 0xFE, 0xF0, 0x0D, 0, 0, 0, 0}));
  PROGRAM_SUMMARY summary;
  ASSERT_EQ(protocol_->ReadProgramSummary(&summary), 1);
  // The name was sent by SendChipInfo above and the checksum by FinishDownload; the summary brings
  // both back from the writer.
  EXPECT_STREQ(summary.chipName, "VLX8Z1234");
  EXPECT_STREQ(summary.logChipName, "VLX8Z1234");
  EXPECT_EQ(Bytes(summary.checksum, summary.checksum + 4), (Bytes{0xCA, 0xFE, 0xF0, 0x0D}));
}

TEST_P(CommandTest, ChipOperationsReportTheWritersStatus) {
  // The steps build on each other: the chip starts blank, takes 0F F0, verifies against it, and is
  // then no longer blank.
  Writer().SetWriterBuffer(Bytes{0x0F, 0xF0});
  int status = -1;
  uint32_t value = 0;
  // The return value tells whether the exchange worked, the status what the chip operation came
  // to; a chip that is not blank still returns 1.
  EXPECT_EQ(protocol_->CheckEmpty(&status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(protocol_->WriteChip(&status, &value), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(protocol_->VerifyChip(&status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(protocol_->CheckEmpty(&status), 1);
  EXPECT_EQ(status, 4) << "非空错误";

  // The chip already holds 0xF0 in its second byte. 0xF1 needs bit 0 to be 1 again, and writing
  // can only clear bits, so the chip keeps 0xF0.
  Writer().SetWriterBuffer(Bytes{0x0F, 0xF1});
  EXPECT_EQ(protocol_->WriteChip(&status, &value), 1);
  EXPECT_EQ(status, 8) << "a bit that cannot be set again";
  // 0x0F + 0xF0 = 0xFF, what the chip holds; the refused 0xF1 would have made 0x100.
  EXPECT_EQ(value, 0xFFu) << "the chip's checksum";
  // A status outside the known ones is not handed on as it came but reported as 1, and the call
  // still counts as answered.
  Writer().InjectFault({SimFault::kStatus, 22});
  EXPECT_EQ(protocol_->VerifyChip(&status), 1);
  EXPECT_EQ(status, 1) << "22 is no version 0 status";
}

TEST_P(CommandTest, ChipOperationRepliesOfAnotherShapeAreBadData) {
  int status = 0;
  Writer().InjectFault({SimFault::kExtraByte});
  EXPECT_EQ(protocol_->CheckEmpty(&status), velmora::WRITER_E_BAD_DATA);
  EXPECT_STREQ(protocol_->GetErrorText(), "数据格式错误");
  // Without a place for the status the answer is a plain 0, not an error code.
  EXPECT_EQ(protocol_->CheckEmpty(nullptr), 0);
}

TEST_P(CommandTest, FreeCommandTakesAnyReplyCodeAndAtMost255PayloadBytes) {
  ReplyBuffer reply;
  const Bytes payload(0x105, 0x42);
  // The length is cut to its low byte: 0x105 leaves 0x05, so five of the 261 bytes are sent.
  EXPECT_EQ(protocol_->SendCommand(0x77, payload.data(), 0x105, reply, kTestTimeouts.replyMs), 1);
  EXPECT_EQ(LastRequest(), Sent(BuildRequest(0x77, Bytes(5, 0x42))));
  EXPECT_EQ(reply.command, 0x80);
  EXPECT_EQ(reply.length, 4);
  // A free command expects no code of its own, so 0x33 is handed to the caller as the reply.
  Writer().InjectFault({SimFault::kWrongCode, 0x33});
  EXPECT_EQ(protocol_->SendCommand(0x0D, nullptr, 0, reply, kTestTimeouts.replyMs), 1);
  EXPECT_EQ(reply.command, 0x33);
  // Any code is taken, but the frame must still be whole: a wrong check byte is refused here too.
  Writer().InjectFault({SimFault::kBadCheck});
  EXPECT_EQ(protocol_->SendCommand(0x0D, nullptr, 0, reply, kTestTimeouts.replyMs), velmora::WRITER_E_BAD_DATA);
}

TEST_P(CommandTest, UnaskedFramesAreNoReply) {
  // Read before the frame is sent, so that the wait below cannot miss its delivery.
  const uint64_t delivered = station_->Deliveries(0);
  Writer().SendUnsolicited(CSimWriter::ReplyFrame(0x92, Bytes(13, 1)));
  // Without this wait the frame could arrive after StartMonitor has dropped the old input; it
  // would then be passed over as a report and counted as seen.
  ASSERT_TRUE(testkit::WaitUntil([&] { return station_->Deliveries(0) > delivered; }));
  EXPECT_EQ(protocol_->StartMonitor(), 1);
  EXPECT_FALSE(protocol_->MonitorReportsSeen()) << "one waiting before the request is dropped unseen";
  // Regression: a report that came after the request was taken as its reply.
  Writer().InjectFault({SimFault::kStrayFrame});
  EXPECT_EQ(protocol_->StopMonitor(), 1) << "one that comes after it is passed over";
  EXPECT_TRUE(protocol_->MonitorReportsSeen());
  Writer().InjectFault({SimFault::kStrayFrame});
  EXPECT_EQ(protocol_->ReadDeviceState(0), 1) << "also by a request that takes any code";
  EXPECT_EQ(protocol_->FirmwareVersion(), 0x0414);
}

// A reply that comes after its request timed out, while the next request waits.
class LateReplyTest : public CommandTest {
 protected:
  static inline const uint32_t kReplyMs = kShortReplyMs;

  // The command's answer comes that late (scaled as the reply time-out is); only the next
  // exchange waits long enough for it.
  void AnswerLate(uint8_t command, uint32_t lateMs) {
    MCU8_TIMEOUTS quick = kTestTimeouts;
    quick.replyMs = kReplyMs;
    protocol_->SetTimeouts(quick);
    SIM_FAULT late{SimFault::kLate};
    // Ties the fault to one command, so the answers to other requests keep coming at once.
    late.command = command;
    late.pauseMs = testkit::Scaled(lateMs);
    Writer().InjectFault(late);
  }
  void WaitLonger() {
    MCU8_TIMEOUTS patient = kTestTimeouts;
    patient.replyMs = testkit::Scaled(5000);
    protocol_->SetTimeouts(patient);
  }
  std::vector<uint8_t> CommandsSince(size_t mark) const {
    std::vector<uint8_t> commands;
    const std::vector<Bytes> all = Requests();
    // Byte 1 of a frame is its command code, behind the sync byte. Commands are listed from the
    // mark on, in the order sent.
    for (size_t i = mark; i < all.size(); ++i) commands.push_back(all[i][1]);
    return commands;
  }
};

// Regression: a blank check's "done" that came after the time a late reply was given to settle
// answered the next verify, which passed on a blank chip.
TEST_P(LateReplyTest, LateDoneAfterTheSettleTimeIsNotTheVerifysAnswer) {
  Writer().SetWriterBuffer(Bytes{0x0F, 0xF0});
  // Before scaling, the request gives up after 300 ms and the answer follows at 1500 ms, so it
  // arrives about 1200 ms into the next command.
  AnswerLate(MCU8_CHECK_EMPTY, 1500);
  int status = -1;
  EXPECT_EQ(protocol_->CheckEmpty(&status), velmora::WRITER_E_IO_TIMEOUT);
  // Now 5000 ms before scaling, which is longer than the late answer still needs, so the next
  // command meets it instead of timing out as well.
  WaitLonger();
  // Taken after the timed-out check, so the lists below start with what the verify itself caused
  // to be sent.
  const size_t mark = RequestCount();
  EXPECT_EQ(protocol_->VerifyChip(&status), 1);
  EXPECT_EQ(status, 10) << "the verify's own answer: the chip is blank";
  EXPECT_EQ(CommandsSince(mark), (std::vector<uint8_t>{MCU8_DEVICE_STATE, MCU8_VERIFY_CHIP}))
      << "the device state's answer first, all before it dropped";
  EXPECT_EQ(Writer().LastPayload(MCU8_DEVICE_STATE), (Bytes{0, 0})) << "a request that changes nothing";
  // Only one more request joins the two above: the device state is asked once after a time-out,
  // not before every command.
  EXPECT_EQ(protocol_->VerifyChip(&status), 1);
  EXPECT_EQ(CommandsSince(mark).size(), 3u) << "in step again: no more resynchronising";
}

// Regression: the late reply of a blank check was taken as the device state's answer, whose
// firmware version then read 00.00.
TEST_P(LateReplyTest, ItPassesBeforeARequestThatTakesAnyCode) {
  // 500 ms against a limit of 300 ms: the answer comes about 200 ms after the check gave up.
  AnswerLate(MCU8_CHECK_EMPTY, 500);
  int status = 0;
  EXPECT_EQ(protocol_->CheckEmpty(&status), velmora::WRITER_E_IO_TIMEOUT);
  WaitLonger();
  ASSERT_EQ(protocol_->ReadDeviceState(0), 1);
  EXPECT_EQ(protocol_->FirmwareVersion(), 0x0414);
  EXPECT_EQ(protocol_->CheckEmpty(&status), 1) << "and the next answers are the requests' own";
}

TEST_P(LateReplyTest, OneOfAnotherCodeIsPassedOver) {
  AnswerLate(MCU8_DEVICE_INFO, 500);
  EXPECT_EQ(protocol_->ReadDeviceInfo(), velmora::WRITER_E_IO_TIMEOUT);
  WaitLonger();
  EXPECT_EQ(protocol_->ReadUserConfig(), 1);
  // Looks at the code inside the kept frame, which shows that the late device information was not
  // stored in its place.
  EXPECT_EQ(protocol_->UserConfigFrame()[1], MCU8_REPLY_USER_CONFIG);
}

// A writer that does not answer the resynchronising request either fails the command, and the
// next one asks again.
TEST_P(LateReplyTest, UnansweredResynchronisingFailsTheCommandAndIsAskedAgain) {
  // Two faults, each tied to its command, are used up one by one: the first check gets no answer,
  // the second fails on its device state request, and the third asks the state again, is answered
  // and goes through.
  Writer().InjectFault({SimFault::kNoReply, 0, MCU8_CHECK_EMPTY});
  Writer().InjectFault({SimFault::kNoReply, 0, MCU8_DEVICE_STATE});
  int status = 0;
  EXPECT_EQ(protocol_->CheckEmpty(&status), velmora::WRITER_E_IO_TIMEOUT);
  // Excludes the first check, so the lists below hold what the second and third checks sent.
  const size_t mark = RequestCount();
  EXPECT_EQ(protocol_->CheckEmpty(&status), velmora::WRITER_E_IO_TIMEOUT);
  EXPECT_EQ(CommandsSince(mark), (std::vector<uint8_t>{MCU8_DEVICE_STATE})) << "nothing else sent";
  EXPECT_EQ(protocol_->CheckEmpty(&status), 1);
  EXPECT_EQ(CommandsSince(mark),
            (std::vector<uint8_t>{MCU8_DEVICE_STATE, MCU8_DEVICE_STATE, MCU8_CHECK_EMPTY}));
}

INSTANTIATE_TEST_SUITE_P(Transports, LateReplyTest, TRANSPORTS);

// Regression: a request waiting for an answer of its own code passed the refusal over and
// timed out 3 s later; one that takes any answer took it for success.
TEST_P(CommandTest, RefusalEndsEveryRequestWithTheWritersStatus) {
  velmora::BODY_INFO body;
  body.BodyName = "VLX8Z1234";
  const uint8_t block[2] = {1, 2};
  velmora::PROGRAM_CODE_OPTIONS options;
  // The names only label failures. A new request belongs in this list, so that its handling of a
  // refusal is tested as well.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"device info", [&] { return protocol_->ReadDeviceInfo(); }},
      {"program summary",
       [&] {
         PROGRAM_SUMMARY summary;
         return protocol_->ReadProgramSummary(&summary);
       }},
      {"finish download", [&] { return protocol_->FinishDownload(MakeDownloadRecord(false, 1)); }},
      {"monitor state",
       [&] {
         MONITOR_STATE state;
         return protocol_->QueryMonitorState(&state);
       }},
      {"start monitor", [&] { return protocol_->StartMonitor(); }},
      {"stop monitor", [&] { return protocol_->StopMonitor(); }},
      {"user configuration", [&] { return protocol_->ReadUserConfig(); }},
      {"model", [&] { return protocol_->SendModelInfo(body); }},
      {"rolling code", [&] { return protocol_->SendRollCode(ROLL_CODE{}); }},
      {"code options", [&] { return protocol_->SendCodeOptionEx(options); }},
      {"write configuration", [&] { return protocol_->SendWriteConfig(velmora::PRO_OPTION{}, body); }},
      {"chip", [&] { return protocol_->SendChipInfo("VLX8Z1234", ""); }},
      {"timing check", [&] { return protocol_->VerifyTiming("VLX8Z1234"); }},
      {"sent user configuration", [&] { return protocol_->SendUserConfig(block, 2); }},
      {"device state", [&] { return protocol_->ReadDeviceState(0); }},
      {"program", [&] { return protocol_->DownloadProgram(block, 2, nullptr, nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    // Injected anew for each call, because a fault is used up by the reply it changes.
    Writer().InjectFault({SimFault::kRefuse, 23});
    // Status 23 becomes the same result and text for each request, whichever reply code it was
    // waiting for.
    EXPECT_EQ(call(), velmora::WRITER_E_BAD_PARAM) << name;
    EXPECT_STREQ(protocol_->GetErrorText(), "烧录文件错误") << name;
  }
  // A fault left over or an unread refusal would show here, as this request would meet it.
  EXPECT_EQ(protocol_->ReadDeviceState(0), 1) << "the writer is still in step";
}

TEST_P(CommandTest, RefusalGivesTheChipOperationsAndReadsTheirStatus) {
  int status = 0;
  // The chip is blank, so the status in the frame is good; only a bad status may end an operation
  // in a frame of this code.
  Writer().InjectFault({SimFault::kWrongCode, 0x8D, MCU8_CHECK_EMPTY});
  EXPECT_EQ(protocol_->CheckEmpty(&status), velmora::WRITER_E_BAD_DATA)
      << "the read's status frame of a good status answers no chip operation";
  CSimChip chip(4096);
  // Sixteen zero bytes make the chip fail the blank check, so the same frame now carries status 4
  // and is accepted.
  ASSERT_TRUE(chip.Program(Bytes(16, 0)));
  Writer().InsertChip(1, chip);
  Writer().InjectFault({SimFault::kWrongCode, 0x8D, MCU8_CHECK_EMPTY});
  EXPECT_EQ(protocol_->CheckEmpty(&status), 1);
  EXPECT_EQ(status, 4) << "the read's status frame in place of the operation's";
  Writer().SetWriterBuffer(Bytes(100, 0x5A));
  CRecordingSocket socket;
  // Bound to the buffer read, so no other request can use the fault up.
  Writer().InjectFault({SimFault::kRefuse, 9, MCU8_READ_WRITER_BUFFER});
  EXPECT_EQ(protocol_->ReadWriterBuffer(&socket, &status, &transfer_), 1);
  EXPECT_EQ(status, 9) << "a buffer read refused with the chip operations' status frame";
  // A refusal brings no data, and the socket must not be called for it.
  EXPECT_TRUE(socket.counts.empty());
  ReplyBuffer reply;
  Writer().InjectFault({SimFault::kRefuse, 9});
  EXPECT_EQ(protocol_->SendCommand(0x0D, nullptr, 0, reply, kTestTimeouts.replyMs), 1) << "a free command takes any answer";
  EXPECT_EQ(reply.command, MCU8_REPLY_STATUS);
}

TEST_P(CommandTest, MonitorReportsComeWithTheWritersIdentity) {
  // The report's writer id is filled from what this read left in the protocol, not from the
  // report's own frame; the 'V' below depends on it.
  ASSERT_EQ(protocol_->ReadDeviceInfo(), 1);
  MONITOR_REPORT report{};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(protocol_->WaitMonitorReport(&report), velmora::WRITER_E_IO_TIMEOUT);
  // The reply limit is 1500 ms before scaling, so staying under 1000 shows that an idle wait for a
  // report does not last a whole reply time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testkit::Scaled(1000)));
  EXPECT_EQ(protocol_->GetErrorCode(), velmora::WRITER_E_IO_TIMEOUT);

  ASSERT_EQ(protocol_->StartMonitor(), 1);
  EXPECT_TRUE(Writer().InMonitorMode());
  Writer().QueueMonitorReport({{{1, 0}, {2, 8}, {}, {}}});
  // One wait is short and may end before the report has arrived, so it is repeated until one
  // comes.
  ASSERT_TRUE(testkit::WaitUntil([&] { return protocol_->WaitMonitorReport(&report) == 1; }));
  const int32_t model = report.model;
  const uint16_t firmware = report.firmwareVersion;
  const int32_t second = report.chips[1].chipNumber;
  const int32_t error = report.chips[1].errorCode;
  EXPECT_EQ(model, 0);
  EXPECT_EQ(firmware, 0x0414);
  // The first byte of the id the writer gave in its device information.
  EXPECT_EQ(report.writerId[0], 'V');
  EXPECT_EQ(second, 2);
  EXPECT_EQ(error, 8);
  ASSERT_EQ(protocol_->StopMonitor(), 1);
  EXPECT_FALSE(Writer().InMonitorMode());
}

// Regression: a serial read that brought the beginning of a frame behind the one it answered
// dropped it, and the next read started in the middle of that frame.
TEST_P(CommandTest, FramesThatComeTogetherAreReadOneByOne) {
  Bytes reports;
  for (uint8_t chip = 1; chip <= 4; ++chip) {
    Bytes payload(13, 0);
    // Byte 1 of the payload is read back below as the number of the report's first chip, which
    // makes the four frames tell apart.
    payload[1] = chip;
    const Bytes frame = CSimWriter::ReplyFrame(MCU8_REPLY_MONITOR_REPORT, payload);
    reports.insert(reports.end(), frame.begin(), frame.end());
  }
  // A 13-byte payload makes an 18-byte frame with sync, code, two length bytes and check, so four
  // frames are 72 bytes.
  ASSERT_GT(reports.size(), 65u) << "more than one read brings";
  // A HID writer starts every frame in a report of its own.
  if (GetParam() == SimTransport::kSerial) {
    // Sent as one run of bytes, so a read can end inside a frame: 65 bytes hold three whole frames
    // and 11 bytes of the fourth.
    Writer().SendUnsolicited(reports);
  } else {
    for (size_t at = 0; at < reports.size(); at += 18)
      Writer().SendUnsolicited({reports.begin() + at, reports.begin() + at + 18});
  }
  // The numbers must come in order with none missing, which fails if a part of a following frame
  // is dropped.
  for (int32_t chip = 1; chip <= 4; ++chip) {
    MONITOR_REPORT report{};
    ASSERT_TRUE(testkit::WaitUntil([&] { return protocol_->WaitMonitorReport(&report) == 1; })) << chip;
    const int32_t number = report.chips[0].chipNumber;
    EXPECT_EQ(number, chip);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, CommandTest, TRANSPORTS);

struct FaultCase {
  const char* name;
  SIM_FAULT fault;
  int result;
};

// Every fault the writer can make maps to its result, on both transports.
class FaultResultTest : public testing::TestWithParam<std::tuple<SimTransport, FaultCase>> {};

TEST_P(FaultResultTest, FaultGivesTheResultAndKeepsItAsTheError) {
  // Each case has a station, device and protocol of its own, as a cut or a disconnect would spoil
  // them for the next.
  const auto& [transport, c] = GetParam();
  testkit::CSimStation station;
  IDeviceObj* device = station.OpenDevice(station.AddWriter(transport));
  ASSERT_NE(device, nullptr);
  CMCU8Protocol_V0 protocol(nullptr, device);
  MCU8_TIMEOUTS quick = kTestTimeouts;
  quick.replyMs = kShortReplyMs;
  protocol.SetTimeouts(quick);
  // Gives the protocol the firmware version that ReadUserConfig asks for. It must come before the
  // fault is injected, or this request would use the fault up.
  ASSERT_EQ(protocol.ReadDeviceState(0), 1);
  station.Writer(0).InjectFault(c.fault);
  EXPECT_EQ(protocol.ReadUserConfig(), c.result);
  // Success leaves no error behind; a failure is kept as the same code that was returned.
  EXPECT_EQ(protocol.GetErrorCode(), c.result == 1 ? 0 : c.result);
  if (c.result != 1) {
    EXPECT_STRNE(protocol.GetErrorText(), "") << "a failure says why";
  }
}

// Ten faults on two transports make twenty tests. Silence and a reply of another code end in a
// time-out, a malformed frame is bad data, and a reply that begins and breaks off, or a lost
// device, is an I/O failure. The wrong length 68 is one less than the frame's real 69.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultResultTest,
    testing::Combine(
        testing::Values(SimTransport::kHid, SimTransport::kSerial),
        testing::Values(FaultCase{"OtherSyncByteIsFine", {SimFault::kSyncByte, 0xAA}, 1},
                        FaultCase{"SplitIsFine", {SimFault::kSplit, 64}, 1},
                        FaultCase{"NoReply", {SimFault::kNoReply}, velmora::WRITER_E_IO_TIMEOUT},
                        FaultCase{"BadCheck", {SimFault::kBadCheck}, velmora::WRITER_E_BAD_DATA},
                        FaultCase{"BadSync", {SimFault::kSyncByte, 0x00}, velmora::WRITER_E_BAD_DATA},
                        // Regression: a reply of another code was taken as the answer (-34).
                        FaultCase{"OtherCode", {SimFault::kWrongCode, 0x80}, velmora::WRITER_E_IO_TIMEOUT},
                        FaultCase{"WrongLength", {SimFault::kLengthField, 68}, velmora::WRITER_E_BAD_DATA},
                        // Regression: answered 0 with no error code or text.
                        FaultCase{"LengthZero", {SimFault::kLengthField, 0}, velmora::WRITER_E_BAD_DATA},
                        FaultCase{"ReplyStopsComing", {SimFault::kCut, 64}, velmora::WRITER_E_IO_FAILED},
                        FaultCase{"Unplugged", {SimFault::kDisconnect}, velmora::WRITER_E_IO_FAILED})),
    [](const testing::TestParamInfo<std::tuple<SimTransport, FaultCase>>& info) {
      // The transport leads the name, as each case occurs once for each and names must differ.
      return std::string(testkit::TransportName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

class TransferTest : public CommandTest {};

// A byte depends on its index alone, so a shorter run is the beginning of a longer one; the read
// tests compare a part of the chip's 4096 bytes with Counting of the part's size.
Bytes Counting(size_t size) {
  Bytes data(size);
  // The values run 1, 14, 27 and so on, modulo 256. As 13 is odd, they repeat only after 256
  // bytes, so data shifted by less than that does not match.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  return data;
}

TEST_P(TransferTest, ProgramGoesOutIn256ByteChunksThenTheClosingFrame) {
  const Bytes program = Counting(300);
  CRecordingSocket socket;
  const size_t before = RequestCount();
  ASSERT_EQ(protocol_->DownloadProgram(program.data(), 300, &socket, &transfer_), 1);
  const std::vector<Bytes> requests = Requests();
  // 300 bytes are 256 + 44, so two chunks, and the closing frame makes three requests.
  ASSERT_EQ(requests.size(), before + 3);
  EXPECT_EQ(requests[before], Sent(ChunkRequest(MCU8_PROGRAM_CHUNK, program.data(), 256)));
  EXPECT_EQ(requests[before + 1], Sent(ChunkRequest(MCU8_PROGRAM_CHUNK, program.data() + 256, 44)));
  // Four header bytes and 44 data bytes come first; the rest of the chunk is filled with 0xFF.
  EXPECT_EQ(requests[before + 1][4 + 44], 0xFF);
  // Sync, code, the length 5 and a check byte that is the exclusive or of those before it: A5 ^ C8
  // ^ 00 ^ 05 = 68.
  EXPECT_EQ(requests[before + 2], (Bytes{0xA5, 0xC8, 0x00, 0x05, 0x68}));
  // The second chunk is reported with its filler, as 256 and not 44, so the reported total is 512
  // for a program of 300 bytes.
  EXPECT_EQ(socket.counts, (std::vector<uint32_t>{256, 256}));
  Bytes padded = program;
  padded.resize(512, 0xFF);
  EXPECT_EQ(Writer().WriterBuffer(), padded);
  EXPECT_EQ(socket.sent, padded);
}

TEST_P(TransferTest, WholeChunksNeedNoEmptyOne) {
  const Bytes timing = Counting(512);
  // 512 bytes are exactly two chunks; the closing frame follows at once, and the writer holds the
  // data without filler.
  ASSERT_EQ(protocol_->DownloadTiming(timing.data(), 512, nullptr, nullptr), 1);
  EXPECT_EQ(Writer().TimingData(), timing);
  EXPECT_EQ(LastRequest(), (Bytes{0xA5, 0x8D, 0x00, 0x05, 0x2D}));
}

TEST_P(TransferTest, FirmwareUpdateAnnouncesTheVersionThenSendsTheImage) {
  const Bytes image = Counting(2048);
  // A version other than 0 announces the one to come; the handshake sends 0, which changes
  // nothing. It must precede the image, as the writer shows this version once the update is
  // closed.
  ASSERT_EQ(protocol_->ReadDeviceState(0x0420), 1);
  ASSERT_EQ(protocol_->DownloadFirmware(image.data(), 2048, nullptr, nullptr), 1);
  EXPECT_EQ(Writer().FirmwareImage(), image);
  EXPECT_EQ(LastRequest(), (Bytes{0xA5, 0x8E, 0x00, 0x05, 0x2E}));
  EXPECT_EQ(Writer().Settings().firmwareVersion, 0x0420);
}

TEST_P(TransferTest, TransferEndsWhenTheSinkOrTheWriterSaysSo) {
  const Bytes program = Counting(1000);
  CRecordingSocket refusing;
  // The first chunk is accepted and the second refused, so two requests go out before the transfer
  // stops.
  refusing.answers = {1, -1};
  const size_t before = RequestCount();
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 1000, &refusing, &transfer_),
            velmora::WRITER_E_CANCELLED);
  EXPECT_EQ(protocol_->GetErrorCode(), 0) << "the sink's refusal is not kept";
  EXPECT_EQ(RequestCount(), before + 2) << "no closing frame";

  CRecordingSocket enough;
  // Zero means enough, not failure: the transfer stops after one chunk but is still closed and
  // answers 1.
  enough.answers = {0};
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 1000, &enough, &transfer_), 1);
  // The refused transfer left two requests, so this one's chunk is at before + 2 and its closing
  // frame at before + 3.
  EXPECT_EQ(Requests()[before + 3], (Bytes{0xA5, 0xC8, 0x00, 0x05, 0x68})) << "one chunk, then closed";

  // Regression: the writer's removal read as the operator's cancel.
  CRecordingSocket removing;
  // Marks the device as gone while the first chunk is being reported; the transfer notices before
  // it sends another.
  removing.onCall = [this] { protocol_->SetCancel(); };
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 1000, &removing, &transfer_),
            velmora::WRITER_E_IO_FAILED);
  EXPECT_EQ(protocol_->GetErrorCode(), velmora::WRITER_E_IO_FAILED);
  EXPECT_EQ(removing.counts.size(), 1u);
  CRecordingSocket removedAndRefusing;
  // Both reasons hold at once here, and the removal must win over the refusal.
  removedAndRefusing.answers = {-1};
  removedAndRefusing.onCall = [this] { protocol_->SetCancel(); };
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 1000, &removedAndRefusing, &transfer_),
            velmora::WRITER_E_IO_FAILED)
      << "a removed writer's host refuses every report";
}

TEST_P(TransferTest, ManagerStopEndsATransferEvenAfterItsLastChunk) {
  const Bytes program = Counting(256);
  CRecordingSocket socket;
  // 256 bytes are a single chunk, so the stop comes when nothing but the closing frame is left;
  // that must still not be sent, or the writer would take the program as complete.
  socket.onCall = [this] { manager_.stop.Set(); };
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 256, &socket, &transfer_),
            velmora::WRITER_E_CANCELLED);
  // Unlike a refusal by the socket, a stop by the manager is kept as the error.
  EXPECT_EQ(protocol_->GetErrorCode(), velmora::WRITER_E_CANCELLED);
  EXPECT_NE(LastRequest()[1], MCU8_PROGRAM_DONE);
}

TEST_P(TransferTest, UnacknowledgedChunkEndsTheTransfer) {
  ShortenReplies();
  const Bytes program = Counting(600);
  // The final 1 lets one reply pass: of the chunks of 256, 256 and 88 bytes the first is
  // acknowledged, the second is not, and the third is never sent.
  Writer().InjectFault({SimFault::kNoReply, 0, MCU8_PROGRAM_CHUNK, 1});
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 600, nullptr, nullptr), velmora::WRITER_E_IO_TIMEOUT);
  EXPECT_EQ(LastRequest()[1], MCU8_PROGRAM_CHUNK) << "nothing is sent twice";
  // Missing data or a size of 0 is turned down with 0 before any transfer begins.
  EXPECT_EQ(protocol_->DownloadProgram(nullptr, 600, nullptr, nullptr), 0);
  EXPECT_EQ(protocol_->DownloadProgram(program.data(), 0, nullptr, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, TransferTest, TRANSPORTS);

class ReadLoopTest : public CommandTest {
 protected:
  // The chip reads as far as the write configuration says (in 16-bit words).
  void ChipOf(size_t readSize) {
    CSimChip chip(4096);
    ASSERT_TRUE(chip.Program(Counting(4096)));
    Writer().InsertChip(1, chip);
    velmora::BODY_INFO body;
    body.ProFileSize = 2048;
    // The size is given in words: 612 bytes become 306. An odd size would lose its last byte.
    body.ReadRomSpace = static_cast<uint32_t>(readSize / 2);
    ASSERT_EQ(protocol_->SendWriteConfig(velmora::PRO_OPTION{}, body), 1);
  }

  CRecordingSocket socket_;
  // Starts at a value the writer does not send, so a 0 seen later was set by the read.
  int status_ = -1;
};

TEST_P(ReadLoopTest, ChipReadEndsWithAShorterPacket) {
  ChipOf(612);
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), 1);
  // 612 = 256 + 256 + 100: a packet below 256 bytes tells that nothing follows.
  EXPECT_EQ(socket_.counts, (std::vector<uint32_t>{256, 256, 100}));
  EXPECT_EQ(socket_.received, Counting(612));
  EXPECT_EQ(status_, 0);
}

TEST_P(ReadLoopTest, ReadsOfWholePacketsEndWithTheEndFrame) {
  // An exact multiple of 256 has no shorter packet, so a frame of its own must end the read; it is
  // not handed to the socket, hence two counts.
  ChipOf(512);
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), 1);
  EXPECT_EQ(socket_.counts.size(), 2u);
  EXPECT_EQ(status_, 0);

  writersim::SIM_V0_SETTINGS settings = Writer().Settings();
  // The writer may close a chip read with this code as well, and the read must end the same way.
  settings.chipReadEnd = 0x81;
  Writer().Configure(settings);
  socket_.counts.clear();
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), 1);
  EXPECT_EQ(socket_.counts.size(), 2u);

  // The writer's program and its information block fill five whole packets.
  settings.infoBlockShift = 224;
  Writer().Configure(settings);
  Writer().SetWriterBuffer(Counting(512));
  CRecordingSocket buffer;
  EXPECT_EQ(protocol_->ReadWriterBuffer(&buffer, &status_, &transfer_), 1);
  EXPECT_EQ(buffer.counts.size(), 5u);
  // Five packets are 1280 bytes: the program comes first with 512, and the 768 behind it are not
  // compared.
  EXPECT_EQ(Bytes(buffer.received.begin(), buffer.received.begin() + 512), Counting(512));
}

TEST_P(ReadLoopTest, StatusFrameEndsTheReadWithItsStatus) {
  Writer().RemoveChip(1);
  // The read returns 1 because the writer did answer; that no chip is there is told by the status.
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), 1);
  EXPECT_EQ(status_, 1);
  Writer().SetWriterBuffer(Counting(100));
  Writer().InjectFault({SimFault::kStatus, 9});
  EXPECT_EQ(protocol_->ReadWriterBuffer(&socket_, &status_, &transfer_), 1);
  EXPECT_EQ(status_, 9);
  EXPECT_TRUE(socket_.counts.empty());
}

TEST_P(ReadLoopTest, SilenceAfterTheDataEndsTheRead) {
  ShortenReplies();
  ChipOf(1024);
  // Two of the four packets arrive and then nothing. With no program size given, silence after
  // data counts as the end of the chip.
  Writer().InjectFault({SimFault::kNoReply, 0, MCU8_READ_CHIP, 2});
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), 1);
  EXPECT_EQ(socket_.counts.size(), 2u);
}

// Regression: a read that got nothing, or no frame, before any data answered 1.
TEST_P(ReadLoopTest, NothingBeforeAnyDataIsTheFailure) {
  ShortenReplies();
  ChipOf(1024);
  // Differs from the silence after data: with no packet received, the time-out itself is the
  // result.
  Writer().InjectFault({SimFault::kNoReply});
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), velmora::WRITER_E_IO_TIMEOUT);
  Writer().InjectFault({SimFault::kNoReply});
  EXPECT_EQ(protocol_->ReadWriterBuffer(&socket_, &status_, &transfer_), velmora::WRITER_E_IO_TIMEOUT);
  // Last: the rest of the refused packet may still be on its way.
  Writer().InjectFault({SimFault::kSyncByte, 0x00});
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), velmora::WRITER_E_BAD_DATA);
  EXPECT_TRUE(socket_.counts.empty());
}

TEST_P(ReadLoopTest, BufferReadTakesNoFrameAsAFailureEvenAfterData) {
  Writer().SetWriterBuffer(Counting(1024));
  // The first packet passes and the second has a wrong sync byte. Where a chip read without a
  // program size would end normally, the buffer read fails.
  Writer().InjectFault({SimFault::kSyncByte, 0x00, MCU8_READ_WRITER_BUFFER, 1});
  EXPECT_EQ(protocol_->ReadWriterBuffer(&socket_, &status_, &transfer_), velmora::WRITER_E_BAD_DATA);
}

// Regression: a read ended by the writer's removal or the library's stop answered 1.
TEST_P(ReadLoopTest, RemovalFailsAndStopCancelsTheRead) {
  ChipOf(1024);
  // Set during the first packet's report, so one packet is counted and the read ends as a failed
  // device, not as a cancel.
  socket_.onCall = [this] { protocol_->SetCancel(); };
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), velmora::WRITER_E_IO_FAILED);
  EXPECT_EQ(protocol_->GetErrorCode(), velmora::WRITER_E_IO_FAILED);
  EXPECT_EQ(socket_.counts.size(), 1u);

  // A new station and protocol, so the removal above cannot decide this part. The stop comes last
  // because Open does not renew manager_.
  Open(0);
  Handshake();
  Writer().SetWriterBuffer(Counting(1024));
  CRecordingSocket stopping;
  stopping.onCall = [this] { manager_.stop.Set(); };
  EXPECT_EQ(protocol_->ReadWriterBuffer(&stopping, &status_, &transfer_), velmora::WRITER_E_CANCELLED);
  EXPECT_EQ(stopping.counts.size(), 1u);
}

TEST_P(ReadLoopTest, SinkDecidesWhetherTheReadGoesOn) {
  ChipOf(1024);
  // Cancels on the first packet, although the writer has three more to send.
  socket_.answers = {-1};
  EXPECT_EQ(protocol_->ReadChip(&socket_, &status_, &transfer_), velmora::WRITER_E_CANCELLED);
  CRecordingSocket enough;
  // Takes two packets and then has enough: the read ends as a success with half of the 1024 bytes.
  enough.answers = {1, 0};
  EXPECT_EQ(protocol_->ReadChip(&enough, &status_, &transfer_), 1);
  EXPECT_EQ(enough.counts.size(), 2u);
  // A read needs both a socket and a place for the status; without either it answers 0.
  EXPECT_EQ(protocol_->ReadChip(nullptr, &status_, &transfer_), 0);
  EXPECT_EQ(protocol_->ReadChip(&enough, nullptr, &transfer_), 0);
}

// Regression: each piece of a reply had the whole reply time-out, so a writer that kept sending
// a piece now and then held a read far beyond it.
TEST_P(ReadLoopTest, ReplyTimeOutCountsForTheWholeReplyNotEachPiece) {
  ShortenReplies();
  Writer().SetWriterBuffer(Counting(300));
  // Before scaling, pieces of 64 bytes come 150 ms apart under a limit of 300 ms. Each pause is
  // within the limit, but a packet with 256 data bytes needs at least four pieces, so three pauses
  // already make 450 ms.
  Writer().InjectFault({SimFault::kSplit, 64, MCU8_READ_WRITER_BUFFER, 0, testkit::Scaled(150)});
  // The reply had begun, so this is an I/O failure and not the time-out of a writer that stays
  // silent.
  EXPECT_EQ(protocol_->ReadWriterBuffer(&socket_, &status_, &transfer_), velmora::WRITER_E_IO_FAILED);
  EXPECT_EQ(protocol_->GetErrorCode(), velmora::WRITER_E_IO_FAILED);
  EXPECT_TRUE(socket_.counts.empty());
}

struct ShortReadCase {
  const char* name;
  size_t chipReads;  // the bytes the writer's chip read brings
  // Left empty when the size of the chip read alone ends the read.
  std::optional<SIM_FAULT> fault;
  size_t arrived;   // the bytes handed to the sink before the read ended
  int withProgram;  // the answer when a program of 700 bytes expects them
};

class ChipReadEndTest : public testing::TestWithParam<std::tuple<SimTransport, ShortReadCase>> {};

// Regression: a chip read of a loaded program that stopped before the program's size answered
// 1 with short data. Without a program the same ends are the read's normal ends.
TEST_P(ChipReadEndTest, ProgramReadThatStopsShortIsBadDataAndKeepsWhatCame) {
  const auto& [transport, c] = GetParam();
  // The same read runs twice, once for a program of 700 bytes and once with no expected size, each
  // on a new station because the first round uses the fault up.
  for (const uint32_t programBytes : {700u, 0u}) {
    testkit::CSimStation station;
    IDeviceObj* device = station.OpenDevice(station.AddWriter(transport));
    ASSERT_NE(device, nullptr);
    CFakeWriterManager manager;
    CMCU8Protocol_V0 protocol(&manager, device);
    MCU8_TIMEOUTS quick = kTestTimeouts;
    quick.replyMs = kShortReplyMs;
    protocol.SetTimeouts(quick);
    ASSERT_EQ(protocol.ReadDeviceState(0), 1);
    CSimChip chip(4096);
    ASSERT_TRUE(chip.Program(Counting(4096)));
    station.Writer(0).InsertChip(1, chip);
    velmora::BODY_INFO body;
    body.ReadRomSpace = static_cast<uint32_t>(c.chipReads / 2);
    ASSERT_EQ(protocol.SendWriteConfig(velmora::PRO_OPTION{}, body), 1);
    // Injected after the set-up requests, directly before the read it is meant for.
    if (c.fault) station.Writer(0).InjectFault(*c.fault);
    CRecordingSocket socket;
    int status = -1;
    TRANSFER_CONTEXT transfer(nullptr, "read", 700);
    // Without a program size each of these ends is a normal one, so the answer is 1 whatever the
    // case says.
    const int expected = programBytes != 0 ? c.withProgram : 1;
    EXPECT_EQ(protocol.ReadChip(&socket, &status, &transfer, programBytes), expected) << programBytes;
    // What arrived before the end is handed over in both rounds, also when the read then answers
    // bad data.
    EXPECT_EQ(socket.received, Bytes(Counting(c.arrived))) << programBytes;
    if (expected != 1) {
      EXPECT_EQ(protocol.GetErrorCode(), expected);
      EXPECT_STREQ(protocol.GetErrorText(), velmora::GetErrorCodeText(expected));
    }
  }
}

// The rows differ in how the read ends and on which side of 700 bytes: 612, 512 and 256 bytes fall
// short, while exactly 700 (256 + 256 + 188) and 1024 are enough. The last number of a fault is
// how many packets pass first, so 2 gives 512 bytes and 1 gives 256.
INSTANTIATE_TEST_SUITE_P(
    Table, ChipReadEndTest,
    testing::Combine(
        testing::Values(SimTransport::kHid, SimTransport::kSerial),
        testing::Values(
            ShortReadCase{"ShorterPacket", 612, std::nullopt, 612, velmora::WRITER_E_BAD_DATA},
            ShortReadCase{"Silence", 1024, SIM_FAULT{SimFault::kNoReply, 0, MCU8_READ_CHIP, 2}, 512,
                          velmora::WRITER_E_BAD_DATA},
            ShortReadCase{"NoFrame", 1024, SIM_FAULT{SimFault::kSyncByte, 0x00, MCU8_READ_CHIP, 1}, 256,
                          velmora::WRITER_E_BAD_DATA},
            ShortReadCase{"HeaderLengthZero", 1024, SIM_FAULT{SimFault::kLengthField, 0, MCU8_READ_CHIP, 1},
                          256, velmora::WRITER_E_BAD_DATA},
            ShortReadCase{"EndFrame", 512, std::nullopt, 512, velmora::WRITER_E_BAD_DATA},
            ShortReadCase{"WholeProgram", 700, std::nullopt, 700, 1},
            ShortReadCase{"MoreThanTheProgram", 1024, std::nullopt, 1024, 1})),
    [](const testing::TestParamInfo<std::tuple<SimTransport, ShortReadCase>>& info) {
      return std::string(testkit::TransportName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

INSTANTIATE_TEST_SUITE_P(Transports, ReadLoopTest, TRANSPORTS);

}  // namespace

}  // namespace velmora
