/*
 * Holds a contiguous block of memory bytes and converts units of 1, 2, 4 or 8 bytes to and from
 * text as hexadecimal, signed, unsigned, floating or binary values. Prepare sizes the block for an
 * address range and fills it with the fill byte; the caller then copies real bytes in. FormatCell
 * and ParseCell apply the cache's unit size and byte order to the free functions, which go through
 * a 64-bit value in both directions. Addresses outside the block read as the fill byte, and writes
 * to them are dropped.
 */
#include "views/MemoryCache.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "platform/numbers.h"
#include "qzx/fieldcursor.h"

namespace velmora {

namespace {

// Widths by type (rows) and unit size 1, 2, 4, 8 (columns).
constexpr int kCellChars[5][4] = {
    {2, 4, 8, 16}, {4, 6, 11, 21}, {3, 5, 10, 20}, {15, 15, 15, 24}, {8, 16, 32, 64},
};

// Room above the cached length, so that growing by a few bytes does not reallocate.
constexpr uint32_t kCacheSlack = 16;
// This is 255 + 16: adding it and clearing the low 8 bits rounds up to a multiple of 256 that
// still leaves the slack. A length of 240 gives 511, so 256 bytes; 241 gives 512.
constexpr uint32_t kCacheGrowth = 271;

int UnitIndex(int unitSize) {
  switch (unitSize) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    default:
      return -1;
  }
}

// Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t UnitMask(int unitSize) { return unitSize >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * unitSize)) - 1; }

// Assembles the unit from its least significant byte upwards. The bytes 12 34 (hex) give 0x3412 in
// little order and 0x1234 in big order; StoreValue is the exact inverse.
uint64_t ReadValue(const uint8_t* unit, int unitSize, int byteOrder) {
  uint64_t value = 0;
  for (int i = 0; i < unitSize; ++i) {
    const int from = byteOrder == kByteOrderBig ? unitSize - 1 - i : i;
    value |= uint64_t{unit[from]} << (8 * i);
  }
  return value;
}

void StoreValue(uint64_t value, int unitSize, int byteOrder, uint8_t* unit) {
  for (int i = 0; i < unitSize; ++i) {
    const int to = byteOrder == kByteOrderBig ? unitSize - 1 - i : i;
    unit[to] = static_cast<uint8_t>(value >> (8 * i));
  }
}

int64_t SignExtend(uint64_t value, int unitSize) {
  switch (unitSize) {
    case 1:
      return static_cast<int8_t>(value);
    case 2:
      return static_cast<int16_t>(value);
    case 4:
      return static_cast<int32_t>(value);
    default:
      return static_cast<int64_t>(value);
  }
}

// Copies text right-aligned in width into buffer: its length, or -1 when it does not fit.
int Emit(const std::string& text, int width, char* buffer, int size) {
  const int length = std::max(width, static_cast<int>(text.size()));
  if (length > size - 1) return -1;
  const int pad = length - static_cast<int>(text.size());
  std::memset(buffer, ' ', static_cast<size_t>(pad));
  std::memcpy(buffer + pad, text.data(), text.size());
  buffer[length] = '\0';
  return length;
}

// printf's "%.*f" and "%.*e", independent of the locale.
std::string RealText(double value, std::chars_format format, int precision) {
  // Large enough for the longest fixed text: 309 digits of the largest double, a sign, a point and
  // 17 decimals.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof(text), value, format, precision);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

// A fixed text that prints only zeros says nothing about a value that is not zero.
bool HasSignificantDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '.' && c != '0'; });
}

double FloatValue(uint64_t value, int unitSize) {
  if (unitSize == 4) {
    float single = 0;
    const auto bits = static_cast<uint32_t>(value);
    std::memcpy(&single, &bits, sizeof(single));
    return single;
  }
  if (unitSize == 8) {
    double real = 0;
    std::memcpy(&real, &value, sizeof(real));
    return real;
  }
  // Units of 1 and 2 bytes have no floating format here, so their integer value is shown: the byte
  // 0xFF prints as 255.000000.
  return static_cast<double>(value);
}

std::string FloatText(double value, int unitSize, int width) {
  const bool wide = unitSize == 8;
  if (value == 0.0) return RealText(value, std::chars_format::fixed, wide ? 17 : 8);
  std::string text = RealText(value, std::chars_format::fixed, wide ? 15 : 6);
  // Fixed notation is kept if it fits the cell and shows more than zeros. For a 4-byte unit 1.5
  // gives "1.500000", while 1e-9 would give "0.000000" and is printed as "1.000000e-09" instead.
  if (static_cast<int>(text.size()) <= width && HasSignificantDigit(text)) return text;
  return RealText(value, std::chars_format::scientific, wide ? 16 : 6);
}

std::string BitsText(uint64_t value, int unitSize) {
  std::string text;
  for (int bit = 8 * unitSize - 1; bit >= 0; --bit) text += ((value >> bit) & 1) != 0 ? '1' : '0';
  return text;
}

// A double truncated toward zero into a 32-bit integer as the Windows C conversion does:
// what lies outside the 32-bit range (and NaN) gives 0x80000000.
uint64_t TruncatedInt32(double value) {
  // The range test is negated so that NaN, which fails both comparisons, also ends up here;
  // casting it would be undefined. The lower bound is one below the minimum because -2147483648.9
  // still truncates into range.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

uint64_t SingleBits(double value) {
  // Beyond the single's range the conversion gives an infinity.
  float single = 0;
  // Casting a finite double beyond the range of a float is undefined, so the infinity is chosen
  // explicitly.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    single = value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  } else {
    single = static_cast<float>(value);
  }
  uint32_t bits = 0;
  std::memcpy(&bits, &single, sizeof(bits));
  return bits;
}

uint64_t BinaryValue(const char* text, int unitSize) {
  if (unitSize != 8) return static_cast<uint32_t>(BitTextToInt(text));
  // The first 32 characters are the high half; a shorter text leaves the low half 0.
  const size_t length = std::strlen(text);
  const std::string high(text, std::min<size_t>(length, 32));
  const uint64_t low = length > 32 ? static_cast<uint32_t>(BitTextToInt(text + 32)) : 0;
  return (uint64_t{static_cast<uint32_t>(BitTextToInt(high.c_str()))} << 32) | low;
}

uint64_t ParsedValue(int unitSize, int type, const char* text) {
  const bool wide = unitSize == 8;
  switch (type) {
    case kDisplayHex:
      return wide ? StrToUI64(text, nullptr, 16) : StrToUL32(text, nullptr, 16);
    case kDisplaySigned:
    case kDisplayUnsigned:
      return wide ? StrToUI64(text, nullptr, 10) : StrToUL32(text, nullptr, 10);
    case kDisplayFloat: {
      const double value = StrToDouble(text, nullptr);
      if (unitSize == 4) return SingleBits(value);
      if (wide) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
      }
      return TruncatedInt32(value);
    }
    default:
      return BinaryValue(text, unitSize);
  }
}

}  // namespace

int CellChars(int type, int unitSize) {
  const int unit = UnitIndex(unitSize);
  // The type is itself the row index of the width table, so this check also guards the table
  // access. A result of 0 tells callers that the combination is not supported.
  if (type < kDisplayHex || type > kDisplayBinary || unit < 0) return 0;
  return kCellChars[type][unit];
}

// Returns the text length, 0 for an unsupported type or unit size, or -1 for missing arguments or
// a text that does not fit. The size includes the terminator, so a caller passes at least the cell
// width plus 1.
int FormatCellValue(int unitSize, int byteOrder, const uint8_t* unit, int type, char* buffer, int size) {
  if (buffer == nullptr || size < 1 || unit == nullptr) return -1;
  buffer[0] = '\0';
  const int width = CellChars(type, unitSize);
  if (width == 0) return 0;
  const uint64_t value = ReadValue(unit, unitSize, byteOrder);
  char text[32];
  switch (type) {
    case kDisplayHex:
      std::snprintf(text, sizeof(text), "%0*" PRIX64, width, value);
      return Emit(text, width, buffer, size);
    case kDisplaySigned:
      std::snprintf(text, sizeof(text), "%+" PRId64, SignExtend(value, unitSize));
      return Emit(text, width, buffer, size);
    case kDisplayUnsigned:
      std::snprintf(text, sizeof(text), "%" PRIu64, value);
      return Emit(text, width, buffer, size);
    case kDisplayFloat:
      return Emit(FloatText(FloatValue(value, unitSize), unitSize, width), width, buffer, size);
    default:
      return Emit(BitsText(value, unitSize), width, buffer, size);
  }
}

void ParseCellValue(int unitSize, int byteOrder, int type, const char* text, uint8_t* unit) {
  if (unit == nullptr || UnitIndex(unitSize) < 0 || type < kDisplayHex || type > kDisplayBinary) return;
  // The mask drops what the unit cannot hold: 300 (0x12C) parsed for one byte is stored as 0x2C,
  // which is 44.
  const uint64_t value = ParsedValue(unitSize, type, text != nullptr ? text : "") & UnitMask(unitSize);
  StoreValue(value, unitSize, byteOrder, unit);
}

bool CMemoryCache::Prepare(uint64_t first, uint64_t last) {
  // The limit keeps length plus growth within 32 bits. It also turns away the full 64-bit range,
  // whose length would wrap to 0.
  if (last < first || last - first >= std::numeric_limits<uint32_t>::max() - kCacheGrowth) {
    Clear();
    return false;
  }
  const auto length = static_cast<uint32_t>(last - first + 1);
  if (m_nCapacity < length + kCacheSlack) {
    const uint32_t capacity = (length + kCacheGrowth) & ~uint32_t{255};
    m_data.reset(new (std::nothrow) uint8_t[capacity]);
    m_nCapacity = m_data != nullptr ? capacity : 0;
    if (m_data == nullptr) {
      Clear();
      return false;
    }
  }
  m_first = first;
  m_last = last;
  m_nLength = length;
  // Bytes the caller does not fill afterwards show the fill byte, not leftovers of an earlier
  // range.
  std::memset(m_data.get(), m_nFill, length);
  return true;
}

void CMemoryCache::Clear() {
  m_data.reset();
  m_nCapacity = 0;
  m_nLength = 0;
  m_first = 0;
  m_last = 0;
}

uint8_t CMemoryCache::ByteAt(uint64_t address) const {
  return HasData(address) ? m_data[address - m_first] : m_nFill;
}

// The result is 0 if the first byte is not cached, even though the output is still filled with the
// fill byte. Bytes past the end of the block are replaced one by one, so a unit cut off by the end
// keeps its cached part.
int CMemoryCache::ReadUnit(uint64_t address, uint8_t* out) const {
  if (out == nullptr) return m_nUnitSize;
  const bool cached = HasData(address);
  for (int i = 0; i < m_nUnitSize; ++i)
    out[i] = cached ? ByteAt(address + static_cast<uint64_t>(i)) : m_nFill;
  return cached ? m_nUnitSize : 0;
}

void CMemoryCache::WriteUnit(uint64_t address, const uint8_t* data) {
  if (data == nullptr) return;
  for (int i = 0; i < m_nUnitSize; ++i) {
    const uint64_t at = address + static_cast<uint64_t>(i);
    // Tested for each byte, so a unit that straddles the end is written in part.
    if (HasData(at)) m_data[at - m_first] = data[i];
  }
}

void CMemoryCache::FormatCell(uint64_t address, int type, std::string& text) const {
  text.clear();
  const int width = CellChars(type, m_nUnitSize);
  if (width == 0) return;
  uint8_t unit[8];
  ReadUnit(address, unit);
  char buffer[72];
  const int length = FormatCellValue(m_nUnitSize, m_nByteOrder, unit, type, buffer, width + 1);
  if (length > 0) text.assign(buffer, static_cast<size_t>(std::min(width, length)));
}

void CMemoryCache::ParseCell(uint8_t* unit, int type, const char* text) const {
  ParseCellValue(m_nUnitSize, m_nByteOrder, type, text, unit);
}

}  // namespace velmora
