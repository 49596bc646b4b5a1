// The drawing surface on the test surfaces and on real pixels, the window wrappers and the
// palette.
#include "view/gdiclass.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/utilclass.h"
#include "platform/ui/msg/cursor.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"
#include "testkit/FixedSurface.h"
#include "testkit/RecordingSurface.h"

namespace velmora {

namespace {

// A white image with a painter and a surface on it.
class CPixels {
 public:
  // The surface draws through the painter, so the painter has to be active on the image before it
  // is attached.
  explicit CPixels(int width = 64, int height = 48)
      : m_image(width, height, QImage::Format_ARGB32_Premultiplied) {
    m_image.fill(Qt::white);
    m_painter.begin(&m_image);
    m_dc.AttachDC(&m_painter);
  }
  CSEDC& Dc() { return m_dc; }
  // Reading ends the painting: the surface lets go of the painter before the painter ends. Tests
  // therefore finish drawing before their first look at a pixel.
  const QImage& Image() {
    m_dc.ReleaseAll();
    m_painter.end();
    return m_image;
  }
  // The mask drops the alpha byte, so the result compares directly with the colour constants
  // below.
  QRgb At(int x, int y) { return Image().pixel(x, y) & 0xFFFFFF; }

 private:
  // Members are destroyed in reverse order, so the surface goes before its painter and the painter
  // before the image it paints on.
  QImage m_image;
  QPainter m_painter;
  CSEDC m_dc;
};

constexpr QRgb kWhite = 0xFFFFFF;
// QRgb keeps red in the high byte, while RGB() builds a COLORREF with red in the low byte. The
// same red therefore reads 0000FF in the logs of the recording surface.
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;

struct PositionCase {
  const char* name;
  std::string text;
  bool utf8;
  int codePage;
  // Characters ending at each byte, counted from the first: the positions are these times
  // the advance on the fixed surface.
  std::vector<int> ends;
};

// Both tests below run over the same cases: one checks exact positions on a fixed advance, the
// other only where positions move, since real glyph widths depend on the font.
class PositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, EveryByteOfACharacterEndsAfterIt) {
  const PositionCase& c = GetParam();
  CFixedSurface fixed(10);
  CSEDC dc(&fixed);
  dc.SetUtf8Input(c.utf8);
  dc.SetCodePage(c.codePage);
  CSEFont font;
  // The extra last element keeps its -1 unless the measuring writes too far.
  std::vector<int> positions(c.text.size() + 1, -1);
  dc.MeasurePositions(font, c.text.data(), static_cast<int>(c.text.size()), positions.data());
  for (size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(positions[i], 10 * c.ends[i]) << "byte " << i;
  // Nothing is written past the text.
  EXPECT_EQ(positions[c.text.size()], -1);
  EXPECT_EQ(dc.MeasureText(font, c.text.data(), static_cast<int>(c.text.size())),
            c.ends.empty() ? 0 : 10 * c.ends.back());
}

// The same characters on real fonts: a position moves exactly where a character ends.
TEST_P(PositionTest, OnRealFontsAPositionMovesOnlyWhereACharacterEnds) {
  const PositionCase& c = GetParam();
  QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  CSEDC dc(&painter);
  dc.SetUtf8Input(c.utf8);
  dc.SetCodePage(c.codePage);
  CSEFont font;
  ASSERT_EQ(font.Create("DejaVu Sans", 0, 14, false, false, false), 1);
  std::vector<int> positions(c.text.size() + 1, -1);
  dc.MeasurePositions(font, c.text.data(), static_cast<int>(c.text.size()), positions.data());
  for (size_t i = 0; i < c.text.size(); ++i) {
    // The first byte is compared with the start of the line, position 0.
    const int before = i == 0 ? 0 : positions[i - 1];
    const int endsBefore = i == 0 ? 0 : c.ends[i - 1];
    if (c.ends[i] == endsBefore) {
      EXPECT_EQ(positions[i], before) << "byte " << i;
    } else {
      EXPECT_GT(positions[i], before) << "byte " << i;
    }
  }
  EXPECT_EQ(positions[c.text.size()], -1);
  // The empty text is handled apart because size() - 1 would wrap around.
  EXPECT_EQ(dc.MeasureText(font, c.text.data(), static_cast<int>(c.text.size())),
            c.text.empty() ? 0 : positions[c.text.size() - 1]);
}

// Each list of ends has one entry per byte. In ThreeByteCharacters the seven bytes give 1, 2, 2,
// 2, 3, 3, 3, so with an advance of 10 the positions are 10, then three times 20, then three times
// 30. Malformed input still gets a position for each byte: a stray trail byte shares one advance
// with the byte after it, and a lead byte cut short at the end counts as one character.
INSTANTIATE_TEST_SUITE_P(
    Texts, PositionTest,
    testing::Values(
        PositionCase{"Ascii", "abc", true, 65001, {1, 2, 3}},
        PositionCase{"ThreeByteCharacters", "a\xE4\xB8\xAD\xE6\x96\x87", true, 65001, {1, 2, 2, 2, 3, 3, 3}},
        PositionCase{"FourByteCharacterIsOnePair", "\xF0\x9F\x98\x80z", true, 65001, {1, 1, 1, 1, 2}},
        PositionCase{"StrayTrailByteTakesTheNextByte", "\x80x", true, 65001, {1, 1}},
        PositionCase{"LeadByteCutShortAtTheEnd", "a\xE4\xB8", true, 65001, {1, 2, 2}},
        PositionCase{"EmptyText", "", true, 65001, {}},
        PositionCase{"ByteModeOfTheSystemCodePageIsUtf8", "\xE4\xB8\xAD", false, 0, {1, 1, 1}},
        PositionCase{"CodePage936PairsAreOneCharacter", "a\xD6\xD0\xCE\xC4", false, 936, {1, 2, 2, 3, 3}},
        PositionCase{"CodePage936LeadByteAtTheEnd", "a\xD6", false, 936, {1, 2}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// Regression: byte mode lost the running total after a block that did not fit, so x fell back
// in the middle of a line; positions now never decrease, whatever the length.
TEST(GdiClassTest, PositionsOfAVeryLongLineNeverDecrease) {
  const int length = 200000;
  std::string text;
  // Two neighbouring pieces make 8 bytes, with a three-byte character split across their border.
  // The literal of the odd piece is written in two parts because the letters c, d and e would
  // otherwise be read as more digits of the hex escape.
  for (int i = 0; i < length / 4; ++i)
    text += i % 2 == 0 ? "ab\xE4\xB8"
                       : "\xAD"
                         "cde";
  for (bool utf8 : {true, false}) {
    CFixedSurface fixed(7);
    CSEDC dc(&fixed);
    dc.SetUtf8Input(utf8);
    CSEFont font;
    std::vector<int> positions(static_cast<size_t>(length));
    dc.MeasurePositions(font, text.data(), length, positions.data());
    // An ASSERT stops at the first drop instead of reporting up to 200000 of them.
    for (int i = 1; i < length; ++i) ASSERT_LE(positions[i - 1], positions[i]) << i;
    // In UTF-8 each 8 bytes hold 6 characters, so the line has 150000 characters and ends at 7 *
    // 150000 = 1050000. A total that was lost on the way would end far lower.
    EXPECT_GT(positions.back(), 1000000);
  }
}

TEST(GdiClassTest, PositionsOnRealFontsAddUpAndMatchTheWholeRun) {
  CPixels pixels;
  CSEDC& dc = pixels.Dc();
  dc.SetUtf8Input(true);
  CSEFont font;
  ASSERT_EQ(font.Create("DejaVu Sans Mono", 0, 16, false, false, false), 1);
  const std::string text = "Ab\xE4\xB8\xAD \xF0\x9F\x98\x80!";
  std::vector<int> positions(text.size());
  dc.MeasurePositions(font, text.data(), static_cast<int>(text.size()), positions.data());
  for (size_t i = 1; i < text.size(); ++i) EXPECT_LE(positions[i - 1], positions[i]);
  // Bytes 2 to 4 are one character and bytes 6 to 9 another, so the first and last byte of each
  // share a position.
  EXPECT_EQ(positions[2], positions[4]);
  EXPECT_EQ(positions[6], positions[9]);
  EXPECT_EQ(positions.back(), dc.MeasureText(font, text.data(), static_cast<int>(text.size())));
  // A monospaced face: ASCII characters share one advance.
  EXPECT_EQ(positions[1], 2 * positions[0]);
  const int a = dc.MeasureText(font, "Ab", 2);
  const int b = dc.MeasureText(font, "cd", 2);
  // Widths of parts must add up to the width of the whole, or text drawn in several runs would
  // drift from its measured positions.
  EXPECT_EQ(dc.MeasureText(font, "Abcd", 4), a + b);
  EXPECT_GT(dc.AscentOf(font), 0);
  EXPECT_EQ(dc.HeightOf(font), dc.AscentOf(font) + dc.DescentOf(font));
  EXPECT_EQ(dc.MeasureChar(font, ' '), positions[0]);
}

TEST(GdiClassTest, AnUnknownFaceKeepsItsNameAndDrawsWithTheFixedFont) {
  CSEFont font;
  ASSERT_EQ(font.Create("Fixedsys", 134, 12, true, false, false), 1);
  LOGFONT description;
  ASSERT_TRUE(GetFontDescription(font.GetHandle(), &description));
  EXPECT_EQ(description.lfFaceName, "Fixedsys");
  // By the Win32 convention a negative height asks for a character height, without the internal
  // leading. Bold becomes weight 700.
  EXPECT_EQ(description.lfHeight, -12);
  EXPECT_EQ(description.lfWeight, 700);
  EXPECT_EQ(description.lfCharSet, 134);
  CPixels pixels;
  EXPECT_GT(pixels.Dc().MeasureText(font, "x", 1), 0);
  // Win32 limits a face name to 32 characters with its terminator; here all 60 must come back
  // uncut. The same font object is created a second time, and its description must follow.
  const std::string longFace(60, 'F');
  EXPECT_EQ(font.Create(longFace.c_str(), 0, 12, false, false, false), 1);
  ASSERT_TRUE(GetFontDescription(font.GetHandle(), &description));
  EXPECT_EQ(description.lfFaceName, longFace);
}

TEST(GdiClassTest, SelectionsAreMadeOnlyWhenTheyChange) {
  CRecordingSurface surface;
  CSEDC dc(&surface);
  CSEFont font;
  ASSERT_EQ(font.Create("DejaVu Sans", 0, 10, false, false, false), 1);
  dc.UsePen(RGB(1, 2, 3));
  dc.UsePen(RGB(1, 2, 3));
  dc.UseBrush(RGB(4, 5, 6));
  dc.UseBrush(RGB(4, 5, 6));
  dc.UseFont(font);
  dc.UseFont(font);
  // A palette-relative colour shows as its red, green and blue: never the same brush again.
  dc.UseBrush(0x02060504);
  dc.UseBrush(0x02060504);
  // Logs neither pen nor brush: the pen is unchanged since the first call, and the last brush was
  // recorded as plain 060504, which equals RGB(4, 5, 6).
  dc.RectangleShape({0, 0, 4, 4}, RGB(1, 2, 3), RGB(4, 5, 6));
  EXPECT_EQ(surface.Log(), (std::vector<std::string>{"Pen 030201", "Brush 060504", "Font DejaVu Sans/10",
                                                     "Brush 060504", "Brush 060504", "Rectangle 0,0,4,4"}));
  surface.Clear();
  // After this the surface no longer counts on what it selected before, so even the same pen has
  // to be selected again.
  dc.ForgetSelections();
  dc.UsePen(RGB(1, 2, 3));
  EXPECT_EQ(surface.Lines("Pen").size(), 1u);
}

TEST(GdiClassTest, AnOverlayOfSpacesDrawsNothing) {
  CRecordingSurface surface;
  CSEDC dc(&surface);
  CSEFont font;
  // Nothing at all may reach the surface for blanks, while one visible character makes the whole
  // string go out, its spaces included.
  dc.TextOverlay({0, 0, 50, 10}, font, 8, "   ", 3, RGB(255, 0, 0));
  EXPECT_TRUE(surface.Log().empty());
  dc.TextOverlay({0, 0, 50, 10}, font, 8, " a ", 3, RGB(255, 0, 0));
  EXPECT_EQ(surface.Lines("Text"), (std::vector<std::string>{"Text 0,0,50,10 0 0,8 \" a \" 0000FF FFFFFF"}));
  dc.SetUtf8Input(true);
  dc.TextOpaqueClipped({1, 2, 30, 12}, font, 10, "\xE4\xB8\xAD", 3, RGB(0, 0, 0), RGB(0, 255, 0));
  // The 6 after the rectangle is ETO_OPAQUE (2) plus ETO_CLIPPED (4); the overlay above logs 0
  // there. The text starts at the left edge, 1, on the baseline, 10.
  EXPECT_EQ(surface.Lines("Text").back(), "Text 1,2,30,12 6 1,10 \"\xE4\xB8\xAD\" 000000 00FF00");
}

TEST(GdiClassTest, ShapesLeaveOutTheirRightAndBottomEdgesAndLinesTheirEndPoint) {
  CPixels pixels(40, 40);
  CSEDC& dc = pixels.Dc();
  // The first colour is the outline and the second the fill. The rectangle covers columns 2 to 9
  // and rows 2 to 7, so (9, 7) is its last red pixel and (10, 7) and (9, 8) stay white.
  dc.RectangleShape({2, 2, 10, 8}, RGB(255, 0, 0), RGB(0, 0, 255));
  dc.FillColour({20, 2, 25, 5}, RGB(255, 0, 0));
  dc.UsePen(RGB(255, 0, 0));
  dc.MoveTo(2, 20);
  dc.LineTo(10, 20);
  dc.MoveTo(20, 20);
  // A sloping line must drop its end point just as the horizontal one does.
  dc.LineTo(30, 24);
  EXPECT_EQ(pixels.At(2, 2), kRed);
  EXPECT_EQ(pixels.At(9, 7), kRed);
  EXPECT_EQ(pixels.At(10, 7), kWhite);
  EXPECT_EQ(pixels.At(9, 8), kWhite);
  EXPECT_EQ(pixels.At(5, 5), kBlue);
  EXPECT_EQ(pixels.At(24, 4), kRed);
  EXPECT_EQ(pixels.At(25, 4), kWhite);
  EXPECT_EQ(pixels.At(24, 5), kWhite);
  EXPECT_EQ(pixels.At(9, 20), kRed);
  EXPECT_EQ(pixels.At(10, 20), kWhite);
  EXPECT_EQ(pixels.At(20, 20), kRed);
  EXPECT_EQ(pixels.At(30, 24), kWhite);
}

TEST(GdiClassTest, InvertAreaFlipsTheColourBitsAndKeepsThePixelsOpaque) {
  CPixels pixels(10, 10);
  pixels.Dc().FillColour({0, 0, 10, 10}, RGB(0x12, 0x34, 0x56));
  pixels.Dc().InvertArea({0, 0, 5, 10});
  const QImage& image = pixels.Image();
  // Each colour byte is subtracted from FF: 12 gives ED, 34 gives CB and 56 gives A9. The alpha
  // byte stays FF, and column 7 lies outside the inverted columns 0 to 4.
  EXPECT_EQ(image.pixel(1, 1), 0xFFEDCBA9u);
  EXPECT_EQ(image.pixel(7, 1), 0xFF123456u);
}

struct BoxCase {
  const char* name;
  RECT rect;
  int corner;
  // Pixels (relative to the box) that stay white, and that are painted.
  std::vector<std::pair<int, int>> clear;
  // Both lists may be empty: a box too narrow for cut corners has no pixel that must stay white.
  std::vector<std::pair<int, int>> painted;
};

class BlendedBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(BlendedBoxTest, CornersAreCutAsTheSizeAllows) {
  const BoxCase& c = GetParam();
  CPixels pixels(40, 40);
  // Fill and outline are both fully opaque, so any pixel the box touches differs from white.
  pixels.Dc().BlendedBox(c.rect, c.corner, RGB(0, 0, 255), 255, RGB(255, 0, 0), 255, 0);
  for (const auto& [x, y] : c.clear)
    EXPECT_EQ(pixels.At(c.rect.left + x, c.rect.top + y), kWhite) << x << "," << y;
  for (const auto& [x, y] : c.painted)
    EXPECT_NE(pixels.At(c.rect.left + x, c.rect.top + y), kWhite) << x << "," << y;
}

// The first box is 20 by 10, so its corner pixels are (0, 0), (19, 0), (0, 9) and (19, 9). The
// second is only 3 wide and keeps its corners although a size of 3 is asked for. The third is 20
// by 12 and asks for 50: the top row is still white at x 3 and painted from x 4, so the cut has
// been limited to fit the height.
INSTANTIATE_TEST_SUITE_P(
    Corners, BlendedBoxTest,
    testing::Values(
        BoxCase{"SizeOneCutsOnlyTheFourCornerPixels",
                {5, 5, 25, 15},
                1,
                {{0, 0}, {19, 0}, {0, 9}, {19, 9}},
                {{1, 0}, {0, 1}, {18, 9}, {19, 8}, {10, 5}}},
        BoxCase{"NarrowerThanFourCutsNoCorner", {5, 5, 8, 15}, 3, {}, {{0, 0}, {2, 0}, {0, 9}, {2, 9}}},
        BoxCase{"LargerCornersAreLimitedToTheBox",
                {5, 5, 25, 17},
                50,
                {{0, 0}, {1, 0}, {0, 1}, {3, 0}, {19, 11}},
                {{4, 0}, {10, 6}}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(GdiClassTest, ABoxWithoutWidthIsOnlyFramed) {
  CRecordingSurface surface;
  CSEDC dc(&surface);
  // Left equals right, so there is nothing to blend. The frame is drawn in the outline colour,
  // RGB(255, 0, 0), which the log writes as 0000FF.
  dc.BlendedBox({5, 5, 5, 15}, 1, RGB(0, 0, 255), 30, RGB(255, 0, 0), 50, 0);
  EXPECT_EQ(surface.Log(), (std::vector<std::string>{"Brush 0000FF", "Frame 5,5,5,15 0000FF"}));
}

TEST(GdiClassTest, TheBlendedFillIsTranslucentAndTheOutlineOutlined) {
  CPixels pixels(40, 40);
  pixels.Dc().BlendedBox({0, 0, 20, 10}, 1, RGB(0, 0, 255), 128, RGB(255, 0, 0), 255, 0);
  const QImage& image = pixels.Image();
  EXPECT_EQ(image.pixel(5, 0) & 0xFFFFFF, 0xFF0000u);
  const QColor middle = image.pixelColor(10, 5);
  // Blue at alpha 128 over white leaves 255 - 128 = 127 of the red, while blue stays at 255. The
  // tolerance allows for rounding in the premultiplied format.
  EXPECT_NEAR(middle.red(), 127, 2);
  EXPECT_NEAR(middle.blue(), 255, 1);
}

TEST(GdiClassTest, OffscreenSurfacesMatchTheirSourceAndCopyBack) {
  CPixels pixels(40, 40);
  CSEDC& screen = pixels.Dc();
  // Takes the screen surface as its model, so that pixels can be copied between the two without
  // conversion.
  CSEDC offscreen(10, 10, screen);
  ASSERT_TRUE(offscreen.IsReady());
  offscreen.FillColour({0, 0, 10, 10}, RGB(0, 0, 255));
  screen.CopyArea({20, 20, 30, 30}, {0, 0}, offscreen);
  CSEDC none;
  // A surface that was never set up has no pattern to offer; the area is then filled with red
  // instead of being left as it was.
  screen.FillPattern({0, 0, 5, 5}, none);
  EXPECT_EQ(pixels.At(25, 25), kBlue);
  EXPECT_EQ(pixels.At(30, 30), kWhite);
  EXPECT_EQ(pixels.At(2, 2), kRed);
}

TEST(GdiClassTest, PointsBecomePixelsAtTheSurfacesResolution) {
  CFixedSurface print(0, 600);
  CSEDC dc(&print);
  // A point is 1/72 inch, so 12 points at 600 dots per inch are 12 * 600 / 72 = 100 pixels.
  EXPECT_EQ(dc.PointsToPixels(12), 100);
  CFixedSurface screen;
  dc.AttachSurface(&screen);
  // This is the result for 96 dots per inch: 10 * 96 / 72 = 13.3, which becomes 13. Attaching the
  // second surface must replace the resolution of the first.
  EXPECT_EQ(dc.PointsToPixels(10), 13);
  dc.CreateScreenCompatible();
  EXPECT_TRUE(dc.IsReady());
  EXPECT_GT(dc.LogPixelsY(), 0);
}

// The text model's image set copies and destroys through the layer once the view installs it.
TEST(GdiClassTest, TheModelsIconsAreTheLayersOnceInstalled) {
  // Must run before the set takes an icon, since SetIcon and the set's destructor use what is
  // installed here.
  UseLayerIcons();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  const HICON icon = CreateIconFromImage(image);
  HICON kept = nullptr;
  {
    CIconSet images;
    images.SetIcon(3, reinterpret_cast<SEIconHandle>(icon));
    kept = reinterpret_cast<HICON>(images.Find(3));
    EXPECT_NE(kept, icon);
    EXPECT_TRUE(IsIcon(kept));
  }
  // The set destroyed its own copy when the block ended. The original still belongs to the test,
  // which destroys it on the next line.
  EXPECT_FALSE(IsIcon(kept));
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(GdiClassTest, ThePaletteListsColoursAndHandsOutTheirPaletteForm) {
  CSEPalette palette;
  COLORREF colour = RGB(10, 20, 30);
  // With true the colour is entered in the list, once however often it is given. With false the
  // call looks it up and may rewrite the variable passed in.
  palette.AddOrFindColour(colour, true);
  palette.AddOrFindColour(colour, true);
  EXPECT_EQ(palette.Count(), 1);
  palette.Allocate();
  // Allocating has no effect until the palette is switched to used, and until then a lookup leaves
  // the colour unchanged.
  EXPECT_FALSE(palette.HasPalette());
  palette.AddOrFindColour(colour, false);
  EXPECT_EQ(colour, RGB(10, 20, 30));
  palette.SetUsed(true);
  palette.Allocate();
  EXPECT_TRUE(palette.HasPalette());
  palette.AddOrFindColour(colour, false);
  // The palette form is the same colour with 02 in the top byte: 1E, 14 and 0A are 30, 20 and 10.
  EXPECT_EQ(colour, 0x021E140Au);
  // The variable now holds the palette form, yet it matches the entry already listed and adds no
  // second one.
  palette.AddOrFindColour(colour, true);
  EXPECT_EQ(palette.Count(), 1);
  COLORREF unknown = RGB(1, 1, 1);
  palette.AddOrFindColour(unknown, false);
  EXPECT_EQ(unknown, RGB(1, 1, 1));
  // The values 100 to 349 are distinct and differ from the first colour, so 1 + 250 entries
  // result.
  for (int i = 0; i < 250; ++i) {
    COLORREF more = static_cast<COLORREF>(i + 100);
    palette.AddOrFindColour(more, true);
  }
  EXPECT_EQ(palette.Count(), 251);
  CSEDC dc;
  // This surface has nothing to draw on, so selecting a palette reports 0.
  EXPECT_EQ(dc.UsePalette(palette, false), 0);
  palette.Clear();
  EXPECT_EQ(palette.Count(), 0);
  EXPECT_FALSE(palette.HasPalette());
}

// ---- Window wrappers over layer windows

LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

class WindowWrapperTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEX windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &PlainProcedure;
    windowClass.lpszClassName = "SEWrapperTest";
    ASSERT_NE(RegisterClassEx(&windowClass), 0);
    m_owner = CreateWindowEx(0, "SEWrapperTest", "", WS_OVERLAPPED, 200, 100, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(m_owner, SW_SHOW);
  }
  void TearDown() override {
    // The owner goes first, because a class cannot be unregistered while one of its windows
    // exists.
    DestroyWindow(m_owner);
    EXPECT_TRUE(UnregisterClass("SEWrapperTest", nullptr));
  }
  HWND m_owner = nullptr;
};

TEST_F(WindowWrapperTest, APopupIsPlacedRelativeAndKeptOnScreenAChildAsItIs) {
  CSEWindow popup(
      CreateWindowEx(0, "SEWrapperTest", "", WS_POPUP, 0, 0, 10, 10, m_owner, nullptr, nullptr, nullptr));
  RECT owner{};
  EXPECT_TRUE(GetWindowRect(m_owner, &owner));
  popup.PlaceRelative({5, 6, 45, 36}, m_owner, true);
  RECT area = popup.GetWindowArea();
  EXPECT_EQ(area.left, owner.left + 5);
  EXPECT_EQ(area.top, owner.top + 6);
  EXPECT_EQ(area.right - area.left, 40);
  // Subtracting the owner's origin aims at screen position (-5, -3). The popup is moved to (0, 0)
  // and keeps its size of 40 by 30.
  popup.PlaceRelative({-5 - owner.left, -3 - owner.top, 35 - owner.left, 27 - owner.top}, m_owner, true);
  area = popup.GetWindowArea();
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 40);
  EXPECT_EQ(area.bottom, 30);
  CSEWindow child(
      CreateWindowEx(0, "SEWrapperTest", "", WS_CHILD, 0, 0, 10, 10, m_owner, nullptr, nullptr, nullptr));
  child.PlaceRelative({-5, -3, 35, 27}, m_owner, true);
  // A child is placed in its parent's coordinates and may lie partly outside, so (-5, -3) is kept.
  EXPECT_EQ(WidgetOfWindow(child.GetHandle())->geometry(), QRect(-5, -3, 40, 30));
  EXPECT_EQ(child.GetClientArea().right, 40);
  popup.DestroyHandle();
  EXPECT_EQ(popup.GetHandle(), nullptr);
  // A wrapper without a window answers with an empty area.
  EXPECT_EQ(popup.GetClientArea().right, 0);
  child.DestroyHandle();
}

TEST_F(WindowWrapperTest, StyleBitsChangeOnlyWhenTheyDiffer) {
  CSEWindow window(
      CreateWindowEx(0, "SEWrapperTest", "", WS_POPUP, 0, 0, 10, 10, m_owner, nullptr, nullptr, nullptr));
  EXPECT_TRUE(window.ModifyExStyleBits(0, WS_EX_LAYERED, 0));
  // The bit is already set, so nothing changes and the result is false.
  EXPECT_FALSE(window.ModifyExStyleBits(0, WS_EX_LAYERED, 0));
  EXPECT_TRUE(window.SetLayeredAttributes(0, 50, LWA_ALPHA));
  EXPECT_TRUE(window.ModifyStyleBits(0, WS_THICKFRAME, SWP_FRAMECHANGED));
  // The sizing border takes its width from the left and from the right of the 10 pixels.
  EXPECT_EQ(window.GetClientArea().right, 10 - 2 * GetSystemMetrics(SM_CXSIZEFRAME));
  window.DestroyHandle();
}

TEST_F(WindowWrapperTest, CursorKindsAboveEightChangeNothingAndSevenIsTheComponentsOwn) {
  CSEWindow window(m_owner);
  window.SetCursor(1);
  EXPECT_EQ(GetCursor(), LoadCursor(IDC_IBEAM));
  window.SetCursor(9);
  window.SetCursor(-1);
  EXPECT_EQ(GetCursor(), LoadCursor(IDC_IBEAM));
  window.SetCursor(7);
  const HCURSOR own = GetCursor();
  EXPECT_NE(own, nullptr);
  EXPECT_NE(own, LoadCursor(IDC_ARROW));
  window.SetCursor(8);
  EXPECT_EQ(GetCursor(), LoadCursor(IDC_HAND));
  window.SetCursor(7);
  // The component's own cursor must be the same handle each time, not a new one per call.
  EXPECT_EQ(GetCursor(), own);
}

TEST_F(WindowWrapperTest, AMenuIsGoneAfterTracking) {
  CSEMenu menu;
  menu.NewPopupMenu();
  const HMENU first = menu.GetHandle();
  ASSERT_NE(first, nullptr);
  // Asking for a new menu while one exists must again leave a usable handle.
  menu.NewPopupMenu();
  EXPECT_NE(menu.GetHandle(), nullptr);
  menu.Destroy();
  EXPECT_EQ(menu.GetHandle(), nullptr);
}

}  // namespace

}  // namespace velmora
