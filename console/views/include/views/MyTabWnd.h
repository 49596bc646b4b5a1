// The program's tab window: a flat frame, drawn in the frame colour of the program's buttons.
#pragma once

#include "platform/ui/kit/KitTabWnd.h"

namespace velmora {

class CMyTabWnd : public CKitTabWnd {
  Q_OBJECT

 public:
  explicit CMyTabWnd(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora
