/*
 * Counts each wait and answers 1 when stop's wait succeeds, otherwise 0.
 */
#include "testkit/FakeWriterManager.h"

namespace velmora {

int CFakeWriterManager::WaitStop(uint32_t milliseconds) {
  ++waits;
  return stop.Wait(static_cast<int>(milliseconds)) ? 1 : 0;
}

}  // namespace velmora
