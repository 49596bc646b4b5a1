/*
 * Shows a small pop-up with formatted text, used for call hints and item tips. Show lays the text
 * out through PlaceTip and Layout, then creates or reuses the window; painting follows later from
 * WM_PAINT. RenderLines does both measuring and drawing, with ParseSegment splitting each line at
 * its control codes and DrawSegment advancing x, so the two passes stay in step. Drawing also
 * records the hot spots that a click is tested against. A view style must be set before anything
 * can be laid out, and the window class must be registered before the first window is made.
 */
#include "view/tooltip.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/utilclass.h"
#include "platform/ui/msg/cursor.h"
#include "platform/ui/msg/window.h"
#include "view/hostnumbers.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

// Shared by registration, removal and window creation, which must agree on it.
constexpr const char* kTipClassName = "SBX_CToolTipWnd";
constexpr int kParameterBytes = 31;

bool KeyboardControlHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; }

// Replaces the real keyboard query when set; null means that Qt is asked. One probe serves all
// tips.
SEControlKeyProbe g_controlProbe = nullptr;

// These four bytes each start a two-byte code, the second byte being its letter. A carriage return
// is among them: directly before a line feed it has no letter, and ParseSegment takes it as the
// end of the line.
bool IsControlByte(char c) { return c == 8 || c == 11 || c == 12 || c == 13; }

bool EndsLine(char c) { return c == 0 || c == '\n'; }

// "(parameter)" after optional blanks at position: its first 31 bytes into buffer (NUL ended).
// Without "(" the parameter is empty and the reading goes on after the blanks; without ")"
// before the line end it is empty and the rest of the line was its text.
void ReadParameter(const char* text, int& position, char (&buffer)[kParameterBytes + 1]) {
  buffer[0] = 0;
  int p = position;
  while (text[p] == ' ' || text[p] == '\t') ++p;
  if (text[p] != '(') {
    position = p;
    return;
  }
  const int begin = ++p;
  while (!EndsLine(text[p]) && text[p] != ')') ++p;
  if (text[p] != ')') {
    position = p;
    return;
  }
  // A longer parameter is cut to 31 bytes, yet position still moves past its ")", so the excess
  // does not show up as text.
  const int length = std::min(p - begin, kParameterBytes);
  std::memcpy(buffer, text + begin, static_cast<size_t>(length));
  buffer[length] = 0;
  position = p + 1;
}

// The window's extra bytes hold the tip. The slot is filled on WM_CREATE and cleared on
// WM_NCDESTROY, so the result is null before and after.
CSEToolTip* TipOf(HWND window) { return reinterpret_cast<CSEToolTip*>(GetWindowLongPtr(window, 0)); }

}  // namespace

// Returns the former probe, so a caller can put it back.
SEControlKeyProbe SetControlKeyProbe(SEControlKeyProbe probe) {
  const SEControlKeyProbe previous = g_controlProbe;
  g_controlProbe = probe;
  return previous;
}

bool IsControlKeyHeld() { return g_controlProbe != nullptr ? g_controlProbe() : KeyboardControlHeld(); }

CSEToolTip::CSEToolTip()
    : background_(SE_CALL_HINT_FILL),
      textColour_(SE_CALL_HINT_TEXT),
      frameColour_(GetSysColor(COLOR_WINDOWFRAME)) {}

// The window is destroyed while the members still exist, because the destroy messages reach
// WndProc and use the tip's timer id and window.
CSEToolTip::~CSEToolTip() {
  derivedFonts_.clear();
  font_.Release();
  window_.DestroyHandle();
}

// Returns 1 when the tip is on screen and 0 when the owner window, the view style, the text's size
// or the new window is lacking. A window left from an earlier showing is used again.
int CSEToolTip::Show(CSEWindow& owner, int startPosition, POINT point, bool fixed, const char* text) {
  if (owner.GetHandle() == nullptr || viewStyle_ == nullptr) return 0;
  // Style 6 is read at each showing, so later changes to its colours take effect with the next
  // one.
  if (useStyle_ != 0) {
    const CTextStyle* hint = viewStyle_->StyleAt(6);
    if (hint != nullptr) {
      textColour_ = hint->fore;
      background_ = hint->back;
    }
  }
  RECT rect = PlaceTip(owner, startPosition, point, fixed, text);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
  if (fixed) {
    // A fixed tip keeps the measured size but takes the point as its top left corner, without the
    // usual offset below the line.
    rect = {point.x, point.y, point.x + rect.right - rect.left, point.y + rect.bottom - rect.top};
  }
  if (window_.GetHandle() == nullptr) {
    const HWND created =
        CreateWindowEx(0, kTipClassName, "", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, owner.GetHandle(), nullptr, nullptr, this);
    if (created == nullptr) return 0;
    window_.SetHandle(created);
  }
  // The rectangle is in the owner's client coordinates, so a new window also needs this step to
  // reach its proper place.
  window_.PlaceRelative(rect, owner.GetHandle(), false);
  // Shown without being activated, so typing goes on in the editor.
  window_.ShowNoActivate(true);
  // A reused window may still show the former text and must be painted again.
  window_.InvalidateArea(window_.GetClientArea(), true);
  // A tip shown again while see-through would otherwise stay so: the timer only undoes what it
  // remembers.
  if (seeThrough_ != 0) window_.ModifyExStyleBits(WS_EX_LAYERED, 0, 0);
  seeThrough_ = 0;
  // Polls the Ctrl key ten times a second. Setting a timer with the same id replaces the one
  // already running.
  SetTimer(window_.GetHandle(), timer_, 100);
  return 1;
}

// The active state is cleared even without a window. Destroying drops the handle, so the next Show
// creates a new window; plain hiding keeps it for reuse.
void CSEToolTip::Hide(bool destroy) {
  active_ = 0;
  if (window_.GetHandle() == nullptr) return;
  if (destroy) {
    window_.DestroyHandle();
  } else {
    window_.ShowNoActivate(false);
  }
}

namespace {

// The desktop around the point, in the owner's client coordinates.
RECT DesktopInClient(HWND owner, POINT clientPoint) {
  // The desktop is looked up by a screen point, and its corners are mapped back so that they can
  // be compared with client rectangles.
  POINT screen = clientPoint;
  ClientToScreen(owner, &screen);
  const RECT desktop = GetDesktopRectAt(screen);
  POINT corners[2] = {{desktop.left, desktop.top}, {desktop.right, desktop.bottom}};
  MapWindowPoints(nullptr, owner, corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void KeepOnDesktop(RECT& rect, HWND owner, POINT point, int lineHeight) {
  const RECT desktop = DesktopInClient(owner, point);
  const int height = rect.bottom - rect.top;
  const int width = rect.right - rect.left;
  // A tip that passes the bottom moves up by its own height plus one line, to the other side of
  // the text line. With height 20 and line height 16, a tip from 118 to 138 moves to 82 to 102.
  if (rect.bottom > desktop.bottom) {
    rect.top -= height + lineHeight;
    rect.bottom -= height + lineHeight;
  }
  // A tip that passes the right edge slides left with its width unchanged.
  if (rect.right > desktop.right) {
    rect.right = desktop.right;
    rect.left = rect.right - width;
  }
}

}  // namespace

// Places a tip of a given size without laying out text. Just the differences between the sides of
// size count, not its position.
RECT CSEToolTip::PlaceSized(CSEWindow& owner, POINT point, bool fixed, const RECT& size) {
  const int lineHeight = viewStyle_ != nullptr ? viewStyle_->lineHeight : 0;
  const int x = point.x + 2;
  const int y = point.y + lineHeight + 1;
  RECT rect{x, y, x + size.right - size.left, y + size.bottom - size.top};
  if (!fixed && owner.GetHandle() != nullptr) KeepOnDesktop(rect, owner.GetHandle(), point, lineHeight);
  return rect;
}

// Measures the text by laying it out, so a call also replaces the tip's text and hot spots and
// marks it active. The rectangle stays empty when there is no view style or no usable text style.
RECT CSEToolTip::PlaceTip(CSEWindow& owner, int startPosition, POINT point, bool fixed, const char* text) {
  RECT rect{0, 0, 0, 0};
  if (viewStyle_ == nullptr) return rect;
  const int x = point.x + 2;
  const int y = point.y + viewStyle_->lineHeight + 1;
  // Style 0 serves a tip without its own style and also stands in when style 6 is absent.
  const CTextStyle* style = viewStyle_->StyleAt(useStyle_ != 0 ? 6 : 0);
  if (style == nullptr) style = viewStyle_->StyleAt(0);
  if (style == nullptr) return rect;
  rect = Layout(startPosition, x, y, text, style->fontName, style->sizeZoomed, style->characterSet);
  if (!fixed && rect.right > rect.left && owner.GetHandle() != nullptr) {
    KeepOnDesktop(rect, owner.GetHandle(), point, viewStyle_->lineHeight);
  }
  return rect;
}

// Takes a private copy of the text, prepares the font and returns the tip's outer rectangle. The
// former text and hot spots go first, because hot spots point into that text; an empty text stops
// there and leaves nothing to draw.
RECT CSEToolTip::Layout(int startPosition, int x, int y, const char* text, const char* face, int size,
                        int characterSet) {
  hotspots_.clear();
  text_.reset();
  shownText_ = nullptr;
  key_ = nullptr;
  width_ = 0;
  height_ = 0;
  if (text == nullptr || text[0] == 0) return {0, 0, 0, 0};
  const size_t length = std::strlen(text);
  text_ = std::make_unique<char[]>(length + 1);
  std::memcpy(text_.get(), text, length + 1);
  shownText_ = text_.get();
  // A leading key code: the key is cut out of the copy and the shown text starts after it.
  if (text_[0] == 11 && (text_[1] == 'k' || text_[1] == 'K')) {
    char* p = text_.get() + 2;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '(') {
      char* close = p + 1;
      while (!EndsLine(*close) && *close != ')') ++close;
      if (*close == ')') {
        *close = 0;
        key_ = p + 1;
        shownText_ = close + 1;
      }
    }
  }

  CSEDC surface;
  if (measuringSurface_ != nullptr) {
    surface.AttachSurface(measuringSurface_);
  } else {
    surface.CreateScreenCompatible();
  }
  // The encoding is set before measuring, so widths match those of WM_PAINT, which sets the same
  // two values.
  surface.SetUtf8Input(codePage_ == SE_CP_UTF8);
  surface.SetCodePage(codePage_);
  active_ = 1;
  startPosition_ = startPosition;
  // The same font as the last layout keeps its derived fonts: each showing makes none anew.
  LOGFONT description;
  const int pixels = surface.PointsToPixels(size);
  const std::string faceName = face != nullptr ? face : "";
  // The stored height is negative for a font asked for by character height, so 12 pixels are
  // compared as -12. Derived fonts copy face and character set from the base font and must be
  // dropped when it changes.
  if (!GetFontDescription(font_.GetHandle(), &description) || description.lfFaceName != faceName ||
      description.lfCharSet != characterSet || description.lfHeight != -std::abs(pixels)) {
    derivedFonts_.clear();
    // A face that cannot be made leaves the surface's own font, whose height follows.
    static_cast<void>(font_.Create(faceName.c_str(), characterSet, pixels, false, false, false));
  }
  tipFontHeight_ = GetFontDescription(font_.GetHandle(), &description) ? description.lfHeight : 0;
  // A tab width of 0 is filled in with four average characters; one already set is kept.
  if (tabWidth_ == 0) tabWidth_ = 4 * surface.AverageCharWidthOf(font_);
  lineHeight_ = surface.HeightOf(font_);
  int lines = 1;
  for (const char* p = shownText_; *p != 0; ++p) lines += *p == '\n' ? 1 : 0;
  // Two lines of 15 pixels give a height of 34. Line height and size must be known before
  // RenderLines, which uses them when there is no window yet.
  height_ = lineHeight_ * lines + 4;
  width_ = RenderLines(surface, false) + 5;
  // RenderLines starts its text 5 pixels inside the tip, so moving the left edge back by 5 puts
  // the text at x.
  return {x - 5, y + 1, x + width_ - 5, y + height_ + 1};
}

void CSEToolTip::RunClickAction() {
  if (clickAction_ != nullptr) clickAction_(this, clickData_);
}

// Searches from the last drawn hot spot back, so the later one wins where two overlap. Right and
// bottom edges lie outside. The returned pointer is good until the hot spots are cleared by the
// next layout or painting.
const CSEToolTip::HotspotItem* CSEToolTip::HotspotAt(POINT client) const {
  for (auto it = hotspots_.rbegin(); it != hotspots_.rend(); ++it) {
    const RECT& r = it->rect;
    if (client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom) return &*it;
  }
  return nullptr;
}

const CSEToolTip::HotspotItem* CSEToolTip::HotspotAtCursor() const {
  if (window_.GetHandle() == nullptr) return nullptr;
  POINT point{0, 0};
  if (!GetCursorPos(&point)) return nullptr;
  ScreenToClient(window_.GetHandle(), &point);
  return HotspotAt(point);
}

void CSEToolTip::EnterColours(CSEPalette& palette, bool allocate) {
  palette.AddOrFindColour(background_, allocate);
  palette.AddOrFindColour(textColour_, allocate);
  palette.AddOrFindColour(frameColour_, allocate);
}

// Before a window exists, the size from the layout stands in for the client area.
RECT CSEToolTip::ClientRect() const {
  if (window_.GetHandle() != nullptr) return window_.GetClientArea();
  return {0, 0, width_, height_};
}

// ---- Drawing

void CSEToolTip::Paint(CSEDC& surface) {
  if (shownText_ == nullptr) return;
  const RECT client = ClientRect();
  // The background leaves a one-pixel border free, and the frame is drawn after the text so that
  // nothing covers it.
  surface.FillColour({client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, background_);
  RenderLines(surface, true);
  surface.UsePen(frameColour_);
  surface.MoveTo(0, client.bottom - 1);
  surface.LineTo(client.right - 1, client.bottom - 1);
  surface.LineTo(client.right - 1, 0);
  surface.LineTo(0, 0);
  surface.LineTo(0, client.bottom - 1);
}

// Returns the right edge of the widest line. The same walk runs with and without drawing, so a
// change here alters both the measured size and the picture.
int CSEToolTip::RenderLines(CSEDC& surface, bool draw) {
  if (shownText_ == nullptr) return 0;
  // What is on screen after the last paint: each drawing records the hot spots anew.
  if (draw) hotspots_.clear();
  const RECT client = ClientRect();
  RECT r{client.left + 1, client.top + 2, client.right - 1, 0};
  r.bottom = r.top + lineHeight_;
  // With an ascent of 13 and an internal leading of 3, the baseline lies 12 pixels below the top
  // of the row.
  int baseline = r.top + surface.AscentOf(font_) - surface.InternalLeadingOf(font_) + 2;
  // Declared outside the line loop: colours, font and margin set on one line carry on into the
  // next until a code changes them.
  SegmentFormat format = DefaultFormat();
  int widest = 0;
  int lineStart = 0;
  for (;;) {
    const char* lineEnd = std::strchr(shownText_ + lineStart, '\n');
    const bool more = lineEnd != nullptr;
    int flags = (draw ? kDraw : 0) | kFirstSegment | (more ? kNotLastLine : 0);
    int x = 5;
    if (EndsLine(shownText_[lineStart])) {
      // An empty line is still passed on, so that it receives its background fill.
      DrawSegment(surface, format, x, shownText_, lineStart, lineStart, baseline, r, flags);
    } else {
      int position = lineStart;
      bool leadingCodes = true;
      for (;;) {
        int start = 0;
        int end = 0;
        const int found = ParseSegment(position, start, end, format);
        // The left margin waits for the first parse, so codes at the start of the line can set it.
        // It is added again after the last segment: margin 10 and 40 pixels of text end at 5 + 10
        // + 40 + 10 = 65.
        if (leadingCodes) {
          x += format.margin;
          leadingCodes = false;
        }
        if (found == 0) break;
        DrawSegment(surface, format, x, shownText_, start, end, baseline, r, flags);
        // Cleared after the first segment, so the line's fill is painted once and does not cover
        // text already drawn.
        flags &= ~kFirstSegment;
      }
      x += format.margin;
    }
    widest = std::max(widest, x);
    if (!more) break;
    lineStart = static_cast<int>(lineEnd - shownText_) + 1;
    baseline += lineHeight_;
    r.top += lineHeight_;
    r.bottom += lineHeight_;
  }
  return widest;
}

// Applies one code to the format. The control byte picks the group: 12 for the font, 13 for
// colours, 8 for buttons, 11 for the rest. For most switches a small letter turns something on or
// sets it, and the capital restores the default. Setting ends asks for an empty segment, so that
// DrawSegment runs at this point.
void CSEToolTip::ReadCode(char control, char letter, int& position, SegmentFormat& format, bool& ends) const {
  char parameter[kParameterBytes + 1];
  switch (control) {
    case 12:
      switch (letter) {
        case 'b':
        case 'B':
          format.bold = letter == 'b';
          break;
        case 'i':
        case 'I':
          format.italic = letter == 'i';
          break;
        case 'u':
        case 'U':
          format.underline = letter == 'u';
          break;
        case 'H':
          format.height = tipFontHeight_;
          break;
        case 'h': {
          ReadParameter(shownText_, position, parameter);
          const int n = HostPixels(ParseIntProperty(parameter));
          if (n == 0) {
            format.height = tipFontHeight_;
          } else if (n > 0) {
            format.height = n;
          } else {
            // A negative number shrinks the tip's font by that many pixels, whatever the sign of
            // its height: -13 with -3 gives -10, and 13 gives 10.
            format.height = tipFontHeight_ < 0 ? tipFontHeight_ - n : tipFontHeight_ + n;
          }
          break;
        }
        default:
          break;
      }
      break;
    case 13:
      switch (letter) {
        case 't':
          ReadParameter(shownText_, position, parameter);
          format.fore = ColourFromHexString(parameter);
          break;
        case 'T':
          format.fore = textColour_;
          break;
        case 'b':
          ReadParameter(shownText_, position, parameter);
          format.back = ColourFromHexString(parameter);
          break;
        case 'B':
          format.back = background_;
          break;
        case 'f':
          ReadParameter(shownText_, position, parameter);
          format.fill = ColourFromHexString(parameter);
          break;
        case 'F':
          format.fill = background_;
          break;
        default:
          break;
      }
      break;
    case 8: {
      static constexpr char kButtons[] = "udlr+-";
      // The place in the string plus one is the button kind, so "l" gives 3; the order must match
      // the kinds used by DrawButton. An unknown letter gives 0, no button. Letter 0 is excluded
      // because strchr would find the terminator.
      const char* found = letter != 0 ? std::strchr(kButtons, letter) : nullptr;
      format.button = found != nullptr ? static_cast<int>(found - kButtons) + 1 : 0;
      ends = true;
      break;
    }
    default:
      switch (letter) {
        case '-':
          // The four bits stand for a line through the middle, at the bottom, at the left and at
          // the right, as DrawSegment reads them.
          format.borders |= 1;
          ends = true;
          break;
        case '_':
          format.borders |= 2;
          ends = true;
          break;
        case '[':
          format.borders |= 4;
          ends = true;
          break;
        case ']':
          format.borders |= 8;
          ends = true;
          break;
        case 'h':
          ReadParameter(shownText_, position, parameter);
          format.hotspotId = ParseIntProperty(parameter);
          break;
        case 'H':
          // -1 means that the text belongs to no hot spot.
          format.hotspotId = -1;
          break;
        case 'm':
          ReadParameter(shownText_, position, parameter);
          format.margin = HostPixels(ParseIntProperty(parameter));
          break;
        case 'M':
          format.margin = 0;
          break;
        case 'i':
          ReadParameter(shownText_, position, parameter);
          format.iValue = ParseIntProperty(parameter);
          ends = true;
          break;
        case 's':
          // The parameter is read and dropped, which keeps it from appearing as text.
          ReadParameter(shownText_, position, parameter);
          break;
        default:
          // An unknown letter is swallowed with its control byte and yields an empty segment.
          ends = true;
          break;
      }
      break;
  }
}

// Reads codes up to the next piece of text and returns 1 with its range, or 0 at the end of the
// line. For "ab", code 12 with "b", then "cd", the first call gives "ab" and the second turns bold
// on and gives "cd". Position moves on with each call.
int CSEToolTip::ParseSegment(int& position, int& start, int& end, SegmentFormat& format) const {
  const char* text = shownText_;
  if (text == nullptr) return 0;
  while (IsControlByte(text[position])) {
    const char control = text[position];
    const char letter = text[position + 1];
    // A control byte with no letter after it ends the line; stepping two bytes here would run past
    // the NUL or into the next line.
    if (EndsLine(letter)) return 0;
    position += 2;
    bool ends = false;
    ReadCode(control, letter, position, format, ends);
    if (ends) {
      // An empty segment has equal start and end, which DrawSegment takes as no text to draw.
      start = end = position;
      format.textPosition = text + position;
      return 1;
    }
  }
  if (EndsLine(text[position])) return 0;
  start = position;
  while (!EndsLine(text[position]) && !IsControlByte(text[position])) ++position;
  end = position;
  format.textPosition = text + start;
  return 1;
}

// Draws one segment and moves x to its right end. The movement does not depend on the draw flag,
// which is what keeps measuring and painting equal.
void CSEToolTip::DrawSegment(CSEDC& surface, SegmentFormat& format, int& x, const char* line, int start,
                             int end, int baseline, const RECT& r, int flags) {
  const bool draw = (flags & kDraw) != 0;
  const RECT c{r.left + 4, r.top, r.right - 4, r.bottom};
  if (draw && (flags & kFirstSegment) != 0 && format.fill != background_) {
    RECT fill = c;
    // On the last line the fill stops one pixel short at the bottom.
    if ((flags & kNotLastLine) == 0) fill.bottom -= 1;
    surface.FillColour(fill, format.fill);
  }
  if (draw && format.borders != 0) {
    if ((format.borders & 1) != 0) {
      const int middle = c.top + (c.bottom - c.top) / 2;
      surface.FillColour({c.left, middle, c.right, middle + 1}, format.fore);
    }
    if ((format.borders & 2) != 0) surface.FillColour({c.left, c.bottom - 1, c.right, c.bottom}, format.fore);
    if ((format.borders & 4) != 0) surface.FillColour({c.left, c.top, c.left + 1, c.bottom}, format.fore);
    if ((format.borders & 8) != 0) surface.FillColour({c.right - 1, c.top, c.right, c.bottom}, format.fore);
    // Cleared once drawn, so that later segments do not repeat the lines.
    format.borders = 0;
  }
  if (format.button >= kArrowUp && format.button <= kMinus) {
    // Arrows take 12 pixels and the plus and minus boxes 13. A drawn button becomes a hot spot
    // with its kind as id and a text length of 0.
    const RECT box{x, r.top, x + (format.button <= kArrowRight ? 12 : 13), r.bottom};
    x = box.right;
    if (draw) {
      DrawButton(surface, format.button, box);
      hotspots_.push_back({static_cast<int16_t>(format.button), box, format.textPosition, 0});
    }
    format.button = 0;
    return;
  }
  format.button = 0;
  if (end <= start) return;
  const CSEFont& font = FontFor(format);
  const int first = x;
  int lastRight = x;
  int p = start;
  // Each turn handles the text up to the next tab, then jumps to the tab stop. Two tabs in a row
  // give an empty piece with width 0, which draws nothing but still moves x.
  while (p < end) {
    int q = p;
    while (q < end && line[q] != '\t') ++q;
    const int width = q > p ? surface.MeasureText(font, line + p, q - p) : 0;
    const RECT box{x, r.top, x + width, r.bottom};
    if (draw && width > 0) {
      if (format.back != background_) surface.FillColour(box, format.back);
      surface.TextOverlay(box, font, baseline, line + p, q - p, format.fore);
    }
    x = box.right;
    lastRight = box.right;
    if (q < end) {
      x = NextTabStop(x);
      ++q;
    }
    p = q;
  }
  // One hot spot covers the whole segment, from its first piece to the end of its last, leaving
  // out a closing tab. Ids are kept in 16 bits, so 65535 also counts as -1. A link whose format
  // changes midway yields several hot spots with the same id.
  if (draw && static_cast<int16_t>(format.hotspotId) != -1) {
    hotspots_.push_back({static_cast<int16_t>(format.hotspotId),
                         {first, r.top, lastRight, r.bottom},
                         line + start,
                         end - start});
  }
}

CSEToolTip::SegmentFormat CSEToolTip::DefaultFormat() const {
  SegmentFormat format;
  format.textPosition = shownText_;
  format.height = tipFontHeight_;
  format.fore = textColour_;
  format.back = background_;
  format.fill = background_;
  return format;
}

// Tab stops lie at 5 plus multiples of the tab width, matching the 5 pixels at which lines start.
// With width 32, both 5 and 36 go to 37, while 37 itself goes on to 69. Without a width x still
// moves by one pixel.
int CSEToolTip::NextTabStop(int x) const {
  if (tabWidth_ <= 0) return x + 1;
  return ((x + tabWidth_ - 5) / tabWidth_) * tabWidth_ + 5;
}

// Arrows are filled triangles around the middle of the box. Plus and minus share a framed square
// of 7 pixels centred in the box, to which the plus adds an upright stroke: in a box 13 wide the
// square starts 3 pixels in.
void CSEToolTip::DrawButton(CSEDC& surface, int kind, const RECT& box) {
  const int l = box.left;
  const int t = box.top;
  const int r = box.right;
  const int b = box.bottom;
  if (kind >= kArrowUp && kind <= kArrowRight) {
    surface.FillColour(box, background_);
    surface.FillColour({l + 1, t + 2, r - 2, b - 1}, GetSysColor(COLOR_BTNFACE));
    const int cy = (t + b) / 2;
    POINT points[3];
    switch (kind) {
      case kArrowUp:
        points[0] = {l + 2, cy + 1};
        points[1] = {l + 8, cy + 1};
        points[2] = {l + 5, cy - 2};
        break;
      case kArrowDown:
        points[0] = {l + 2, cy - 1};
        points[1] = {l + 8, cy - 1};
        points[2] = {l + 5, cy + 2};
        break;
      case kArrowLeft:
        points[0] = {l + 6, cy - 3};
        points[1] = {l + 6, cy + 3};
        points[2] = {l + 3, cy};
        break;
      default:
        points[0] = {l + 4, cy - 3};
        points[1] = {l + 4, cy + 3};
        points[2] = {l + 7, cy};
        break;
    }
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    surface.PolygonShape(points, 3, text, text);
    return;
  }
  if (kind != kPlus && kind != kMinus) return;
  const int left = l + (r - l - 7) / 2;
  const int top = t + (b - t - 7) / 2 + 1;
  const int right = left + 7;
  const int bottom = top + 7;
  surface.FillColour({left, top, right, bottom}, GetSysColor(COLOR_WINDOW));
  surface.UsePen(RGB(127, 127, 127));
  surface.MoveTo(left, top);
  surface.LineTo(left, bottom - 1);
  surface.LineTo(right - 1, bottom - 1);
  surface.LineTo(right - 1, top);
  surface.LineTo(left, top);
  surface.UsePen(GetSysColor(COLOR_WINDOWTEXT));
  surface.MoveTo(left + 2, top + 3);
  surface.LineTo(left + 5, top + 3);
  if (kind == kPlus) {
    surface.MoveTo(left + 3, top + 2);
    surface.LineTo(left + 3, top + 5);
  }
}

// Gives the base font for plain text and otherwise looks for one made earlier with the same height
// and attributes. If a font cannot be described or created, the base font is used, so text is
// still drawn. The returned reference survives growth of the vector, since each font is held by
// its own pointer.
const CSEFont& CSEToolTip::FontFor(const SegmentFormat& format) {
  if (!format.bold && !format.italic && !format.underline && format.height == tipFontHeight_) return font_;
  for (const DerivedFont& derived : derivedFonts_) {
    if (derived.height == format.height && derived.bold == format.bold && derived.italic == format.italic &&
        derived.underline == format.underline) {
      return *derived.font;
    }
  }
  LOGFONT description;
  if (!GetFontDescription(font_.GetHandle(), &description)) return font_;
  description.lfHeight = format.height;
  description.lfWeight = format.bold ? 700 : 400;
  description.lfItalic = format.italic ? 1 : 0;
  description.lfUnderline = format.underline ? 1 : 0;
  const HFONT handle = CreateFontIndirect(description);
  if (handle == nullptr) return font_;
  auto font = std::make_unique<CSEFont>();
  font->SetHandle(handle);
  derivedFonts_.push_back({format.height, format.bold, format.italic, format.underline, std::move(font)});
  return *derivedFonts_.back().font;
}

// ---- The window

bool CSEToolTip::RegisterWindowClass() {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &CSEToolTip::WndProc;
  // Room for the one pointer that TipOf reads.
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.hCursor = LoadCursor(IDC_ARROW);
  windowClass.lpszClassName = kTipClassName;
  return RegisterClassEx(&windowClass) != 0;
}

bool CSEToolTip::UnregisterWindowClass() { return UnregisterClass(kTipClassName, nullptr) != FALSE; }

// The window's style is touched just when the key state differs from seeThrough_, not on each
// tick. Holding Ctrl makes the tip see-through; letting go restores it.
void CSEToolTip::OnTimer() {
  const bool held = IsControlKeyHeld();
  if (held && seeThrough_ == 0) {
    window_.ModifyExStyleBits(0, WS_EX_LAYERED, 0);
    window_.SetLayeredAttributes(0, SE_SEE_THROUGH_ALPHA, LWA_ALPHA);
    seeThrough_ = 1;
  } else if (!held && seeThrough_ != 0) {
    window_.ModifyExStyleBits(WS_EX_LAYERED, 0, 0);
    seeThrough_ = 0;
  }
}

void CSEToolTip::OnSetCursor() { window_.SetCursor(HotspotAtCursor() != nullptr ? 8 : 2); }

LRESULT CSEToolTip::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CSEToolTip* tip = TipOf(window);
  // Messages that arrive before WM_CREATE or after WM_NCDESTROY have no tip and take the default
  // handling.
  if (tip == nullptr) {
    if (message == WM_CREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
      SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_NCHITTEST:
      // The whole tip counts as a caption, so presses arrive as the non-client messages below.
      // Those are not passed on, so the tip cannot be dragged.
      return HTCAPTION;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC painter = BeginPaint(window, &paint);
      // EndPaint follows even when no painter was obtained, and the surface is released before it.
      if (painter != nullptr) {
        CSEDC surface(painter);
        surface.SetUtf8Input(tip->codePage_ == SE_CP_UTF8);
        surface.SetCodePage(tip->codePage_);
        tip->Paint(surface);
        surface.ReleaseAll();
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SETCURSOR:
      tip->OnSetCursor();
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
      // The action may hide the tip and so destroy this window while its message is still being
      // handled. Nothing here uses the tip afterwards, and that must stay so.
      tip->RunClickAction();
      return 0;
    case WM_TIMER:
      if (wParam == tip->timer_) tip->OnTimer();
      return 0;
    case WM_DESTROY:
      KillTimer(window, tip->timer_);
      return DefWindowProc(window, message, wParam, lParam);
    case WM_NCDESTROY:
      // Clearing the slot sends later messages for this window to the default handling.
      SetWindowLongPtr(window, 0, 0);
      // The owner's destruction takes the pop-up with it: the tip must not keep the handle.
      if (tip->window_.GetHandle() == window) tip->window_.SetHandle(nullptr);
      // The see-through state belonged to the window that is going, so the next one starts opaque.
      tip->seeThrough_ = 0;
      return DefWindowProc(window, message, wParam, lParam);
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace velmora
