// A writer's command queue for tests of what runs below it (executors, their reports): it
// executes nothing itself, and the test can mark it as stopping.
#pragma once

#include <cstdint>

#include "writer/CmdQueue.h"

namespace velmora {

class CFakeQueue : public CCmdQueue {
 public:
  explicit CFakeQueue(IWriterManager* owner, uint32_t writerId = 7) : CCmdQueue(owner, writerId) {}
  [[nodiscard]] int Execute(int, const Json::Value&, Json::Value&) override { return 1; }
  int IsSupported(const char*) override { return 1; }
  void SetStopFlag() { stopFlag_.store(1); }
};

}  // namespace velmora
