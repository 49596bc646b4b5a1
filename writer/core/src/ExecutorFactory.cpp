/*
 * Picks the executor for a device by its path. A table pairs each path test with a creator, and
 * the first row that both matches and yields an object wins; otherwise the answer is 0 and
 * *executor stays untouched.
 */
#include "writer/ExecutorFactory.h"

#include "platform/errors.h"
#include "writer/WriterGenerations.h"

namespace velmora {

int CreateProtocolExecutor(const EXECUTOR_CREATORS& creators, CCmdQueue* writer, IDeviceObj* device,
                           CProtocolExecutor** executor) {
  if (writer == nullptr || device == nullptr || executor == nullptr) return InvalidArgument(0);
  const char* path = device->GetPath();
  if (path == nullptr || *path == '\0') return 0;
  const struct {
    int (*recognises)(const char*);
    EXECUTOR_CREATE_PROC create;
  } generations[] = {
      {IsMcu8V0DevicePath, creators.mcu8v0},
      {IsMcu8V1DevicePath, creators.mcu8v1},
      {IsWifiDevicePath, creators.wifi},
  };
  for (const auto& generation : generations) {
    // A generation without a creator is passed over before its path test runs.
    if (generation.create == nullptr || generation.recognises(path) == 0) continue;
    if (CProtocolExecutor* created = generation.create(writer, device)) {
      *executor = created;
      return 1;
    }
  }
  return 0;
}

}  // namespace velmora
