/*
 * Runs "test.steps" as a loop of progress reports with a pause after each accepted one, and leaves
 * other commands to the base executor. A refused report ends the loop early. The creators open
 * each generation with this same executor.
 */
#include "ExecutorTestKit.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/JsonHelpers.h"
#include "common/WriterErrors.h"
#include "writer/ExecutorFactory.h"

namespace velmora {

namespace coretest {

std::atomic<int> CStepExecutor::stepsStarted{0};

int CStepExecutor::IsSupported(const char* command) {
  if (command != nullptr && std::strcmp(command, "test.steps") == 0) return 1;
  return CTestExecutor::IsSupported(command);
}

int CStepExecutor::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  if (!command.isObject() || velmora::JsonToString(command["cmd"]) != "test.steps") {
    return CTestExecutor::Execute(checkOnly, command, result);
  }
  if (checkOnly != 0) return 1;
  // Checked before the counter goes up, so a run cancelled beforehand changes neither stepsStarted
  // nor the result.
  if (IsCancelled() != 0) return velmora::WRITER_E_NOT_OPEN;
  const int steps = static_cast<int>(velmora::JsonToInt64(command["steps"]));
  const auto pause = std::chrono::milliseconds(velmora::JsonToInt64(command["pauseMs"]));
  // Goes up once per run, not once per step.
  ++stepsStarted;
  for (int step = 1; step <= steps; ++step) {
    if (ReportProgress("steps", step, steps) == 0) {
      // The refused step is left out: a refusal at step 3 gives 2.
      result["done"] = step - 1;
      return velmora::WRITER_E_CANCELLED;
    }
    std::this_thread::sleep_for(pause);
  }
  result["done"] = steps;
  return 1;
}

velmora::EXECUTOR_CREATORS StepExecutorCreators() {
  constexpr auto create = &velmora::CreateIdentifiedExecutor<CStepExecutor>;
  return {create, create, create};
}

}  // namespace coretest

}  // namespace velmora
