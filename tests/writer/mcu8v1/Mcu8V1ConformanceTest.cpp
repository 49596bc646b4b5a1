// The version 1 executor's rows of the executor conformance suite. Its writers open with the
// identify handshake; the chip operations come with the program load and download, and until
// then their rows are skipped.
#include "Mcu8V1TestKit.h"
#include "conformance/ExecutorAdapter.h"
#include "writer/WriterIdentify.h"

namespace velmora::mcu8v1test {

namespace {

using conformance::CONFORMANCE_WRITER;
using conformance::ExecutorConformanceTest;
using conformance::Fault;
using conformance::Operation;
using writersim::SIM_FAULT;
using writersim::SimFault;

class CMcu8V1Adapter final : public conformance::IExecutorAdapter {
 public:
  EXECUTOR_CREATORS Creators() const override { return QuickCreators(); }
  std::vector<testkit::SimTransport> Transports() const override { return {testkit::SimTransport::kHid}; }
  size_t AddWriter(testkit::CSimStation& station, testkit::SimTransport) override {
    return station.PlugHid("v1", testkit::kMcu8V1Vendor, testkit::kMcu8V1Product);
  }
  bool Supports(Operation operation, Fault fault) const override {
    return operation == Operation::kOpen && fault != Fault::kFailingStatus &&
           fault != Fault::kReleaseMidTransfer;
  }
  bool Prepare(Operation, CONFORMANCE_WRITER&) override { return false; }
  Json::Value Request(Operation) const override { return Command("query.devinfo"); }
  void InjectFault(Operation, Fault fault, CONFORMANCE_WRITER& writer) override {
    SIM_FAULT injected;
    injected.command = kIdentifyCommand;
    injected.kind = fault == Fault::kNoReply        ? SimFault::kNoReply
                    : fault == Fault::kBadCheckByte ? SimFault::kBadCheck
                                                    : SimFault::kDisconnect;
    writer.station.WriterV1(writer.index).InjectFault(injected);
  }
  std::vector<uint8_t> ChipMemory(CONFORMANCE_WRITER& writer) override {
    const std::optional<writersim::CSimChip> chip = writer.station.WriterV1(writer.index).Chip();
    return chip ? chip->Memory() : std::vector<uint8_t>();
  }
  std::vector<uint8_t> Program() const override { return {}; }
  int ReadBackBuffer() const override { return BUFFER_FIRST_CHIP; }
};

INSTANTIATE_TEST_SUITE_P(Mcu8V1, ExecutorConformanceTest,
                         testing::ValuesIn(conformance::ConformanceCases(
                             "Mcu8V1", [] { return std::make_unique<CMcu8V1Adapter>(); })),
                         conformance::CaseName);

}  // namespace

}  // namespace velmora::mcu8v1test
