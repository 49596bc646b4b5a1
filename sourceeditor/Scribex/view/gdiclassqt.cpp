// Fonts and the surfaces over QPainter: a painter of a paint event or printer, and images for
// off-screen drawing and measuring.
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>

#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/ui/msg/icon.h"
#include "view/gdiclass.h"

namespace velmora {

// Realises the editor's fonts and implements ISESurface over QPainter. CreateFontIndirect turns a
// description into a QFont with its metrics and an empty advance cache. CQtSurface measures runs
// from that cache and draws through a borrowed painter, while CImageSurface brings its own image
// and painter for off-screen work; AttachDC and CreateScreenCompatible hand one or the other to
// CSEDC. Surfaces keep the selected font as a plain pointer, so a font has to outlive its
// selection. Lines and text share the painter's one pen, whose colour the surface tracks to skip
// needless changes.
struct SEFontObject {
  LOGFONT description;
  QFont font;
  SETextMetrics metrics;
  // Advances of the characters measured so far, for measuring without layout.
  std::array<double, 128> ascii;
  std::unordered_map<char32_t, double> others;
};

namespace {

// A face the system does not have draws with its fixed font.
QString FamilyFor(const std::string& face) {
  // Keyed by the name asked for, so the font database is searched once per name and the answer
  // stays for the life of the process. An empty name goes straight to the fixed font.
  static std::unordered_map<std::string, QString> known;
  auto it = known.find(face);
  if (it != known.end()) return it->second;
  const QString asked = QString::fromUtf8(face.c_str());
  const QString family = !asked.isEmpty() && QFontDatabase::hasFamily(asked)
                             ? asked
                             : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  known.emplace(face, family);
  return family;
}

// The height is taken as ascent plus descent, so the line gap stays apart as external leading.
// What the height has beyond the font's pixel size is internal leading: a 16-pixel font 20 pixels
// high has 4.
SETextMetrics MeasureMetrics(const QFont& font) {
  const QFontMetrics metrics(font);
  SETextMetrics result;
  result.ascent = metrics.ascent();
  result.descent = metrics.descent();
  result.height = result.ascent + result.descent;
  result.internalLeading = std::max(0, result.height - font.pixelSize());
  result.externalLeading = std::max(0, metrics.leading());
  result.averageCharWidth = metrics.averageCharWidth();
  result.maxCharWidth = metrics.maxWidth();
  return result;
}

// Looks the advance up by code point and measures it on first use. The units are the one or two
// that encode c; they are needed because a character above 0xFFFF does not fit one QChar.
double Advance(SEFontObject& font, char32_t c, const char16_t* units, int count) {
  if (c < 128) {
    double& known = font.ascii[c];
    // A negative entry means not measured yet; a real width of 0 therefore still counts as known.
    if (known < 0) known = QFontMetricsF(font.font).horizontalAdvance(QChar(static_cast<char16_t>(c)));
    return known;
  }
  auto it = font.others.find(c);
  if (it != font.others.end()) return it->second;
  const double advance = QFontMetricsF(font.font).horizontalAdvance(
      QString::fromRawData(reinterpret_cast<const QChar*>(units), count));
  font.others.emplace(c, advance);
  return advance;
}

QColor ToColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// QRect takes a width and height, and its right() and bottom() name the last pixel inside, one
// less than the RECT's edges.
QRect ToRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A surface over a painter it does not own; the painter's pen, brush and font come back as
// they were when the surface goes.
class CQtSurface : public ISESurface {
 public:
  explicit CQtSurface(QPainter* painter) { Attach(painter); }
  ~CQtSurface() override { Detach(); }

  int LogPixelsY() override { return painter_->device()->logicalDpiY(); }
  // Only remembered here: the painter's pen also carries the text colour, so PenFor sets it just
  // before an outline or line is drawn.
  void SetPen(COLORREF colour) override { lineColour_ = ToColor(colour); }
  void SetBrush(COLORREF colour) override { painter_->setBrush(ToColor(colour)); }
  void SetFont(HFONT font) override {
    font_ = font;
    // A null font brings back the one the painter had when it was attached.
    painter_->setFont(font != nullptr ? font->font : savedFont_);
  }
  SETextMetrics Metrics() override {
    // With no font selected there are no stored metrics, so they are measured from the painter's
    // font on each call.
    return font_ != nullptr ? font_->metrics : MeasureMetrics(painter_->font());
  }
  void MeasureUnits(const char16_t* units, int count, int* extents) override;
  void Line(int x0, int y0, int x1, int y1) override;
  void Polygon(const POINT* points, int count) override;
  void Rectangle(const RECT& rect) override {
    PenFor(lineColour_);
    // A one-pixel outline reaches one pixel past the QRect's width and height, hence the - 1:
    // edges 0 and 10 give a width of 9 and an outline over pixels 0 to 9, leaving out edge 10.
    painter_->drawRect(QRect(rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1));
  }
  void Ellipse(const RECT& rect) override {
    PenFor(lineColour_);
    painter_->drawEllipse(QRect(rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1));
  }
  void RoundRect(const RECT& rect, int cornerWidth, int cornerHeight) override {
    PenFor(lineColour_);
    // The corner sizes are whole ellipse diameters while Qt takes radii, so a corner width of 8
    // becomes a radius of 4.
    painter_->drawRoundedRect(
        QRectF(rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1),
        cornerWidth / 2.0, cornerHeight / 2.0);
  }
  void Fill(const RECT& rect, COLORREF colour) override { painter_->fillRect(ToRect(rect), ToColor(colour)); }
  void Frame(const RECT& rect, COLORREF colour) override;
  void Text(const RECT& rect, UINT options, int x, int baseline, const char16_t* units, int count,
            COLORREF fore, COLORREF back) override;
  void Blend(int x, int y, int width, int height, const uint32_t* pixels) override {
    // The QImage wraps the caller's pixels without copying them; rows follow each other at width *
    // 4 bytes with no padding.
    const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                       QImage::Format_ARGB32_Premultiplied);
    painter_->drawImage(QPoint(x, y), image);
  }
  void Invert(const RECT& rect) override {
    const QPainter::CompositionMode mode = painter_->compositionMode();
    // White has every colour bit set, so the exclusive-or flips them all: 0x102030 becomes
    // 0xEFDFCF, and a second call over the same area brings it back.
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->fillRect(ToRect(rect), Qt::white);
    painter_->setCompositionMode(mode);
  }
  void FocusFrame(const RECT& rect) override;
  // Intersecting means that each call can only narrow the clip, not widen it again.
  void ClipTo(const RECT& rect) override { painter_->setClipRect(ToRect(rect), Qt::IntersectClip); }
  void DrawIcon(int x, int y, HICON icon, int width, int height) override {
    DrawIconEx(painter_, x, y, icon, width, height);
  }
  [[nodiscard]] bool CopyFrom(const RECT& destination, POINT source, ISESurface& from) override;
  [[nodiscard]] bool FillWithPattern(const RECT& rect, ISESurface& from) override;
  std::unique_ptr<ISESurface> MakeOffscreen(int width, int height) override;

  // The image painted on, when the surface owns one.
  virtual const QImage* Image() const { return nullptr; }

 protected:
  // For CImageSurface, whose painter does not exist yet while this base is being constructed; it
  // calls Attach itself.
  CQtSurface() = default;
  // Saves what Detach puts back, then sets a cosmetic pen (width 0) that stays one device pixel
  // wide under any scaling. painterPen_ has to equal the painter's pen colour from here on, as
  // PenFor relies on it.
  void Attach(QPainter* painter) {
    painter_ = painter;
    savedPen_ = painter->pen();
    savedBrush_ = painter->brush();
    savedFont_ = painter->font();
    painterPen_ = savedPen_.color();
    painter->setPen(QPen(painterPen_, 0));
  }
  void Detach() {
    // CImageSurface detaches before ending its painter, and the base destructor then calls this
    // again; the cleared pointer makes that second call do nothing.
    if (painter_ == nullptr) return;
    painter_->setPen(savedPen_);
    painter_->setBrush(savedBrush_);
    painter_->setFont(savedFont_);
    painter_ = nullptr;
  }
  // The painter's pen serves lines and text; it is set only when the colour changes.
  void PenFor(const QColor& colour) {
    if (painterPen_ == colour) return;
    painter_->setPen(QPen(colour, 0));
    painterPen_ = colour;
  }

  QPainter* painter_ = nullptr;

 private:
  QPen savedPen_;
  QBrush savedBrush_;
  QFont savedFont_;
  // The colour now on the painter, against lineColour_, the colour asked for by SetPen; text
  // drawing makes the two differ.
  QColor painterPen_;
  QColor lineColour_ = Qt::black;
  HFONT font_ = nullptr;
};

// An image of its own and the painter on it.
class CImageSurface : public CQtSurface {
 public:
  CImageSurface(int width, int height, qreal ratio)
      : image_(std::max(1, static_cast<int>(std::ceil(width * ratio))),
               std::max(1, static_cast<int>(std::ceil(height * ratio))),
               QImage::Format_ARGB32_Premultiplied) {
    // Has to come before begin, so that the painter scales its coordinates by the ratio.
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::white);
    own_.begin(&image_);
    Attach(&own_);
  }
  ~CImageSurface() override {
    // The saved pen, brush and font go back while the painter is still active, and the painter
    // ends before the image it paints on is destroyed.
    Detach();
    own_.end();
  }
  const QImage* Image() const override { return &image_; }

 private:
  QImage image_;
  QPainter own_;
};

// Adds up the advances as fractions and rounds only the running total, so errors do not pile up:
// three advances of 7.4 end at 7, 15 and 22, where rounding each one would end at 21.
void CQtSurface::MeasureUnits(const char16_t* units, int count, int* extents) {
  SEFontObject* font = font_;
  SEFontObject fallback;
  if (font == nullptr) {
    fallback.font = painter_->font();
    // Marks all entries as unmeasured; this temporary cache lasts for one call only.
    fallback.ascii.fill(-1);
    font = &fallback;
  }
  double x = 0;
  for (int i = 0; i < count;) {
    char32_t c = units[i];
    int width = 1;
    if (IsHighSurrogate(units[i]) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      // Each half carries ten bits above the 0x10000 base: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. A surrogate without its partner is measured as a single unit.
      c = 0x10000 + ((static_cast<char32_t>(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      width = 2;
    }
    x += Advance(*font, c, units + i, width);
    const int at = static_cast<int>(std::lround(x));
    for (int k = 0; k < width; ++k) extents[i + k] = at;
    i += width;
  }
}

void CQtSurface::Line(int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return;
  PenFor(lineColour_);
  const int dx = x1 - x0;
  const int dy = y1 - y0;
  const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
  const int sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  // Straight and diagonal lines stop one pixel short; others are stepped out pixel by pixel.
  if (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) {
    // Stepping back by the sign of each direction drops the end point: from (0,0) to (5,0) the
    // line is drawn to (4,0), five pixels.
    painter_->drawLine(x0, y0, x1 - sx, y1 - sy);
    return;
  }
  std::vector<QPoint> points;
  const int ax = std::abs(dx);
  const int ay = std::abs(dy);
  int x = x0;
  int y = y0;
  if (ax > ay) {
    // Integer stepping along the longer axis, starting from half the length so the side steps
    // spread evenly. From (0,0) to (4,2) the error runs 2, 0, -2 and is reset to 2, giving (0,0),
    // (1,0), (2,1), (3,1); the end point (4,2) is left out.
    int error = ax / 2;
    for (int i = 0; i < ax; ++i) {
      points.emplace_back(x, y);
      x += sx;
      error -= ay;
      if (error < 0) {
        y += sy;
        error += ax;
      }
    }
  } else {
    int error = ay / 2;
    for (int i = 0; i < ay; ++i) {
      points.emplace_back(x, y);
      y += sy;
      error -= ax;
      if (error < 0) {
        x += sx;
        error += ay;
      }
    }
  }
  painter_->drawPoints(points.data(), static_cast<int>(points.size()));
}

void CQtSurface::Polygon(const POINT* points, int count) {
  PenFor(lineColour_);
  std::vector<QPoint> corners;
  corners.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) corners.emplace_back(points[i].x, points[i].y);
  // drawPolygon joins the last corner to the first, so the start need not be repeated. Under the
  // odd-even rule an area the outline encloses twice stays unfilled.
  painter_->drawPolygon(corners.data(), count, Qt::OddEvenFill);
}

// Four filled strips rather than an outline, so neither the pen nor the brush is touched. The
// corners are painted twice, which does not show because the colour is opaque.
void CQtSurface::Frame(const RECT& rect, COLORREF colour) {
  const QRect r = ToRect(rect);
  if (r.width() <= 0 || r.height() <= 0) return;
  const QColor c = ToColor(colour);
  painter_->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  painter_->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  painter_->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  painter_->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void CQtSurface::Text(const RECT& rect, UINT options, int x, int baseline, const char16_t* units, int count,
                      COLORREF fore, COLORREF back) {
  const QRect r = ToRect(rect);
  if ((options & ETO_OPAQUE) != 0) painter_->fillRect(r, ToColor(back));
  // Checked after the opaque fill, so an empty text still clears its rectangle.
  if (count <= 0) return;
  const QString text = QString::fromRawData(reinterpret_cast<const QChar*>(units), count);
  if ((options & ETO_CLIPPED) != 0) {
    // This branch sets the pen directly instead of through PenFor. restore brings back the old
    // clip and pen together, so the tracked colour has to be the one from before save.
    const QColor before = painterPen_;
    painter_->save();
    painter_->setClipRect(r, Qt::IntersectClip);
    painter_->setPen(ToColor(fore));
    painter_->drawText(QPoint(x, baseline), text);
    painter_->restore();
    painterPen_ = before;
    return;
  }
  PenFor(ToColor(fore));
  painter_->drawText(QPoint(x, baseline), text);
}

void CQtSurface::FocusFrame(const RECT& rect) {
  const QRect r = ToRect(rect);
  if (r.width() <= 0 || r.height() <= 0) return;
  const QPainter::CompositionMode mode = painter_->compositionMode();
  painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // Dots sit on every second pixel, and the sides start two below the top and stop before the
  // bottom row. No pixel is flipped twice, which would erase its dot; the size checks prevent the
  // same when both edges fall on one row or column.
  for (int x = r.left(); x <= r.right(); x += 2) {
    painter_->fillRect(QRect(x, r.top(), 1, 1), Qt::white);
    if (r.height() > 1) painter_->fillRect(QRect(x, r.bottom(), 1, 1), Qt::white);
  }
  for (int y = r.top() + 2; y < r.bottom(); y += 2) {
    painter_->fillRect(QRect(r.left(), y, 1, 1), Qt::white);
    if (r.width() > 1) painter_->fillRect(QRect(r.right(), y, 1, 1), Qt::white);
  }
  painter_->setCompositionMode(mode);
}

bool CQtSurface::CopyFrom(const RECT& destination, POINT source, ISESurface& from) {
  const auto* other = dynamic_cast<CQtSurface*>(&from);
  const QImage* image = other != nullptr ? other->Image() : nullptr;
  // A surface over a borrowed painter has no image to read from, nor has another kind of
  // ISESurface; the caller gets false and nothing is drawn.
  if (image == nullptr) return false;
  const QRect target = ToRect(destination);
  const qreal ratio = image->devicePixelRatio();
  // The source rectangle counts the image's own pixels, so it is scaled: at a ratio of 1.5, a
  // source x of 10 and a width of 20 become 15 and 30.
  const QRectF sourceRect(source.x * ratio, source.y * ratio, target.width() * ratio,
                          target.height() * ratio);
  const QPainter::CompositionMode mode = painter_->compositionMode();
  // Replaces the target pixels, alpha included, instead of blending over them.
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  painter_->drawImage(QRectF(target), *image, sourceRect);
  painter_->setCompositionMode(mode);
  return true;
}

bool CQtSurface::FillWithPattern(const RECT& rect, ISESurface& from) {
  const auto* other = dynamic_cast<CQtSurface*>(&from);
  const QImage* image = other != nullptr ? other->Image() : nullptr;
  if (image == nullptr) return false;
  // The tiles line up with the painter's brush origin, not with the rectangle's corner, so
  // neighbouring fills join without a seam.
  painter_->fillRect(ToRect(rect), QBrush(*image));
  return true;
}

std::unique_ptr<ISESurface> CQtSurface::MakeOffscreen(int width, int height) {
  return std::make_unique<CImageSurface>(width, height, painter_->device()->devicePixelRatioF());
}

}  // namespace

// ---- Fonts

HFONT CreateFontIndirect(const LOGFONT& description) {
  // The caller owns the result and gives it back through DeleteFont.
  auto* font = new SEFontObject;
  font->description = description;
  font->font.setFamily(FamilyFor(description.lfFaceName));
  // Only the size of the height counts, not its sign, and 0 stands for 16 pixels; setPixelSize
  // needs a value above 0.
  font->font.setPixelSize(
      std::max(1, static_cast<int>(std::abs(description.lfHeight != 0 ? description.lfHeight : 16))));
  font->font.setWeight(description.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  font->font.setItalic(description.lfItalic != 0);
  font->font.setUnderline(description.lfUnderline != 0);
  // Whole-pixel advances without kerning: every character measures alone what it takes in a
  // run, so positions measured apart add up and match what is drawn.
  font->font.setKerning(false);
  font->font.setHintingPreference(QFont::PreferFullHinting);
  font->font.setStyleStrategy(QFont::PreferNoShaping);
  // Measured last, since the metrics depend on every attribute set above.
  font->metrics = MeasureMetrics(font->font);
  font->ascii.fill(-1);
  return font;
}

// The font must no longer be selected on a surface still in use, because Metrics and MeasureUnits
// read through the pointer.
BOOL DeleteFont(HFONT font) {
  if (font == nullptr) return FALSE;
  delete font;
  return TRUE;
}

BOOL GetFontDescription(HFONT font, LOGFONT* description) {
  if (font == nullptr || description == nullptr) return FALSE;
  *description = font->description;
  return TRUE;
}

// An override of Release in a derived class no longer applies here; this class's own version runs.
CSEFont::~CSEFont() { Release(); }

int CSEFont::Create(const char* face, int characterSet, int height, bool bold, bool italic, bool underline) {
  Release();
  LOGFONT description;
  // Callers may pass the height with either sign; it is stored negative, which marks a character
  // height.
  description.lfHeight = -std::abs(height);
  description.lfWeight = bold ? 700 : 400;
  description.lfItalic = italic ? 1 : 0;
  description.lfUnderline = underline ? 1 : 0;
  description.lfCharSet = static_cast<BYTE>(characterSet);
  description.lfFaceName = face != nullptr ? face : "";
  handle_ = CreateFontIndirect(description);
  return handle_ != nullptr ? 1 : 0;
}

void CSEFont::Release() {
  if (handle_ != nullptr) DeleteFont(handle_);
  // Cleared so that a repeated Release, or the destructor after it, does not delete the font
  // twice.
  handle_ = nullptr;
}

// ---- Surfaces over painters

void CSEDC::AttachDC(HDC painter) {
  ReleaseAll();
  // A painter that has not begun leaves the object without a surface, so IsReady stays false. An
  // accepted one has to stay active until the surface goes, because its pen, brush and font are
  // put back then.
  if (painter == nullptr || !painter->isActive()) return;
  owned_ = std::make_unique<CQtSurface>(painter);
  surface_ = owned_.get();
  painter_ = painter;
}

void CSEDC::CreateScreenCompatible() {
  ReleaseAll();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // One pixel is enough, as measuring needs just a painter with a device and not room to draw.
  // Without a screen the ratio falls back to 1.
  owned_ = std::make_unique<CImageSurface>(1, 1, screen != nullptr ? screen->devicePixelRatio() : 1.0);
  surface_ = owned_.get();
}

}  // namespace velmora
