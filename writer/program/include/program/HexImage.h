// What a writer programs of program data that is Intel HEX text: the image at the text's own
// addresses, so that a chip, a view or a writer that takes flat data sees the bytes the text
// describes rather than its characters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

// Program data is Intel HEX text when its first ':' comes behind no more than an optional
// UTF-8 byte order mark and blank lines (HexTextStart); such data is never taken as an image.
bool IsHexText(std::span<const uint8_t> data);

// The image of a HEX text from address 0 up to its last data byte, gaps 0xFF, overlapping
// records as HexFile::Load takes them. False, with the image empty, for data that is not HEX
// text, a text the one reading refuses, a record that fails its checksum, no data at all, or
// an image beyond kMaxProgramImageSize.
[[nodiscard]] bool HexTextImage(std::span<const uint8_t> text, std::vector<uint8_t>& image);

}  // namespace velmora
