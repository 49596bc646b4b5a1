/*
 * Tests the conversion between the bytes of a memory unit and the text of a grid cell, and the
 * byte cache that the cells are read from. Small helpers wrap FormatCellValue and ParseCellValue,
 * so the tables state just bytes and texts, and a round trip joins both directions. In the cache
 * tests Prepare comes first: it sets the address range and the storage, and after that bytes can
 * be copied in and read or written by unit.
 */
#include "views/MemoryCache.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace velmora {

namespace {

constexpr int kNative = kByteOrderNative;
constexpr int kBig = kByteOrderBig;
constexpr int kLittle = kByteOrderLittle;

// The buffer size passed on is the cell's width plus the terminating zero, so a text wider than
// its column comes back as "<too long>" and fails the comparison. The 80 characters hold the
// widest cell, the 64 binary digits of an 8-byte unit.
std::string Format(int unit, int order, const std::vector<uint8_t>& bytes, int type) {
  char buffer[80];
  const int length = FormatCellValue(unit, order, bytes.data(), type, buffer, CellChars(type, unit) + 1);
  return length < 0 ? "<too long>" : std::string(buffer, static_cast<size_t>(length));
}

// The unit is filled with 0xAA beforehand, so bytes that the parser does not touch can be told
// from bytes it sets to zero.
std::vector<uint8_t> Parse(int unit, int order, int type, const char* text, uint8_t start = 0xAA) {
  std::vector<uint8_t> bytes(static_cast<size_t>(unit), start);
  ParseCellValue(unit, order, type, text, bytes.data());
  return bytes;
}

// For a blank text find_first_not_of returns npos; min turns that into the size, so substr gives
// an empty string instead of throwing.
std::string Trimmed(const std::string& text) {
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The bytes come in the machine's own order, which fits kNative; a big-endian case has to reverse
// them.
template <class T>
std::vector<uint8_t> BytesOf(T value) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

TEST(CellFormats, WidthsByTypeAndUnit) {
  // One row per type, one column per unit of 1, 2, 4 and 8 bytes. The first row has two characters
  // a byte and the last has eight. The second is the third plus one for the sign: 65535 takes 5
  // characters, -32768 takes 6.
  const int expected[5][4] = {
      {2, 4, 8, 16}, {4, 6, 11, 21}, {3, 5, 10, 20}, {15, 15, 15, 24}, {8, 16, 32, 64}};
  const int units[] = {1, 2, 4, 8};
  for (int type = 0; type < 5; ++type) {
    for (int u = 0; u < 4; ++u)
      EXPECT_EQ(CellChars(type, units[u]), expected[type][u]) << type << "/" << units[u];
  }
  EXPECT_EQ(CellChars(5, 1), 0);
  EXPECT_EQ(CellChars(0, 3), 0);
}

struct FORMAT_ROW {
  const char* name;
  int unit;
  int order;
  std::vector<uint8_t> bytes;
  int type;
  const char* text;
};

TEST(CellFormats, FormatsEveryTypeUnitAndByteOrder) {
  // Texts are padded on the left to the width of the cell. Native rows expect little-endian
  // results, so {0x12, 0x34} shows as 3412. As floating point, units of one and two bytes are
  // shown as unsigned integers (0xFFFE gives 65534.000000), while four and eight bytes are read as
  // float and double. A floating-point zero gets more decimals than other values, eight instead of
  // six in a float, and keeps its minus sign.
  const FORMAT_ROW rows[] = {
      {"Unit2BigEndianHex", 2, kBig, {0x12, 0x34}, kDisplayHex, "1234"},
      {"Unit2NativeHex", 2, kNative, {0x12, 0x34}, kDisplayHex, "3412"},
      {"Unit2LittleHex", 2, kLittle, {0x12, 0x34}, kDisplayHex, "3412"},
      {"Unit8BigEndianHexInMemoryOrder", 8, kBig, {1, 2, 3, 4, 5, 6, 7, 8}, kDisplayHex, "0102030405060708"},
      {"Unit8LittleHex", 8, kLittle, {1, 2, 3, 4, 5, 6, 7, 8}, kDisplayHex, "0807060504030201"},
      {"Unit4HexPadded", 4, kBig, {0, 0, 0x0A, 0xBC}, kDisplayHex, "00000ABC"},
      {"ByteFFSigned", 1, kBig, {0xFF}, kDisplaySigned, "  -1"},
      {"ByteFFUnsigned", 1, kBig, {0xFF}, kDisplayUnsigned, "255"},
      {"ByteFFHex", 1, kBig, {0xFF}, kDisplayHex, "FF"},
      {"ByteFFBinary", 1, kBig, {0xFF}, kDisplayBinary, "11111111"},
      {"ByteFFFloat", 1, kBig, {0xFF}, kDisplayFloat, "     255.000000"},
      {"ByteZeroFloatEightDecimals", 1, kBig, {0x00}, kDisplayFloat, "     0.00000000"},
      {"Unit2FloatIsUnsigned", 2, kBig, {0xFF, 0xFE}, kDisplayFloat, "   65534.000000"},
      {"Unit4SignedZeroHasPlus", 4, kBig, {0, 0, 0, 0}, kDisplaySigned, "         +0"},
      {"Unit2Signed8000", 2, kBig, {0x80, 0x00}, kDisplaySigned, "-32768"},
      {"Unit2SignedPositive", 2, kNative, {0x39, 0x30}, kDisplaySigned, "+12345"},
      {"Unit8SignedZero", 8, kBig, std::vector<uint8_t>(8, 0), kDisplaySigned, "                   +0"},
      {"Unit8SignedMinusOne", 8, kBig, std::vector<uint8_t>(8, 0xFF), kDisplaySigned,
       "                   -1"},
      {"Unit8UnsignedMax", 8, kBig, std::vector<uint8_t>(8, 0xFF), kDisplayUnsigned, "18446744073709551615"},
      {"Unit4UnsignedPadded", 4, kBig, {0, 0, 1, 0}, kDisplayUnsigned, "       256"},
      {"Unit2BinaryBigEndian", 2, kBig, {0x12, 0x34}, kDisplayBinary, "0001001000110100"},
      {"Unit8BinaryHighHalfFirst",
       8,
       kNative,
       {1, 0, 0, 0, 0x80, 0, 0, 0},
       kDisplayBinary,
       "0000000000000000000000001000000000000000000000000000000000000001"},
      {"Unit4FloatFixed", 4, kNative, BytesOf(1.5f), kDisplayFloat, "       1.500000"},
      {"Unit4FloatBigEndian", 4, kBig, {0x3F, 0xC0, 0, 0}, kDisplayFloat, "       1.500000"},
      {"Unit4NegativeZero", 4, kNative, BytesOf(-0.0f), kDisplayFloat, "    -0.00000000"},
      {"Unit8DoubleZero", 8, kNative, BytesOf(0.0), kDisplayFloat, "     0.00000000000000000"},
      {"Unit8DoubleFixed", 8, kNative, BytesOf(-2.25), kDisplayFloat, "      -2.250000000000000"},
      {"UnknownTypeIsEmpty", 1, kBig, {0x41}, 7, ""},
  };
  for (const FORMAT_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Format(row.unit, row.order, row.bytes, row.type), row.text);
  }
}

struct EXPONENT_ROW {
  const char* name;
  int unit;
  std::vector<uint8_t> bytes;
  const char* mantissa;  // the text up to the exponent's sign
  double value;
};

// The exponent's digit count is the C library's; only the mantissa and the value are fixed.
TEST(CellFormats, FloatsTooSmallOrTooLongForTheFixedFormUseTheExponentForm) {
  // With six decimals 1e-10f would show nothing but zeros. 3e38f has 39 digits before the point,
  // far over its 15 characters. 1e10 with 15 decimals takes 11 + 1 + 15 = 27 characters, over the
  // 24 of a double.
  const EXPONENT_ROW rows[] = {
      {"SingleThatPrintsOnlyZeros", 4, BytesOf(1e-10f), "1.000000e-", 1e-10f},
      {"SingleLongerThan15", 4, BytesOf(3e38f), "3.000000e+", 3e38f},
      {"DoubleLongerThan24", 8, BytesOf(1e10), "1.0000000000000000e+", 1e10},
  };
  for (const EXPONENT_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = Format(row.unit, kNative, row.bytes, kDisplayFloat);
    EXPECT_EQ(static_cast<int>(text.size()), CellChars(kDisplayFloat, row.unit));
    const std::string shown = Trimmed(text);
    EXPECT_EQ(shown.substr(0, std::strlen(row.mantissa)), row.mantissa);
    if (row.unit == 4) {
      // The text carries seven significant digits, so the comparison is made in float and not in
      // double.
      EXPECT_FLOAT_EQ(static_cast<float>(std::stod(shown)), static_cast<float>(row.value));
    } else {
      EXPECT_DOUBLE_EQ(std::stod(shown), row.value);
    }
  }
}

TEST(CellFormats, TextThatDoesNotFitTheBufferIsRefused) {
  char buffer[8];
  const uint8_t bytes[2] = {0x12, 0x34};
  // Four hex digits need a fifth character for the terminating zero. The returned length does not
  // count it.
  EXPECT_EQ(FormatCellValue(2, kBig, bytes, kDisplayHex, buffer, 4), -1);
  EXPECT_EQ(FormatCellValue(2, kBig, bytes, kDisplayHex, buffer, 5), 4);
}

struct PARSE_ROW {
  const char* name;
  int unit;
  int order;
  int type;
  const char* text;
  std::vector<uint8_t> bytes;
};

// Integers are cut to the unit: 300 is 0x12C, of which one byte keeps 0x2C. Hex texts saturate at
// 32 bits first for the smaller units, so 123456789 becomes FFFFFFFF and then FFFF in two bytes,
// while 12345 fits and is just cut to 2345. In binary texts the last character is bit 0, except
// for 8-byte units: there the first 32 characters are the high half, so a short "101" ends up in
// the high half alone.
TEST(CellFormats, ParsesEditedTextsIntoTheUnit) {
  // A floating-point text for a unit of one or two bytes is truncated to an integer and then cut:
  // 70000 is 0x11170 and leaves 0x1170, -1.5 becomes -1 and leaves 0xFF. 1e300 fits no integer and
  // stores 0 in a byte, but is infinity (0x7F800000) in a float.
  const PARSE_ROW rows[] = {
      {"MinusOneIntoTwoBytesWraps", 2, kBig, kDisplaySigned, "-1", {0xFF, 0xFF}},
      {"MinusOneUnsignedWrapsToo", 2, kBig, kDisplayUnsigned, "-1", {0xFF, 0xFF}},
      {"DecimalCutToTheUnit", 1, kBig, kDisplayUnsigned, "300", {0x2C}},
      {"DecimalBigEndianStore", 2, kBig, kDisplayUnsigned, "4660", {0x12, 0x34}},
      {"DecimalNativeStore", 2, kNative, kDisplayUnsigned, "4660", {0x34, 0x12}},
      {"HexSaturatesAt32Bits", 4, kBig, kDisplayHex, "123456789", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"HexSaturatedThenCut", 2, kBig, kDisplayHex, "123456789", {0xFF, 0xFF}},
      {"HexCutToTheUnit", 2, kBig, kDisplayHex, "12345", {0x23, 0x45}},
      {"HexWithPrefix", 1, kBig, kDisplayHex, "0x7f", {0x7F}},
      {"HexEmptyStoresZero", 2, kBig, kDisplayHex, "", {0, 0}},
      {"Hex64BitsSaturate", 8, kBig, kDisplayHex, "1FFFFFFFFFFFFFFFF", std::vector<uint8_t>(8, 0xFF)},
      {"Hex64Bits", 8, kBig, kDisplayHex, "0102030405060708", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Decimal64BitsNegative",
       8,
       kBig,
       kDisplaySigned,
       "-2",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"BinaryLastCharacterIsBitZero", 2, kBig, kDisplayBinary, "100000001", {0x01, 0x01}},
      {"BinaryPast32CharactersWrapsItsBits",
       4,
       kBig,
       kDisplayBinary,
       "100000000000000000000000000000000",
       {0, 0, 0, 1}},
      {"Binary64FirstThirtyTwoAreTheHighHalf",
       8,
       kBig,
       kDisplayBinary,
       "0000000000000000000000000000001100000101",
       {0, 0, 0, 3, 0, 0, 0, 5}},
      {"Binary64ShortTextIsTheHighHalf", 8, kBig, kDisplayBinary, "101", {0, 0, 0, 5, 0, 0, 0, 0}},
      {"FloatIntoByteTruncates", 1, kBig, kDisplayFloat, "255.9", {0xFF}},
      {"FloatNegativeIntoByteKeepsTheLowByte", 1, kBig, kDisplayFloat, "-1.5", {0xFF}},
      {"FloatIntoTwoBytesKeepsLow16Bits", 2, kBig, kDisplayFloat, "70000", {0x11, 0x70}},
      {"FloatOutside32BitsIntoByte", 1, kBig, kDisplayFloat, "1e300", {0x00}},
      {"FloatIntoSingle", 4, kBig, kDisplayFloat, "1.5", {0x3F, 0xC0, 0, 0}},
      {"FloatIntoSingleNative", 4, kNative, kDisplayFloat, "1.5", {0, 0, 0xC0, 0x3F}},
      {"FloatBeyondSingleIsInfinite", 4, kBig, kDisplayFloat, "1e300", {0x7F, 0x80, 0, 0}},
      {"FloatIntoDouble", 8, kBig, kDisplayFloat, "2.5", {0x40, 0x04, 0, 0, 0, 0, 0, 0}},
      {"UnknownTypeParsesToNothing", 2, kBig, 9, "1234", {0xAA, 0xAA}},
  };
  for (const PARSE_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Parse(row.unit, row.order, row.type, row.text), row.bytes);
  }
}

// What the grid shows, typed back into the editor, gives the same bytes.
TEST(CellFormats, FormattedTextsParseBackToTheirBytes) {
  // Each sample is cut to its first one, two, four or eight bytes, so the leading 0x80 tests the
  // most negative numbers, such as -32768 for two big-endian bytes.
  const std::vector<std::vector<uint8_t>> samples = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
      {0x7F, 0x01, 0xC3, 0x3C, 0x00, 0xFF, 0x10, 0x20},
  };
  for (int type : {kDisplayHex, kDisplaySigned, kDisplayUnsigned, kDisplayBinary}) {
    for (int unit : {1, 2, 4, 8}) {
      for (int order : {kNative, kBig, kLittle}) {
        for (const std::vector<uint8_t>& sample : samples) {
          const std::vector<uint8_t> unitBytes(sample.begin(), sample.begin() + unit);
          // Only the padding blanks go. Leading zeros must stay, since an 8-byte binary text is
          // split after its first 32 characters.
          const std::string text = Trimmed(Format(unit, order, unitBytes, type));
          EXPECT_EQ(Parse(unit, order, type, text.c_str()), unitBytes)
              << "type " << type << " unit " << unit << " order " << order << " text " << text;
        }
      }
    }
  }
  // Floating point round-trips what its six or fifteen decimals can hold.
  for (int order : {kNative, kBig}) {
    for (const std::vector<uint8_t>& unitBytes :
         {std::vector<uint8_t>{0x7B}, std::vector<uint8_t>{0x01, 0x02}, BytesOf(-2.75f), BytesOf(1e-10f),
          BytesOf(0.1), BytesOf(-1e200)}) {
      // The samples are in native order; reversed, they stand for the same value in the big-endian
      // pass.
      std::vector<uint8_t> stored = unitBytes;
      if (order == kBig) std::reverse(stored.begin(), stored.end());
      const int unit = static_cast<int>(stored.size());
      const std::string text = Trimmed(Format(unit, order, stored, kDisplayFloat));
      EXPECT_EQ(Parse(unit, order, kDisplayFloat, text.c_str()), stored) << text;
    }
  }
}

TEST(CellFormats, FloatsAreFormattedAndParsedWithAPointUnderACommaLocale) {
  // Copied into a string, because the next setlocale call may change the text the returned pointer
  // refers to.
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma locale installed";
  const std::string text = Format(4, kNative, BytesOf(1.5f), kDisplayFloat);
  const std::vector<uint8_t> parsed = Parse(8, kNative, kDisplayFloat, "2.5");
  // The locale belongs to the whole process, so both results are taken first and it is put back
  // before anything else runs.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "       1.500000");
  EXPECT_EQ(parsed, BytesOf(2.5));
}

// Both ends of a range are inclusive, so 0 to 239 is 240 bytes. That still fits one block of 256,
// while 241 bytes already take a second: 16 bytes stay free above the length.
TEST(MemoryCacheTest, GrowsByWholeBlocksWithRoomAboveTheLength) {
  CMemoryCache cache;
  ASSERT_TRUE(cache.Prepare(0x1000, 0x1000 + 99));
  EXPECT_EQ(cache.Capacity(), 256u);
  ASSERT_TRUE(cache.Prepare(0, 239));
  EXPECT_EQ(cache.Capacity(), 256u);
  ASSERT_TRUE(cache.Prepare(0, 240));
  EXPECT_EQ(cache.Capacity(), 512u);
  EXPECT_EQ(cache.Length(), 241u);
  EXPECT_TRUE(cache.Covers(0, 240));
  EXPECT_FALSE(cache.HasData(241));
}

TEST(MemoryCacheTest, ARangeThatCannotBeHeldEmptiesTheCache) {
  CMemoryCache cache;
  ASSERT_TRUE(cache.Prepare(0, 15));
  // A failed Prepare does not keep the 16 bytes from before; length and capacity go to 0, so no
  // stale data can be read.
  EXPECT_FALSE(cache.Prepare(0, uint64_t{1} << 40));
  EXPECT_EQ(cache.Length(), 0u);
  EXPECT_EQ(cache.Capacity(), 0u);
  EXPECT_FALSE(cache.HasData(0));
  EXPECT_FALSE(cache.Prepare(10, 5));
}

TEST(MemoryCacheTest, UnitsOutsideTheCachedBytesAreFillBytes) {
  CMemoryCache cache;
  cache.SetFillByte(0xFF);
  cache.SetUnitSize(2);
  cache.SetByteOrder(kBig);
  // Three bytes with a unit of two: the unit at 0x12 has its first byte in the cache and its
  // second outside.
  ASSERT_TRUE(cache.Prepare(0x10, 0x12));
  const uint8_t data[3] = {0x12, 0x34, 0x56};
  std::memcpy(cache.Data(), data, 3);

  uint8_t unit[2];
  EXPECT_EQ(cache.ReadUnit(0x10, unit), 2);
  EXPECT_EQ(unit[0], 0x12);
  EXPECT_EQ(unit[1], 0x34);
  // A unit over the end of the cache: its missing byte is a fill byte.
  EXPECT_EQ(cache.ReadUnit(0x12, unit), 2);
  EXPECT_EQ(unit[1], 0xFF);
  // The result 0 says that the unit is not cached, yet the target is still filled with fill bytes.
  EXPECT_EQ(cache.ReadUnit(0x20, unit), 0);
  EXPECT_EQ(unit[0], 0xFF);
  // Without a target the call just answers whether the unit is there.
  EXPECT_EQ(cache.ReadUnit(0x10, nullptr), 2);

  std::string text;
  cache.FormatCell(0x10, kDisplayHex, text);
  EXPECT_EQ(text, "1234");
  // Unlike ReadUnit, the text gives no sign that the unit is missing: it shows the fill bytes like
  // real data.
  cache.FormatCell(0x40, kDisplayHex, text);
  EXPECT_EQ(text, "FFFF");
  cache.FormatCell(0x10, 8, text);
  EXPECT_EQ(text, "");

  const uint8_t written[2] = {0xAB, 0xCD};
  // The cache ends at 0x12, so 0xAB is stored and 0xCD is dropped. Writing never extends the
  // range, as the unit at 0x30 shows as well.
  cache.WriteUnit(0x12, written);
  EXPECT_EQ(cache.ByteAt(0x12), 0xAB);
  EXPECT_EQ(cache.ByteAt(0x13), 0xFF);
  cache.WriteUnit(0x30, written);
  EXPECT_EQ(cache.ByteAt(0x30), 0xFF);
}

}  // namespace

}  // namespace velmora
