// Fonts described as the labels' layouts describe them: a face, a height in device pixels
// (positive: the whole character cell; negative: the characters alone; 0: the default), an
// average character width (0: the face's own) and a weight from 100 to 900.
#pragma once

#include <QFont>

#include <string>

class QPaintDevice;

namespace velmora {

struct LOGFONT_SPEC {
  std::string face;
  int height = 0;
  int width = 0;
  int weight = 400;
};

// The font that gives those sizes on the device (null: the screen).
QFont FontFromLogFont(const LOGFONT_SPEC& spec, QPaintDevice* device);

}  // namespace velmora
