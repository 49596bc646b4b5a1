// The writer library's message boxes: its own title as the caption, system-modal and without
// an owner window, since the library never knows which of the host's windows is in front.
#pragma once

#include "platform/prompt.h"

namespace velmora {

// The library's title, the caption of every box it shows.
inline constexpr char kLibraryTitle[] = "TavistUx";

// Shows text with the button set and icon of type (MB_SYSTEMMODAL is added); the ID* of the
// button chosen.
int ShowLibraryBox(const char* text, UINT type = 0);

}  // namespace velmora
