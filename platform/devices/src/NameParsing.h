// Reading and ordering device node names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

namespace devices {

// Names in their natural order: the text before the trailing number first, then the number
// (hidraw2 before hidraw10).
bool NaturalLess(std::string_view a, std::string_view b);

// The whole text read as 1 to maxDigits hexadecimal digits (either case); nothing otherwise.
std::optional<uint32_t> ParseHex(std::string_view text, size_t maxDigits);

}  // namespace devices

}  // namespace velmora
