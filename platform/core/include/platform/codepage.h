// The 8-bit code page is UTF-8 (65001). "Double-byte aware" operations step whole UTF-8
// characters, so a cut or a step never splits a sequence.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace velmora {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// The system's 8-bit code page: always UTF-8 here.
UINT GetACP();

// True when the byte starts a multi-byte UTF-8 character (the "lead byte" of that code page).
bool IsDBCSLeadByte(BYTE byte);

// UTF-8 trail bytes: 0x80 to 0xBF.
inline bool IsUtf8Continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The length of the sequence a lead byte announces: C2-DF 2, E0-EF 3, F0-F4 4; 0 for every
// other byte, ASCII included. The trail bytes are the caller's to check.
int UTF8LeadLength(unsigned char byte);

// Bytes of the character at text[0], at most `available`. A sequence that is invalid or cut
// short counts as one byte, so every byte of the text is stepped exactly once.
size_t Utf8CharLength(const char* text, size_t available);

// CharNextA/CharPrevA: the next character (never past the terminator), the previous one
// (never before start).
const char* CharNext(const char* text);
const char* CharPrev(const char* start, const char* current);

// The most bytes one character takes in any code page: what a cut may need to look at beyond
// the room it has.
constexpr size_t kLongestCharacter = 4;

// The longest prefix of text[0..length) of at most maxBytes that ends on a character boundary.
size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes);

// Case-insensitive comparison (lstrcmpiA style): ASCII letters fold, other bytes compare as
// unsigned values. Null sorts before any text.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t count);

// ASCII-only case mapping; multi-byte characters are left as they are.
char ToUpperAscii(char c);
char ToLowerAscii(char c);

// The control code of a C escape letter: a 7, b 8, f 12, n 10, r 13, t 9, v 11; -1 for any
// other character.
int ControlEscapeValue(char letter);

}  // namespace velmora
