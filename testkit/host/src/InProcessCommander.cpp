/*
 * Builds a factory that makes and initialises a CWriterManager, holding its own copy of the
 * creators so that it can outlive the argument.
 */
#include "testhost/InProcessCommander.h"

#include "writer/WriterManager.h"

namespace velmora {

namespace testhost {

CTestHost::COMMANDER_FACTORY InProcessCommander(const EXECUTOR_CREATORS& creators) {
  return [creators](IWComUser* user, IWriterCommander** commander) {
    auto* manager = new CWriterManager(creators);
    if (manager->Init(nullptr, user) == 0) {
      manager->Release();
      return 0;
    }
    *commander = manager;
    return 1;
  };
}

}  // namespace testhost

}  // namespace velmora
