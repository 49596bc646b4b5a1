#include "console/Barcode128.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora {

namespace {

// The module runs of one symbol as widths, "212222" style.
std::string Widths(const uint8_t* modules, int count) {
  std::string widths;
  for (int i = 0; i < count;) {
    int run = 1;
    while (i + run < count && modules[i + run] == modules[i]) ++run;
    widths += static_cast<char>('0' + run);
    i += run;
  }
  return widths;
}

std::string PatternWidths(int value) {
  uint8_t modules[16] = {};
  const uint8_t* end = Code128Pattern(modules, value);
  return end != nullptr ? Widths(modules, static_cast<int>(end - modules)) : std::string();
}

// The symbols of an encoded module buffer, read back through the pattern table.
std::vector<int> Decode(const CBarcode128& barcode) {
  std::map<std::string, int> values;
  for (int value = 0; value <= 106; ++value) values[PatternWidths(value)] = value;
  std::vector<int> symbols;
  const int count = barcode.ModuleCount();
  for (int at = 0; at < count;) {
    const int length = count - at == 13 ? 13 : 11;
    const auto found = values.find(Widths(barcode.Modules() + at, length));
    symbols.push_back(found != values.end() ? found->second : -1);
    at += length;
  }
  return symbols;
}

std::string Modules(int value) {
  uint8_t modules[16] = {};
  const uint8_t* end = Code128Pattern(modules, value);
  std::string text;
  for (const uint8_t* m = modules; m != end; ++m) text += static_cast<char>('0' + *m);
  return text;
}

TEST(Code128PatternTest, MatchesThePublishedModulesOfStartBStopAndZero) {
  EXPECT_EQ(Modules(104), "11010010000");
  EXPECT_EQ(Modules(106), "1100011101011");
  EXPECT_EQ(Modules(0), "11011001100");
  EXPECT_EQ(Code128Pattern(nullptr, 0), nullptr);
  uint8_t modules[16];
  EXPECT_EQ(Code128Pattern(modules, -1), nullptr);
  EXPECT_EQ(Code128Pattern(modules, 107), nullptr);
}

// Every symbol of the symbology has three bars and three spaces over 11 modules, an even number
// of bar modules and an odd number of space modules; a mistyped row breaks one of these or
// collides with another row.
TEST(Code128PatternTest, EverySymbolKeepsTheSymbologysStructure) {
  std::set<std::string> seen;
  for (int value = 0; value < 106; ++value) {
    SCOPED_TRACE(value);
    const std::string widths = PatternWidths(value);
    ASSERT_EQ(widths.size(), 6u);
    int bars = 0;
    int spaces = 0;
    for (size_t i = 0; i < widths.size(); ++i) (i % 2 == 0 ? bars : spaces) += widths[i] - '0';
    EXPECT_EQ(bars + spaces, 11);
    EXPECT_EQ(bars % 2, 0);
    EXPECT_EQ(spaces % 2, 1);
    EXPECT_TRUE(seen.insert(widths).second);
  }
}

struct EncodeRow {
  const char* name;
  std::string text;
  bool encodes;
  std::vector<int> symbols;  // between START B and the check symbol
};

TEST(Barcode128Test, EncodesTextsThroughTheirCodeSets) {
  const EncodeRow rows[] = {
      {"digits stay in set B", "12", true, {17, 18}},
      {"CODE C makes digit pairs",
       "\xC7"
       "1234",
       true,
       {99, 12, 34}},
      {"FNC1 in set C",
       "\xC7"
       "12\xCA"
       "34",
       true,
       {99, 12, 102, 34}},
      {"CODE B leaves set C",
       "\xC7"
       "12\xC8"
       "A",
       true,
       {99, 12, 100, 33}},
      {"CODE A reaches control characters", "\xC9\x01", true, {101, 65}},
      {"SHIFT keeps the set",
       "\xC6"
       "a",
       true,
       {98, 65}},
      {"control character in set B", "\x01", false, {}},
      {"byte 127", "\x7F", false, {}},
      {"byte 194", "\xC2", false, {}},
      {"byte 207", "\xCF", false, {}},
      {"byte 255", "\xFF", false, {}},
      {"set C pair with a letter",
       "\xC7"
       "1A",
       false,
       {}},
      {"set C pair with a blank",
       "\xC7"
       " 1",
       false,
       {}},
      {"set C lone last digit",
       "\xC7"
       "123",
       false,
       {}},
  };
  for (const EncodeRow& row : rows) {
    SCOPED_TRACE(row.name);
    CBarcode128 barcode;
    EXPECT_EQ(barcode.Encode(row.text), row.encodes);
    EXPECT_EQ(barcode.Text(), row.text);
    if (!row.encodes) {
      EXPECT_EQ(barcode.ModuleCount(), 0);
      continue;
    }
    const std::vector<int> symbols = Decode(barcode);
    ASSERT_EQ(symbols.size(), row.symbols.size() + 3);
    EXPECT_EQ(symbols.front(), 104);
    EXPECT_EQ(std::vector<int>(symbols.begin() + 1, symbols.end() - 2), row.symbols);
    EXPECT_EQ(symbols[symbols.size() - 2], Code128CheckSymbol(row.text));
    EXPECT_EQ(symbols.back(), 106);
    EXPECT_EQ(barcode.ModuleCount(), 11 * static_cast<int>(row.symbols.size() + 2) + 13);
  }
}

TEST(Barcode128Test, CheckSymbolWeighsEverySymbolByItsPlace) {
  // 104 + 17 x 1 + 18 x 2
  EXPECT_EQ(Code128CheckSymbol("12"), 157 % 103);
  // 104 + 99 x 1 + 12 x 2 + 102 x 3 + 34 x 4: FNC1 counts at its place.
  EXPECT_EQ(Code128CheckSymbol("\xC7"
                               "12\xCA"
                               "34"),
            (104 + 99 + 24 + 306 + 136) % 103);
  EXPECT_EQ(Code128CheckSymbol(""), 104 % 103);
}

TEST(Barcode128Test, TextTooLongForTheBufferFailsWithoutWritingPastIt) {
  // 369 data symbols fill 4094 of the 4096 modules; one more would not fit.
  CBarcode128 barcode;
  ASSERT_TRUE(barcode.Encode(std::string(369, 'A')));
  EXPECT_EQ(barcode.ModuleCount(), 4094);
  EXPECT_FALSE(barcode.Encode(std::string(370, 'A')));
  EXPECT_EQ(barcode.ModuleCount(), 0);
  EXPECT_FALSE(barcode.Encode(std::string(5000, '7')));
}

TEST(Barcode128Test, AFailedEncodingClearsTheEarlierModules) {
  CBarcode128 barcode;
  ASSERT_TRUE(barcode.Encode("AB"));
  EXPECT_FALSE(barcode.Encode("A\x80"));
  EXPECT_EQ(barcode.ModuleCount(), 0);
}

QImage Drawn(const std::string& text, const QRect& box, QSize size = QSize(600, 200)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(200, 100, 50));
  CBarcode128 barcode;
  static_cast<void>(barcode.Encode(text));
  QPainter painter(&image);
  barcode.Draw(painter, box);
  return image;
}

bool IsInk(QRgb pixel) { return qGray(pixel) < 128; }

// The horizontal extent of the ink between two rows, or an empty pair.
std::pair<int, int> InkColumns(const QImage& image, int top, int bottom) {
  int first = image.width();
  int last = -1;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!IsInk(image.pixel(x, y))) continue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  return {first, last};
}

TEST(Barcode128Test, BarsAreCrispAndTheCaptionSitsUnderThem) {
  const QRect box(0, 0, 600, 200);
  const QImage image = Drawn("TAV-0042", box);
  // The bar area (2 % to 70 % of the height) holds only pure black and white: no smoothing.
  std::set<QRgb> colours;
  for (int y = 10; y < 130; ++y) {
    for (int x = 0; x < 600; ++x) colours.insert(image.pixel(x, y));
  }
  EXPECT_EQ(colours, (std::set<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
  // Bars start at the 2 % margin and end before the right one.
  const auto [barLeft, barRight] = InkColumns(image, 60, 61);
  EXPECT_EQ(barLeft, 12);
  EXPECT_LE(barRight, 12 + 576);
  // The caption is in the band under the bars, and nowhere else below them is there a bar.
  const auto [captionLeft, captionRight] = InkColumns(image, 141, 200);
  EXPECT_GE(captionLeft, 12);
  EXPECT_GT(captionRight, 400);
}

TEST(Barcode128Test, ALoneCharacterIsCentredUnderTheBars) {
  const QImage image = Drawn("A", QRect(0, 0, 600, 200));
  const auto [left, right] = InkColumns(image, 141, 200);
  ASSERT_LT(left, right);
  EXPECT_NEAR((left + right) / 2.0, 300, 20);
}

TEST(Barcode128Test, AFailedEncodingDrawsOnlyTheCaption) {
  const QImage image = Drawn(
      "\xC7"
      "1",
      QRect(0, 0, 600, 200));
  EXPECT_EQ(InkColumns(image, 10, 130).second, -1);
  EXPECT_GE(InkColumns(image, 141, 200).second, 0);
  // The box itself is white.
  EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(Barcode128Test, EmptyTextDrawsNothing) {
  const QImage image = Drawn("", QRect(0, 0, 600, 200));
  EXPECT_EQ(image.pixel(300, 100), qRgb(200, 100, 50));
}

}  // namespace

}  // namespace velmora
