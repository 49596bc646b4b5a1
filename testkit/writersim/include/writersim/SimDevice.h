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
};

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
