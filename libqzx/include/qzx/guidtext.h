// GUIDs as braced text: '{', 8, 4, 4, 4 and 12 upper-case hexadecimal digits joined by '-',
// and '}' (38 characters).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace velmora {

// Size of a GUID text with its terminator.
constexpr uint32_t kGuidTextSize = 39;

// Copies the text as StrCopyN does (at most length - 1 characters, terminated); returns the
// characters stored, or with a null buffer the size needed (39).
uint32_t GuidToText(const GUID& guid, char* buffer, uint32_t length);

// 1 when the text (after spaces and tabs) is a braced GUID in either case and nothing else.
// Otherwise 0 with the all-zero GUID and the reason as last error: 0 for an empty text,
// CO_E_CLASSSTRING for anything else.
[[nodiscard]] int TextToGuid(const char* text, GUID* guid);

// Reads GUID texts separated by ';' (blanks, ';' and ',' around the whole list ignored) into
// the array. 1 when every item converts (an empty list included); 0 with the reason as last
// error: E_INVALIDARG for a null text, QZ_E_BADGUIDLIST for an item of 63 characters or more,
// else that of TextToGuid.
[[nodiscard]] int ParseGuidList(const char* text, std::vector<GUID>* guids);

}  // namespace velmora
