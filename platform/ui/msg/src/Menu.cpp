// Pop-up menus over QMenu.
#include <QAction>
#include <QMenu>

#include <set>
#include <string>
#include <vector>

#include "MsgWindow.h"
#include "platform/errors.h"
#include "platform/ui/msg/menu.h"

namespace velmora {

struct HMENU__ {
  struct Item {
    UINT flags;
    UINT_PTR id;
    std::string text;
  };
  std::vector<Item> items;
};

namespace {

// Live handles. Looking a handle up here tells whether it is valid without touching the memory it
// points to.
std::set<HMENU>& Menus() {
  static std::set<HMENU> menus;
  return menus;
}

bool ValidMenu(HMENU menu) {
  if (menu != nullptr && Menus().count(menu) != 0) return true;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return false;
}

}  // namespace

HMENU CreatePopupMenu() {
  auto* menu = new HMENU__;
  Menus().insert(menu);
  return menu;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  if (!ValidMenu(menu)) return FALSE;
  // A separator's id is stored as 0, and a null text becomes an empty string.
  menu->items.push_back({flags, (flags & MF_SEPARATOR) != 0 ? 0 : id, text != nullptr ? text : ""});
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (!ValidMenu(menu)) return FALSE;
  Menus().erase(menu);
  delete menu;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!ValidMenu(menu)) return FALSE;
  // Built afresh from the items for each call and gone on return, so later AppendMenu calls show
  // the next time.
  QMenu popup(WidgetOfWindow(owner));
  for (const HMENU__::Item& item : menu->items) {
    if ((item.flags & MF_SEPARATOR) != 0) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(QString::fromUtf8(item.text.c_str()));
    action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    action->setCheckable((item.flags & MF_CHECKED) != 0);
    action->setChecked((item.flags & MF_CHECKED) != 0);
    action->setData(QVariant::fromValue<qulonglong>(item.id));
  }
  // Runs its own event loop until the menu closes, and messages are handled meanwhile. The items
  // are not read after this point. A dismissed menu gives null, hence id 0.
  const QAction* chosen = popup.exec(QPoint(x, y));
  const UINT_PTR id = chosen != nullptr ? static_cast<UINT_PTR>(chosen->data().toULongLong()) : 0;
  // The caller gets the id itself and no WM_COMMAND is posted. An item with id 0 looks the same as
  // a dismissed menu.
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(id);
  if (id != 0 && owner != nullptr) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
  return id != 0 ? TRUE : FALSE;
}

}  // namespace velmora
