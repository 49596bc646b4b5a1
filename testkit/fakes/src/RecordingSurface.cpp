/*
 * Writes drawing calls as lines of text into a log instead of painting, so that a test can compare
 * them in order. The drawing methods format their arguments and pass them to Write, which puts the
 * surface's prefix in front. Surfaces from MakeOffscreen share the log of their maker, so lines
 * from both stand in the order of the calls. Lines reads the log back, whole or by first word.
 */
#include "testkit/RecordingSurface.h"

#include <cstdio>

namespace velmora {

namespace {

// A COLORREF has red in its lowest byte, so the digits read blue, green, red: pure red gives
// "0000FF".
std::string Colour(COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
  return text;
}

// Gives the four edges, not a width and height.
std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

std::string Utf8(const char16_t* units, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char32_t c = units[i];
    // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The bound keeps a high surrogate in last place from reading past the end.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte takes the top bits and each following byte six more: 0xE9 becomes C3 A9.
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

}  // namespace

// Starts a log of its own with no prefix; the other constructor joins an existing one.
CRecordingSurface::CRecordingSurface(int advance)
    : CRecordingSurface(advance, std::make_shared<std::vector<std::string>>(), "") {}

CRecordingSurface::CRecordingSurface(int advance, std::shared_ptr<std::vector<std::string>> log,
                                     std::string prefix)
    : CFixedSurface(advance), log_(std::move(log)), prefix_(std::move(prefix)) {}

// An empty word gives all lines. The space added to the word makes it match whole words only.
// Offscreen lines begin with their prefix, so "Fill" finds only direct fills and "offscreen" finds
// the others.
std::vector<std::string> CRecordingSurface::Lines(const std::string& word) const {
  std::vector<std::string> found;
  for (const std::string& line : *log_) {
    if (word.empty() || line.compare(0, word.size() + 1, word + " ") == 0) found.push_back(line);
  }
  return found;
}

void CRecordingSurface::Write(const std::string& line) { log_->push_back(prefix_ + line); }

void CRecordingSurface::SetPen(COLORREF colour) { Write("Pen " + Colour(colour)); }

void CRecordingSurface::SetBrush(COLORREF colour) { Write("Brush " + Colour(colour)); }

void CRecordingSurface::SetFont(HFONT font) {
  // The base class must take the font first, because FontHeight is asked for the line below.
  CFixedSurface::SetFont(font);
  LOGFONT description;
  // A null font and one that cannot be described give the same line.
  if (font == nullptr || !GetFontDescription(font, &description)) {
    Write("Font none");
    return;
  }
  Write("Font " + description.lfFaceName + "/" + std::to_string(FontHeight()));
}

void CRecordingSurface::Line(int x0, int y0, int x1, int y1) {
  Write("Line " + Point(x0, y0) + " " + Point(x1, y1));
}

void CRecordingSurface::Polygon(const POINT* points, int count) {
  std::string line = "Polygon";
  for (int i = 0; i < count; ++i) line += " " + Point(points[i].x, points[i].y);
  Write(line);
}

void CRecordingSurface::Rectangle(const RECT& rect) { Write("Rectangle " + Rect(rect)); }

void CRecordingSurface::Ellipse(const RECT& rect) { Write("Ellipse " + Rect(rect)); }

void CRecordingSurface::RoundRect(const RECT& rect, int cornerWidth, int cornerHeight) {
  Write("RoundRect " + Rect(rect) + " " + Point(cornerWidth, cornerHeight));
}

void CRecordingSurface::Fill(const RECT& rect, COLORREF colour) {
  Write("Fill " + Rect(rect) + " " + Colour(colour));
}

void CRecordingSurface::Frame(const RECT& rect, COLORREF colour) {
  Write("Frame " + Rect(rect) + " " + Colour(colour));
}

// The text stands between quotes without escaping, so quotes inside it appear as they are. The
// options are written as a decimal number.
void CRecordingSurface::Text(const RECT& rect, UINT options, int x, int baseline, const char16_t* units,
                             int count, COLORREF fore, COLORREF back) {
  Write("Text " + Rect(rect) + " " + std::to_string(options) + " " + Point(x, baseline) + " \"" +
        Utf8(units, count) + "\" " + Colour(fore) + " " + Colour(back));
}

// The pixels are not logged, so blends that differ only in content give equal lines.
void CRecordingSurface::Blend(int x, int y, int width, int height, const uint32_t*) {
  Write("Blend " + Point(x, y) + " " + std::to_string(width) + "x" + std::to_string(height));
}

void CRecordingSurface::Invert(const RECT& rect) { Write("Invert " + Rect(rect)); }

void CRecordingSurface::FocusFrame(const RECT& rect) { Write("FocusFrame " + Rect(rect)); }

void CRecordingSurface::ClipTo(const RECT& rect) { Write("Clip " + Rect(rect)); }

// The icon handle is left out; only place and size can be compared.
void CRecordingSurface::DrawIcon(int x, int y, HICON, int width, int height) {
  Write("Icon " + Point(x, y) + " " + std::to_string(width) + "x" + std::to_string(height));
}

// Nothing is copied and the source surface is not named in the log; the caller is told that it
// worked.
bool CRecordingSurface::CopyFrom(const RECT& destination, POINT source, ISESurface&) {
  Write("Copy " + Rect(destination) + " " + Point(source.x, source.y));
  return true;
}

bool CRecordingSurface::FillWithPattern(const RECT& rect, ISESurface&) {
  Write("Pattern " + Rect(rect));
  return true;
}

// The requested size is ignored. Prefixes add up, so a surface made from an offscreen one writes
// "offscreen offscreen " before its lines. The shared log lives as long as a surface holds it.
std::unique_ptr<ISESurface> CRecordingSurface::MakeOffscreen(int, int) {
  return std::unique_ptr<ISESurface>(new CRecordingSurface(Advance(), log_, prefix_ + "offscreen "));
}

}  // namespace velmora
