// An executor for tests of the writer library's core, with a step command that reports
// progress the way a long writer operation does.
#pragma once

#include <atomic>
#include <cstdint>

#include "testexec/TestExecutor.h"
#include "testkit/FakeQueue.h"
#include "writer/CmdQueue.h"
#include "writer/ExecutorFactory.h"

namespace velmora {

namespace coretest {

// "test.steps": {"steps": n, "pauseMs": m} reports n progress steps, m ms apart, and ends
// with -35 as soon as a report is refused; its result "done" counts the steps reported.
class CStepExecutor : public velmora::CTestExecutor {
 public:
  using CTestExecutor::CTestExecutor;
  int IsSupported(const char* command) override;
  [[nodiscard]] int Execute(int checkOnly, const Json::Value& command, Json::Value& result) override;

  // Steps started by any step executor of the process.
  static std::atomic<int> stepsStarted;
};

// The creators that open every generation with a step executor.
velmora::EXECUTOR_CREATORS StepExecutorCreators();

}  // namespace coretest

}  // namespace velmora
