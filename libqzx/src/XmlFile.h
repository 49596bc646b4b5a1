// The document behind IQZXmlFile: a root node and the file it was loaded from.
#pragma once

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
  HRESULT Save() override;
  HRESULT SaveTo(const char* path) override;
  HRESULT SaveAs(const char* path, int32_t encoding) override;
  HRESULT Close() override;
  HRESULT GetRoot(IQZXmlNode** root) override;
  HRESULT FindNode(const char* path, IQZXmlNode** node) override;
  HRESULT WriteTo(IStreamOut* stream) override;

 private:
  // The file of the last successful load; empty when none.
  std::string m_path;
  CXmlNode* m_root = nullptr;
};

}  // namespace velmora
