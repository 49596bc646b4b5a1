// The device side of a simulated writer as a transport serves it, whatever its generation:
// the bytes the host sends go in, the answers come out as pieces to deliver, and pieces the
// writer sends unasked wake the transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

namespace writersim {

// Bytes to send once the pause before them has passed.
struct REPLY_PIECE {
  std::vector<uint8_t> bytes;
  uint32_t pauseMs = 0;
  // The bytes go on with the frame of the piece before; otherwise they start a frame, which a
  // HID writer begins in a report of its own. A HID writer honours the pause of a continuing
  // piece only where a report ends.
  bool continues = false;
  // HID: the report that ends these bytes goes out as it is, without its zero padding.
  bool shortReport = false;
  // The writer goes away instead: unplugged (HID) or hung up (serial).
  bool disconnect = false;
  // No bytes: the writer goes on serving, and once the pause has passed it goes away and comes
  // back at once as a new writer, as one that the operator unplugs and plugs in again: its
  // socket goes and a new one appears (HID), or its terminal hangs up and a new one is mapped
  // as its port (serial).
  bool replug = false;
};

// The piece that replugs the writer after that many milliseconds.
inline REPLY_PIECE ReplugPiece(uint32_t pauseMs) {
  REPLY_PIECE piece;
  piece.pauseMs = pauseMs;
  piece.replug = true;
  return piece;
}

// How long after a firmware update the operator unplugs the writer and plugs it in again, by
// default (the power cycle that makes it run the new firmware).
constexpr uint32_t kReplugAfterUpdateMs = 3000;

class ISimDevice {
 public:
  virtual ~ISimDevice() = default;

  // Takes what the host sent and returns the answers to every request the bytes complete.
  // Called on the transport's thread.
  virtual std::vector<REPLY_PIECE> Receive(const uint8_t* bytes, size_t count) = 0;
  // Readable while unasked pieces wait; TakeUnsolicited empties it.
  virtual int WakeDescriptor() const = 0;
  virtual std::vector<REPLY_PIECE> TakeUnsolicited() = 0;
};

}  // namespace writersim

}  // namespace velmora
