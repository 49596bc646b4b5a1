/*
 * Keeps a 64-bit address as two 32-bit halves, fills it from numbers or text and writes it out in
 * a chosen radix. The From methods and Parse all end in Set, which splits the value, and reading
 * goes through GetValue, which joins it again. The NextToken functions take numbers out of
 * separated text: each returns the place to continue from, or nullptr when there is no token.
 */
#include "qzx/addr_t.h"

#include <cstring>

#include "platform/numbers.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

constexpr int32_t kMaxWidth = 120;
// Longest token NextTokenInt64 reads.
constexpr size_t kMaxInt64Token = 63;

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

struct Token {
  const char* start;
  size_t length;
  const char* next;
};

// The token at text (blanks skipped) and where the next one starts; false when nothing is left.
bool TakeToken(const char* text, const char* separators, Token* token) {
  // Blanks are skipped before separators are looked for, so "1,,2" has an empty token in the
  // middle, while a run of spaces used as separator yields none.
  if (IsBadText(text) || separators == nullptr) return false;
  token->start = SkipBlanks(text);
  token->length = std::strcspn(token->start, separators);
  const char* end = token->start + token->length;
  // After the last token, next stays on the terminator and does not step past it.
  token->next = *end != '\0' ? end + 1 : end;
  return true;
}

template <class T>
const char* NoToken(T* value) {
  if (value != nullptr) *value = 0;
  return nullptr;
}

}  // namespace

addr_t& addr_t::Init() { return Set(kDefault); }

uint64_t addr_t::GetValue() const { return (static_cast<uint64_t>(high) << 32) | low; }

// Signed sources carry their sign through all 64 bits, so -1 sets both halves to 0xFFFFFFFF.
// Unsigned ones are filled with zeros: 0xFF leaves high at 0.
addr_t& addr_t::FromInt8(const int8_t& value) {
  return Set(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
addr_t& addr_t::FromInt16(const int16_t& value) {
  return Set(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
addr_t& addr_t::FromInt32(const int32_t& value) {
  return Set(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
addr_t& addr_t::FromLong(const LONG& value) {
  return Set(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
addr_t& addr_t::FromUInt8(const uint8_t& value) { return Set(value); }
addr_t& addr_t::FromUInt16(const uint16_t& value) { return Set(value); }
addr_t& addr_t::FromUInt32(const uint32_t& value) { return Set(value); }
addr_t& addr_t::FromULong(const ULONG& value) { return Set(value); }
addr_t& addr_t::FromInt64(const int64_t& value) { return Set(static_cast<uint64_t>(value)); }
addr_t& addr_t::FromUInt64(const uint64_t& value) { return Set(value); }
addr_t& addr_t::Assign(const addr_t& other) { return Set(other.GetValue()); }

addr_t& addr_t::Parse(const char* text) {
  if (IsBadText(text)) return Set(kDefault);
  const uint64_t value = static_cast<uint64_t>(ParseInt64(text));
  // Text with a minus sign keeps just the low half: a parsed -1 becomes 0xFFFFFFFF with high at 0,
  // unlike FromInt32(-1), which fills both halves.
  return Set(*SkipBlanks(text) == '-' ? (value & 0xFFFFFFFFu) : value);
}

addr_t& addr_t::FromText(const char* text) { return Parse(text); }

// Both bounds belong to the range and the comparison is unsigned. If lowBound is above highBound,
// no value matches.
int addr_t::IsInRange(const addr_t& lowBound, const addr_t& highBound) const {
  const uint64_t value = GetValue();
  return lowBound.GetValue() <= value && value <= highBound.GetValue() ? 1 : 0;
}

std::string& addr_t::FormatToString(std::string& out, int32_t width, int32_t radix) const {
  char text[kAddrTextSize];
  out = FormatAddrText(this, text, width, radix);
  return out;
}

std::string& addr_t::FormatToString(std::string& out) const { return FormatToString(out, 0, 16); }

addr_t& addr_t::Set(uint64_t value) {
  low = static_cast<uint32_t>(value);
  high = static_cast<uint32_t>(value >> 32);
  return *this;
}

addr_t ParseAddr(const char* text) {
  addr_t address;
  address.Init();
  address.Parse(text);
  return address;
}

// The buffer's size is not known here, so the caller must provide the room: up to 120 digits, two
// characters for 0x and the terminator, 123 in all.
char* FormatAddrText(const addr_t* address, char* buffer, int32_t width, int32_t radix) {
  if (buffer == nullptr) return buffer;
  if (address == nullptr) {
    buffer[0] = '\0';
    return buffer;
  }
  if (width < 0 || width > kMaxWidth) width = 0;
  if (radix < 2 || radix > 36) radix = 16;
  // Radix 2 needs the most room, one digit for each of the 64 bits. Digits are stored lowest
  // first.
  char digits[64];
  size_t count = 0;
  uint64_t value = address->GetValue();
  // The body runs once even for 0, which gives the text its single digit.
  do {
    digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % static_cast<uint64_t>(radix)];
    value /= static_cast<uint64_t>(radix);
  } while (value != 0);
  char* p = buffer;
  if (radix == 16) {
    *p++ = '0';
    *p++ = 'x';
  }
  // Width counts digits without the 0x, and it also cuts: 0x1234 with width 2 keeps the low digits
  // and gives 0x34; with width 6 it gives 0x001234.
  const size_t shown = width == 0 || count < static_cast<size_t>(width) ? count : static_cast<size_t>(width);
  // In radix 10, 42 with width 5 gets three spaces in front.
  for (size_t pad = shown; pad < static_cast<size_t>(width); ++pad) *p++ = radix == 16 ? '0' : ' ';
  for (size_t i = shown; i > 0; --i) *p++ = digits[i - 1];
  *p = '\0';
  return buffer;
}

char* FormatAddrText(const addr_t* address, char* buffer, int32_t width) {
  return FormatAddrText(address, buffer, width, 16);
}

char* FormatToBuffer(ADDR_TEXT& record, int32_t width, int32_t radix) {
  return FormatAddrText(&record.address, record.text, width, radix);
}

const char* NextTokenInt(const char* text, const char* separators, int32_t* value) {
  Token token;
  // ParseBool is given the rest of the text, not a copy of the token. An empty token skips the
  // call, as it would start at the separator.
  if (value == nullptr || !TakeToken(text, separators, &token)) return NoToken(value);
  *value = token.length == 0 ? 0 : ParseBool(token.start);
  return token.next;
}

const char* NextTokenDouble(const char* text, const char* separators, double* value) {
  Token token;
  if (value == nullptr || !TakeToken(text, separators, &token)) return NoToken(value);
  *value = token.length == 0 ? 0.0 : StrToDouble(token.start, nullptr);
  return token.next;
}

const char* NextTokenInt64(const char* text, const char* separators, int64_t* value) {
  Token token;
  if (value == nullptr || !TakeToken(text, separators, &token)) return NoToken(value);
  char copy[kMaxInt64Token + 1];
  // Digits past the limit do not reach ParseInt64, but token.next still lies behind the whole
  // token.
  const size_t length = token.length < kMaxInt64Token ? token.length : kMaxInt64Token;
  std::memcpy(copy, token.start, length);
  copy[length] = '\0';
  *value = ParseInt64(copy);
  return token.next;
}

}  // namespace velmora
