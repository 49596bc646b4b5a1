// Reading one reply from a writer's device object: a HID writer's whole reports with their
// report number dropped, a serial writer's bytes as they arrive, until the length that the
// reply's header gives is in place; or the first reply that answers the request waited for,
// passing over frames that do not (a late reply to an earlier one, a report sent unasked).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "mcu8/Mcu8Frame.h"
#include "writer/Devices.h"

namespace velmora::mcu8v0 {

// True when a reply still coming is to be given up: the writer was removed or the library
// stops.
using STOP_CHECK = std::function<bool()>;

// True when the frame in the reply (placed whole) answers the request waited for.
using ANSWER_TEST = std::function<bool(const ReplyBuffer& reply)>;

// What a serial read brought behind the last frame taken: the beginning of the next one, which
// the next read starts from. A HID writer starts every frame in a report of its own.
using CARRIED_BYTES = std::vector<uint8_t>;

// Reads until at least `minimum` bytes are in the buffer (one read for a minimum of 0 or
// less) or the time has passed since the first read, each read waiting only for what is left
// of it: the count, or a read's answer of 0 or less. Stops early when the buffer has no room
// for another read.
[[nodiscard]] int ReadPackets(IDeviceObj* device, std::span<uint8_t> buffer, int minimum, uint32_t timeoutMs);

// The bytes placed in the reply (at least its length, more by the rest of a HID report), or:
// 0 with E_INVALIDARG for no device or a frame size above 300; -1 when nothing came in time;
// -2 when the device failed or the reply was not whole within the time-out, which counts for
// the whole reply, not for each of its pieces; -34 when the first byte is neither 5A nor AA or
// the header's length is 0. A stop between two reads answers the bytes placed so far.
[[nodiscard]] int ReadReplyFrom(IDeviceObj* device, const STOP_CHECK& stopped, ReplyBuffer& reply,
                                uint32_t timeoutMs);

// As ReadReplyFrom, for the first frame that answers: the frames before it are dropped and the
// wait goes on, all of them within the one time-out. A serial writer's bytes behind a dropped
// frame start the next one; those behind the answer are carried to the next read when a carry
// is given (it also holds what the last read left), else dropped.
[[nodiscard]] int ReadAnswerFrom(IDeviceObj* device, const STOP_CHECK& stopped, ReplyBuffer& reply,
                                 uint32_t timeoutMs, const ANSWER_TEST& answers,
                                 CARRIED_BYTES* carried = nullptr);

}  // namespace velmora::mcu8v0
