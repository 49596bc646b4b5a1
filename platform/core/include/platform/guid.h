// New random identifiers.
#pragma once

#include "platform/wintypes.h"

namespace velmora {

// A random (version 4) GUID: S_OK, or the failure with the all-zero GUID.
[[nodiscard]] HRESULT CoCreateGuid(GUID* guid);

}  // namespace velmora
