// Picks a writer's executor by its device path: MCU8 version 0, then version 1, then the
// wireless-module writer. Each generation's creator runs its opening exchange with the writer
// and gives null when that fails.
#pragma once

#include "writer/CmdQueue.h"
#include "writer/Devices.h"
#include "writer/ProtocolExecutor.h"

namespace velmora {

using EXECUTOR_CREATE_PROC = CProtocolExecutor* (*)(CCmdQueue* writer, IDeviceObj* device);

// The creator of each generation; null for a generation that this build cannot serve.
struct EXECUTOR_CREATORS {
  EXECUTOR_CREATE_PROC mcu8v0 = nullptr;
  EXECUTOR_CREATE_PROC mcu8v1 = nullptr;
  EXECUTOR_CREATE_PROC wifi = nullptr;
};

// 1 and the executor of the first generation that recognises the device's path and whose
// creator succeeds; 0 otherwise (E_INVALIDARG for a null argument). The device stays open
// either way; on failure the caller closes it.
[[nodiscard]] int CreateProtocolExecutor(const EXECUTOR_CREATORS& creators, CCmdQueue* writer,
                                         IDeviceObj* device, CProtocolExecutor** executor);

}  // namespace velmora
