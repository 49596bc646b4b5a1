/*
 * Paints button backgrounds: a face colour unless the button is transparent, then a frame while it
 * is hot, pressed or focused.
 */
#include "views/MyButton.h"

#include <QPainter>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

void FillStyledButton(const CKitButton& button, QPainter& painter, const QRect& rect) {
  if (!button.IsTransparent()) {
    painter.fillRect(rect,
                     button.FaceColour().isValid() ? button.FaceColour() : CKitVisualManager::FaceColour());
  }
  if (button.IsHot() || button.isDown() || button.hasFocus()) {
    painter.setPen(CKitVisualManager::FrameColour());
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one past the rectangle's size, hence the -1.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
}

void CMyButton::OnFillBackground(QPainter& painter, const QRect& rect) {
  FillStyledButton(*this, painter, rect);
}

}  // namespace velmora
