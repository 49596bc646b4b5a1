// The kit's button: an image and a caption in a chosen placement, drawn flat in the current
// theme. Derived buttons change how the background is filled.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

namespace velmora {

enum class KitImagePlacement { Left, Top };

class CKitButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CKitButton(QWidget* parent = nullptr);
  explicit CKitButton(const QString& caption, QWidget* parent = nullptr);

  // The image is drawn at size x size pixels (device-independent; sharp at any screen scale).
  void SetImage(const QIcon& image, int size);
  QIcon Image() const { return m_image; }
  void SetImagePlacement(KitImagePlacement placement);
  KitImagePlacement ImagePlacement() const { return m_placement; }
  // The kit's flat style without borders.
  void SetBorderless(bool borderless);
  bool IsBorderless() const { return m_bBorderless; }
  // A transparent button shows its parent's background instead of filling its own.
  void SetTransparent(bool transparent);
  bool IsTransparent() const { return m_bTransparent; }
  // The button's own face colour; an invalid colour means the theme's face.
  void SetFaceColour(const QColor& colour);
  QColor FaceColour() const { return m_faceColour; }
  // The caption's colour; an invalid colour means the theme's text colour.
  void SetTextColour(const QColor& colour);
  void SetCaptionAlignment(Qt::Alignment alignment);

  bool IsHot() const { return m_bHot; }

  QSize sizeHint() const override;

 protected:
  // Fills the button's background before its image and caption are drawn.
  virtual void OnFillBackground(QPainter& painter, const QRect& rect);
  // Draws the border of a button that has one.
  virtual void OnDrawBorder(QPainter& painter, const QRect& rect);
  // Keeps the image and caption clear of a strip at the right edge (a drop-down arrow).
  void SetContentInsetRight(int pixels) { m_nInsetRight = pixels; }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void DrawContent(QPainter& painter, const QRect& rect);

  QIcon m_image;
  int m_nImageSize = 0;
  int m_nInsetRight = 0;
  KitImagePlacement m_placement = KitImagePlacement::Left;
  bool m_bBorderless = false;
  bool m_bTransparent = false;
  bool m_bHot = false;
  QColor m_faceColour;
  QColor m_textColour;
  Qt::Alignment m_captionAlignment = Qt::AlignCenter;
};

}  // namespace velmora
