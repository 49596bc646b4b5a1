// The writer of the library's XML dialect: records as text in a stream or a string, and whole
// files saved safely. Lines end with CR LF, each level is indented by one TAB, values are
// written in double quotes with back-slash escapes.
#pragma once

#include <cstdint>
#include <string>

#include "qzx/XmlElementData.h"
#include "qzx/qzxfilearchive.h"

namespace velmora {

// Every writer refuses with E_INVALIDARG (also the last error), before it writes anything, a
// record the parser could not read back: null, an empty name, a name or value breaking the
// dialect's rules, or elements nested deeper than kMaxXmlDepth.
[[nodiscard]] HRESULT WriteXmlElement(const CXmlElementData* record, IStreamOut* stream, int32_t depth);
// Appends the same text.
[[nodiscard]] HRESULT FormatXmlElement(const CXmlElementData* record, std::string& text, int32_t depth);

// Appends the declaration line naming the encoding code.
void FormatXmlDeclaration(std::string& text, int32_t encoding);
[[nodiscard]] HRESULT WriteXmlDeclaration(IStreamOut* stream, int32_t encoding);
// The declaration when asked, then the tree; the root must be an element.
[[nodiscard]] HRESULT WriteXmlDocument(const CXmlElementData* root, IStreamOut* stream, int32_t encoding,
                                       int32_t withDeclaration);
// Writes the document with its declaration in the encoding (2, 3, 5: UTF-16 LE, BE, UTF-8
// with a byte-order mark; 0, 1: code page) to a temporary file, then replaces the file at the
// path as one step, so an existing file is replaced only by a complete new one. A failure
// leaves the file untouched: the writer's refusal, the archive's or stream's error, or
// QZ_E_WRITEFAULT when the replacement fails.
[[nodiscard]] HRESULT SaveXmlToFile(const CXmlElementData* root, const char* path, int32_t encoding);

// Escapes NUL, BEL, BS, TAB, LF, VT, FF, CR, the double quote, '?' and the back-slash in place.
void EscapeXmlValue(std::string& value);
// 1 and the character an escape letter stands for, or 0 for a letter that is no escape.
[[nodiscard]] int DecodeEscapeChar(char letter, char* character);

}  // namespace velmora
