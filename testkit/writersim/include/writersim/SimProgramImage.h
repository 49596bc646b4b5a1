// Program data as a writer takes it: Intel HEX text (as the writer library tells it, with the
// library's one reading of it) is decoded into the image the writer programs, verifies and
// reads back; any other data is that image already. Text the writer cannot decode gives no
// image, so it is never programmed and no verify passes on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Whether data is Intel HEX text: the library's IsHexText.
#include "program/HexImage.h"

namespace velmora {

namespace writersim {

// The most bytes a decoded image may span, so that a stray address cannot make the writer
// hold gigabytes.
constexpr size_t kMaxDecodedImage = 16 * 1024 * 1024;

// The image of an Intel HEX text at its absolute addresses from 0, gaps 0xFF, as
// HexFile::Load reads it (a later record overwrites an earlier one; nothing behind the
// end-of-file record, such as a transfer's 0xFF padding, is read). False for a text that
// reading refuses, a wrong checksum, or data beyond kMaxDecodedImage.
[[nodiscard]] bool DecodeHexText(std::span<const uint8_t> text, std::vector<uint8_t>& image);

// What the writer programs for the data: its HEX text's image, or the data itself. False when
// the data is HEX text that does not decode.
[[nodiscard]] bool ProgramImage(std::span<const uint8_t> data, std::vector<uint8_t>& image);

}  // namespace writersim

}  // namespace velmora
