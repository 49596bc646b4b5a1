// Text encodings of files and their converters to and from the system code page (UTF-8).
// One shared, stateless instance per encoding; the state of a conversion (buffer, byte order,
// bytes still to deliver) lives in the CFileReadWriter.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/wintypes.h"

namespace velmora {

class CFileReadWriter;

// Encoding codes, as stored with archives and XML declarations.
constexpr int32_t kEncodingNone = 0;  // readers detect, writers use the code page
constexpr int32_t kEncodingAnsi = 1;
constexpr int32_t kEncodingUtf16 = 2;
constexpr int32_t kEncodingUtf16Big = 3;
constexpr int32_t kEncodingUtf7 = 4;  // named in XML declarations only; no encoder
constexpr int32_t kEncodingUtf8 = 5;

// Failures raise the internal error (qzxexception.h): ERROR_HANDLE_EOF when the data ends
// inside a character, ERROR_NO_UNICODE_TRANSLATION for bytes that do not convert.
class CCharEncoder {
 public:
  // Decides the byte order of the archive's numbers.
  virtual bool IsBigEndian() const = 0;
  virtual const uint8_t* GetBom(int32_t* length) const = 0;
  // One character: its first code-page byte in *out, the rest queued in the reader-writer.
  // Returns the character's length in the code page.
  virtual int32_t ReadChar(CFileReadWriter& file, char* out) const = 0;
  virtual void ReadWideChar(CFileReadWriter& file, char16_t* out) const = 0;
  virtual void WriteChar(CFileReadWriter& file, char c) const = 0;
  // Returns the bytes written.
  virtual int32_t WriteWideChar(CFileReadWriter& file, char16_t unit) const = 0;
  // Writes length bytes of code-page text (-1: up to the terminator); returns the UTF-16
  // units it amounts to.
  virtual int32_t WriteString(CFileReadWriter& file, const char* text, int32_t length) const = 0;

 protected:
  ~CCharEncoder() = default;
};

class CAnsiEncoder : public CCharEncoder {
 public:
  bool IsBigEndian() const override;
  const uint8_t* GetBom(int32_t* length) const override;
  int32_t ReadChar(CFileReadWriter& file, char* out) const override;
  void ReadWideChar(CFileReadWriter& file, char16_t* out) const override;
  void WriteChar(CFileReadWriter& file, char c) const override;
  int32_t WriteWideChar(CFileReadWriter& file, char16_t unit) const override;
  int32_t WriteString(CFileReadWriter& file, const char* text, int32_t length) const override;
};

class CUtf16Encoder : public CCharEncoder {
 public:
  bool IsBigEndian() const override;
  const uint8_t* GetBom(int32_t* length) const override;
  int32_t ReadChar(CFileReadWriter& file, char* out) const override;
  void ReadWideChar(CFileReadWriter& file, char16_t* out) const override;
  void WriteChar(CFileReadWriter& file, char c) const override;
  int32_t WriteWideChar(CFileReadWriter& file, char16_t unit) const override;
  int32_t WriteString(CFileReadWriter& file, const char* text, int32_t length) const override;
};

// Reads and writes as CUtf16Encoder; the reader-writer swaps the bytes of each unit.
class CUtf16BigEncoder : public CUtf16Encoder {
 public:
  bool IsBigEndian() const override;
  const uint8_t* GetBom(int32_t* length) const override;
};

class CUtf8Encoder : public CCharEncoder {
 public:
  bool IsBigEndian() const override;
  const uint8_t* GetBom(int32_t* length) const override;
  int32_t ReadChar(CFileReadWriter& file, char* out) const override;
  void ReadWideChar(CFileReadWriter& file, char16_t* out) const override;
  void WriteChar(CFileReadWriter& file, char c) const override;
  int32_t WriteWideChar(CFileReadWriter& file, char16_t unit) const override;
  int32_t WriteString(CFileReadWriter& file, const char* text, int32_t length) const override;
};

// The encoder of codes 5, 3, 2 and 1; null for any other code.
const CCharEncoder* GetEncoderByCode(int32_t code);

// A text file's bytes as a text archive reads them, in the code page: the encoding from the
// byte-order mark (none: the bytes as they are), the mark skipped. A character cut short by
// the end ends the text, as the end of the file ends an archive's reading. S_OK, or what an
// archive's read answers where bytes do not convert (QZ_E_WRITEFAULT), with the text before
// them.
[[nodiscard]] HRESULT DecodeFileText(std::span<const uint8_t> bytes, std::string& text);

// The code judged from the file's byte-order mark (UTF-8, UTF-16 big-endian, UTF-16, in that
// order; none: 1), without moving the file position. 0 for an empty or unreadable file and
// an invalid handle (E_INVALIDARG).
int32_t DetectEncoding(HFILE file);

}  // namespace velmora
