// Gives an editor window the look and behaviour of a property file (views/PropertySet.h):
// every known property, in a fixed order, as the editor's messages.
#pragma once

#include "platform/ui/msg/window.h"

namespace velmora {

// Reads the file into a fresh set and sends what it holds. Without the file only what is
// always sent goes: the default style restored, the character set of every style (0), the
// default character classes, the call hint's own style off and a styling request over the
// whole text.
void LoadEditorProperties(HWND editor, const char* path);

}  // namespace velmora
