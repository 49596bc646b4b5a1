/*
 * Converts file bytes to UTF-8 text and back through four encoder objects, for the code page,
 * UTF-16, big-endian UTF-16 and UTF-8. GetEncoderByCode hands out the shared objects, and each
 * reads or writes through the CFileReadWriter passed to it. Where ReadChar decodes a character of
 * several bytes, it returns the first and queues the others in that file object. Text that cannot
 * be converted becomes a replacement character or raises ERROR_NO_UNICODE_TRANSLATION, depending
 * on the encoder and the direction. DecodeFileText converts a whole file held in memory without an
 * encoder, and DetectEncoding picks a code from the byte-order mark.
 */
#include "qzx/CharEncoder.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "qzx/FileReadWriter.h"
#include "qzx/qzxexception.h"
#include "qzx/qzxhandle.h"
#include "qzx/qzxresult.h"

namespace velmora {

namespace {

constexpr uint8_t kUtf16Bom[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BigBom[] = {0xFE, 0xFF};
constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr char32_t kReplacement = 0xFFFD;
// Size of the UTF-8 mark, the longest of the three, so that DetectEncoding reads enough bytes to
// test each of them.
constexpr int32_t kLongestMark = 3;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

[[noreturn]] void RaiseUntranslatable() { RaiseQZXError(ERROR_NO_UNICODE_TRANSLATION); }

// Length of the UTF-8 sequence a byte starts; 0 for a byte that cannot start one.
int32_t SequenceLength(uint8_t lead) { return lead < 0x80 ? 1 : UTF8LeadLength(lead); }

// The code point of a sequence that Utf8CharLength accepted whole.
char32_t DecodeUtf8(const char* bytes, int32_t length) {
  // Read as unsigned bytes: a negative char would spread its sign bits over the code point.
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  if (length == 1) return b[0];
  // The mask keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
  // 0x0F, so cp runs 0x2, 0x82, 0x20AC.
  char32_t cp = b[0] & (0xFF >> (length + 1));
  for (int32_t i = 1; i < length; ++i) cp = (cp << 6) | (b[i] & 0x3F);
  return cp;
}

// Needs room for four bytes at out and returns the bytes used; U+20AC gives E2 82 AC and 3.
// Surrogates are not refused here, so callers replace or reject them first.
int32_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Reads the rest of the sequence that `lead` starts into bytes; true when it is valid UTF-8.
bool ReadSequence(CFileReadWriter& file, uint8_t lead, int32_t length, char* bytes) {
  bytes[0] = static_cast<char>(lead);
  // Consumes as many bytes as the lead announces, even when one of them does not continue the
  // sequence; the sequence is judged as a whole afterwards.
  for (int32_t i = 1; i < length; ++i) bytes[i] = static_cast<char>(file.ReadInt8());
  return Utf8CharLength(bytes, static_cast<size_t>(length)) == static_cast<size_t>(length);
}

// Hands the first byte of the character out and queues the others.
int32_t Deliver(CFileReadWriter& file, const char* bytes, int32_t length, char* out) {
  *out = bytes[0];
  // For U+20AC the caller gets E2 now while 82 AC are queued. The returned 3 is the length of the
  // whole character, not of the part delivered.
  if (length > 1) file.QueueCharBytes(bytes + 1, length - 1);
  return length;
}

// Code-page text as code points: each valid sequence, or U+FFFD for each byte of an invalid one.
template <class Visit>
void ForEachCodePoint(const char* text, int32_t length, Visit visit) {
  const size_t total = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  for (size_t at = 0; at < total;) {
    const size_t step = Utf8CharLength(text + at, total - at);
    // A step of 1 means either an ASCII character or one byte of an invalid sequence, so the byte
    // value decides: 0x41 is visited as itself, a lone 0xE9 as U+FFFD.
    const bool valid = step > 1 || static_cast<uint8_t>(text[at]) < 0x80;
    visit(valid ? DecodeUtf8(text + at, static_cast<int32_t>(step)) : kReplacement);
    at += step;
  }
}

int32_t Utf16Units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

void WriteUtf8Bytes(CFileReadWriter& file, const char* bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i) file.WriteInt8(static_cast<uint8_t>(bytes[i]));
}

// The size is compared first, so a text shorter than the mark is not read past its end.
bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> mark) {
  return bytes.size() >= mark.size() && std::memcmp(bytes.data(), mark.data(), mark.size()) == 0;
}

void AppendUtf8(std::string& text, char32_t cp) {
  char bytes[4];
  text.append(bytes, static_cast<size_t>(EncodeUtf8(cp, bytes)));
}

// UTF-8 after its mark: whole valid sequences; a cut one ends the text, an invalid one fails.
bool DecodeUtf8Text(std::span<const uint8_t> bytes, std::string& text) {
  for (size_t at = 0; at < bytes.size();) {
    const auto length = static_cast<size_t>(SequenceLength(bytes[at]));
    if (length == 0) return false;
    // Tested before the validity check, which would otherwise look at bytes behind the end of the
    // span.
    if (at + length > bytes.size()) return true;
    const auto* sequence = reinterpret_cast<const char*>(bytes.data() + at);
    if (Utf8CharLength(sequence, length) != length) return false;
    text.append(sequence, length);
    at += length;
  }
  return true;
}

// UTF-16 after its mark, as CUtf16Encoder::ReadChar reads it: a surrogate without its partner
// becomes U+FFFD, a unit cut short (or a high surrogate at the very end) ends the text.
void DecodeUtf16Text(std::span<const uint8_t> bytes, bool bigEndian, std::string& text) {
  const auto unitAt = [&](size_t at) -> char32_t {
    return bigEndian ? (bytes[at] << 8 | bytes[at + 1]) : (bytes[at + 1] << 8 | bytes[at]);
  };
  // An odd last byte fails this condition and is dropped, as it is only half a unit.
  for (size_t at = 0; at + 2 <= bytes.size();) {
    char32_t cp = unitAt(at);
    at += 2;
    if (IsHighSurrogate(cp)) {
      if (at + 2 > bytes.size()) return;
      const char32_t next = unitAt(at);
      if (IsLowSurrogate(next)) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is skipped
        // only in this branch; after an unpaired high surrogate it is decoded as a character of
        // its own.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
        at += 2;
      } else {
        cp = kReplacement;
      }
    } else if (IsLowSurrogate(cp)) {
      cp = kReplacement;
    }
    AppendUtf8(text, cp);
  }
}

// One object for each encoding, shared by all callers. GetEncoderByCode returns their addresses,
// so a caller must not delete them.
const CAnsiEncoder kAnsiEncoder;
const CUtf16Encoder kUtf16Encoder;
const CUtf16BigEncoder kUtf16BigEncoder;
const CUtf8Encoder kUtf8Encoder;

}  // namespace

bool CAnsiEncoder::IsBigEndian() const { return false; }

const uint8_t* CAnsiEncoder::GetBom(int32_t* length) const {
  if (length != nullptr) *length = 0;
  return nullptr;
}

int32_t CAnsiEncoder::ReadChar(CFileReadWriter& file, char* out) const {
  *out = static_cast<char>(file.ReadInt8());
  return 1;
}

// Reads one whole UTF-8 sequence. A byte that cannot start one raises before anything more is
// read. ReadSequence runs before the length test, so a 4-byte character is consumed completely and
// yields a single '?', not one for each leftover byte.
void CAnsiEncoder::ReadWideChar(CFileReadWriter& file, char16_t* out) const {
  const uint8_t lead = file.ReadInt8();
  const int32_t length = SequenceLength(lead);
  if (length == 0) RaiseUntranslatable();
  char bytes[4];
  // A sequence that does not convert to one unit reads as '?', as the code page's default.
  const bool valid = ReadSequence(file, lead, length, bytes) && length < 4;
  *out = valid ? static_cast<char16_t>(DecodeUtf8(bytes, length)) : u'?';
}

void CAnsiEncoder::WriteChar(CFileReadWriter& file, char c) const { file.WriteInt8(static_cast<uint8_t>(c)); }

// A surrogate is half a character and has no UTF-8 form, so it is written as '?'. The result
// counts bytes, for example 2 for U+00E9.
int32_t CAnsiEncoder::WriteWideChar(CFileReadWriter& file, char16_t unit) const {
  char bytes[4];
  const int32_t length = IsSurrogate(unit) ? EncodeUtf8(U'?', bytes) : EncodeUtf8(unit, bytes);
  WriteUtf8Bytes(file, bytes, length);
  return length;
}

// The bytes go out unchanged and unchecked, since the text is already in the code page. A negative
// length means up to the terminator; the result counts bytes.
int32_t CAnsiEncoder::WriteString(CFileReadWriter& file, const char* text, int32_t length) const {
  const auto bytes = static_cast<uint32_t>(length < 0 ? std::strlen(text) : static_cast<size_t>(length));
  if (file.WriteBytes(text, bytes) == 0) RaiseQZXError(GetLastError());
  return static_cast<int32_t>(bytes);
}

bool CUtf16Encoder::IsBigEndian() const { return false; }

const uint8_t* CUtf16Encoder::GetBom(int32_t* length) const {
  if (length != nullptr) *length = sizeof kUtf16Bom;
  return kUtf16Bom;
}

int32_t CUtf16Encoder::ReadChar(CFileReadWriter& file, char* out) const {
  char32_t cp = static_cast<uint16_t>(file.ReadInt16());
  if (IsHighSurrogate(cp)) {
    const char32_t next = static_cast<uint16_t>(file.ReadInt16());
    if (IsLowSurrogate(next)) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
    } else {
      // The unit behind an unpaired high surrogate may be a valid character, so it is put back for
      // the next read. D83D 0041 thus reads as U+FFFD and then 'A'.
      file.UnreadBytes(2);
      cp = kReplacement;
    }
  } else if (IsLowSurrogate(cp)) {
    cp = kReplacement;
  }
  char bytes[4];
  return Deliver(file, bytes, EncodeUtf8(cp, bytes), out);
}

void CUtf16Encoder::ReadWideChar(CFileReadWriter& file, char16_t* out) const {
  *out = static_cast<char16_t>(file.ReadInt16());
}

// A byte from 0x80 up is only a part of a UTF-8 character and has no unit of its own. Text with
// such characters has to go through WriteString, which sees whole sequences.
void CUtf16Encoder::WriteChar(CFileReadWriter& file, char c) const {
  if (static_cast<uint8_t>(c) >= 0x80) RaiseUntranslatable();
  file.WriteInt16(static_cast<int16_t>(c));
}

int32_t CUtf16Encoder::WriteWideChar(CFileReadWriter& file, char16_t unit) const {
  file.WriteInt16(static_cast<int16_t>(unit));
  return 2;
}

int32_t CUtf16Encoder::WriteString(CFileReadWriter& file, const char* text, int32_t length) const {
  // All units are collected before the first is written, so running out of memory here raises with
  // nothing written.
  std::u16string units;
  try {
    ForEachCodePoint(text, length, [&units](char32_t cp) {
      if (cp > 0xFFFF) {
        // Splits a character into a surrogate pair: for 0x1F600 the remainder 0xF600 gives D800 +
        // 0x3D = D83D and DC00 + 0x200 = DE00.
        units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units += static_cast<char16_t>(cp);
      }
    });
  } catch (const std::bad_alloc&) {
    RaiseQZXError(static_cast<DWORD>(E_OUTOFMEMORY));
  }
  for (const char16_t unit : units) file.WriteInt16(static_cast<int16_t>(unit));
  // Counts UTF-16 units, while WriteWideChar above returns bytes.
  return static_cast<int32_t>(units.size());
}

// No encoder method swaps bytes: ReadInt16 and WriteInt16 are handed whole units, and the encoder
// itself states the order only through this answer and its mark.
bool CUtf16BigEncoder::IsBigEndian() const { return true; }

const uint8_t* CUtf16BigEncoder::GetBom(int32_t* length) const {
  if (length != nullptr) *length = sizeof kUtf16BigBom;
  return kUtf16BigBom;
}

bool CUtf8Encoder::IsBigEndian() const { return false; }

const uint8_t* CUtf8Encoder::GetBom(int32_t* length) const {
  if (length != nullptr) *length = sizeof kUtf8Bom;
  return kUtf8Bom;
}

int32_t CUtf8Encoder::ReadChar(CFileReadWriter& file, char* out) const {
  const uint8_t lead = file.ReadInt8();
  const int32_t length = SequenceLength(lead);
  char bytes[4];
  // The zero test comes first, because a byte that starts no sequence gives ReadSequence no length
  // to read. Unlike the UTF-16 reader, this one raises on bad input and does not substitute
  // U+FFFD.
  if (length == 0 || !ReadSequence(file, lead, length, bytes)) RaiseUntranslatable();
  return Deliver(file, bytes, length, out);
}

// Stricter than the code-page reader, which returns '?' where this raises. For a 4-byte character
// it raises after the lead byte alone has been read.
void CUtf8Encoder::ReadWideChar(CFileReadWriter& file, char16_t* out) const {
  const uint8_t lead = file.ReadInt8();
  const int32_t length = SequenceLength(lead);
  char bytes[4];
  // A character outside the BMP has no single unit.
  if (length == 0 || length == 4 || !ReadSequence(file, lead, length, bytes)) RaiseUntranslatable();
  *out = static_cast<char16_t>(DecodeUtf8(bytes, length));
}

// Accepts ASCII only, as a single byte of a longer sequence would not be valid UTF-8 by itself.
void CUtf8Encoder::WriteChar(CFileReadWriter& file, char c) const {
  if (static_cast<uint8_t>(c) >= 0x80) RaiseUntranslatable();
  file.WriteInt8(static_cast<uint8_t>(c));
}

// Each call must give a complete character, so the halves of a surrogate pair cannot be written
// one after the other; either one raises.
int32_t CUtf8Encoder::WriteWideChar(CFileReadWriter& file, char16_t unit) const {
  if (IsSurrogate(unit)) RaiseUntranslatable();
  char bytes[4];
  const int32_t length = EncodeUtf8(unit, bytes);
  WriteUtf8Bytes(file, bytes, length);
  return length;
}

int32_t CUtf8Encoder::WriteString(CFileReadWriter& file, const char* text, int32_t length) const {
  // Whole characters go out as they are, so a character outside the BMP stays one 4-byte
  // sequence; bytes that are not UTF-8 become U+FFFD.
  int32_t units = 0;
  ForEachCodePoint(text, length, [&](char32_t cp) {
    char bytes[4];
    WriteUtf8Bytes(file, bytes, EncodeUtf8(cp, bytes));
    // The result counts UTF-16 units, not the bytes written: U+0061, U+20AC and U+1F600 take 1 + 3
    // + 4 = 8 bytes but return 1 + 1 + 2 = 4.
    units += Utf16Units(cp);
  });
  return units;
}

const CCharEncoder* GetEncoderByCode(int32_t code) {
  switch (code) {
    case kEncodingUtf8:
      return &kUtf8Encoder;
    case kEncodingUtf16Big:
      return &kUtf16BigEncoder;
    case kEncodingUtf16:
      return &kUtf16Encoder;
    case kEncodingAnsi:
      return &kAnsiEncoder;
    // A code without an encoder gives null, so callers passing a code from outside must test the
    // result.
    default:
      return nullptr;
  }
}

// The mark selects the decoder and is not part of the resulting text. Without a mark the bytes are
// taken over unchanged as code-page text, with no check for validity. The text is cleared first,
// and a failure in the middle of UTF-8 leaves the characters decoded up to that point in it.
HRESULT DecodeFileText(std::span<const uint8_t> bytes, std::string& text) {
  text.clear();
  try {
    if (StartsWith(bytes, kUtf8Bom))
      return DecodeUtf8Text(bytes.subspan(sizeof kUtf8Bom), text) ? S_OK : QZ_E_WRITEFAULT;
    if (StartsWith(bytes, kUtf16BigBom) || StartsWith(bytes, kUtf16Bom)) {
      // Both UTF-16 marks are two bytes long, so one size serves for either order.
      DecodeUtf16Text(bytes.subspan(sizeof kUtf16Bom), StartsWith(bytes, kUtf16BigBom), text);
      return S_OK;
    }
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

int32_t DetectEncoding(HFILE file) {
  if (file == INVALID_HFILE) return InvalidArgument(kEncodingNone);
  uint64_t size = 0;
  // An empty file has no encoding to report and gives kEncodingNone, the same answer as a failed
  // size query or read.
  if (GetFileSize64(file, &size) == 0 || size == 0) return kEncodingNone;
  uint8_t head[kLongestMark] = {};
  // pread leaves the file position alone, so a caller can detect the encoding without seeking back
  // afterwards.
  const ssize_t got = pread(file, head, sizeof head, 0);
  if (got < 0) return kEncodingNone;
  for (const int32_t code : {kEncodingUtf8, kEncodingUtf16Big, kEncodingUtf16}) {
    int32_t length = 0;
    const uint8_t* mark = GetEncoderByCode(code)->GetBom(&length);
    // Short files are compared only with marks that fit: a file holding just FF FE is UTF-16,
    // while one holding just EF BB falls through to the code page.
    if (got >= length && std::memcmp(head, mark, static_cast<size_t>(length)) == 0) return code;
  }
  return kEncodingAnsi;
}

}  // namespace velmora
