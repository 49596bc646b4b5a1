// The program's drop-down button: the kit menu button with the program's button fill.
#pragma once

#include "platform/ui/kit/KitMenuButton.h"

namespace velmora {

class CMyMenuButton : public CKitMenuButton {
  Q_OBJECT

 public:
  using CKitMenuButton::CKitMenuButton;

 protected:
  void OnFillBackground(QPainter& painter, const QRect& rect) override;
};

}  // namespace velmora
