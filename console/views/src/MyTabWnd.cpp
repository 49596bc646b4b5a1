#include "views/MyTabWnd.h"

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

CMyTabWnd::CMyTabWnd(QWidget* parent) : CKitTabWnd(parent) { SetFlatFrame(true); }

void CMyTabWnd::paintEvent(QPaintEvent* event) {
  // The border colour is shared by every tab window: swap it only for this drawing.
  const QColor shared = CKitVisualManager::TabBorderColour();
  CKitVisualManager::SetTabBorderColour(CKitVisualManager::FrameColour());
  CKitTabWnd::paintEvent(event);
  CKitVisualManager::SetTabBorderColour(shared);
}

}  // namespace velmora
