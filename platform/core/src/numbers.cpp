/*
 * Turns text into integers and doubles, and doubles into text, with the same result in every
 * program locale. The four StrTo integer functions share one path: ReadMagnitude takes sign,
 * prefix and digits against a limit its caller picks, then the caller applies the sign and clamps
 * to its own type. Doubles go through the C library under a fixed "C" locale, so the decimal
 * separator is a dot.
 */
#include "platform/numbers.h"

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// 99 is above the largest base, 36, so one comparison with the base ends a digit loop on
// punctuation and on the terminating zero alike.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

struct Magnitude {
  uint64_t value = 0;
  bool negative = false;
  bool overflow = false;  // beyond `limit`
  bool any = false;       // at least one digit read
  const char* end = nullptr;
};

// Reads sign, prefix and digits; stops accumulating once the magnitude passes `limit`.
Magnitude ReadMagnitude(const char* text, int base, uint64_t limit) {
  // With null text or a base outside 0 and 2 to 36, `any` stays false and `end` stays at the
  // start; callers then return 0.
  Magnitude m;
  m.end = text;
  if (text == nullptr || base < 0 || base == 1 || base > 36) return m;
  const char* p = text;
  while (IsSpace(*p)) ++p;
  if (*p == '+' || *p == '-') m.negative = (*p++ == '-');
  // The prefix counts only with a hexadecimal digit behind it. "0xg" therefore reads as a plain 0
  // and `end` points at the 'x'.
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
  if ((base == 0 || base == 16) && hexPrefix) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == '0') ? 8 : 10;
  }
  for (; DigitValue(*p) < base; ++p) {
    m.any = true;
    const auto digit = static_cast<uint64_t>(DigitValue(*p));
    // Digits after an overflow are still stepped over, so `end` lands behind the whole number.
    if (m.overflow) continue;
    // Tests before multiplying, so the 64-bit value itself cannot wrap. With limit 4294967295,
    // base 10 and value 429496729, a digit 5 fits (4294967290 / 10 = 429496729), while a digit 6
    // gives 429496728 and overflows.
    if (m.value > (limit - digit) / static_cast<uint64_t>(base)) {
      m.overflow = true;
    } else {
      m.value = m.value * static_cast<uint64_t>(base) + digit;
    }
  }
  // Without digits `end` stays at the very start, before any blanks or sign already skipped.
  if (m.any) m.end = p;
  return m;
}

void SetEnd(const char** end, const char* at) {
  if (end != nullptr) *end = at;
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

// A minus sign wraps modulo 2^32, so "-1" gives 0xFFFFFFFF; a magnitude beyond 32 bits gives the
// maximum with either sign.
uint32_t StrToUL32(const char* text, const char** end, int base) {
  const Magnitude m = ReadMagnitude(text, base, 0xFFFFFFFFu);
  SetEnd(end, m.end);
  if (!m.any) return 0;
  if (m.overflow) return 0xFFFFFFFFu;
  const auto value = static_cast<uint32_t>(m.value);
  return m.negative ? static_cast<uint32_t>(0u - value) : value;
}

int32_t StrToL32(const char* text, const char** end, int base) {
  // The limit is one above the largest positive value, because -2147483648 is valid while
  // 2147483648 must clamp to 2147483647.
  const Magnitude m = ReadMagnitude(text, base, 0x80000000u);
  SetEnd(end, m.end);
  if (!m.any) return 0;
  if (m.negative) {
    // The smallest value is returned directly, since its magnitude does not fit int32_t and could
    // not be negated there.
    return (m.overflow || m.value == 0x80000000u) ? std::numeric_limits<int32_t>::min()
                                                  : -static_cast<int32_t>(m.value);
  }
  return (m.overflow || m.value > 0x7FFFFFFFu) ? std::numeric_limits<int32_t>::max()
                                               : static_cast<int32_t>(m.value);
}

int64_t StrToI64(const char* text, const char** end, int base) {
  const uint64_t minMagnitude = uint64_t{1} << 63;
  const Magnitude m = ReadMagnitude(text, base, minMagnitude);
  SetEnd(end, m.end);
  if (!m.any) return 0;
  if (m.negative) {
    if (m.overflow || m.value == minMagnitude) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(m.value);
  }
  if (m.overflow || m.value >= minMagnitude) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(m.value);
}

uint64_t StrToUI64(const char* text, const char** end, int base) {
  const Magnitude m = ReadMagnitude(text, base, std::numeric_limits<uint64_t>::max());
  SetEnd(end, m.end);
  if (!m.any) return 0;
  if (m.overflow) return std::numeric_limits<uint64_t>::max();
  return m.negative ? 0 - m.value : m.value;
}

int HexDigit(char c) {
  const int value = DigitValue(c);
  return value < 16 ? value : -1;
}

int32_t AToI32(const char* text) { return StrToL32(text, nullptr, 10); }

double StrToDouble(const char* text, const char** end) {
  if (text == nullptr) {
    SetEnd(end, text);
    return 0.0;
  }
  char* stop = nullptr;
  const double value = strtod_l(text, &stop, CLocale());
  SetEnd(end, stop);
  return value;
}

std::string FormatDouble(double value, int precision) {
  // snprintf takes no locale argument, so the calling thread's locale is switched and then put
  // back; other threads keep theirs.
  const locale_t previous = uselocale(CLocale());
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  uselocale(previous);
  return buffer;
}

}  // namespace velmora
