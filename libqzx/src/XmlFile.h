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

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT Load(const char* path) override;
  // As Load, for a file's bytes; the document is then bound to no file.
  [[nodiscard]] HRESULT Load(std::span<const uint8_t> bytes);
  [[nodiscard]] HRESULT Save() override;
  [[nodiscard]] HRESULT SaveTo(const char* path) override;
  [[nodiscard]] HRESULT SaveAs(const char* path, int32_t encoding) override;
  HRESULT Close() override;
  [[nodiscard]] HRESULT GetRoot(IQZXmlNode** root) override;
  [[nodiscard]] HRESULT FindNode(const char* path, IQZXmlNode** node) override;
  [[nodiscard]] HRESULT WriteTo(IStreamOut* stream) override;

 private:
  // Replaces the document with the parsed tree (null: the parser's failure).
  [[nodiscard]] HRESULT Take(std::unique_ptr<CXmlElementData> root);

  // The file of the last successful load; empty when none.
  std::string m_path;
  CXmlNode* m_root = nullptr;
};

}  // namespace velmora
