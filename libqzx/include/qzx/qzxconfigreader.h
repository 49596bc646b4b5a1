// Reads INI-style text files section by section: bracketed section headers, key/value lines,
// comment lines and optional back-slash continuation. The file may be ANSI, UTF-8 or UTF-16
// with a byte-order mark; names and values come out as code-page text. It never writes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/unknown.h"
#include "platform/wintypes.h"

namespace velmora {

// Every operation moves one shared position in the file; HasSection, HasKey, GetFirstSection
// and GetFirstKey start again from the top, so they disturb an enumeration in progress.
// Buffer lengths count the terminator; longer texts are cut without error. A line is seen up
// to 4095 characters (joined lines included), section names up to 255 in comparisons.
class IQZConfigReader : public IUnknown {
 public:
  // A line whose first character is one of these is a comment (default "!#;"); a null or
  // empty text keeps the set, a longer one keeps its first 29 characters.
  virtual void SetCommentChars(const char* characters) = 0;
  // Defaults '[', ']' and '='.
  virtual void SetDelimiters(char open, char close, char separator) = 0;
  // Lines ending in a back-slash are joined with the next line; the back-slash becomes the
  // replacement character, or goes when it is 0. Off by default.
  virtual void SetLineContinuation(int32_t enable, char replacement) = 0;
  // The section's first key and value (found case-sensitively). QZ_E_NOKEY when there is
  // none; E_INVALIDARG for a null or empty section name. Null buffers receive nothing.
  [[nodiscard]] virtual HRESULT GetFirstKey(const char* section, char* key, uint32_t keyLength, char* value,
                                            uint32_t valueLength) = 0;
  // QZ_E_NOKEY at the section's end, and at a key line with nothing before the separator.
  [[nodiscard]] virtual HRESULT GetNextKey(char* key, uint32_t keyLength, char* value,
                                           uint32_t valueLength) = 0;
  // QZ_E_NOSECTION at the end of the file and at an empty header, which ends enumerations.
  [[nodiscard]] virtual HRESULT GetFirstSection(char* name, uint32_t length) = 0;
  [[nodiscard]] virtual HRESULT GetNextSection(char* name, uint32_t length) = 0;
  // 1 or 0; matchCase 0 compares without regard to case.
  virtual int32_t HasSection(const char* section, int32_t matchCase) = 0;
  // 1 or 0; the section is found case-sensitively, the key by matchCase.
  virtual int32_t HasKey(const char* section, const char* key, int32_t matchCase) = 0;

 protected:
  ~IQZConfigReader() = default;
};

// 0 and a reader with one reference in *reader, or the failure of OpenConfigReader (also
// E_INVALIDARG for a null argument), *reader then untouched.
[[nodiscard]] HRESULT CreateConfigReader(std::span<const uint8_t> bytes, IQZConfigReader** reader);
[[nodiscard]] HRESULT CreateConfigReader(const char* path, IQZConfigReader** reader);
// A new reader over a file's bytes, or null with the last error QZ_E_OPENFAILED (bytes that
// do not convert) or E_OUTOFMEMORY.
IQZConfigReader* OpenConfigReader(std::span<const uint8_t> bytes);
// Reads the file and opens its bytes; null with the last error E_INVALIDARG,
// QZ_E_FILENOTFOUND or QZ_E_OPENFAILED.
IQZConfigReader* OpenConfigReader(const char* path);

}  // namespace velmora
