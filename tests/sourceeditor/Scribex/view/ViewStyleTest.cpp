// The view style: its defaults, the style table, realising fonts, and the marker and
// indicator drawings at their coordinates.
#include "view/viewstyle.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"
#include "testkit/FixedSurface.h"
#include "testkit/RecordingSurface.h"

namespace velmora {

namespace {

struct EdgeCase {
  const char* name;
  // Returns void because the ASSERT macros leave their function with a plain return; one that
  // fails ends this case alone.
  std::function<void()> check;
};

class ViewStyleEdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(ViewStyleEdgeTest, HoldsAsThePartSays) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(
    Part, ViewStyleEdgeTest,
    testing::Values(EdgeCase{"ResetGivesEveryStyleStyle0sAttributesButTheCallHintsColours",
                             [] {
                               CViewStyle vs;
                               CTextStyle& base = *vs.StyleAt(0);
                               base.fore = RGB(1, 2, 3);
                               base.bold = 1;
                               base.size = 15;
                               vs.ResetAllStyles();
                               for (int i = 1; i < vs.StyleCount(); ++i) {
                                 const CTextStyle& style = *vs.StyleAt(i);
                                 EXPECT_EQ(style.bold, 1) << i;
                                 EXPECT_EQ(style.size, 15) << i;
                                 // Compares pointers, not characters: the styles share the one
                                 // face name of style 0.
                                 EXPECT_EQ(style.fontName, base.fontName) << i;
                                 // Style 6 takes the font attributes like the others but keeps its
                                 // own two colours, which are checked after the loop.
                                 if (i == 6) continue;
                                 EXPECT_EQ(style.fore, RGB(1, 2, 3)) << i;
                                 EXPECT_EQ(style.back, base.back) << i;
                               }
                               EXPECT_EQ(vs.StyleAt(6)->fore, RGB(0, 0, 0));
                               EXPECT_EQ(vs.StyleAt(6)->back, RGB(255, 255, 225));
                             }},
                    EdgeCase{"AStyleLikeStyle0SharesItsFontUntilItsSizeDiffers",
                             [] {
                               CViewStyle vs;
                               vs.ResetAllStyles();
                               CFixedSurface surface;
                               CSEDC dc(&surface);
                               vs.Refresh(dc);
                               ASSERT_NE(vs.StyleAt(0)->font.GetHandle(), nullptr);
                               // Refresh realises the fonts. A style with the same font attributes
                               // borrows style 0's handle, and sharesBaseFont tells a borrowed
                               // handle from one of its own.
                               EXPECT_EQ(vs.StyleAt(9)->font.GetHandle(), vs.StyleAt(0)->font.GetHandle());
                               EXPECT_EQ(vs.StyleAt(9)->sharesBaseFont, 1);
                               // Setting the size changes nothing by itself; the next Refresh
                               // compares again and gives the style its own font.
                               vs.StyleAt(9)->size = 20;
                               vs.Refresh(dc);
                               EXPECT_NE(vs.StyleAt(9)->font.GetHandle(), vs.StyleAt(0)->font.GetHandle());
                               // Being different from style 0's handle is not enough, since a null
                               // handle would be different too.
                               EXPECT_NE(vs.StyleAt(9)->font.GetHandle(), nullptr);
                               EXPECT_EQ(vs.StyleAt(9)->sharesBaseFont, 0);
                             }},
                    EdgeCase{"AStyleWithoutAFaceDrawsWithStyle0sFontWhateverItsSize",
                             [] {
                               CViewStyle vs;
                               // Without a face there is nothing to build a font from, so the size
                               // of 30 is ignored.
                               vs.StyleAt(3)->fontName = nullptr;
                               vs.StyleAt(3)->size = 30;
                               CFixedSurface surface;
                               CSEDC dc(&surface);
                               vs.Refresh(dc);
                               EXPECT_EQ(vs.StyleAt(3)->font.GetHandle(), vs.StyleAt(0)->font.GetHandle());
                             }},
                    EdgeCase{"ZoomMinusTenOnEightPointsIsTwoPoints",
                             [] {
                               CTextStyle style;
                               style.size = 8;
                               CFixedSurface surface;
                               CSEDC dc(&surface);
                               // 8 - 10 would be -2, so the zoomed size is held at its lower limit
                               // of 2.
                               style.PrepareFont(dc, -10, nullptr);
                               EXPECT_EQ(style.sizeZoomed, 2);
                             }},
                    EdgeCase{"DefaultMarginsLeaveTheHighMarkersInTheText",
                             [] {
                               CViewStyle vs;
                               // The symbol margin of 1 plus the one default margin that has a
                               // width, 16.
                               EXPECT_EQ(vs.fixedColumnWidth, 17);
                               EXPECT_EQ(vs.symbolMargin, 1);
                               // The set bits are 25 to 31: those markers have no margin to show
                               // them and are drawn in the text. The cast makes the comparison
                               // unsigned, as bit 31 is set.
                               EXPECT_EQ(static_cast<unsigned>(vs.markersInText), 0xFE000000u);
                             }},
                    EdgeCase{"ACopyKeepsIndicatorsAndMarginsButNotMarkers",
                             [] {
                               CViewStyle vs;
                               // Each value set here differs from its default, so the copy shows
                               // which ones are carried over and which start anew.
                               vs.markers[3].symbol = 12;
                               vs.markers[3].fore = RGB(9, 9, 9);
                               vs.markers[3].alpha = 40;
                               vs.indicators[4].style = 7;
                               vs.margins[2].width = 9;
                               vs.caretLineFill = RGB(1, 1, 1);
                               vs.lineHeight = 40;
                               vs.protectionActive = 1;
                               vs.InternFaceName(5, "DejaVu Sans");
                               const CViewStyle copy(vs);
                               EXPECT_EQ(copy.markers[3].symbol, 0);
                               EXPECT_EQ(copy.markers[3].fore, GetSysColor(COLOR_WINDOWTEXT));
                               EXPECT_EQ(copy.markers[3].back, GetSysColor(COLOR_WINDOW));
                               EXPECT_EQ(copy.markers[3].alpha, 256);
                               EXPECT_EQ(copy.indicators[4].style, 7);
                               EXPECT_EQ(copy.margins[2].width, 9);
                               EXPECT_EQ(copy.caretLineFill, RGB(1, 1, 1));
                               // Not the 40 of the original: measured values start again at 1 and
                               // need a Refresh on the copy before they mean anything.
                               EXPECT_EQ(copy.lineHeight, 1);
                               EXPECT_EQ(copy.protectionActive, 0);
                               ASSERT_NE(copy.StyleAt(5)->fontName, nullptr);
                               EXPECT_STREQ(copy.StyleAt(5)->fontName, "DejaVu Sans");
                               // Same name, different address: the copy keeps face names in a
                               // store of its own, so its styles do not point into the original's.
                               EXPECT_NE(copy.StyleAt(5)->fontName, vs.StyleAt(5)->fontName);
                             }},
                    EdgeCase{"AssignmentClearsTheHotSpotAndCopyingAttributesKeepsIt",
                             [] {
                               CTextStyle source;
                               source.hotSpot = 1;
                               source.fontName = "face";
                               CTextStyle assigned;
                               // Kept apart from the declaration on purpose: "CTextStyle assigned
                               // = source" would call the copy constructor, which keeps the hot
                               // spot, and not the assignment under test.
                               assigned = source;
                               EXPECT_EQ(assigned.hotSpot, 0);
                               EXPECT_EQ(assigned.fontName, nullptr);
                               const CTextStyle constructed(source);
                               EXPECT_EQ(constructed.hotSpot, 1);
                               // Neither construction nor assignment takes the face name over; the
                               // new style has none until it is given one.
                               EXPECT_EQ(constructed.fontName, nullptr);
                               CTextStyle copied;
                               copied.CopyAttributesFrom(source);
                               EXPECT_EQ(copied.hotSpot, 1);
                               // The pointer itself is taken, not a copy of the name, so the name
                               // has to outlive both styles.
                               EXPECT_EQ(copied.fontName, source.fontName);
                             }},
                    EdgeCase{"SameFontComparesFacesByPointerOrBytes",
                             [] {
                               CTextStyle a;
                               CTextStyle b;
                               // Two strings with buffers of their own: the addresses differ and
                               // the bytes agree. Two equal literals could share one address and
                               // would then not reach the comparison by bytes.
                               const std::string one = "Face";
                               const std::string two = "Face";
                               a.fontName = one.c_str();
                               b.fontName = two.c_str();
                               EXPECT_TRUE(a.SameFontAs(b));
                               b.characterSet = 134;
                               EXPECT_FALSE(a.SameFontAs(b));
                               CTextStyle none;
                               CTextStyle alsoNone;
                               EXPECT_TRUE(none.SameFontAs(alsoNone));
                               // A null face equals another null face but no real one, so null has
                               // to be settled before bytes are compared.
                               EXPECT_FALSE(none.SameFontAs(a));
                             }}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// Regression: style numbers run to 255, but the table held 255 entries, so style byte 255
// read past it.
TEST(ViewStyleTest, Style255IsARealStyle) {
  CViewStyle vs;
  EXPECT_EQ(vs.StyleCount(), 256);
  ASSERT_NE(vs.StyleAt(255), nullptr);
  vs.StyleAt(255)->bold = 1;
  // 255 already has its entry and 300 is beyond the largest style number, so neither call may
  // resize the table. The bold set above surviving shows that it was not rebuilt.
  vs.GrowStylesFor(255);
  vs.GrowStylesFor(300);
  EXPECT_EQ(vs.StyleCount(), 256);
  EXPECT_EQ(vs.StyleAt(255)->bold, 1);
  EXPECT_EQ(vs.StyleAt(256), nullptr);
  // Numbers outside the table on either side give null, so a caller with an unchecked number has
  // to test the result.
  EXPECT_EQ(vs.StyleAt(-1), nullptr);
  vs.InternFaceName(255, "DejaVu Sans");
  EXPECT_STREQ(vs.StyleAt(255)->fontName, "DejaVu Sans");
}

TEST(ViewStyleTest, ASmallerTableGrowsKeepingFacesAndTakingStyle0ForNewStyles) {
  CViewStyle vs;
  vs.Init(16);
  EXPECT_EQ(vs.StyleCount(), 16);
  // Changed before growing, so the new entries can be seen to follow style 0 as it is now and not
  // the default colours.
  vs.StyleAt(0)->fore = RGB(7, 7, 7);
  vs.InternFaceName(3, "DejaVu Serif");
  vs.StyleAt(3)->hotSpot = 1;
  vs.GrowStylesFor(40);
  // The table grows past the 41 entries that style 40 needs, up to 64.
  EXPECT_EQ(vs.StyleCount(), 64);
  EXPECT_STREQ(vs.StyleAt(3)->fontName, "DejaVu Serif");
  // Growing drops the hot spot of an existing style, just as assigning one style to another does;
  // the face name is kept.
  EXPECT_EQ(vs.StyleAt(3)->hotSpot, 0);
  EXPECT_EQ(vs.StyleAt(40)->fore, RGB(7, 7, 7));
  // New entries share style 0's face name by address.
  EXPECT_EQ(vs.StyleAt(40)->fontName, vs.StyleAt(0)->fontName);
}

TEST(ViewStyleTest, RefreshTakesTheTallestStylesAndNotesProtection) {
  CViewStyle vs;
  CFixedSurface surface;
  CSEDC dc(&surface);
  vs.Refresh(dc);
  // Style 0 is 12 points on 96 dots per inch: 16 pixels, ascent 12, descent 4.
  EXPECT_EQ(vs.lineHeight, 16);
  EXPECT_EQ(vs.spaceWidth, 8);
  EXPECT_EQ(vs.AnyStyleProtected(), false);
  // A style without a face would draw with style 0's font whatever its size, so style 7 gets one
  // before it is made tall.
  vs.InternFaceName(7, "DejaVu Sans");
  vs.StyleAt(7)->size = 24;
  vs.StyleAt(8)->changeable = 0;
  vs.zoom = 3;
  vs.Refresh(dc);
  // Zoom is added in points: 24 + 3 = 27, which is 36 pixels at 96 dots per inch. A quarter of
  // that, 9, is the descent and the remaining 27 the ascent. Style 0, at 15 points, is only 20
  // pixels high, so style 7 decides the line.
  EXPECT_EQ(vs.StyleAt(7)->sizeZoomed, 27);
  EXPECT_EQ(vs.maxAscent, 36 - 9);
  EXPECT_EQ(vs.maxDescent, 9);
  EXPECT_EQ(vs.lineHeight, 36);
  EXPECT_TRUE(vs.AnyStyleProtected());
  vs.margins[0].width = 30;
  vs.margins[2].width = 5;
  vs.Refresh(dc);
  // Symbol margin 1, the two widths just set, and the default 16 of the margin between them make
  // 52.
  EXPECT_EQ(vs.fixedColumnWidth, 1 + 30 + 16 + 5);
  // With both margins given a width, the high markers have a place to show and leave the text.
  EXPECT_EQ(vs.markersInText, 0);
}

TEST(ViewStyleTest, ColoursEnterThePaletteInOrderAndComeBackInItsForm) {
  CViewStyle vs;
  vs.Init(16);
  CSEPalette palette;
  palette.SetUsed(true);
  // Two passes with Allocate between them: true offers the colours to the palette, false replaces
  // them with the form the palette gives back. The second pass relies on the first having offered
  // them.
  vs.EnterColours(palette, true);
  palette.Allocate();
  vs.EnterColours(palette, false);
  // Style 0's text colour is offered first and so has entry 0. The high byte 0x02 is what the
  // PALETTERGB macro sets; the mask removes it so that it can be added in plain sight.
  EXPECT_EQ(palette.At(0), (vs.StyleAt(0)->fore & 0xFFFFFF) | 0x02000000);
  EXPECT_EQ(vs.StyleAt(0)->fore >> 24, 2u);
  EXPECT_EQ(vs.edgeColour, 0x02000000u | RGB(255, 218, 218));
  EXPECT_EQ(vs.liveLinkText, 0x02000000u | RGB(0, 0, 255));
}

TEST(ViewStyleTest, DefaultColoursFollowTheKitsTheme) {
  // Two themes, so a colour that is fixed in the code cannot match both by chance.
  for (int number : {9, 14}) {
    ASSERT_TRUE(CKitVisualManager::SetTheme(number));
    const KIT_THEME& theme = *CKitVisualManager::FindTheme(number);
    // QRgb holds red above blue and COLORREF blue above red, so the parts are taken out and packed
    // again.
    const auto colour = [](QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); };
    // Built after SetTheme, because the defaults are read from the theme during construction; a
    // style made earlier would hold the previous colours.
    const CViewStyle vs;
    EXPECT_EQ(vs.StyleAt(0)->fore, colour(theme.text)) << number;
    EXPECT_EQ(vs.StyleAt(0)->back, colour(theme.base)) << number;
    EXPECT_EQ(vs.StyleAt(200)->back, colour(theme.base)) << number;
    EXPECT_EQ(vs.selectionFill, colour(theme.accent)) << number;
    EXPECT_EQ(vs.selectionText, colour(theme.accentText)) << number;
    EXPECT_EQ(vs.markers[0].back, colour(theme.base)) << number;
    EXPECT_EQ(vs.marginFace, colour(theme.face)) << number;
  }
  // Tests run after this one in the same process paint in the first theme's colours.
  ASSERT_TRUE(CKitVisualManager::SetTheme(CKitVisualManager::Themes().front().number));
}

TEST(ViewStyleTest, MarkerIconsAreCopiedOnlyWhileTheFlagIsSet) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::green);
  const HICON mine = CreateIconFromImage(image);
  {
    CMarkerStyle marker;
    // Setting an icon also selects symbol 25, the one that draws it. While the flag is set the
    // marker holds a copy, so the caller still owns its handle.
    marker.SetIcon(mine);
    EXPECT_EQ(marker.symbol, 25);
    ASSERT_NE(marker.icon, nullptr);
    EXPECT_NE(marker.icon, mine);
    const HICON copy = marker.icon;
    // Setting an icon again must destroy the copy made before, or each change would leak one.
    marker.SetIcon(mine);
    EXPECT_FALSE(IsIcon(copy));
  }
  EXPECT_TRUE(IsIcon(mine));
  // The call returns the setting it replaces: true here, false when it is put back below. The flag
  // is shared by all markers, so later tests depend on its being restored.
  EXPECT_TRUE(SetMarkerIconsCopied(false));
  {
    CMarkerStyle marker;
    marker.SetIcon(mine);
    // With the flag off the marker uses the caller's handle itself and must not destroy it when it
    // goes, as the check after the block shows.
    EXPECT_EQ(marker.icon, mine);
  }
  EXPECT_TRUE(IsIcon(mine));
  EXPECT_FALSE(SetMarkerIconsCopied(true));
  EXPECT_TRUE(DestroyIcon(mine));
}

// ---- Drawings at the Part's coordinates

struct DrawCase {
  const char* name;
  // From 10000 up the symbol is a character: 10065 is 10000 + 65, the letter A. 9999, just below,
  // falls back to the background fill.
  int symbol;
  RECT cell;
  // The whole log, in drawing order. An additional call or a changed order fails as well, and an
  // empty list means that nothing may be drawn.
  std::vector<std::string> drawn;
};

class MarkerDrawingTest : public testing::TestWithParam<DrawCase> {};

// Fore RGB(255, 0, 0) shows as 0000FF, back RGB(0, 0, 255) as FF0000.
TEST_P(MarkerDrawingTest, DrawsTheSymbolInTheCell) {
  const DrawCase& c = GetParam();
  CRecordingSurface surface;
  CSEDC dc(&surface);
  CMarkerStyle marker;
  marker.symbol = c.symbol;
  marker.fore = RGB(255, 0, 0);
  marker.back = RGB(0, 0, 255);
  // An empty font is enough here: the fixed surface supplies the character width, and the other
  // symbols are shapes.
  const CSEFont font;
  // In the 16 x 20 cell the centre is (7, 10). The circle takes half = 7 each way, giving 0,3 to
  // 14,17; the minus takes arm = 5 across and 1 up and down, giving 2,9 to 12,11.
  marker.Draw(dc, c.cell, font);
  EXPECT_EQ(surface.Log(), c.drawn);
}

// A 16 x 20 cell: r = (0, 1, 16, 19), size 14, half 7, quarter 3, blob 6, arm 5, centre (7, 10).
INSTANTIATE_TEST_SUITE_P(
    Symbols, MarkerDrawingTest,
    testing::Values(
        DrawCase{"Circle", 0, {0, 0, 16, 20}, {"Pen 0000FF", "Brush FF0000", "Ellipse 0,3,14,17"}},
        DrawCase{
            "RoundedRectangle", 1, {0, 0, 16, 20}, {"Pen 0000FF", "Brush FF0000", "RoundRect 2,1,14,19 8,8"}},
        DrawCase{
            "TriangleRight", 2, {0, 0, 16, 20}, {"Pen 0000FF", "Brush FF0000", "Polygon 4,3 4,17 11,10"}},
        DrawCase{"Minus", 7, {0, 0, 16, 20}, {"Pen 0000FF", "Brush FF0000", "Polygon 2,9 12,9 12,11 2,11"}},
        DrawCase{"BoxPlus",
                 12,
                 {0, 0, 16, 20},
                 {"Pen 0000FF", "Brush FF0000", "Rectangle 1,4,14,17", "Fill 7,6,8,15 0000FF",
                  "Fill 3,10,12,11 0000FF"}},
        DrawCase{"BoxMinusConnected",
                 15,
                 {0, 0, 16, 20},
                 {"Pen 0000FF", "Brush FF0000", "Rectangle 1,4,14,17", "Fill 3,10,12,11 0000FF",
                  "Line 7,16 7,20", "Line 7,0 7,4"}},
        DrawCase{"CirclePlus",
                 18,
                 {0, 0, 16, 20},
                 {"Pen FF0000", "Brush 0000FF", "Ellipse 1,4,14,17", "Pen 0000FF", "Fill 7,6,8,15 0000FF",
                  "Fill 3,10,12,11 0000FF"}},
        DrawCase{"Corner", 10, {0, 0, 16, 20}, {"Pen 0000FF", "Line 7,0 7,8", "Line 7,8 14,8"}},
        DrawCase{"ThreeDots",
                 23,
                 {0, 0, 16, 20},
                 {"Fill 1,15,3,17 0000FF", "Fill 6,15,8,17 0000FF", "Fill 11,15,13,17 0000FF"}},
        DrawCase{"Chevrons",
                 24,
                 {0, 0, 16, 20},
                 {"Pen 0000FF", "Line 1,6 5,10", "Line 5,10 0,15", "Line 5,6 9,10", "Line 9,10 4,15",
                  "Line 9,6 13,10", "Line 13,10 8,15"}},
        DrawCase{"LeftBar", 27, {0, 0, 16, 20}, {"Fill 0,0,4,20 FF0000"}},
        DrawCase{"Background", 26, {0, 0, 16, 20}, {"Fill 0,0,16,20 FF0000"}},
        DrawCase{"UnknownIsBackground", 9999, {0, 0, 16, 20}, {"Fill 0,0,16,20 FF0000"}},
        DrawCase{"NothingForFive", 5, {0, 0, 16, 20}, {}},
        DrawCase{"IconWithoutIconDrawsNothing", 25, {0, 0, 16, 20}, {}},
        // The character A is 8 pixels wide on the fixed surface: centred, 4 to 12.
        DrawCase{"CharacterA", 10065, {0, 0, 16, 20}, {"Text 4,1,12,19 6 4,17 \"A\" 0000FF FF0000"}},
        // A cell more than twice as wide as high has its centre near its left: r.left + half + 1.
        DrawCase{"WideCellCircle", 0, {0, 0, 50, 10}, {"Pen 0000FF", "Brush FF0000", "Ellipse 1,2,7,8"}}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

struct IndicatorCase {
  const char* name;
  int style;
  // Compared with the whole log, so the lines must come in this order, and the empty list of the
  // hidden style means not even a pen is made.
  std::vector<std::string> drawn;
};

class IndicatorDrawingTest : public testing::TestWithParam<IndicatorCase> {};

// Under the range (10, 20)-(19, 24) of the line (0, 12)-(100, 26): mid 22.
TEST_P(IndicatorDrawingTest, DrawsTheStyleUnderTheRange) {
  const IndicatorCase& c = GetParam();
  CRecordingSurface surface;
  CSEDC dc(&surface);
  CIndicatorStyle indicator;
  indicator.style = c.style;
  indicator.fore = RGB(0, 128, 0);
  // The first rectangle is the range, the second the line. Most styles stay near the range, while
  // the boxes also reach up to y = 13, one below the top of the line.
  indicator.Draw(dc, {10, 20, 19, 24}, {0, 12, 100, 26});
  EXPECT_EQ(surface.Log(), c.drawn);
}

// The squiggle steps 2 pixels at a time between y = 20 and 22, and its last step is cut off at the
// range's right edge, 19. The strike runs above the range, at 16. The translucent box is 19 - 10 =
// 9 wide and runs from 13 down to the line's bottom at 26, so 13 high. An unknown style such as 40
// draws as plain.
INSTANTIATE_TEST_SUITE_P(
    Styles, IndicatorDrawingTest,
    testing::Values(
        IndicatorCase{"Plain", 0, {"Pen 008000", "Line 10,22 19,22"}},
        IndicatorCase{"UnknownIsPlain", 40, {"Pen 008000", "Line 10,22 19,22"}},
        IndicatorCase{"Squiggle",
                      1,
                      {"Pen 008000", "Line 10,20 12,22", "Line 12,22 14,20", "Line 14,20 16,22",
                       "Line 16,22 18,20", "Line 18,20 19,22"}},
        IndicatorCase{
            "Ticks",
            2,
            {"Pen 008000", "Line 10,22 15,22", "Line 12,22 12,24", "Line 16,22 19,22", "Line 18,22 18,24"}},
        IndicatorCase{
            "Strokes", 3, {"Pen 008000", "Line 10,22 13,19", "Line 14,22 17,19", "Line 18,22 19,21"}},
        IndicatorCase{"Strike", 4, {"Pen 008000", "Line 10,16 19,16"}}, IndicatorCase{"Hidden", 5, {}},
        IndicatorCase{
            "Box",
            6,
            {"Pen 008000", "Line 10,23 19,23", "Line 19,23 19,13", "Line 19,13 10,13", "Line 10,13 10,23"}},
        IndicatorCase{"TranslucentBox", 7, {"Blend 10,13 9x13"}},
        IndicatorCase{"DottedBox", 8, {"FocusFrame 10,13,19,26"}}),
    [](const testing::TestParamInfo<IndicatorCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace velmora
