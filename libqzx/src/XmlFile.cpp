/*
 * Holds one XML document as a root node plus the path it came from. Loading parses the input into
 * records and turns them into nodes; saving exports the nodes to records again for the writer. A
 * load closes the former document before it parses, so a parse that fails leaves the document
 * empty.
 */
#include "XmlFile.h"

#include <unistd.h>

#include <new>
#include <string_view>

#include "qzx/XmlTagParser.h"
#include "qzx/qzxiids.h"
#include "qzx/qzxresult.h"
#include "qzx/qzxxmlwriter.h"
#include "qzx/utilstr.h"

namespace velmora {

namespace {

// The names that stand for any root in a file path.
bool IsAnyRoot(std::string_view name) { return name == "$" || name == "." || name == ":"; }

}  // namespace

CXmlFile::~CXmlFile() { Close(); }

HRESULT CXmlFile::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceFrom(*this, iid, out, {{&IID_IQZXmlFile, static_cast<IQZXmlFile*>(this)}});
}

// A bad path or a missing file is reported before Close, so the current document survives those
// two cases. The path is remembered after a successful load, which is what Save depends on.
HRESULT CXmlFile::Load(const char* path) {
  if (IsBadText(path)) return SetLastResult(E_INVALIDARG);
  if (access(path, F_OK) != 0) return QZ_E_FILENOTFOUND;
  Close();
  CXmlTagParser parser;
  const HRESULT hr = Take(parser.ParseFile(path));
  if (SUCCEEDED(hr)) m_path = path;
  return hr;
}

HRESULT CXmlFile::Load(std::span<const uint8_t> bytes) {
  Close();
  CXmlTagParser parser;
  return Take(parser.ParseBytes(bytes));
}

// Overwrites m_root without releasing it, so callers must have called Close first, as both Load
// methods do.
HRESULT CXmlFile::Take(std::unique_ptr<CXmlElementData> root) {
  if (root == nullptr) return static_cast<HRESULT>(GetLastError());
  try {
    m_root = CXmlNode::FromRecord(*root);
  } catch (const std::bad_alloc&) {
    Close();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CXmlFile::Save() {
  if (m_path.empty()) return SetLastResult(E_INVALIDARG);
  if (m_root == nullptr) return QZ_E_NOROOT;
  return SaveAs(m_path.c_str(), 0);
}

// Saving to another path leaves m_path alone, so a later Save still goes to the file that was
// loaded.
HRESULT CXmlFile::SaveTo(const char* path) { return SaveAs(path, 0); }

HRESULT CXmlFile::SaveAs(const char* path, int32_t encoding) {
  if (IsBadText(path)) return SetLastResult(E_INVALIDARG);
  if (m_root == nullptr) return QZ_E_NOROOT;
  try {
    return SaveXmlToFile(m_root->ExportData().get(), path, encoding);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Gives up just the document's own reference; a root that a caller still holds lives on.
HRESULT CXmlFile::Close() {
  if (m_root != nullptr) m_root->Release();
  m_root = nullptr;
  m_path.clear();
  return S_OK;
}

// The caller receives its own reference and has to release it. Without a document the result is
// null and QZ_E_NOROOT.
HRESULT CXmlFile::GetRoot(IQZXmlNode** root) {
  if (root == nullptr) return SetLastResult(E_INVALIDARG);
  *root = m_root;
  if (m_root == nullptr) return QZ_E_NOROOT;
  m_root->AddRef();
  return S_OK;
}

HRESULT CXmlFile::FindNode(const char* path, IQZXmlNode** node) {
  if (node != nullptr) *node = nullptr;
  if (IsBadText(path) || node == nullptr) return SetLastResult(E_INVALIDARG);
  if (m_root == nullptr) return QZ_E_NOROOT;
  const std::string_view text(path);
  size_t separator = text.find('\\');
  if (separator == std::string_view::npos) separator = text.find('/');
  if (separator == std::string_view::npos || separator == 0) return QZ_E_PATHNOTFOUND;
  const std::string_view first = text.substr(0, separator);
  if (first != m_root->GetNamePtr() && !IsAnyRoot(first)) return QZ_E_PATHNOTFOUND;
  return m_root->GetNode(path + separator + 1, node);
}

HRESULT CXmlFile::WriteTo(IStreamOut* stream) {
  if (stream == nullptr) return SetLastResult(E_INVALIDARG);
  if (m_root == nullptr) return QZ_E_NOROOT;
  return m_root->WriteTo(stream);
}

HRESULT OpenXmlFile(std::span<const uint8_t> bytes, IQZXmlFile** file) {
  if (file == nullptr) return SetLastResult(E_INVALIDARG);
  *file = nullptr;
  auto* created = new (std::nothrow) CXmlFile();
  if (created == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = created->Load(bytes);
  if (FAILED(hr)) {
    // Nobody else has seen the object yet, so releasing it here destroys it; the caller's pointer
    // stays null.
    created->Release();
    return hr;
  }
  *file = created;
  return S_OK;
}

HRESULT OpenXmlFile(const char* path, IQZXmlFile** file) {
  if (IsBadText(path) || file == nullptr) {
    if (file != nullptr) *file = nullptr;
    return SetLastResult(E_INVALIDARG);
  }
  *file = nullptr;
  auto* created = new (std::nothrow) CXmlFile();
  if (created == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = created->Load(path);
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *file = created;
  return S_OK;
}

}  // namespace velmora
