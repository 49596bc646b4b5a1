// A user-configuration item of a property pane: it shows a button at its value, and a click on
// that button does nothing (the library's own editor changes these items).
#pragma once

#include "platform/ui/kit/KitProp.h"

namespace velmora {

class CUserCfgProp : public CKitProp {
 public:
  CUserCfgProp(const QString& name, uintptr_t configId, const QVariant& value);

  bool HasButton() const override { return true; }
  void OnClickButton(const QPoint&) override {}
};

}  // namespace velmora
