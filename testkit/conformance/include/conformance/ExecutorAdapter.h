// What the executor conformance suite needs from one executor generation: its entry in the
// executor table, simulated writers of its kind, the request of each operation, the state an
// operation starts from, and faults brought about in the simulated writer. A row the
// generation cannot run (an operation it does not have, a fault its simulated writer cannot
// make at that point) is declared unsupported and skipped, never faked.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testhost/TestHost.h"
#include "testkit/SimStation.h"
#include "writer/ExecutorFactory.h"

namespace velmora {

namespace conformance {

enum class Operation { kOpen, kDownload, kBlankCheck, kProgram, kVerify, kReadBack, kErase, kFirmwareUpdate };

enum class Fault {
  kNone,
  kNoReply,             // the writer does not answer the operation's exchange
  kBadCheckByte,        // its answer has a wrong check byte
  kFailingStatus,       // it answers with a failing writer status
  kUnplugMidTransfer,   // it goes away during the operation's transfer
  kReleaseMidTransfer,  // the host releases the library during the transfer
  kStopMidTransfer,     // the host refuses a progress report in the middle of the transfer, as
                        // it does once the operator pressed "停止"
  kAnotherProgramLoaded,    // another program was loaded after the download the operation needs
  kAnotherDownloadStopped,  // and its download was stopped in its middle
  kLateFailure,         // its answer, a failure, comes after the exchange timed out and after
                        // the second that late answers were once given to settle
  kRefusal,             // it refuses the exchange with its status frame, status 23, in place of
                        // an answer the exchange would otherwise wait for
};

const char* OperationName(Operation operation);
const char* FaultName(Fault fault);

// The writer a row runs on: in the station, and as the writer manager knows it (open once the
// operation is not kOpen).
struct CONFORMANCE_WRITER {
  testkit::CSimStation& station;
  size_t index;
  testkit::SimTransport transport;
  uint32_t writerId;
  // Runs a request for this writer synchronously ("target" and "caller" are added).
  std::function<testhost::HOST_REPLY(const Json::Value& request)> request;
};

class IExecutorAdapter {
 public:
  virtual ~IExecutorAdapter() = default;

  // The executor table that serves this generation's writers.
  virtual EXECUTOR_CREATORS Creators() const = 0;
  virtual std::vector<testkit::SimTransport> Transports() const = 0;
  // What the station's program folder holds (the sample folder for a generation that loads
  // its samples).
  virtual testkit::ProgramContent StationContent() const { return testkit::ProgramContent::kConfigFolder; }
  // Adds a simulated writer of this generation with one blank chip; its index in the station.
  virtual size_t AddWriter(testkit::CSimStation& station, testkit::SimTransport transport) = 0;

  virtual bool Supports(Operation operation, Fault fault) const = 0;
  // Brings the open writer to the state the operation starts from (a program loaded, and
  // downloaded, the chip written ...): false when it could not.
  [[nodiscard]] virtual bool Prepare(Operation operation, CONFORMANCE_WRITER& writer) = 0;
  // The request that runs the operation ("cmd" and its arguments).
  virtual Json::Value Request(Operation operation) const = 0;
  // Makes the simulated writer fail the operation's exchange (or transfer) that comes next; the
  // host's own faults need nothing of it.
  virtual void InjectFault(Operation operation, Fault fault, CONFORMANCE_WRITER& writer) = 0;

  // Loads a program other than the one Prepare loads, whose chip image is AnotherProgram():
  // false when it could not.
  [[nodiscard]] virtual bool LoadAnotherProgram(CONFORMANCE_WRITER&) { return false; }
  virtual std::vector<uint8_t> AnotherProgram() const { return {}; }

  // What the simulated writer's chip holds now (a blank chip reads all 0xFF).
  virtual std::vector<uint8_t> ChipMemory(CONFORMANCE_WRITER& writer) = 0;
  // The bytes a written chip starts with.
  virtual std::vector<uint8_t> Program() const = 0;
  // The buffer a read back lands in, as the host's memory viewer reads it.
  virtual int ReadBackBuffer() const = 0;
  // Whether the simulated writer holds the whole firmware image the update sends.
  virtual bool HoldsNewFirmware(CONFORMANCE_WRITER& /*writer*/) { return false; }
};

// A copy of the program file whose first 64 bytes differ, in a fresh test folder: its path,
// empty when it could not be made; bytes receives what the copy holds.
std::string WriteChangedCopy(const std::string& path, std::vector<uint8_t>& bytes);

using ADAPTER_FACTORY = std::function<std::unique_ptr<IExecutorAdapter>()>;

struct CONFORMANCE_ROW {
  const char* name;
  Operation operation;
  Fault fault;
};

// One row of the table on one transport, for one generation.
struct CONFORMANCE_CASE {
  const char* generation;
  ADAPTER_FACTORY adapter;
  CONFORMANCE_ROW row;
  testkit::SimTransport transport;
};

// The operation table.
const std::vector<CONFORMANCE_ROW>& ConformanceRows();
// Every row on every transport of the generation, for INSTANTIATE_TEST_SUITE_P with
// ExecutorConformanceTest and CaseName.
std::vector<CONFORMANCE_CASE> ConformanceCases(const char* generation, const ADAPTER_FACTORY& adapter);
std::string CaseName(const testing::TestParamInfo<CONFORMANCE_CASE>& info);
void PrintTo(const CONFORMANCE_CASE& c, std::ostream* out);

class ExecutorConformanceTest : public testing::TestWithParam<CONFORMANCE_CASE> {};

}  // namespace conformance

}  // namespace velmora
