// The record that travels between the XML dialect's parser, its writer and the node objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// Kinds of records (and of nodes).
constexpr int32_t kXmlElement = 0;
constexpr int32_t kXmlValue = 1;
constexpr int32_t kXmlInstruction = 2;
constexpr int32_t kXmlComment = 3;

// Deepest nesting of elements (the root is level 1) that the parser reads and the writer
// writes, so no input can exhaust the stack of the recursive walks.
constexpr int32_t kMaxXmlDepth = 256;

class CXmlElementData {
 public:
  CXmlElementData() = default;
  CXmlElementData(std::string elementName, int32_t recordKind)
      : name(std::move(elementName)), kind(recordKind) {}
  CXmlElementData(const CXmlElementData&) = delete;
  CXmlElementData& operator=(const CXmlElementData&) = delete;
  // Deletes the children, last first.
  ~CXmlElementData();

  // Element name, value-item name, or instruction target.
  std::string name;
  // Value text, instruction text or comment text; empty for elements.
  std::string value;
  int32_t kind = kXmlElement;
  // Only the children of elements count.
  std::vector<std::unique_ptr<CXmlElementData>> children;
};

}  // namespace velmora
