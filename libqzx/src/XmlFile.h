// The document behind IQZXmlFile: a root node and the file it was loaded from.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "XmlNode.h"
#include "qzx/qzxunkimpl.h"
#include "qzx/qzxxml.h"

namespace velmora {

class CXmlFile : public TUnknownImpl<IQZXmlFile> {
 public:
  ~CXmlFile() override;

  HRESULT QueryInterface(const IID& iid, void** out) override;
  HRESULT Load(const char* path) override;
  // As Load, for a file's bytes; the document is then bound to no file.
  HRESULT Load(std::span<const uint8_t> bytes);
  HRESULT Save() override;
  HRESULT SaveTo(const char* path) override;
  HRESULT SaveAs(const char* path, int32_t encoding) override;
  HRESULT Close() override;
  HRESULT GetRoot(IQZXmlNode** root) override;
  HRESULT FindNode(const char* path, IQZXmlNode** node) override;
  HRESULT WriteTo(IStreamOut* stream) override;

 private:
  // Replaces the document with the parsed tree (null: the parser's failure).
  HRESULT Take(std::unique_ptr<CXmlElementData> root);

  // The file of the last successful load; empty when none.
  std::string m_path;
  CXmlNode* m_root = nullptr;
};

}  // namespace velmora
