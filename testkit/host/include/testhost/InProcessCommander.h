// The writer library's commander made in the test's own process: the writer manager serving
// writers with the executors the test chooses, as the library serves them with its table.
#pragma once

#include "testhost/TestHost.h"
#include "writer/ExecutorFactory.h"

namespace velmora {

namespace testhost {

CTestHost::COMMANDER_FACTORY InProcessCommander(const EXECUTOR_CREATORS& creators);

}  // namespace testhost

}  // namespace velmora
