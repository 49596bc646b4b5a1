// Icons: images that the editor draws in margins and lists. A copy is an icon of its own;
// every icon lives until DestroyIcon. UI thread only.
#pragma once

#include "platform/ui/msg/winmsg.h"

class QImage;

namespace velmora {

HICON CreateIconFromImage(const QImage& image);
// Null for a null or destroyed icon.
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
// True for an icon that exists.
BOOL IsIcon(HICON icon);
// Draws the icon scaled to width x height (0: its own size) with its top-left at (x, y).
BOOL DrawIconEx(HDC painter, int x, int y, HICON icon, int width, int height);

}  // namespace velmora
