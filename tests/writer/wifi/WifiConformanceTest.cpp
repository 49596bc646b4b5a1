// The wireless executor's rows of the executor conformance suite. Its writer programs modules
// ("chip.write" of a program loaded and downloaded) and reads them back ("buffer.read"); it
// offers no blank check, verify or erase, and programming has no transfer a release could cut.
#include <fstream>

#include "WifiTestKit.h"
#include "conformance/ExecutorAdapter.h"
#include "testkit/TestFolder.h"
#include "writersim/SimWifiWriter.h"

namespace velmora::wifitest {

namespace {

using conformance::CONFORMANCE_WRITER;
using conformance::ExecutorConformanceTest;
using conformance::Fault;
using conformance::Operation;
using writersim::SIM_WIFI_FAULT;
using writersim::WifiFault;

// Translates the suite's operations and faults into this writer's commands and the simulator's
// faults. Prepare has to run before LoadAnotherProgram, which copies the file at path_, and
// AnotherProgram has content only after that.
class CWifiAdapter final : public conformance::IExecutorAdapter {
 public:
  CWifiAdapter() : program_(Pattern(1000, 5)) {}

  EXECUTOR_CREATORS Creators() const override { return QuickWifiCreators(); }
  std::vector<testkit::SimTransport> Transports() const override { return {testkit::SimTransport::kHid}; }
  // The transport argument is ignored, since Transports offers HID alone.
  size_t AddWriter(testkit::CSimStation& station, testkit::SimTransport) override {
    return station.PlugHid("w0", testkit::kWifiVendor, testkit::kWifiProduct);
  }
  bool Supports(Operation operation, Fault fault) const override {
    // Its messages are no MCU8 frames: no late frame, no status frame.
    if (fault == Fault::kLateFailure || fault == Fault::kRefusal) return false;
    // A release in mid-transfer is left to reading back: kProgram with kUnplugMidTransfer is
    // supported, kProgram with kReleaseMidTransfer is not. Operations without a case, such as
    // kDownload, are refused whatever the fault.
    switch (operation) {
      case Operation::kOpen:
      case Operation::kProgram:
        return fault != Fault::kReleaseMidTransfer;
      case Operation::kReadBack:
        return true;
      default:
        return false;
    }
  }
  bool Prepare(Operation operation, CONFORMANCE_WRITER& writer) override {
    path_ = testkit::MakeTestFolder() / "module.bin";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // program.load reads it.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(program_.data()), static_cast<std::streamsize>(program_.size()));
    if (!Load(writer, path_.string()) || writer.request(Command("writer.download")).code < 1) return false;
    // Reading back needs a module that already holds the program, so that case also programs it
    // here.
    if (operation != Operation::kReadBack) return true;
    return writer.request(Request(Operation::kProgram)).code >= 1;
  }
  Json::Value Request(Operation operation) const override {
    if (operation == Operation::kDownload) return Command("writer.download");
    // Everything but a read uses chip.write, including kOpen, whose fault strikes at the
    // "shakehand" on the way.
    Json::Value request = Command(operation == Operation::kReadBack ? "buffer.read" : "chip.write");
    request["channel"] = "dev1";
    return request;
  }
  // Loads the changed copy without downloading it. An empty path means there is no copy, and
  // nothing is loaded.
  bool LoadAnotherProgram(CONFORMANCE_WRITER& writer) override {
    const std::string path = conformance::WriteChangedCopy(path_.string(), another_);
    return !path.empty() && Load(writer, path);
  }
  std::vector<uint8_t> AnotherProgram() const override { return another_; }
  void InjectFault(Operation operation, Fault fault, CONFORMANCE_WRITER& writer) override {
    SIM_WIFI_FAULT injected;
    injected.value = 9;
    // Picks the message at which the fault strikes; some cases below move it to "continue".
    injected.request = operation == Operation::kOpen      ? "shakehand"
                       : operation == Operation::kProgram ? "burn"
                                                          : "upload";
    switch (fault) {
      case Fault::kNoReply:
        injected.kind = WifiFault::kSilent;
        break;
      case Fault::kBadCheckByte:
        injected.kind = WifiFault::kBadCheck;
        // A read's spoilt reply would leave its first data frame for the next exchange; a
        // spoilt data frame leaves nothing behind.
        if (operation == Operation::kReadBack) injected.request = "continue";
        break;
      case Fault::kFailingStatus:
        injected.kind = WifiFault::kErrcode;
        break;
      case Fault::kUnplugMidTransfer:
        injected.kind = WifiFault::kUnplug;
        // Moves the unplugging of a read from its opening "upload" to a later "continue", so that
        // data is already under way.
        if (operation == Operation::kReadBack) injected.request = "continue";
        break;
      case Fault::kReleaseMidTransfer:
        injected.kind = WifiFault::kLate;
        injected.request = "continue";
        // The late answer keeps the read waiting long enough for the release to arrive in the
        // middle of it. No check of the operation is needed, as Supports admits this fault for
        // reads only.
        injected.pauseMs = 10000;
        break;
      // These need nothing from the simulator or are ruled out by Supports. Listing them without a
      // default lets the compiler warn when a new Fault has no case.
      case Fault::kNone:
      case Fault::kStopMidTransfer:
      case Fault::kAnotherProgramLoaded:
      case Fault::kAnotherDownloadStopped:
      case Fault::kLateFailure:
      case Fault::kRefusal:
        return;
    }
    writer.station.WifiWriter(writer.index).InjectFault(injected);
  }
  std::vector<uint8_t> ChipMemory(CONFORMANCE_WRITER& writer) override {
    // Module 1 belongs with the channel "dev1" set in Request; the two must change together.
    return writer.station.WifiWriter(writer.index).Module(1);
  }
  std::vector<uint8_t> Program() const override { return program_; }
  int ReadBackBuffer() const override { return BUFFER_FIRST_CHIP; }

 private:
  // A reply code of 1 or more means success, here as in Prepare.
  static bool Load(CONFORMANCE_WRITER& writer, const std::string& path) {
    Json::Value load = Command("program.load");
    load["program_id"] = path;
    return writer.request(load).code >= 1;
  }

  const Bytes program_;
  // Empty until Prepare has written the program file.
  std::filesystem::path path_;
  Bytes another_;
};

INSTANTIATE_TEST_SUITE_P(
    Wifi, ExecutorConformanceTest,
    testing::ValuesIn(conformance::ConformanceCases("Wifi", [] { return std::make_unique<CWifiAdapter>(); })),
    conformance::CaseName);

}  // namespace

}  // namespace velmora::wifitest
