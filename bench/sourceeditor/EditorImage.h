// The offscreen image a benchmark's editor paints on, painted as a window's paint event paints:
// each paint with a painter and a surface of its own, so that no clip, pen or font an earlier
// paint left carries over (a painter kept across paints clips the next paint to the last one's
// text area, and the margins are never painted again).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include "testeditor/TestEditor.h"

namespace velmora {

class CEditorImage {
 public:
  CEditorImage(int width, int height) : m_image(width, height, QImage::Format_ARGB32_Premultiplied) {}

  void Paint(CTestEditor& editor, const RECT& area) {
    QPainter painter(&m_image);
    CSEDC surface(&painter);
    editor.PaintOn(surface, area);
  }
  // Fills the area with a colour that a paint must cover.
  void Fill(const QRect& area, QRgb colour) {
    QPainter painter(&m_image);
    painter.fillRect(area, QColor(colour));
  }
  const QImage& Image() const { return m_image; }

 private:
  QImage m_image;
};

}  // namespace velmora
