// The XML dialect's parser on any text and any file's bytes: what it reads, the writer
// writes and the parser reads back to the same text, and the typed getters and paths of the
// nodes hold up on whatever values the text carries.
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "qzx/XmlTagParser.h"
#include "qzx/qzxrefptr.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxxml.h"

namespace velmora {

namespace {

std::string XmlOf(IQZXmlNode* node) {
  uint32_t size = 0;
  FUZZ_CHECK(node->GetXml(nullptr, &size) == S_OK && size > 0);
  std::string text(size, '\0');
  FUZZ_CHECK(node->GetXml(text.data(), &size) == S_OK);
  text.resize(size);
  return text;
}

void ReadValues(IQZXmlNode* item) {
  int32_t numbers[4];
  uint32_t count = 4;
  FUZZ_CHECK(item->GetInt32Array(numbers, &count, 0) == S_OK && count <= 4);
  uint64_t wide[3];
  count = 3;
  FUZZ_CHECK(item->GetUInt64Array(wide, &count, 0) == S_OK);
  double reals[3];
  count = 3;
  FUZZ_CHECK(item->GetDoubleArray(reals, &count, 0) == S_OK);
  addr_t addresses[2];
  count = 2;
  FUZZ_CHECK(item->GetAddrArray(addresses, &count, addr_t{}) == S_OK);
  GUID guids[2];
  count = 2;
  const HRESULT guidResult = item->GetGuidArray(guids, &count);
  FUZZ_CHECK(guidResult == S_OK || guidResult == QZ_E_XMLSYNTAX);
  FUZZ_CHECK(count <= 2);
  int64_t time = 0;
  FUZZ_CHECK(item->GetTime(&time, 0) == S_OK);
  uint8_t bytes[8];
  uint32_t length = sizeof bytes;
  FUZZ_CHECK(item->GetBinary(bytes, &length) == S_OK && length <= sizeof bytes);
}

// Every node is found again by its index.
void Walk(IQZXmlNode* node, int depth) {
  // Value items sit one level below the deepest element.
  FUZZ_CHECK(depth <= kMaxXmlDepth + 1);
  int32_t kind = -1;
  FUZZ_CHECK(node->GetType(&kind) == S_OK);
  if (kind == kXmlValue) ReadValues(node);
  int32_t count = 0;
  FUZZ_CHECK(node->GetChildCount(&count) == S_OK);
  for (int32_t i = 0; i < count; ++i) {
    CRefPtr<IQZXmlNode> child;
    FUZZ_CHECK(node->GetChild(i, child.Put()) == S_OK);
    const std::string index = "[" + std::to_string(i) + "]";
    CRefPtr<IQZXmlNode> byIndex;
    FUZZ_CHECK(node->GetNode(index.c_str(), byIndex.Put()) == S_OK && byIndex.Get() == child.Get());
    Walk(child.Get(), depth + 1);
  }
}

void CheckTree(const CXmlElementData& record) {
  CRefPtr<IQZXmlNode> node(CreateXmlNode(&record));
  FUZZ_CHECK(node);
  const std::string written = XmlOf(node.Get());
  CXmlTagParser parser;
  const std::unique_ptr<CXmlElementData> reread = parser.ParseText(written.c_str());
  FUZZ_CHECK(reread != nullptr);
  CRefPtr<IQZXmlNode> again(CreateXmlNode(reread.get()));
  FUZZ_CHECK(XmlOf(again.Get()) == written);
  Walk(node.Get(), 1);
  CRefPtr<IQZXmlNode> copy;
  FUZZ_CHECK(node->Clone(copy.Put()) == S_OK && XmlOf(copy.Get()) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CXmlTagParser parser;
  if (const std::unique_ptr<CXmlElementData> root = parser.ParseText(text.c_str())) CheckTree(*root);
  if (const std::unique_ptr<CXmlElementData> root = parser.ParseBytes(std::span(data, size)))
    CheckTree(*root);
  return 0;
}

}  // namespace velmora
