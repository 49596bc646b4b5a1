// The program's list control: the kit's report list as the main dialog's list panes use it.
#pragma once

#include "platform/ui/kit/KitListCtrl.h"

namespace velmora {

class CMyListCtrl : public CKitListCtrl {
  Q_OBJECT

 public:
  using CKitListCtrl::CKitListCtrl;
};

}  // namespace velmora
