// Number parsing and formatting with the widths and overflow rules of the Windows C library,
// independent of the process locale (a comma locale changes nothing here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// strtoul with a 32-bit unsigned long: base 0 reads "0x" as hexadecimal and a leading 0 as
// octal; '-' negates modulo 2^32; a magnitude above 0xFFFFFFFF saturates to 0xFFFFFFFF.
// `end` (may be null) receives the first unread character, or the text when nothing was read.
uint32_t StrToUL32(const char* text, const char** end, int base);

// strtol with a 32-bit long: saturates to INT32_MIN or INT32_MAX.
int32_t StrToL32(const char* text, const char** end, int base);

// _strtoi64 and _strtoui64: saturating 64-bit forms.
int64_t StrToI64(const char* text, const char** end, int base);
uint64_t StrToUI64(const char* text, const char** end, int base);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int HexDigit(char c);

// atoi/atol: StrToL32 in base 10; 0 for a null text.
int32_t AToI32(const char* text);

// strtod in the "C" locale; 0 and end = text when nothing was read.
double StrToDouble(const char* text, const char** end);

// printf-style "%g"-like text of a double in the "C" locale, with the given precision.
std::string FormatDouble(double value, int precision = 6);

}  // namespace velmora
