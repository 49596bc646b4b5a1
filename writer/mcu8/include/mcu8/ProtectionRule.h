// Whether a chip's code-option words protect it, by the protection addresses, bit numbers and
// inversions of its description: the rule every MCU8 view of the "Protect" state follows.
#pragma once

#include "program/BodyInfo.h"
#include "velmora/CodeOption.h"

namespace velmora::mcu8v0 {

// For each protection address the words of every option at that address (0xFFFF when none
// is), then per address index with a bit number below 16 the test mask shifted left by that
// number (the shifts add up) and the index's word tested for a clear bit, inverted where
// EnableProtectChipBitOfValue says so. Protected when at least one index was tested and each
// test held; ProtectReserse inverts the answer. Words count with their low 16 bits; at most
// 256 options are looked at.
bool IsChipProtected(const BODY_INFO& body, const CODE_OPTION_BUFFER& options);

// "YES" or "NO".
const char* ProtectText(bool isProtected);

}  // namespace velmora::mcu8v0
