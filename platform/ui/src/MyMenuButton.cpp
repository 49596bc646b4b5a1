/*
 * Draws the button background by handing the painting to FillStyledButton.
 */
#include "platform/ui/MyMenuButton.h"

#include "platform/ui/MyButton.h"

namespace velmora {

void CMyMenuButton::OnFillBackground(QPainter& painter, const QRect& rect) {
  FillStyledButton(*this, painter, rect);
}

}  // namespace velmora
