// The writer library's two exports. Everything else is reached through the commander that
// CreateWriterCommander hands out.
#include "mcu8v0/MCU8Executor.h"
#include "mcu8v1/MCU8Executor_V1.h"
#include "platform/errors.h"
#include "program/BootMerge.h"
#include "velmora/WriterCommander.h"
#include "wifi/WifiExecutor.h"
#include "writer/ExecutorFactory.h"
#include "writer/HttpLibraryHold.h"
#include "writer/WriterDialogs.h"
#include "writer/WriterManager.h"

namespace velmora {

namespace {

using velmora::CWriterManager;
using velmora::EXECUTOR_CREATORS;

// Each writer generation's executor.
constexpr EXECUTOR_CREATORS kExecutorCreators{
    .mcu8v0 = &mcu8v0::CMCU8Executor::Create,
    .mcu8v1 = &mcu8v1::CMCU8Executor_V1::Create,
    .wifi = &wifi::CWifiExecutor::Create,
};

// From load to unload: ends what the library started in libcurl when it is unloaded.
const CHttpLibraryHold kHttpLibrary;

}  // namespace

extern "C" __attribute__((visibility("default"))) int CreateWriterCommander(
    void* hostInstance, velmora::IWComUser* user, velmora::IWriterCommander** commander) {
  if (user == nullptr || commander == nullptr) return InvalidArgument(0);
  // A host with windows shows the library's own dialogs; a headless one answers them itself.
  RegisterWriterDialogs();
  CWriterManager* manager = nullptr;
  try {
    manager = new CWriterManager(kExecutorCreators);
    if (manager->Init(static_cast<HINSTANCE>(hostInstance), user) != 0) {
      *commander = manager;
      return 1;
    }
  } catch (...) {
    // Nothing thrown may reach the host: a failed creation.
  }
  if (manager != nullptr) manager->Release();
  return 0;
}

extern "C" __attribute__((visibility("default"))) int CreateParseProgram(const char* hexPath) {
  try {
    return velmora::OfferBootMerge(hexPath) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace velmora
