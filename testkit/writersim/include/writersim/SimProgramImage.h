// Program data as a writer takes it: data whose first byte is ':' is Intel HEX text, which the
// writer decodes into the image it programs, verifies and reads back; any other data is that
// image already. Text the writer cannot decode gives no image, so it is never programmed and
// no verify passes on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

namespace writersim {

// The most bytes a decoded image may span, so that a stray address cannot make the writer
// hold gigabytes.
constexpr size_t kMaxDecodedImage = 16 * 1024 * 1024;

bool IsHexText(std::span<const uint8_t> data);

// The image of an Intel HEX text at its absolute addresses from 0, gaps 0xFF (a later record
// overwrites an earlier one). The text is records (':', count, 16-bit offset, type, data,
// checksum, in hexadecimal digits) of types 00 to 05, each ended by CR LF or LF, up to the
// end-of-file record; what follows that record (a transfer's 0xFF padding) is not read.
// False for anything else: a line that is not such a record, a wrong checksum, a count that
// does not fit its type, no end-of-file record, data beyond kMaxDecodedImage.
[[nodiscard]] bool DecodeHexText(std::span<const uint8_t> text, std::vector<uint8_t>& image);

// What the writer programs for the data: its HEX text's image, or the data itself. False when
// the data is HEX text that does not decode.
[[nodiscard]] bool ProgramImage(std::span<const uint8_t> data, std::vector<uint8_t>& image);

}  // namespace writersim

}  // namespace velmora
