// The version 0 executor as its host meets it, in this process: the writer manager with the
// executor's creator (time-outs made short), a simulated writer of the station (HID or
// serial) whose program folder is a copy of data/, and a scripted prompt for its questions.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mcu8v0/MCU8Executor.h"
#include "testhost/TestHost.h"
#include "testkit/PmServer.h"
#include "testkit/ScriptedPrompt.h"
#include "testkit/SimStation.h"
#include "writer/ExecutorFactory.h"

namespace velmora {

namespace mcu8v0test {

using mcu8v0::CMCU8Executor;
using testhost::HOST_REPLY;

// The exchanges' time-outs in these tests: short enough for missing answers, and no pause
// between the chunks of a transfer.
mcu8v0::MCU8_TIMEOUTS ShortTimeouts();
// The real creator with ShortTimeouts; the executor it made last.
CProtocolExecutor* CreateForTest(CCmdQueue* writer, IDeviceObj* device);
CMCU8Executor* LastCreated();
EXECUTOR_CREATORS TestCreators();

Json::Value Command(const char* name);
// The command bytes of the requests, in order.
std::vector<uint8_t> CommandsOf(const std::vector<std::vector<uint8_t>>& requests);

class Mcu8V0Test : public testing::Test {
 protected:
  Mcu8V0Test();
  ~Mcu8V0Test() override;

  // Adds a version 0 writer of that type and settings and opens it: true when it opened.
  [[nodiscard]] bool OpenWriter(testkit::SimTransport transport = testkit::SimTransport::kHid,
                                int writerType = 0, const writersim::SIM_V0_SETTINGS& settings = {});
  // A synchronous request to the open writer ("target" and "caller" added).
  HOST_REPLY Run(const Json::Value& request);
  HOST_REPLY Run(const char* name) { return Run(Command(name)); }
  // Loads a sample of data/samples, its package chosen in the dialog: the reply. A file
  // without a program header names its body.
  HOST_REPLY LoadSample(const char* file, const char* package, const char* bodyName = nullptr);
  std::string SamplePath(const char* file) const;

  CMCU8Executor& Executor() { return *executor_; }
  writersim::CSimWriter& Sim() { return station_.Writer(index_); }
  // What the writer was asked since the last Mark().
  void Mark();
  std::vector<uint8_t> CommandsSinceMark();
  std::vector<std::vector<uint8_t>> RequestsSinceMark();

  testkit::CSimStation station_{testkit::ProgramContent::kSampleData};
  CScriptedPrompt prompt_;
  testhost::CTestHost host_;
  uint32_t writerId_ = 0;

 private:
  IPrompt* previousPrompt_ = nullptr;
  CMCU8Executor* executor_ = nullptr;
  size_t index_ = 0;
  size_t marked_ = 0;
};

// A station logged in at the test server, whose catalogue holds the sample VLX8A04 program as
// "G-A04" (design "D-A04"); accounts "factory" (customer type 2) and "operator" (type 1).
class ServerProgramTest : public Mcu8V0Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Login(const char* user);
  Json::Value ServerLoad(int writeNum, const char* source = "net") const;
  // The catalogue's "G-A04" as the server first has it.
  testkit::PmProgram SampleProgram() const;
  // The decoded calls of that method, in order.
  std::vector<Json::Value> Calls(const char* method) const;

  testkit::CPmServer server_;
};

}  // namespace mcu8v0test

}  // namespace velmora
