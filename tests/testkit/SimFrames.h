// Version 0 request frames sent straight to a simulated writer, and what it answers.
#pragma once

#include <cstdint>
#include <vector>

#include "writer/WriterIdentify.h"
#include "writersim/SimWriter.h"

namespace velmora {

namespace simtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Request(uint8_t command, const Bytes& payload = {}) {
  Bytes frame = {0xA5, command, 0, static_cast<uint8_t>(payload.size() + 5)};
  if (payload.size() + 5 > 0xFF) {
    frame[2] = static_cast<uint8_t>((payload.size() + 5) >> 8);
    frame[3] = static_cast<uint8_t>(payload.size() + 5);
  }
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(FrameCheckByte(frame.data(), frame.size()));
  return frame;
}

inline std::vector<writersim::REPLY_PIECE> Send(writersim::CSimWriter& writer, const Bytes& frame) {
  return writer.Receive(frame.data(), frame.size());
}

// Every byte the writer sends back, pieces joined.
inline Bytes Ask(writersim::CSimWriter& writer, uint8_t command, const Bytes& payload = {}) {
  Bytes answer;
  for (const writersim::REPLY_PIECE& piece : Send(writer, Request(command, payload)))
    answer.insert(answer.end(), piece.bytes.begin(), piece.bytes.end());
  return answer;
}

}  // namespace simtest

}  // namespace velmora
