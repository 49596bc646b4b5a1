/*
 * Turns the profile's base address into a number, and MAC numbers and texts into display form.
 */
#include "wifi/MacRange.h"

#include <cctype>

#include "common/TextHelpers.h"
#include "platform/settings.h"

namespace velmora::wifi {

namespace {

constexpr size_t kMacDigits = 12;

}  // namespace

uint64_t ReadMacBase() {
  const std::string text = GetProfileSettingString("Portavix", "Wifi", "MacBase", "");
  if (text.size() != kMacDigits) return kDefaultMacBase;
  uint64_t value = 0;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return kDefaultMacBase;
    // Setting bit 0x20 folds upper case onto lower, so 'B' and 'b' both give 11.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

std::string FormatMacHex(uint64_t value) {
  // The width is only a minimum: 0x1234567890ABC prints 13 digits and the cut leaves
  // "1234567890AB".
  return FormatText("%012llX", static_cast<unsigned long long>(value)).substr(0, kMacDigits);
}

std::string FormatMacText(const std::string& text) {
  if (text.empty()) return "-";
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // An odd length leaves a single last character: "ABC" gives "AB-C".
    if (i != 0 && i % 2 == 0) shown += '-';
    shown += text[i];
  }
  return shown;
}

}  // namespace velmora::wifi
