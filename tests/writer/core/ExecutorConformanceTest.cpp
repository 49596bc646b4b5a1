// The test executor's row of the executor conformance suite. It opens writers by the identify
// exchange and has no chip operation, so only the handshake's rows run; the rest are skipped.
#include "conformance/ExecutorAdapter.h"
#include "testexec/TestExecutor.h"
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

}  // namespace

}  // namespace velmora
