/*
 * Converts between text and bytes, numbers, versions and colours. NextToken is the shared scanner:
 * SplitString and ParseIntList both loop on it until it returns null. The functions keep no state
 * between calls; results are returned or go into the caller's objects.
 */
#include "common/TextHelpers.h"

#include <cstring>

#include "platform/numbers.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Packed decimal, one digit in each nibble: 0x12 gives 1 * 10 + 2 = 12.
int Bcd(uint32_t byte) { return static_cast<int>((byte >> 4 & 0xF) * 10 + (byte & 0xF)); }

}  // namespace

void AppendBytes(std::vector<uint8_t>& sequence, const uint8_t* bytes, size_t count) {
  // A zero count empties the sequence instead of leaving it unchanged.
  if (count == 0) {
    sequence.clear();
    return;
  }
  sequence.insert(sequence.end(), bytes, bytes + count);
}

int HexPairToByte(char high, char low, uint8_t* byte) {
  const int h = HexDigit(high);
  const int l = HexDigit(low);
  if (h < 0 || l < 0) {
    *byte = 0;
    return 0;
  }
  *byte = static_cast<uint8_t>(h << 4 | l);
  return 1;
}

void BytesToHex(const uint8_t* bytes, size_t count, std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text.resize(2 * count);
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
}

std::string BytesToHexString(const uint8_t* bytes, size_t count) {
  std::string text;
  BytesToHex(bytes, count, text);
  return text;
}

// Returns the byte count or -1. An odd length fails before the sequence is touched; a bad digit
// fails after the resize, with the earlier bytes already written: "12G4" leaves 0x12, 0 and
// returns -1. A negative length means up to the terminator.
int HexToBytes(const char* text, int length, std::vector<uint8_t>& sequence) {
  if (text == nullptr) text = "";
  const size_t size = length >= 0 ? static_cast<size_t>(length) : strlen(text);
  if (size % 2 != 0) return -1;
  // A terminator inside the given length is a bad digit; nothing is read past it.
  const size_t available = strnlen(text, size);
  sequence.resize(size / 2);
  for (size_t i = 0; i < sequence.size(); ++i) {
    if (2 * i + 1 >= available || HexPairToByte(text[2 * i], text[2 * i + 1], &sequence[i]) == 0) {
      sequence[i] = 0;
      return -1;
    }
  }
  return static_cast<int>(sequence.size());
}

// Returns where the next scan starts, or null once nothing is left. "a,,b," gives "a", "" and "b":
// an empty item between separators counts, one after the last separator doesn't. Leading blanks
// are dropped, trailing ones kept.
const char* NextToken(const char* text, char separator, std::string& token) {
  token.clear();
  if (text == nullptr || *text == '\0') return nullptr;
  while (IsBlank(*text)) ++text;
  const char* end = text;
  while (*end != '\0' && *end != separator) ++end;
  token.assign(text, end);
  return *end == separator ? end + 1 : end;
}

void SplitString(const char* text, char separator, std::vector<std::string>& list) {
  std::string token;
  for (const char* rest = NextToken(text, separator, token); rest != nullptr;
       rest = NextToken(rest, separator, token)) {
    list.push_back(token);
  }
}

int ParseIntList(const char* text, int32_t (&values)[8]) {
  int count = 0;
  std::string item;
  for (const char* rest = NextToken(text, ',', item); rest != nullptr && count < 8;
       rest = NextToken(rest, ',', item)) {
    values[count++] = ParseBool(item.c_str());
  }
  return count;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

std::string FormatTextV(const char* format, va_list args) { return FormatStringV(format, args); }

void VersionText(VERSION_TEXT& out, uint32_t version, int type) {
  out.type = type;
  if (type == 1) {
    out.text = FormatText("%02X.%02X.%02X.%02X", version >> 24, version >> 16 & 0xFF, version >> 8 & 0xFF,
                          version & 0xFF);
  } else if (type == 3) {
    // Each part is packed decimal and the top byte is ignored: 0x00120305 gives "12.3.5".
    out.text =
        FormatText("%d.%d.%d", Bcd(version >> 16 & 0xFF), Bcd(version >> 8 & 0xFF), Bcd(version & 0xFF));
  } else {
    out.text.clear();
  }
}

uint32_t ParseHtmlColor(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t' || *text == '#') ++text;
  uint32_t digits[6] = {};
  for (uint32_t& digit : digits) {
    if (*text == '\0') break;
    digit = HexDigitValue(*text++);
  }
  const uint32_t red = digits[0] << 4 | digits[1];
  const uint32_t green = digits[2] << 4 | digits[3];
  const uint32_t blue = digits[4] << 4 | digits[5];
  // Red ends up in the low byte: "#FF8000" has red 0xFF, green 0x80 and blue 0, and gives
  // 0x000080FF.
  return blue << 16 | green << 8 | red;
}

std::string& InsertThousandsSeparators(std::string& text) {
  // Working from the right keeps the positions still to come valid: "1234567" gets a comma at 4,
  // then at 1, giving "1,234,567".
  for (size_t group = text.size(); group > 3; group -= 3) text.insert(group - 3, ",");
  return text;
}

}  // namespace velmora
