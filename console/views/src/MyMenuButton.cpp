/*
 * Paints the menu button's background through the shared FillStyledButton helper.
 */
#include "views/MyMenuButton.h"

#include "views/MyButton.h"

namespace velmora {

void CMyMenuButton::OnFillBackground(QPainter& painter, const QRect& rect) {
  FillStyledButton(*this, painter, rect);
}

}  // namespace velmora
