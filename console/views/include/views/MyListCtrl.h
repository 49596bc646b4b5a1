// The program's list control: the kit's report list as the main dialog's list panes use it.
#pragma once

#include "platform/ui/kit/KitListCtrl.h"

namespace velmora {

class CMyListCtrl : public CKitListCtrl {
  Q_OBJECT

 public:
  using CKitListCtrl::CKitListCtrl;

  // A default column width as the panes were designed, in pixels of the Windows dialog font:
  // as many pixels in this list's font, so the texts it was meant for fit (never narrower).
  int DesignedWidth(int pixels) const;
};

}  // namespace velmora
