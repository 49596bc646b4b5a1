// What a request frame puts on the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "mcu8/Mcu8Frame.h"

namespace velmora {

namespace mcu8test {

inline std::vector<uint8_t> Sent(const mcu8v0::REQUEST_FRAME& frame) {
  return std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.begin() + frame.size);
}

}  // namespace mcu8test

}  // namespace velmora
