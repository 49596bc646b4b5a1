// The rows of the executor conformance suite: the test executor's, which opens writers by the
// identify exchange and has no chip operation (only the handshake's rows run), and the MCU8
// version 0 executor's.
#include <chrono>

#include "common/FileHelpers.h"
#include "conformance/ExecutorAdapter.h"
#include "mcu8v0/MCU8Executor.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testexec/TestExecutor.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TimeScale.h"
#include "writer/WriterIdentify.h"

namespace velmora {

namespace {

using conformance::CONFORMANCE_WRITER;
using conformance::ExecutorConformanceTest;
using conformance::Fault;
using conformance::Operation;

class CTestExecutorAdapter final : public conformance::IExecutorAdapter {
 public:
  EXECUTOR_CREATORS Creators() const override {
    return {&CTestExecutor::Create, &CTestExecutor::Create, &CTestExecutor::Create};
  }
  std::vector<testkit::SimTransport> Transports() const override {
    return {testkit::SimTransport::kHid, testkit::SimTransport::kSerial};
  }
  size_t AddWriter(testkit::CSimStation& station, testkit::SimTransport transport) override {
    return station.AddWriter(transport);
  }
  bool Supports(Operation operation, Fault fault) const override {
    return operation == Operation::kOpen && fault != Fault::kFailingStatus &&
           fault != Fault::kReleaseMidTransfer;
  }
  [[nodiscard]] bool Prepare(Operation, CONFORMANCE_WRITER&) override { return false; }
  Json::Value Request(Operation) const override { return Json::Value(); }
  void InjectFault(Operation, Fault fault, CONFORMANCE_WRITER& writer) override {
    writersim::SIM_FAULT injected;
    injected.kind = fault == Fault::kNoReply        ? writersim::SimFault::kNoReply
                    : fault == Fault::kBadCheckByte ? writersim::SimFault::kBadCheck
                                                    : writersim::SimFault::kDisconnect;
    injected.command = kIdentifyCommand;
    // A serial port is probed with the identify request when it is opened.
    injected.skip = writer.transport == testkit::SimTransport::kSerial ? 1 : 0;
    writer.station.Writer(writer.index).InjectFault(injected);
  }
  std::vector<uint8_t> ChipMemory(CONFORMANCE_WRITER& writer) override {
    return writer.station.Writer(writer.index).Chip(1)->Memory();
  }
  std::vector<uint8_t> Program() const override { return {}; }
  int ReadBackBuffer() const override { return BUFFER_FIRST_CHIP; }
};

INSTANTIATE_TEST_SUITE_P(TestExecutor, ExecutorConformanceTest,
                         testing::ValuesIn(conformance::ConformanceCases(
                             "TestExecutor", [] { return std::make_unique<CTestExecutorAdapter>(); })),
                         conformance::CaseName);

// The version 0 executor with its real creator, its exchanges' time-outs made short.
CProtocolExecutor* CreateMcu8V0(CCmdQueue* writer, IDeviceObj* device) {
  mcu8v0::MCU8_TIMEOUTS timeouts;
  timeouts.writeMs = testkit::Scaled(1000);
  timeouts.replyMs = testkit::Scaled(500);
  timeouts.writeChipMs = testkit::Scaled(2000);
  return mcu8v0::CMCU8Executor::Create(writer, device, timeouts);
}

// Version 0 writes the sample VLX8A04 program: "program" is its write once the program was
// loaded and downloaded (the data travels with the download, so the write has no transfer to
// cut or stop); the read back is a chip read, paced for a release to come while it runs. It has
// no erase.
class CMcu8V0Adapter final : public conformance::IExecutorAdapter {
 public:
  CMcu8V0Adapter() { previous_ = SetCurrentPrompt(&prompt_); }
  ~CMcu8V0Adapter() override { SetCurrentPrompt(previous_); }

  EXECUTOR_CREATORS Creators() const override {
    return {.mcu8v0 = &CreateMcu8V0, .mcu8v1 = nullptr, .wifi = nullptr};
  }
  std::vector<testkit::SimTransport> Transports() const override {
    return {testkit::SimTransport::kHid, testkit::SimTransport::kSerial};
  }
  testkit::ProgramContent StationContent() const override { return testkit::ProgramContent::kSampleData; }
  size_t AddWriter(testkit::CSimStation& station, testkit::SimTransport transport) override {
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
    return station.AddWriter(transport);
  }
  bool Supports(Operation operation, Fault fault) const override {
    switch (operation) {
      case Operation::kOpen:
        return fault != Fault::kFailingStatus && fault != Fault::kReleaseMidTransfer;
      case Operation::kReadBack:
        // A chip read's refusal is its own end frame, whose status reads as 1.
        return fault != Fault::kRefusal;
      case Operation::kDownload:
        return fault == Fault::kStopMidTransfer || fault == Fault::kUnplugMidTransfer ||
               fault == Fault::kRefusal;
      case Operation::kFirmwareUpdate:
        return fault == Fault::kStopMidTransfer;
      case Operation::kErase:
        return false;
      default:
        return fault != Fault::kUnplugMidTransfer && fault != Fault::kReleaseMidTransfer &&
               fault != Fault::kStopMidTransfer;
    }
  }
  bool Prepare(Operation operation, CONFORMANCE_WRITER& writer) override {
    if (operation == Operation::kBlankCheck) return true;
    if (!Load(writer, SamplePath())) return false;
    if (operation == Operation::kDownload) return true;
    Json::Value download;
    download["cmd"] = "writer.download";
    if (writer.request(download).code != 1) return false;
    if (operation == Operation::kProgram) return true;
    Json::Value write;
    write["cmd"] = "chip.write";
    return writer.request(write).code == 1;
  }
  Json::Value Request(Operation operation) const override {
    Json::Value request;
    switch (operation) {
      case Operation::kDownload:
        request["cmd"] = "writer.download";
        break;
      case Operation::kBlankCheck:
        request["cmd"] = "chip.checkempty";
        break;
      case Operation::kProgram:
        request["cmd"] = "chip.write";
        break;
      case Operation::kVerify:
        request["cmd"] = "chip.verify";
        break;
      case Operation::kFirmwareUpdate:
        request["cmd"] = "firm.update";
        request["firmver"] = "04.20";
        break;
      default:
        request["cmd"] = "buffer.read";
        request["channel"] = "chip1";
        request["retdata"] = "0";
        break;
    }
    return request;
  }
  void InjectFault(Operation operation, Fault fault, CONFORMANCE_WRITER& writer) override {
    writersim::CSimWriter& sim = writer.station.Writer(writer.index);
    writersim::SIM_FAULT injected;
    injected.command = CommandOf(operation, fault);
    switch (fault) {
      case Fault::kNoReply:
        injected.kind = writersim::SimFault::kNoReply;
        break;
      case Fault::kBadCheckByte:
        injected.kind = writersim::SimFault::kBadCheck;
        break;
      case Fault::kFailingStatus:
        injected.kind = writersim::SimFault::kStatus;
        injected.value = FailingStatusOf(operation);
        break;
      case Fault::kUnplugMidTransfer:
        injected.kind = writersim::SimFault::kDisconnect;
        // The handshake's second step, or the read's or the program's second packet.
        injected.skip = operation == Operation::kOpen ? 0 : 1;
        break;
      case Fault::kLateFailure:
        // After the write's time-out and a second more, before the next request's answer.
        injected.kind = writersim::SimFault::kLate;
        injected.value = FailingStatusOf(operation);
        injected.pauseMs = testkit::Scaled(3500);
        break;
      case Fault::kRefusal:
        injected.kind = writersim::SimFault::kRefuse;
        injected.value = 23;
        break;
      case Fault::kReleaseMidTransfer:
        // Slow enough that the release comes while the packets still flow.
        if (writer.transport == testkit::SimTransport::kHid) {
          writer.station.Hid(writer.index).SetPace(std::chrono::milliseconds(2));
        } else {
          writer.station.Serial(writer.index).SetPace(writersim::BytePeriod(115200));
        }
        return;
      case Fault::kNone:
      case Fault::kStopMidTransfer:
      case Fault::kAnotherProgramLoaded:
      case Fault::kAnotherDownloadStopped:
        return;
    }
    sim.InjectFault(injected);
  }
  bool LoadAnotherProgram(CONFORMANCE_WRITER& writer) override {
    const std::string path = conformance::WriteChangedCopy(SamplePath(), another_);
    return !path.empty() && Load(writer, path);
  }
  std::vector<uint8_t> AnotherProgram() const override { return ChipPart(another_); }
  std::vector<uint8_t> ChipMemory(CONFORMANCE_WRITER& writer) override {
    return writer.station.Writer(writer.index).Chip(1)->Memory();
  }
  std::vector<uint8_t> Program() const override {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(LoadFileBytes(SamplePath().c_str(), bytes), 1);
    return ChipPart(std::move(bytes));
  }
  int ReadBackBuffer() const override { return BUFFER_FIRST_CHIP; }
  bool HoldsNewFirmware(CONFORMANCE_WRITER& writer) override {
    std::vector<uint8_t> package;
    EXPECT_EQ(LoadFileBytes(JoinPath(ProgramFolder(), "MCU8/firmdata/04.20/vlpkgs.sl").c_str(), package), 1);
    package.resize((package.size() / 2048 + 1) * 2048, 0xFF);
    return writer.station.Writer(writer.index).FirmwareImage() == package;
  }

 private:
  static std::string SamplePath() { return JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin"); }
  // The chip's 4K words of a program file: the file's header behind them stays with the writer.
  static std::vector<uint8_t> ChipPart(std::vector<uint8_t> bytes) {
    bytes.resize(std::min<size_t>(bytes.size(), 0x2000));
    return bytes;
  }
  static bool Load(CONFORMANCE_WRITER& writer, const std::string& path) {
    Json::Value load;
    load["cmd"] = "program.load";
    load["program_id"] = path;
    load["write_num"] = 0;
    return writer.request(load).code == 1;
  }
  // A status each operation's writer would fail it with: another chip, write, verify, read.
  static int FailingStatusOf(Operation operation) {
    switch (operation) {
      case Operation::kBlankCheck:
        return 2;
      case Operation::kProgram:
        return 8;
      case Operation::kVerify:
        return 10;
      default:
        return 9;
    }
  }
  // The exchange a fault hits: the model of a download's refusal, the program of its unplug.
  static uint8_t CommandOf(Operation operation, Fault fault) {
    switch (operation) {
      case Operation::kOpen:
        return 0x01;
      case Operation::kDownload:
        return fault == Fault::kRefusal ? 0x10 : 0x16;
      case Operation::kBlankCheck:
        return 0x11;
      case Operation::kProgram:
        return 0x12;
      case Operation::kVerify:
        return 0x13;
      default:
        return 0x15;
    }
  }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  std::vector<uint8_t> another_;
};

INSTANTIATE_TEST_SUITE_P(Mcu8Version0, ExecutorConformanceTest,
                         testing::ValuesIn(conformance::ConformanceCases(
                             "Mcu8V0", [] { return std::make_unique<CMcu8V0Adapter>(); })),
                         conformance::CaseName);

}  // namespace

}  // namespace velmora
