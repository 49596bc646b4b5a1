/*
 * Steps through and cuts UTF-8 text without splitting valid characters, and compares text with
 * case folded for ASCII letters only. Lead gives the rules a first byte sets, Utf8CharLength
 * checks a sequence against them, and the stepping and cutting functions build on its answer. A
 * byte that starts no valid sequence counts as a character of length 1, so malformed text still
 * moves forward.
 */
#include "platform/codepage.h"

#include <cstring>

namespace velmora {

UINT GetACP() { return CP_UTF8; }

bool IsDBCSLeadByte(BYTE byte) { return UTF8LeadLength(byte) != 0; }

int UTF8LeadLength(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

namespace {

// Expected length of a sequence from its lead byte, and the allowed range of the second
// byte (which rules out overlong forms, surrogates and values above U+10FFFF).
struct LeadInfo {
  size_t length;
  unsigned char secondMin;
  unsigned char secondMax;
};

LeadInfo Lead(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {1, 0, 0};
}

}  // namespace

size_t Utf8CharLength(const char* text, size_t available) {
  if (text == nullptr || available == 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const LeadInfo lead = Lead(p[0]);
  if (lead.length == 1 || lead.length > available) return 1;
  if (p[1] < lead.secondMin || p[1] > lead.secondMax) return 1;
  for (size_t i = 2; i < lead.length; ++i) {
    if (!IsUtf8Continuation(p[i])) return 1;
  }
  return lead.length;
}

const char* CharNext(const char* text) {
  if (text == nullptr || *text == '\0') return text;
  // strnlen stops at the terminator, so a sequence cut short by the end of the text (E2 82 00) is
  // stepped over byte by byte and the terminator is never passed.
  return text + Utf8CharLength(text, strnlen(text, 4));
}

const char* CharPrev(const char* start, const char* current) {
  if (start == nullptr || current == nullptr || current <= start) return start;
  // Walk back over at most three continuation bytes, then check the lead really covers them.
  const char* candidate = current - 1;
  for (int back = 0;
       back < 3 && candidate > start && IsUtf8Continuation(static_cast<unsigned char>(*candidate)); ++back) {
    --candidate;
  }
  const size_t span = static_cast<size_t>(current - candidate);
  // The sequence must cover exactly the bytes walked over: E2 82 AC gives 3 for a span of 3, but
  // 41 80 gives 1 for a span of 2, so only the stray 80 is stepped over.
  if (Utf8CharLength(candidate, span) == span) return candidate;
  return current - 1;
}

size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes) {
  if (text == nullptr) return 0;
  if (length <= maxBytes) return length;
  size_t pos = 0;
  while (pos < maxBytes) {
    const size_t step = Utf8CharLength(text + pos, length - pos);
    // Two 3-byte characters with maxBytes 4 stop here at pos 3, since 3 + 3 exceeds 4.
    if (pos + step > maxBytes) break;
    pos += step;
  }
  return pos;
}

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int ControlEscapeValue(char letter) {
  switch (letter) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    default:
      return -1;
  }
}

int CompareNoCaseN(const char* a, const char* b, size_t count) {
  if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
  for (size_t i = 0; i < count; ++i) {
    const auto ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// The largest size_t lifts the limit, so the comparison ends at the first difference or at a
// shared terminator.
int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, static_cast<size_t>(-1)); }

}  // namespace velmora
