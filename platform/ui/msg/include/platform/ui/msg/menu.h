// Pop-up menus over QMenu. Items carry command ids; the chosen one comes back to the owner
// window as WM_COMMAND. UI thread only.
#pragma once

#include "platform/ui/msg/winmsg.h"

namespace velmora {

// An empty pop-up menu, owned by the caller until DestroyMenu.
HMENU CreatePopupMenu();
// flags: MF_STRING (text in UTF-8, '&' marks the mnemonic), MF_SEPARATOR, plus MF_GRAYED or
// MF_DISABLED (shown dimmed, not choosable) and MF_CHECKED.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL DestroyMenu(HMENU menu);
// Shows the menu at a screen point and waits for the choice. With TPM_RETURNCMD the chosen
// id is returned (0 for none); otherwise WM_COMMAND(MAKEWPARAM(id, 0), 0) is posted to the
// owner and the result says whether something was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);

}  // namespace velmora
