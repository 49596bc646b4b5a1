/*
 * Paints a push button from scratch in the current theme's colours and works out the size it asks
 * a layout for. Setters and the mouse entering or leaving only store state and request a repaint;
 * paintEvent later reads that state and draws background, border and content, in that order. The
 * first two steps are virtual, so a derived button can replace them and keep the content drawing.
 * The size hint and the drawing use the same padding and gap, so they have to change together.
 */
#include "platform/ui/kit/KitButton.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/kit/KitVisualManager.h"

namespace velmora {

namespace {

constexpr int kPadding = 4;
constexpr int kImageGap = 4;

}  // namespace

CKitButton::CKitButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  // Takes focus by Tab and by click; OnDrawBorder shows it with the frame colour.
  setFocusPolicy(Qt::StrongFocus);
}

CKitButton::CKitButton(const QString& caption, QWidget* parent) : CKitButton(parent) { setText(caption); }

void CKitButton::SetImage(const QIcon& image, int size) {
  m_image = image;
  m_nImageSize = size;
  // The size hint depends on the image size, so the layout must ask again; setters that only
  // change colours or the border just repaint.
  updateGeometry();
  update();
}

void CKitButton::SetImagePlacement(KitImagePlacement placement) {
  m_placement = placement;
  updateGeometry();
  update();
}

void CKitButton::SetBorderless(bool borderless) {
  m_bBorderless = borderless;
  update();
}

void CKitButton::SetTransparent(bool transparent) {
  m_bTransparent = transparent;
  update();
}

void CKitButton::SetFaceColour(const QColor& colour) {
  m_faceColour = colour;
  update();
}

void CKitButton::SetTextColour(const QColor& colour) {
  m_textColour = colour;
  update();
}

void CKitButton::SetCaptionAlignment(Qt::Alignment alignment) {
  m_captionAlignment = alignment;
  update();
}

QSize CKitButton::sizeHint() const {
  const QSize textSize = text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic, text());
  const int image = m_image.isNull() ? 0 : m_nImageSize;
  const int gap = image > 0 && !textSize.isEmpty() ? kImageGap : 0;
  QSize content = m_placement == KitImagePlacement::Top
                      ? QSize(std::max(image, textSize.width()), image + gap + textSize.height())
                      : QSize(image + gap + textSize.width(), std::max(image, textSize.height()));
  // Left placement with a 16 pixel image, a 50x14 caption and no inset: content is 16 + 4 + 50 =
  // 70 by 16, so the hint is 82x24.
  return content + QSize(2 * kPadding + 4 + m_nInsetRight, 2 * kPadding);
}

void CKitButton::OnFillBackground(QPainter& painter, const QRect& rect) {
  // A transparent button still fills itself while hot, pressed or checked, otherwise those states
  // would not show.
  if (m_bTransparent && !m_bHot && !isDown() && !isChecked()) return;
  const QColor face = m_faceColour.isValid() ? m_faceColour : CKitVisualManager::FaceColour();
  const QColor accent(CKitVisualManager::Current().accent);
  QColor fill = face;
  // Pressed or checked wins over hot, so the stronger tint stays while the mouse is over the
  // button.
  if (isDown() || isChecked()) {
    fill = CKitVisualManager::Blend(face, accent, 0.45);
  } else if (m_bHot) {
    fill = CKitVisualManager::Blend(face, accent, 0.2);
  }
  painter.fillRect(rect, fill);
}

void CKitButton::OnDrawBorder(QPainter& painter, const QRect& rect) {
  painter.setPen(m_bHot || hasFocus() ? CKitVisualManager::FrameColour()
                                      : CKitVisualManager::TabBorderColour());
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline extends one pixel past the rectangle's width and height, so it is shrunk
  // to keep the right and bottom edges inside the widget.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

void CKitButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnFillBackground(painter, rect());
  if (!m_bBorderless) OnDrawBorder(painter, rect());
  DrawContent(painter, rect().adjusted(kPadding, kPadding, -kPadding - m_nInsetRight, -kPadding));
}

void CKitButton::DrawContent(QPainter& painter, const QRect& area) {
  // The one-pixel shift of a pressed button fits within the padding.
  const QRect content = isDown() ? area.translated(1, 1) : area;
  const bool hasImage = !m_image.isNull() && m_nImageSize > 0;
  const bool hasText = !text().isEmpty();
  const QSize textSize = hasText ? painter.fontMetrics().size(Qt::TextShowMnemonic, text()) : QSize();
  const int gap = hasImage && hasText ? kImageGap : 0;
  const int image = hasImage ? m_nImageSize : 0;

  QRect imageRect;
  QRect textRect = content;
  Qt::Alignment textAlign = m_captionAlignment;
  if (m_placement == KitImagePlacement::Top) {
    const int top = content.top() + (content.height() - image - gap - textSize.height()) / 2;
    imageRect = QRect(content.left() + (content.width() - image) / 2, top, image, image);
    textRect = QRect(content.left(), top + image + gap, content.width(), textSize.height());
    // With the image on top the caption is always centred; m_captionAlignment has no effect here.
    textAlign = Qt::AlignHCenter | Qt::AlignTop;
  } else {
    const int block = image + gap + textSize.width();
    int left = content.left();
    // Without AlignLeft, image and caption are centred as one block: a 70 pixel block in 92 pixels
    // moves right by 11. The max keeps a block that is too wide starting at the left edge.
    if (!(m_captionAlignment & Qt::AlignLeft)) left += std::max(0, (content.width() - block) / 2);
    imageRect = QRect(left, content.top() + (content.height() - image) / 2, image, image);
    // QRect::right() is left + width - 1, hence the + 1 that makes the caption reach the content's
    // last pixel.
    textRect =
        QRect(left + image + gap, content.top(), content.right() - left - image - gap + 1, content.height());
    textAlign = Qt::AlignLeft | Qt::AlignVCenter;
  }
  if (hasImage)
    m_image.paint(&painter, imageRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  if (hasText) {
    QColor colour = m_textColour.isValid() ? m_textColour : CKitVisualManager::TextColour();
    // The disabled colour also overrides a caption colour set by the owner.
    if (!isEnabled()) colour = CKitVisualManager::DisabledTextColour();
    painter.setPen(colour);
    painter.drawText(textRect, textAlign | Qt::TextShowMnemonic, text());
  }
}

void CKitButton::enterEvent(QEnterEvent* event) {
  m_bHot = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CKitButton::leaveEvent(QEvent* event) {
  m_bHot = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace velmora
