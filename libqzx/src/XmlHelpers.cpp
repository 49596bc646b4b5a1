// The plain helpers the chip-description and style readers use on XML documents.
#include <cstring>

#include "qzx/qzxrefptr.h"
#include "qzx/qzxxml.h"
#include "qzx/utilstr.h"

namespace velmora {

// Returns 0 when the node is missing and 1 when it exists, even with an empty value, so the result
// tells the two apart.
int ReadXmlChildText(IQZXmlNode* node, const char* path, std::string& text) {
  text.clear();
  CRefPtr<IQZXmlNode> found;
  if (node == nullptr || FAILED(node->GetNode(path, found.Put()))) return 0;
  text = TrimBlanks(found->GetValuePtr());
  return 1;
}

// The buffer must hold kXmlChildTextSize characters. A null buffer just tests whether the node
// exists.
int ReadXmlChildTextBuf(IQZXmlNode* node, const char* path, char* buffer) {
  if (buffer != nullptr) buffer[0] = '\0';
  CRefPtr<IQZXmlNode> found;
  if (node == nullptr || FAILED(node->GetNode(path, found.Put()))) return 0;
  if (buffer == nullptr) return 1;
  const char* value = found->GetValuePtr();
  // Leading blanks are skipped before the copy so that they use up no room; trailing ones are cut
  // afterwards.
  value += std::strspn(value, " \t");
  const uint32_t copied = StrCopyN(buffer, kXmlChildTextSize, value, kWholeText);
  const size_t kept = TrimBlanks(std::string_view(buffer, copied)).size();
  buffer[kept] = '\0';
  return 1;
}

int FindRootChild(IQZXmlFile* file, const char* name, IQZXmlNode** child) {
  if (child != nullptr) *child = nullptr;
  CRefPtr<IQZXmlNode> root;
  if (file == nullptr || child == nullptr || FAILED(file->GetRoot(root.Put()))) return 0;
  // FindChild treats a negative start as 0, so this finds the first match.
  int32_t start = -1;
  return SUCCEEDED(root->FindChild(&start, name, child)) ? 1 : 0;
}

}  // namespace velmora
