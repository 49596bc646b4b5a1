/*
 * Turns the frames answering a request into the pieces a transport sends, with the first frame
 * damaged, cut, split or delayed as a fault asks. Faults that alter the sync byte, code, kind or
 * size compute the check byte again, so the host meets just that one error. A bad check, a changed
 * length field and a cut leave the check byte as it falls.
 */
#include "SimFaults.h"

#include <algorithm>

#include "writer/WriterIdentify.h"

namespace velmora {

namespace writersim {

namespace {

void Recheck(std::vector<uint8_t>& frame) {
  frame.back() = velmora::FrameCheckByte(frame.data(), frame.size() - 1);
}

std::vector<REPLY_PIECE> Split(const std::vector<uint8_t>& frame, size_t pieceSize, uint32_t pauseMs) {
  std::vector<REPLY_PIECE> pieces;
  for (size_t at = 0; at < frame.size(); at += pieceSize) {
    const auto from = frame.begin() + static_cast<long>(at);
    const auto to = frame.begin() + static_cast<long>(std::min(frame.size(), at + pieceSize));
    REPLY_PIECE piece{{from, to}, at == 0 ? 0 : pauseMs};
    // Marks the later pieces as parts of one frame. A 7-byte frame split by 3 gives pieces of 3, 3
    // and 1 bytes, with the pause before the second and third.
    piece.continues = at != 0;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<REPLY_PIECE> ShapeReply(std::vector<uint8_t> reply, const SIM_FAULT& fault) {
  const auto value = static_cast<uint8_t>(fault.value);
  switch (fault.kind) {
    case SimFault::kBadCheck:
      reply.back() ^= 0xFF;
      break;
    case SimFault::kSyncByte:
      reply[0] = value;
      Recheck(reply);
      break;
    case SimFault::kLengthField:
      reply[2] = static_cast<uint8_t>(fault.value >> 8);
      reply[3] = value;
      break;
    case SimFault::kExtraByte:
      // The extra byte goes in ahead of the check byte and the length field follows: a 7-byte
      // frame becomes a consistent one of 8.
      reply.insert(reply.end() - 1, 0x00);
      reply[2] = static_cast<uint8_t>(reply.size() >> 8);
      reply[3] = static_cast<uint8_t>(reply.size());
      Recheck(reply);
      break;
    case SimFault::kWrongCode:
      reply[1] = value;
      Recheck(reply);
      break;
    case SimFault::kWrongKind:
      // A 5-byte frame has no payload, and its byte 4 is the check byte.
      if (reply.size() > 5) {
        reply[4] = value;
        Recheck(reply);
      }
      break;
    case SimFault::kCut: {
      reply.resize(std::min(reply.size(), static_cast<size_t>(std::max(fault.value, 0))));
      REPLY_PIECE piece{std::move(reply)};
      piece.shortReport = true;
      return {std::move(piece)};
    }
    case SimFault::kSplit:
      // At least 1, or the loop in Split would not advance.
      return Split(reply, static_cast<size_t>(std::max(fault.value, 1)), fault.pauseMs);
    case SimFault::kLate:
      return {REPLY_PIECE{std::move(reply), fault.pauseMs}};
    default:
      break;
  }
  return {REPLY_PIECE{std::move(reply)}};
}

}  // namespace

std::vector<REPLY_PIECE> ShapeAnswer(const std::vector<std::vector<uint8_t>>& frames,
                                     const std::optional<SIM_FAULT>& fault) {
  std::vector<REPLY_PIECE> pieces;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i == 0 && fault) {
      for (REPLY_PIECE& piece : ShapeReply(frames[0], *fault)) pieces.push_back(std::move(piece));
    } else {
      pieces.push_back(REPLY_PIECE{frames[i]});
    }
  }
  return pieces;
}

}  // namespace writersim

}  // namespace velmora
