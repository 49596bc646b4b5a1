// How a frame layer reports the bytes of a transfer while they flow.
#pragma once

#include <cstdint>

#include "program/ProgramRecords.h"

namespace velmora {

class IWDataSocket {
 public:
  // 1 to go on, -1 to cancel the transfer, 0 for bad arguments.
  [[nodiscard]] virtual int OnDataReceived(const uint8_t* bytes, uint32_t count,
                                           TRANSFER_CONTEXT* transfer) = 0;
  [[nodiscard]] virtual int OnDataSent(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT* transfer) = 0;

 protected:
  ~IWDataSocket() = default;
};

}  // namespace velmora
