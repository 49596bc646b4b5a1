#include "views/MyPropList.h"

namespace velmora {

void CMyPropList::resizeEvent(QResizeEvent* event) {
  CKitPropList::resizeEvent(event);
  EndEditItem(true);
  // The list's own width: the scroll area also passes on its viewport's resizes here.
  SetLeftColumnWidth(width() / 3);
  AdjustLayout();
}

}  // namespace velmora
