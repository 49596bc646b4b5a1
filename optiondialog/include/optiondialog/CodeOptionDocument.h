// The definition file as one XML document, read the one way both of its loads use: texts kept
// byte for byte (blanks included), every encoding turned into UTF-8 before parsing.
#pragma once

#include <tinyxml2.h>

#include <string>
#include <string_view>

namespace velmora {

class CCodeOptionDocument {
 public:
  CCodeOptionDocument();

  // Reads and parses the file. False for an empty path, a file that cannot be read, bytes
  // that cannot be turned into UTF-8, and XML that is not well formed.
  [[nodiscard]] bool LoadFile(const std::string& path);
  // Parses the bytes of a definition file. A UTF-8 byte-order mark, a UTF-8 declaration or no
  // declaration: taken as they are, except that undeclared bytes that are not UTF-8 are read
  // as GB18030. A declaration of GBK, GB2312, GB18030 or CP936 (any case): converted from
  // GB18030; any other declared encoding: converted from it. A conversion that fails or
  // meets a byte it cannot read fails the whole parse.
  [[nodiscard]] bool Parse(std::string_view bytes);

  const tinyxml2::XMLDocument& Xml() const { return m_document; }

 private:
  tinyxml2::XMLDocument m_document;
};

}  // namespace velmora
