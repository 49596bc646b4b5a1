// CSEDC: cached selections, text conversion, shapes and measuring over the surface.
#include "view/gdiclass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/gdiclass.h"
#include "model/seassert.h"
#include "model/utilclass.h"
#include "platform/codepage.h"
#include "platform/ui/msg/window.h"

namespace velmora {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Bytes a UTF-8 lead byte announces, as the text model's conversion reads them (trail bytes
// are not checked, so a stray trail byte starts a two-byte character).
int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// The caller makes sure that length bytes are there. For a regular trail byte, 0x80 to 0xBF, the
// masks 0x7F and 0x3F give the same value: C3 A9 becomes (3 << 6) + 0x29 = 0xE9.
char32_t DecodeUtf8(const unsigned char* s, int length) {
  switch (length) {
    case 1:
      return s[0];
    case 2:
      return ((s[0] & 0x1F) << 6) + (s[1] & 0x7F);
    case 3:
      return ((s[0] & 0x0F) << 12) + ((s[1] & 0x7F) << 6) + (s[2] & 0x7F);
    default:
      return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  }
}

// One character of a text: its bytes and the UTF-16 units it becomes.
struct CharStep {
  int bytes;
  int units;
};

// Walks a text character by character in its encoding, writing its UTF-16 units. The same
// walk gives the units (measuring) and the bytes of each (placing the positions).
class CTextWalker {
 public:
  // Keeps only the pointer, so the text must outlive the walker. The code page plays no part when
  // utf8 is set.
  CTextWalker(const char* text, int length, bool utf8, int codePage)
      : text_(reinterpret_cast<const unsigned char*>(text)),
        length_(length),
        utf8_(utf8),
        codePage_(codePage) {}

  // The next character's units (at most two) go to out.
  bool Next(char16_t* out, CharStep& step) {
    // A zero or negative length ends the walk at once. Otherwise each step takes at least one
    // byte, so the walk comes to an end.
    if (at_ >= length_) return false;
    step = utf8_ ? Utf8(out) : Other(out);
    at_ += step.bytes;
    return true;
  }

 private:
  CharStep Utf8(char16_t* out) const {
    const int sequence = Utf8SequenceLength(text_[at_]);
    // A sequence cut short by the end is one replacement character.
    if (at_ + sequence > length_) {
      out[0] = kReplacement;
      return {length_ - at_, 1};
    }
    const char32_t c = DecodeUtf8(text_ + at_, sequence);
    if (sequence == 4) {
      // Splits the character into a surrogate pair. For U+1F600, 0xF600 >> 10 is 0x3D, giving
      // D83D, and the low ten bits 0x200 give DE00; subtracting 0x10000 would not alter those low
      // bits.
      out[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      return {4, 2};
    }
    out[0] = static_cast<char16_t>(c);
    return {sequence, 1};
  }

  CharStep Other(char16_t* out) const {
    // The code pages the editor takes keep ASCII as it is.
    if (text_[at_] < 0x80) {
      out[0] = text_[at_];
      return {1, 1};
    }
    // A lead byte takes its trail byte along only if one is left; at the end of the text it is
    // converted alone, so nothing past length_ is read.
    const int bytes = IsCodePageLeadByte(codePage_, text_[at_]) && at_ + 1 < length_ ? 2 : 1;
    char16_t converted[4];
    int units = MultiByteToWide(codePage_, reinterpret_cast<const char*>(text_ + at_), bytes, converted, 4);
    if (units <= 0) {
      converted[0] = kReplacement;
      units = 1;
    }
    // The scratch array has room for four units, but out is promised only two.
    units = std::min(units, 2);
    std::copy(converted, converted + units, out);
    return {bytes, units};
  }

  const unsigned char* text_;
  int length_;
  bool utf8_;
  int codePage_;
  int at_ = 0;
};

// Units of a whole text, in the buffer given; their count.
int ToUnits(const char* text, int length, bool utf8, int codePage, CStackBuffer<char16_t>& buffer) {
  // UTF-8 never gives more units than bytes; other code pages at most two per character.
  char16_t* units = buffer.Reserve(std::max(utf8 ? length : 2 * length, 1));
  // Without a buffer the text counts as empty, so callers draw or measure no characters.
  if (units == nullptr) return 0;
  CTextWalker walker(text, length, utf8, codePage);
  CharStep step{};
  int count = 0;
  while (walker.Next(units + count, step)) count += step.units;
  return count;
}

// An empty text also counts as all spaces, so TextOverlay skips it.
bool AllSpaces(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// MulDiv: rounded half away from zero, as Win32 rounds.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  return static_cast<int>(std::llround(static_cast<long double>(number) * numerator / denominator));
}

}  // namespace

CSEDC::CSEDC(HDC painter) { AttachDC(painter); }

CSEDC::CSEDC(ISESurface* surface) { AttachSurface(surface); }

CSEDC::CSEDC(int width, int height, CSEDC& like) { CreateOffscreen(width, height, like); }

CSEDC::~CSEDC() { ReleaseAll(); }

// A set utf8_ wins over the code page, and code page 0 stands for the system's active one.
bool CSEDC::Utf8() const {
  if (utf8_ != 0) return true;
  return codePage_ == 0 ? GetACP() == CP_UTF8 : codePage_ == SE_CP_UTF8;
}

// Each attach begins here, so a pen, brush or font cached for one surface is not taken as selected
// in the next. surface_ may point into owned_, so both are cleared together. The text and
// background colours are kept.
void CSEDC::ReleaseAll() {
  penHeld_ = 0;
  penColour_ = 0;
  brushHeld_ = 0;
  brushColour_ = 0;
  fontHandle_ = nullptr;
  owned_.reset();
  surface_ = nullptr;
  painter_ = nullptr;
}

// The surface is borrowed: owned_ stays empty, so releasing this object does not destroy it.
void CSEDC::AttachSurface(ISESurface* surface) {
  ReleaseAll();
  surface_ = surface;
}

// like must be another object, because the release comes first and would clear its surface too.
// Sizes below 1 are raised to 1, and a source without a surface leaves this one without one as
// well.
void CSEDC::CreateOffscreen(int width, int height, CSEDC& like) {
  ReleaseAll();
  if (like.surface_ == nullptr) return;
  owned_ = like.surface_->MakeOffscreen(std::max(width, 1), std::max(height, 1));
  surface_ = owned_.get();
}

// Clears only what is remembered, so the next UsePen, UseBrush and UseFont select again even for
// the same values. The surface is not touched.
void CSEDC::ForgetSelections() {
  penHeld_ = 0;
  brushHeld_ = 0;
  fontHandle_ = nullptr;
}

int CSEDC::UsePalette(CSEPalette&, bool) { return 0; }

int CSEDC::LogPixelsY() { return surface_ != nullptr ? surface_->LogPixelsY() : 96; }

// A point is 1/72 inch, so 11 points at 96 pixels per inch give 14.67, rounded to 15.
int CSEDC::PointsToPixels(int points) { return MulDiv(points, LogPixelsY(), 72); }

// penHeld_ tells "no pen yet" from a held black pen, whose colour is 0 just like the cleared
// penColour_.
void CSEDC::UsePen(COLORREF colour) {
  if (surface_ == nullptr || (penHeld_ != 0 && penColour_ == colour)) return;
  surface_->SetPen(colour);
  penHeld_ = 1;
  penColour_ = colour;
}

void CSEDC::UseBrush(COLORREF colour) {
  // The nearest colour a true-colour surface can show is the colour itself; a
  // palette-relative one is shown as its red, green and blue, so it never matches again.
  const COLORREF nearest = colour & 0x00FFFFFF;
  if (surface_ == nullptr || (brushHeld_ != 0 && brushColour_ == colour)) return;
  surface_->SetBrush(nearest);
  brushHeld_ = 1;
  brushColour_ = nearest;
}

void CSEDC::UseFont(const CSEFont& font) {
  // After a release the remembered handle is null, so a font without a handle is not sent to the
  // surface either.
  if (surface_ == nullptr || font.GetHandle() == fontHandle_) return;
  surface_->SetFont(font.GetHandle());
  fontHandle_ = font.GetHandle();
}

void CSEDC::MoveTo(int x, int y) { current_ = {x, y}; }

// The current point moves on even without a surface, so a chain of lines keeps its place.
void CSEDC::LineTo(int x, int y) {
  if (surface_ != nullptr) surface_->Line(current_.x, current_.y, x, y);
  current_ = {x, y};
}

void CSEDC::PolygonShape(const POINT* points, int count, COLORREF fore, COLORREF back) {
  if (surface_ == nullptr || points == nullptr || count < 2) return;
  UsePen(fore);
  UseBrush(back);
  surface_->Polygon(points, count);
}

void CSEDC::RectangleShape(const RECT& rect, COLORREF fore, COLORREF back) {
  if (surface_ == nullptr) return;
  UsePen(fore);
  UseBrush(back);
  surface_->Rectangle(rect);
}

void CSEDC::EllipseShape(const RECT& rect, COLORREF fore, COLORREF back) {
  if (surface_ == nullptr) return;
  UsePen(fore);
  UseBrush(back);
  surface_->Ellipse(rect);
}

void CSEDC::RoundedBox(const RECT& rect, COLORREF fore, COLORREF back) {
  if (surface_ == nullptr) return;
  UsePen(fore);
  UseBrush(back);
  // The box is drawn one pixel in from the left and right edges of the rectangle, at its full
  // height.
  surface_->RoundRect({rect.left + 1, rect.top, rect.right - 1, rect.bottom}, 8, 8);
}

void CSEDC::FillColour(const RECT& rect, COLORREF colour) {
  // The colour is also remembered as the background, which later text calls pass on unless they
  // set their own.
  backColour_ = colour;
  if (surface_ != nullptr) surface_->Fill(rect, colour);
}

// Solid red stands in both when the pattern has no surface and when the surface cannot fill with
// it.
void CSEDC::FillPattern(const RECT& rect, CSEDC& pattern) {
  if (surface_ == nullptr) return;
  if (pattern.surface_ == nullptr || !surface_->FillWithPattern(rect, *pattern.surface_)) {
    surface_->Fill(rect, RGB(255, 0, 0));
  }
}

// Builds the whole box as pixels in memory and blends it in one step. The steps overwrite each
// other, so the order counts: fill, straight edges, cleared corners, then the slanted corner
// outline. The last parameter is ignored.
void CSEDC::BlendedBox(const RECT& rect, int cornerSize, COLORREF fill, int fillAlpha, COLORREF outline,
                       int outlineAlpha, int) {
  if (surface_ == nullptr) return;
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  // An empty box has nothing to blend: it is framed (a zero height frames nothing).
  if (w <= 0 || h <= 0) {
    UseBrush(outline);
    surface_->Frame(rect, outline);
    return;
  }
  // Keeps the corners from meeting: a box of 20 by 10 allows at most 3. A very small box gives a
  // negative limit, and then the corner loops do not run.
  const int limit = std::min(w, h) / 2 - 2;
  if (cornerSize >= limit) cornerSize = limit;
  // The colours are scaled by alpha in advance and packed as alpha, red, green, blue from the top
  // byte down. Red 200 at alpha 128 becomes 200 * 128 / 255 = 100.
  const auto premultiplied = [](COLORREF colour, int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    const uint32_t red = static_cast<uint32_t>(GetRValue(colour) * alpha / 255);
    const uint32_t green = static_cast<uint32_t>(GetGValue(colour) * alpha / 255);
    const uint32_t blue = static_cast<uint32_t>(GetBValue(colour) * alpha / 255);
    return (static_cast<uint32_t>(alpha) << 24) | (red << 16) | (green << 8) | blue;
  };
  const uint32_t fillPixel = premultiplied(fill, fillAlpha);
  const uint32_t outlinePixel = premultiplied(outline, outlineAlpha);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fillPixel);
  const auto at = [&](int x, int y) -> uint32_t& {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  };
  for (int x = 0; x < w; ++x) {
    at(x, 0) = outlinePixel;
    at(x, h - 1) = outlinePixel;
  }
  for (int y = 0; y < h; ++y) {
    at(0, y) = outlinePixel;
    at(w - 1, y) = outlinePixel;
  }
  // One corner is worked out and copied to the other three by reflection.
  const auto mirrored = [&](int x, int y, uint32_t pixel) {
    at(x, y) = pixel;
    at(w - 1 - x, y) = pixel;
    at(x, h - 1 - y) = pixel;
    at(w - 1 - x, h - 1 - y) = pixel;
  };
  // Clears a triangle in each corner. With size 3 these are (0,0), then (0,1) and (1,0), then
  // (0,2), (1,1) and (2,0); the next loop puts the outline on (1,2) and (2,1), joining the
  // straight edges at (0,3) and (3,0).
  for (int c = 0; c < cornerSize; ++c) {
    for (int x = 0; x <= c; ++x) mirrored(x, c - x, 0);
  }
  for (int c = 1; c < cornerSize; ++c) mirrored(c, cornerSize - c, outlinePixel);
  surface_->Blend(rect.left, rect.top, w, h, pixels.data());
}

void CSEDC::CopyArea(const RECT& destination, POINT source, CSEDC& from) {
  // A source without an image has nothing to copy; the area keeps what it shows.
  if (surface_ != nullptr && from.surface_ != nullptr)
    static_cast<void>(surface_->CopyFrom(destination, source, *from.surface_));
}

void CSEDC::ClipTo(const RECT& rect) {
  if (surface_ != nullptr) surface_->ClipTo(rect);
}

void CSEDC::InvertArea(const RECT& rect) {
  if (surface_ != nullptr) surface_->Invert(rect);
}

// Both stored colours change to the window colours and stay so for later text calls that do not
// set them.
void CSEDC::FocusFrame(const RECT& rect) {
  backColour_ = GetSysColor(COLOR_WINDOW);
  textColour_ = GetSysColor(COLOR_WINDOWTEXT);
  if (surface_ != nullptr) surface_->FocusFrame(rect);
}

void CSEDC::DrawIcon(int x, int y, HICON icon, int width, int height) {
  if (surface_ != nullptr && icon != nullptr) surface_->DrawIcon(x, y, icon, width, height);
}

// Callers set the colours first, as they are taken from the members. An empty text still reaches
// the surface with a count of 0, so the opaque variants can fill their rectangle.
void CSEDC::PutText(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
                    UINT options) {
  if (surface_ == nullptr) return;
  UseFont(font);
  CStackBuffer<char16_t> buffer;
  const int count = text != nullptr && length > 0 ? ToUnits(text, length, Utf8(), codePage_, buffer) : 0;
  surface_->Text(rect, options, rect.left, baseline, buffer.Data(), count, textColour_, backColour_);
}

void CSEDC::TextOpaqueClipped(const RECT& rect, const CSEFont& font, int baseline, const char* text,
                              int length, COLORREF fore, COLORREF back) {
  textColour_ = fore;
  backColour_ = back;
  PutText(rect, font, baseline, text, length, ETO_OPAQUE | ETO_CLIPPED);
}

void CSEDC::TextOpaque(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
                       COLORREF fore, COLORREF back) {
  textColour_ = fore;
  backColour_ = back;
  PutText(rect, font, baseline, text, length, ETO_OPAQUE);
}

void CSEDC::TextOverlay(const RECT& rect, const CSEFont& font, int baseline, const char* text, int length,
                        COLORREF fore) {
  // Without an opaque background spaces leave no mark, so such a text returns before the colour or
  // font changes.
  if (text == nullptr || AllSpaces(text, length)) return;
  textColour_ = fore;
  PutText(rect, font, baseline, text, length, 0);
}

// Selects the font as a side effect, since the surface reports on the font it holds. Without a
// surface all values are zero.
SETextMetrics CSEDC::MetricsOf(const CSEFont& font) {
  if (surface_ == nullptr) return {};
  UseFont(font);
  return surface_->Metrics();
}

int CSEDC::AscentOf(const CSEFont& font) { return MetricsOf(font).ascent; }
int CSEDC::DescentOf(const CSEFont& font) { return MetricsOf(font).descent; }
int CSEDC::HeightOf(const CSEFont& font) { return MetricsOf(font).height; }
int CSEDC::InternalLeadingOf(const CSEFont& font) { return MetricsOf(font).internalLeading; }
int CSEDC::ExternalLeadingOf(const CSEFont& font) { return MetricsOf(font).externalLeading; }
int CSEDC::AverageCharWidthOf(const CSEFont& font) { return MetricsOf(font).averageCharWidth; }

// The byte is measured as a text of its own, so in UTF-8 a byte of 0x80 or above measures as the
// replacement character.
int CSEDC::MeasureChar(const CSEFont& font, char byte) { return MeasureText(font, &byte, 1); }

int CSEDC::MeasureText(const CSEFont& font, const char* text, int length) {
  if (surface_ == nullptr || text == nullptr || length <= 0) return 0;
  UseFont(font);
  CStackBuffer<char16_t> buffer;
  const int count = ToUnits(text, length, Utf8(), codePage_, buffer);
  if (count == 0) return 0;
  CStackBuffer<int> extents;
  int* x = extents.Reserve(count);
  if (!SE_ASSERT(x != nullptr)) return 0;
  surface_->MeasureUnits(buffer.Data(), count, x);
  // The extents run on from the start of the text, so the last one is the width of the whole.
  return x[count - 1];
}

// Gives each byte the right edge of its character, so positions needs length entries. In UTF-8,
// "é" followed by "a" with extents 7 and 13 fills 7, 7, 13. If a check on the first line fails,
// the array is left untouched.
void CSEDC::MeasurePositions(const CSEFont& font, const char* text, int length, int* positions) {
  if (surface_ == nullptr || text == nullptr || positions == nullptr || length <= 0) return;
  UseFont(font);
  CStackBuffer<char16_t> buffer;
  const bool utf8 = Utf8();
  const int count = ToUnits(text, length, utf8, codePage_, buffer);
  CStackBuffer<int> extents;
  int* x = extents.Reserve(std::max(count, 1));
  if (!SE_ASSERT(x != nullptr)) {
    std::fill(positions, positions + length, 0);
    return;
  }
  if (count > 0) surface_->MeasureUnits(buffer.Data(), count, x);
  // The walk again, now giving each character's bytes the extent after its last unit.
  CTextWalker walker(text, length, utf8, codePage_);
  CharStep step{};
  char16_t scratch[2];
  int unit = 0;
  int byte = 0;
  int last = 0;
  // The count check keeps the walk within the measured units. If ToUnits found no buffer, count is
  // 0, the loop ends at once and the positions all become 0.
  while (walker.Next(scratch, step) && unit + step.units <= count) {
    unit += step.units;
    last = x[unit - 1];
    std::fill(positions + byte, positions + byte + step.bytes, last);
    byte += step.bytes;
  }
  // Bytes the walk did not reach get the last known extent, so no entry is left unset.
  std::fill(positions + byte, positions + length, last);
}

}  // namespace velmora
