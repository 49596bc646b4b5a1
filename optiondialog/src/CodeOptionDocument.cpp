/*
 * Reads a definition file's bytes, settles their encoding and gives tinyxml2 UTF-8 text. LoadFile
 * passes the bytes to Parse, and ToUtf8 decides in a fixed order: byte-order mark, declared
 * encoding, then a test of the bytes themselves. A failed read or conversion clears the document,
 * so nothing from an earlier load remains.
 */
#include "optiondialog/CodeOptionDocument.h"

#include <optional>

#include "platform/codepage.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace velmora {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipSpace(std::string_view text, size_t pos) {
  while (pos < text.size() && IsXmlSpace(text[pos])) ++pos;
  return pos;
}

// The encoding named by the XML declaration at the start, if there is one that names one.
std::optional<std::string> DeclaredEncoding(std::string_view bytes) {
  const size_t start = SkipSpace(bytes, 0);
  constexpr std::string_view kOpen = "<?xml";
  if (bytes.substr(start, kOpen.size()) != kOpen) return std::nullopt;
  const size_t end = bytes.find("?>", start);
  // The blank required after "<?xml" keeps another instruction, such as "<?xml-stylesheet", from
  // being taken for the declaration.
  if (end == std::string_view::npos || end == start + kOpen.size() ||
      !IsXmlSpace(bytes[start + kOpen.size()]))
    return std::nullopt;
  const std::string_view declaration = bytes.substr(start, end - start);
  constexpr std::string_view kName = "encoding";
  const size_t name = declaration.find(kName);
  if (name == std::string_view::npos) return std::nullopt;
  size_t pos = SkipSpace(declaration, name + kName.size());
  if (pos >= declaration.size() || declaration[pos] != '=') return std::nullopt;
  pos = SkipSpace(declaration, pos + 1);
  if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) return std::nullopt;
  // The value ends at the same kind of quote that opened it, so encoding = 'GBK' yields GBK.
  const size_t close = declaration.find(declaration[pos], pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(declaration.substr(pos + 1, close - pos - 1));
}

bool IsUtf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t step = Utf8CharLength(bytes.data() + pos, bytes.size() - pos);
    // ASCII also advances by one byte, so a single step counts as invalid only from 0x80 up.
    if (step == 1 && static_cast<unsigned char>(bytes[pos]) >= 0x80) return false;
    pos += step;
  }
  return true;
}

bool IsNamed(const std::string& encoding, const char* name) {
  return CompareNoCase(encoding.c_str(), name) == 0;
}

// GB18030 reads every GBK, GB2312 and code page 936 text the same way and more besides.
bool IsChineseEncoding(const std::string& encoding) {
  return IsNamed(encoding, "GBK") || IsNamed(encoding, "GB2312") || IsNamed(encoding, "GB18030") ||
         IsNamed(encoding, "CP936");
}

bool ConvertExactly(std::string_view bytes, const char* encoding, std::string& utf8) {
  size_t replaced = 0;
  // A conversion can succeed and still have replaced bytes. Requiring zero keeps altered names and
  // tags out of the model, where they are compared byte for byte.
  return ConvertToUtf8(bytes, encoding, utf8, &replaced) && replaced == 0;
}

bool ToUtf8(std::string_view bytes, std::string& utf8) {
  // The mark outranks any declaration and stays in the text, as tinyxml2 skips it itself.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    utf8 = bytes;
    return true;
  }
  const std::optional<std::string> declared = DeclaredEncoding(bytes);
  if (!declared) {
    // Plain ASCII passes the UTF-8 test, so only other bytes reach this conversion.
    if (!IsUtf8(bytes)) return ConvertExactly(bytes, "GB18030", utf8);
    utf8 = bytes;
    return true;
  }
  if (IsNamed(*declared, "UTF-8")) {
    utf8 = bytes;
    return true;
  }
  return ConvertExactly(bytes, IsChineseEncoding(*declared) ? "GB18030" : declared->c_str(), utf8);
}

}  // namespace

// The first argument turns on entity decoding, so A&amp;&amp;B in the file arrives as A&&B, the
// form the conditions are split on.
CCodeOptionDocument::CCodeOptionDocument() : m_document(true, tinyxml2::PRESERVE_WHITESPACE) {}

bool CCodeOptionDocument::LoadFile(const std::string& path) {
  std::string bytes;
  if (path.empty() || !ReadWholeFile(path, &bytes)) {
    m_document.Clear();
    return false;
  }
  return Parse(bytes);
}

bool CCodeOptionDocument::Parse(std::string_view bytes) {
  std::string utf8;
  if (!ToUtf8(bytes, utf8)) {
    m_document.Clear();
    return false;
  }
  // tinyxml2 drops its old content and copies the text, so utf8 may end with this call. Empty
  // input is an error there and gives false.
  return m_document.Parse(utf8.data(), utf8.size()) == tinyxml2::XML_SUCCESS;
}

}  // namespace velmora
