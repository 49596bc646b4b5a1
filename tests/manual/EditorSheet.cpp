// The editor's drawing sheet: every marker symbol and indicator style, translucent boxes and
// styled runs, painted through a layer window's WM_PAINT with the editor's drawing surface
// and view style, in the theme given.
#include "EditorSheet.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstring>
#include <string>

#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"
#include "view/gdiclass.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

constexpr const char* kClass = "SESampleSheet";
constexpr int kWidth = 760;
constexpr int kHeight = 560;

struct Run {
  int style;
  const char* text;
};

// The length is counted in bytes, not characters, which fits the UTF-8 input mode PaintSheet
// switches on first.
int TextWidth(CSEDC& dc, const CTextStyle& style, const char* text) {
  return dc.MeasureText(style.font, text, static_cast<int>(std::strlen(text)));
}

// One line of text in a style at x on the line whose top is y; returns the x after it.
int DrawRun(CSEDC& dc, const CViewStyle& vs, int style, int x, int y, const char* text) {
  const CTextStyle& s = *vs.StyleAt(style);
  const int width = TextWidth(dc, s, text);
  const RECT cell{x, y, x + width, y + vs.lineHeight};
  // The baseline lies maxAscent below the top whatever the style, so runs of different sizes on
  // one line stand on the same baseline.
  dc.TextOpaque(cell, s.font, y + vs.maxAscent, text, static_cast<int>(std::strlen(text)), s.fore, s.back);
  // The underline runs one pixel below the baseline, after the text call, which is given the back
  // colour for the whole cell.
  if (s.underline != 0) {
    dc.UsePen(s.fore);
    dc.MoveTo(x, y + vs.maxAscent + 1);
    dc.LineTo(x + width, y + vs.maxAscent + 1);
  }
  return x + width;
}

// Captions use style 20 with a fixed height of 14 and a baseline 11 below y, so their layout does
// not follow the editor's line height. No back colour is passed.
void Label(CSEDC& dc, const CViewStyle& vs, int x, int y, const char* text) {
  const CTextStyle& s = *vs.StyleAt(20);
  const int width = TextWidth(dc, s, text);
  dc.TextOverlay({x, y, x + width, y + 14}, s.font, y + 11, text, static_cast<int>(std::strlen(text)),
                 s.fore);
}

// Paints from top to bottom with y as a running position: each section writes its caption, moves
// down 18, draws, then adds its own height. A new section must advance y too, or the next one will
// overlap it.
void PaintSheet(CSEDC& dc, CViewStyle& vs, HICON icon) {
  dc.SetUtf8Input(true);
  const CTextStyle& base = *vs.StyleAt(0);
  dc.FillColour({0, 0, kWidth, kHeight}, base.back);

  int y = 8;
  Label(dc, vs, 10, y, "Markers 0-27 and 10065 (A) in 18 x 20 margin cells");
  y += 18;
  // Index 28 stands for symbol 10065, all others for themselves. The last cell starts at 10 + 28 *
  // 25 = 710 and ends at 728, inside the 760 wide sheet.
  for (int symbol = 0; symbol <= 28; ++symbol) {
    const int x = 10 + symbol * 25;
    const RECT cell{x, y, x + 18, y + 20};
    dc.FillColour(cell, vs.marginFace);
    // The remainder keeps the index inside the marker array. The reference changes the view style
    // itself, so these settings outlast the paint.
    CMarkerStyle& marker = vs.markers[symbol % SE_MARKER_COUNT];
    marker.symbol = symbol == 28 ? 10065 : symbol;
    if (marker.symbol == 25) marker.SetIcon(icon);
    marker.fore = RGB(0, 0, 128);
    marker.back = RGB(170, 200, 255);
    marker.Draw(dc, cell, vs.StyleAt(20)->font);
    // Eight bytes hold the longest number, 10065, with its terminator.
    char number[8];
    std::snprintf(number, sizeof number, "%d", symbol == 28 ? 10065 : symbol);
    Label(dc, vs, x, y + 21, number);
  }
  y += 44;
  Label(dc, vs, 10, y, "The same markers in a wide cell (folding column shapes)");
  y += 18;
  for (int symbol = 9; symbol <= 21; ++symbol) {
    const int x = 10 + (symbol - 9) * 56;
    const RECT cell{x, y, x + 50, y + 16};
    dc.FillColour(cell, vs.marginFace);
    // A fresh marker per cell leaves the ones set in the view style above as they are.
    CMarkerStyle marker;
    marker.symbol = symbol;
    marker.fore = RGB(255, 255, 255);
    marker.back = RGB(90, 90, 90);
    marker.Draw(dc, cell, base.font);
  }
  y += 30;

  Label(dc, vs, 10, y, "Indicators 0-8 under their words");
  y += 18;
  for (int style = 0; style <= 8; ++style) {
    const int x = 10 + style * 82;
    char word[16];
    std::snprintf(word, sizeof word, "style %d", style);
    // The end of the drawn word sets the indicator's width, so it fits the word in whatever font
    // is in use.
    const int end = DrawRun(dc, vs, 0, x, y, word);
    CIndicatorStyle indicator;
    indicator.style = style;
    indicator.fore = style % 2 == 0 ? RGB(200, 0, 0) : RGB(0, 140, 0);
    const RECT line{x, y, end, y + vs.lineHeight};
    // The first rectangle is the strip from two pixels below the baseline to the bottom of the
    // line, the second the whole line behind the word.
    indicator.Draw(dc, {x, y + vs.maxAscent + 2, end, y + vs.lineHeight}, line);
  }
  y += vs.lineHeight + 14;

  Label(dc, vs, 10, y, "Translucent boxes over text: corners 0, 1, 3 and 8; alphas 30/50, 80/160, 128/255");
  y += 18;
  const char* sample = "Translucent box over some text";
  int x = 10;
  const struct {
    int corner;
    int fill;
    int outline;
    COLORREF colour;
  } boxes[] = {{0, 30, 50, RGB(0, 0, 255)},
               {1, 80, 160, RGB(0, 160, 0)},
               {3, 128, 255, RGB(255, 128, 0)},
               {8, 60, 200, RGB(200, 0, 200)}};
  for (const auto& box : boxes) {
    const int end = DrawRun(dc, vs, 0, x, y, sample);
    // The box is drawn after its text so that the text shows through it. It reaches 2 pixels past
    // the text on each side; with rows lineHeight + 8 apart, 4 pixels stay free between two boxes.
    dc.BlendedBox({x - 2, y - 2, end + 2, y + vs.lineHeight + 2}, box.corner, box.colour, box.fill,
                  box.colour, box.outline, 0);
    x = 10;
    y += vs.lineHeight + 8;
  }
  // By now y has moved down four rows, so this subtraction returns to the top of the first one.
  // The box there is only 20 by 3 pixels, a tight fit for a rounded corner and an outline.
  dc.BlendedBox({400, y - 4 * (vs.lineHeight + 8), 420, y - 4 * (vs.lineHeight + 8) + 3}, 1, RGB(0, 0, 0),
                200, RGB(0, 0, 0), 255, 0);

  Label(dc, vs, 10, y, "Styled runs");
  y += 18;
  const Run runs[] = {{0, "Default "},     {10, "bold "},  {11, "italic "},
                      {12, "underlined "}, {13, "large "}, {14, "中文字符 编辑器 "},
                      {15, "on yellow "}};
  x = 10;
  // Each run starts where the one before ended; the gaps come from the blanks at the end of the
  // texts.
  for (const Run& run : runs) x = DrawRun(dc, vs, run.style, x, y, run.text);
  y += vs.lineHeight + 6;
  x = 10;
  x = DrawRun(dc, vs, 16, x, y, "hot spot");
  x = DrawRun(dc, vs, 0, x, y, " then a selection: ");
  // The start is saved because x is overwritten by the next run. The selection is then blended
  // over text already painted, from start to the new x.
  const int start = x;
  x = DrawRun(dc, vs, 0, x, y, "selected text");
  dc.BlendedBox({start, y, x, y + vs.lineHeight}, 0, vs.selectionFill, 100, vs.selectionFill, 100, 0);
  x = DrawRun(dc, vs, 0, x, y, " and an inverted ");
  const int inverted = x;
  x = DrawRun(dc, vs, 0, x, y, "block");
  // Inverting works on pixels already there, so the word has to be drawn first.
  dc.InvertArea({inverted, y, x, y + vs.lineHeight});
  y += vs.lineHeight + 6;
  // The emoji lies outside the BMP and takes four bytes in UTF-8 and two units in UTF-16, so
  // measuring and drawing must both handle surrogate pairs.
  DrawRun(dc, vs, 14, 10, y, "混合 Mixed 文字 with 😀 beyond the BMP");
}

// Both pointers are borrowed. RenderEditorSheets owns the view style and the icon and keeps them
// until the window is destroyed.
struct SheetState {
  CViewStyle* style;
  HICON icon;
};

LRESULT SheetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent while the window is being created arrive before its state is stored, so the
  // state is read only for WM_PAINT.
  if (message != WM_PAINT) return DefWindowProc(window, message, wParam, lParam);
  auto* state = reinterpret_cast<SheetState*>(GetWindowLongPtr(window, 0));
  // The paint structure comes in through wParam here, so there is no BeginPaint and EndPaint pair.
  const auto* paint = reinterpret_cast<const PAINTSTRUCT*>(wParam);
  CSEDC dc(paint->hdc);
  // Refresh gets the drawing surface before anything is painted, as PaintSheet relies on the fonts
  // and line metrics of the view style.
  state->style->Refresh(dc);
  PaintSheet(dc, *state->style, state->icon);
  return 0;
}

void DefineStyles(CViewStyle& vs) {
  vs.InternFaceName(0, "DejaVu Sans Mono");
  vs.StyleAt(0)->size = 10;
  // Style 0 gets its face and size before this call and the other styles their changes after it.
  // Keep that order, since a later reset would act on those changes too.
  vs.ResetAllStyles();
  vs.StyleAt(10)->bold = 1;
  vs.StyleAt(11)->italic = 1;
  vs.StyleAt(12)->underline = 1;
  vs.StyleAt(12)->fore = RGB(0, 90, 200);
  vs.StyleAt(13)->size = 18;
  vs.InternFaceName(14, "WenQuanYi Micro Hei");
  vs.StyleAt(14)->fore = RGB(170, 40, 40);
  vs.StyleAt(15)->back = RGB(255, 240, 120);
  vs.StyleAt(15)->fore = RGB(0, 0, 0);
  vs.StyleAt(16)->fore = vs.liveLinkText;
  vs.StyleAt(16)->underline = 1;
  vs.InternFaceName(20, "DejaVu Sans");
  vs.StyleAt(20)->size = 7;
  // The system colour is read once, here, so this function has to run after the theme is set.
  vs.StyleAt(20)->fore = GetSysColor(COLOR_GRAYTEXT);
}

}  // namespace

bool RenderEditorSheets(const QDir& dir) {
  WNDCLASSEX windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &SheetProcedure;
  // Reserves room for one pointer in each window, the slot at offset 0 that SheetProcedure reads.
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.lpszClassName = kClass;
  if (RegisterClassEx(&windowClass) == 0) return false;
  QImage iconImage(16, 16, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before the disc is drawn. The inner
  // block ends the painter before the image is turned into an icon.
  iconImage.fill(Qt::transparent);
  {
    QPainter painter(&iconImage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(220, 60, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
  }
  const HICON icon = CreateIconFromImage(iconImage);
  bool saved = true;
  for (const auto& [theme, name] : {std::pair{9, "light"}, std::pair{14, "dark"}}) {
    // Both are themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(theme));
    // A new view style per theme keeps colours and marker changes of the light sheet out of the
    // dark one.
    CViewStyle vs;
    DefineStyles(vs);
    SheetState state{&vs, icon};
    const HWND window = CreateWindowEx(0, kClass, "sheet", WS_OVERLAPPED, 0, 0, kWidth, kHeight, nullptr,
                                       nullptr, nullptr, nullptr);
    // The state must be in place before grab(), which paints the widget at once and so leads to
    // SheetProcedure. The window need not be shown for that.
    SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(&state));
    const QImage picture = WidgetOfWindow(window)->grab().toImage();
    const QString file = dir.filePath(QStringLiteral("editor-sheet-%1.png").arg(QString::fromLatin1(name)));
    // A failed save is remembered, but the remaining theme is still rendered.
    saved &= picture.save(file);
    // The window goes before the state and view style it points to leave scope, and before the
    // class is unregistered, which fails while a window of it exists.
    DestroyWindow(window);
  }
  DestroyIcon(icon);
  // UnregisterClass stands first in the condition so that it runs even when a picture could not be
  // saved.
  return UnregisterClass(kClass, nullptr) != FALSE && saved;
}

}  // namespace velmora
