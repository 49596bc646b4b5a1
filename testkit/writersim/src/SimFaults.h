// How an injected fault changes the frames that answer a request.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "writersim/SimMcu8Device.h"

namespace velmora {

namespace writersim {

// The answer as pieces to send: the reply shaped by the fault (kStatus, kNoReply, kStrayFrame,
// kRefuse and kDisconnect are the writer's to apply), then the further frames unchanged.
std::vector<REPLY_PIECE> ShapeAnswer(const std::vector<std::vector<uint8_t>>& frames,
                                     const std::optional<SIM_FAULT>& fault);

}  // namespace writersim

}  // namespace velmora
