// Byte sequences, hex text, tokens and operator-facing number formatting. Texts are 8-bit
// texts in the system code page.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Appends count bytes; a count of 0 empties the sequence instead.
void AppendBytes(std::vector<uint8_t>& sequence, const uint8_t* bytes, size_t count);

// 1 and the byte for two hex digits (either case); 0 and byte 0 for anything else.
[[nodiscard]] int HexPairToByte(char high, char low, uint8_t* byte);
// Replaces the text with the 2 * count upper-case hex digits of the bytes.
void BytesToHex(const uint8_t* bytes, size_t count, std::string& text);
std::string BytesToHexString(const uint8_t* bytes, size_t count);
// Reads hex pairs (length -1: up to the terminator) into a sequence sized length / 2. The
// byte count, or -1 for an odd length (sequence untouched) or a bad digit (the bytes before
// it are kept).
[[nodiscard]] int HexToBytes(const char* text, int length, std::vector<uint8_t>& sequence);

// The token before the separator, leading blanks and tabs skipped (trailing ones kept). Returns
// the rest after the separator (the terminator when there was none), or null for a null or
// empty text; the token is emptied first.
const char* NextToken(const char* text, char separator, std::string& token);
// Appends every token of NextToken: empty ones between two separators too, none after a
// final separator.
void SplitString(const char* text, char separator, std::vector<std::string>& list);

// Reads up to 8 comma-separated items (leading blanks skipped) with ParseBool ("TRUE"/"YES"
// 1, "FALSE" 0, "0x" hexadecimal or decimal): the number of items. An empty item counts as 0;
// a comma at the end adds no item.
int ParseIntList(const char* text, int32_t (&values)[8]);

// printf-style formatting into a new text (the foundation's FormatString). The format must be
// the program's own literal.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

struct VERSION_TEXT {
  int type = 0;
  std::string text;
};

// Type 1: "%02X.%02X.%02X.%02X", most significant byte first; type 3: the three lower bytes
// as two-digit BCD numbers "%d.%d.%d"; any other type: the empty text.
void VersionText(VERSION_TEXT& out, uint32_t version, int type);

// An HTML colour "#RRGGBB" as a colour value 0x00BBGGRR. Spaces, tabs and '#' in front are
// skipped; a character that is no hex digit, and one past the end, counts as 0 (so "123" is
// red 0x12, green 0x30). A null text gives 0.
uint32_t ParseHtmlColor(const char* text);

// Puts "," before every group of three characters counted from the right, while characters
// remain before the group.
std::string& InsertThousandsSeparators(std::string& text);

}  // namespace velmora
