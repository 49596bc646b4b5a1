// The MAC addresses of a wireless program's modules: the station's base address for local
// programs, and the texts a range is shown and answered with.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::wifi {

// The base when the station sets none: a locally administered address.
inline constexpr uint64_t kDefaultMacBase = 0x020000000000;

// "MacBase" of section "Wifi" in the library's profile (Portavix.ini): twelve hexadecimal
// digits; the default when it is missing or not such a text.
uint64_t ReadMacBase();
// Twelve upper-case hexadecimal digits, '0'-padded on the left; a longer number keeps its
// first twelve.
std::string FormatMacHex(uint64_t value);
// The text's characters in pairs joined by '-' ("00-1A-2B-3C-4D-5E"); "-" for an empty text.
std::string FormatMacText(const std::string& text);

}  // namespace velmora::wifi
