// The version 1 executor's rows of the executor conformance suite. Its writers open with the
// identify handshake; the chip operations run on the sample VLX8A04 program loaded and
// downloaded, each one command message that the simulated writer carries out on its chip (one
// chunk: no transfer to cut or stop in its middle). The read back is a chip read, paced for a
// release to come while it runs; the erase is "write.watch".
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "Mcu8V1TestKit.h"
#include "common/FileHelpers.h"
#include "conformance/ExecutorAdapter.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/TimeScale.h"
#include "writer/WriterIdentify.h"
#include "writersim/SimWriterV1.h"

namespace velmora::mcu8v1test {

namespace {

using conformance::CONFORMANCE_WRITER;
using conformance::ExecutorConformanceTest;
using conformance::Fault;
using conformance::Operation;
using writersim::SIM_FAULT;
using writersim::SimFault;

// The sample's chip holds 0x1000 words.
constexpr size_t kProgramBytes = 0x2000;
// The firmware the update sends.
constexpr char kFirmwareVersion[] = "010300";

// The quick executor, whose chip command waits longer than a second for its writer: a late
// answer can then come after what was once its settle time and within the wait that puts the
// writer in step again.
CProtocolExecutor* CreateConformanceExecutor(CCmdQueue* writer, IDeviceObj* device) {
  mcu8v1::MCU8V1_TIMEOUTS timeouts = QuickTimeouts();
  timeouts.chunkReplyMs = testkit::Scaled(2500);
  return mcu8v1::CMCU8Executor_V1::Create(writer, device, timeouts);
}

class CMcu8V1Adapter final : public conformance::IExecutorAdapter {
 public:
  CMcu8V1Adapter() { previous_ = SetCurrentPrompt(&prompt_); }
  ~CMcu8V1Adapter() override { SetCurrentPrompt(previous_); }

  EXECUTOR_CREATORS Creators() const override {
    EXECUTOR_CREATORS creators;
    creators.mcu8v1 = &CreateConformanceExecutor;
    return creators;
  }
  std::vector<testkit::SimTransport> Transports() const override { return {testkit::SimTransport::kHid}; }
  testkit::ProgramContent StationContent() const override { return testkit::ProgramContent::kSampleData; }
  size_t AddWriter(testkit::CSimStation& station, testkit::SimTransport) override {
    prompt_.AnswerDialog("SelectPackage", IDOK, R"({"package":"SOP8"})");
    return station.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  }
  bool Supports(Operation operation, Fault fault) const override {
    switch (operation) {
      case Operation::kOpen:
        return fault != Fault::kFailingStatus && fault != Fault::kReleaseMidTransfer;
      case Operation::kReadBack:
        return true;
      case Operation::kDownload:
        // A refused package is reported without the writer's status.
        return fault == Fault::kStopMidTransfer || fault == Fault::kUnplugMidTransfer;
      case Operation::kFirmwareUpdate:
        return fault == Fault::kStopMidTransfer;
      case Operation::kProgram:
        // The command message is one chunk: no transfer long enough to release the library in.
        return fault != Fault::kReleaseMidTransfer && fault != Fault::kStopMidTransfer;
      default:
        return fault != Fault::kUnplugMidTransfer && fault != Fault::kReleaseMidTransfer &&
               fault != Fault::kStopMidTransfer;
    }
  }
  bool Prepare(Operation operation, CONFORMANCE_WRITER& writer) override {
    if (operation == Operation::kBlankCheck) return true;
    if (!Load(writer, SamplePath())) return false;
    if (operation == Operation::kDownload) return true;
    if (writer.request(Command("writer.download")).code != 1) return false;
    if (operation == Operation::kProgram) return true;
    return writer.request(Command("chip.write")).code == 1;
  }
  Json::Value Request(Operation operation) const override {
    switch (operation) {
      case Operation::kDownload:
        return Command("writer.download");
      case Operation::kBlankCheck:
        return Command("chip.checkempty");
      case Operation::kProgram:
        return Command("chip.write");
      case Operation::kVerify:
        return Command("chip.verify");
      case Operation::kErase:
        return Command("write.watch");
      case Operation::kFirmwareUpdate: {
        Json::Value update = Command("firm.update");
        update["firmver"] = kFirmwareVersion;
        return update;
      }
      default: {
        Json::Value read = Command("buffer.read");
        read["channel"] = "chip1";
        read["retdata"] = "0";
        return read;
      }
    }
  }
  void InjectFault(Operation operation, Fault fault, CONFORMANCE_WRITER& writer) override {
    writersim::CSimWriterV1& sim = writer.station.WriterV1(writer.index);
    SIM_FAULT injected;
    const bool read = operation == Operation::kReadBack;
    // A chip command is announced (0x27) and goes in one chunk (0x28), whose answer carries the
    // writer's status; a read asks for its length (0x29) and then for its packets (0x2A).
    injected.command = operation == Operation::kOpen ? kIdentifyCommand : read ? 0x29 : 0x27;
    switch (fault) {
      case Fault::kNoReply:
        injected.kind = SimFault::kNoReply;
        break;
      case Fault::kBadCheckByte:
        injected.kind = SimFault::kBadCheck;
        break;
      case Fault::kFailingStatus:
        injected.kind = SimFault::kStatus;
        injected.value = FailingStatusOf(operation);
        if (!read) injected.command = 0x28;
        break;
      case Fault::kUnplugMidTransfer:
        injected.kind = SimFault::kDisconnect;
        if (operation != Operation::kOpen) injected.command = read ? 0x2A : 0x28;
        // The read's or the package's second packet.
        injected.skip = read || operation == Operation::kDownload ? 1 : 0;
        break;
      case Fault::kLateFailure:
        // The chunk's answer, after its time-out and a second more.
        injected.kind = SimFault::kLate;
        injected.command = 0x28;
        injected.value = FailingStatusOf(operation);
        injected.pauseMs = testkit::Scaled(4200);
        break;
      case Fault::kRefusal:
        injected.kind = SimFault::kRefuse;
        injected.command = 0x2A;
        injected.value = 23;
        break;
      case Fault::kReleaseMidTransfer:
        // Slow enough that the release comes while the packets still flow.
        writer.station.Hid(writer.index).SetPace(std::chrono::milliseconds(2));
        return;
      case Fault::kNone:
      case Fault::kStopMidTransfer:
      case Fault::kAnotherProgramLoaded:
      case Fault::kAnotherDownloadStopped:
        return;
    }
    sim.InjectFault(injected);
  }
  std::vector<uint8_t> ChipMemory(CONFORMANCE_WRITER& writer) override {
    const std::optional<writersim::CSimChip> chip = writer.station.WriterV1(writer.index).Chip();
    return chip ? chip->Memory() : std::vector<uint8_t>();
  }
  std::vector<uint8_t> Program() const override {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(LoadFileBytes(SamplePath().c_str(), bytes), 1);
    return ChipData(bytes);
  }
  bool LoadAnotherProgram(CONFORMANCE_WRITER& writer) override {
    const std::string path = conformance::WriteChangedCopy(SamplePath(), another_);
    return !path.empty() && Load(writer, path);
  }
  std::vector<uint8_t> AnotherProgram() const override { return ChipData(another_); }
  int ReadBackBuffer() const override { return BUFFER_FIRST_CHIP; }
  bool HoldsNewFirmware(CONFORMANCE_WRITER& writer) override {
    Bytes image;
    const std::string path =
        JoinPath(ProgramFolder(), std::string("MCU8/firmdata/") + kFirmwareVersion + "/VLW1.fw");
    EXPECT_EQ(LoadFileBytes(path.c_str(), image), 1);
    return writer.station.WriterV1(writer.index).LastBlock(2) == image;
  }

 private:
  static std::string SamplePath() { return JoinPath(ProgramFolder(), "samples/VLX8A04_demo.bin"); }
  static bool Load(CONFORMANCE_WRITER& writer, const std::string& path) {
    Json::Value load = Command("program.load");
    load["program_id"] = path;
    load["write_num"] = 0;
    return writer.request(load).code == 1;
  }
  // The package carries the program data of the chip, not the file's header behind it.
  static std::vector<uint8_t> ChipData(std::vector<uint8_t> bytes) {
    bytes.resize(std::min(bytes.size(), kProgramBytes));
    return bytes;
  }
  // A status each operation's writer would fail it with: no chip, write, verify, read.
  static int FailingStatusOf(Operation operation) {
    switch (operation) {
      case Operation::kProgram:
        return 8;
      case Operation::kVerify:
        return 10;
      case Operation::kReadBack:
        return 9;
      default:
        return 1;
    }
  }

  CScriptedPrompt prompt_;
  IPrompt* previous_ = nullptr;
  std::vector<uint8_t> another_;
};

INSTANTIATE_TEST_SUITE_P(Mcu8V1, ExecutorConformanceTest,
                         testing::ValuesIn(conformance::ConformanceCases(
                             "Mcu8V1", [] { return std::make_unique<CMcu8V1Adapter>(); })),
                         conformance::CaseName);

}  // namespace

}  // namespace velmora::mcu8v1test
