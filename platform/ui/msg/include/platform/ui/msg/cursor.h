// Mouse cursors: the stock shapes and cursors made from an image. SetCursor shows a cursor
// over the window last asked by WM_SETCURSOR (the one under the mouse), else over the
// capture window. UI thread only.
#pragma once

#include "platform/ui/msg/winmsg.h"

class QImage;

namespace velmora {

// A stock cursor (IDC_*); shared, never destroyed. Null for an unknown id.
HCURSOR LoadCursor(int id);
// A cursor from an image (transparent where the image is), hot spot in image pixels.
HCURSOR CreateCursorFromImage(const QImage& image, int hotX, int hotY);
// Stock cursors are left alone.
BOOL DestroyCursor(HCURSOR cursor);
// Null hides the cursor. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace velmora
