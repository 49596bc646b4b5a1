// The parser of the library's XML dialect. It looks like XML but is not: elements have no
// attributes and no empty form, leaf values are value items (name="value" inside an element,
// or an element holding only text), values use back-slash escapes, and the first element of
// the document is its root (anything else at the top level is dropped).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "qzx/XmlElementData.h"

namespace velmora {

class CXmlTagParser {
 public:
  // The tree's root of a file's bytes, or null with the last error: QZ_E_XMLSYNTAX for any
  // fault of the text, the decoder's failure where bytes do not convert. The encoding comes
  // from the byte-order mark (else code page).
  std::unique_ptr<CXmlElementData> ParseBytes(std::span<const uint8_t> bytes);
  // The same for the file: also E_INVALIDARG for a null or empty path, the archive's error
  // when the file cannot be opened or read.
  std::unique_ptr<CXmlElementData> ParseFile(const char* path);
  // The same for a zero-terminated text (an empty one is E_INVALIDARG).
  std::unique_ptr<CXmlElementData> ParseText(const char* text);

 private:
  std::unique_ptr<CXmlElementData> ParseDocument();
  // 1 and a character, 0 at the end of the input, -1 on a read error (the last error set).
  [[nodiscard]] int GetChar(char* c);
  void UngetChar(char c);
  // A character, where the end of the input is a syntax error.
  [[nodiscard]] bool NeedChar(char* c);
  [[nodiscard]] bool NeedNonBlank(char* c);
  [[nodiscard]] bool ParseElement(CXmlElementData& element, int32_t depth, bool isDocument);
  [[nodiscard]] bool ParseMarkup(CXmlElementData& element, char first, int32_t depth);
  [[nodiscard]] bool ReadTagName(std::string& name);
  // A text run; *end receives the '=' or '<' that ended it.
  [[nodiscard]] bool ReadValueName(std::string& run, char* end);
  [[nodiscard]] bool ReadQuotedValue(std::string& value);
  [[nodiscard]] bool ReadQuotedString(char quote, std::string& value);
  [[nodiscard]] bool ReadComment();
  [[nodiscard]] bool ReadProcessingInstruction();
  [[nodiscard]] bool SkipDeclaration();

  std::string_view m_text;
  size_t m_index = 0;
  // What reading past the text answers: S_OK for its end, else the error.
  HRESULT m_endResult = S_OK;
  bool m_atEnd = false;
  bool m_hasPushback = false;
  char m_pushback = '\0';
};

}  // namespace velmora
