// What the XML dialect allows where: shared by the parser and by the writer's checks, so the
// writer never writes what the parser refuses.
#pragma once

#include <cstdint>
#include <cstring>

namespace velmora {

// Bytes from 0x80 up belong to code-page characters and pass every test.
inline bool IsXmlPrintable(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 0x80 || (byte >= 0x20 && byte <= 0x7E);
}

inline bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character of a tag name or instruction target (a space only inside a tag name).
inline bool IsXmlNameChar(char c) { return IsXmlPrintable(c) && std::strchr("<>/\\!?", c) == nullptr; }

}  // namespace velmora
